// The simulator's request parser and the controller model answering it: raw
// bytes off a line, and well-formed requests (any command, any data, right
// or wrong authorization) in pieces, mixed with what an operator does
// (cards, journal, restarts, faults, time passing).
//
// Promises checked: the reader hands out only whole request frames that fit
// the frame buffer, the same frames whatever the split; every answer is one
// stuffed reply frame from our address (or the fault address) that fits the
// buffer and is intact unless the FCS fault is on; the memory keeps its
// shape (cell table as long as the card capacity says, journal within the
// event capacity).
#include "Fuzzentries.h"
#include "Fuzzinput.h"
#include "Testframes.h"

#include "Simclock.h"
#include "Simcontroller.h"
#include "Simframe.h"
#include "Vartekconv.h"
#include "Vartekcrchelper.h"

#include <algorithm>
#include <vector>

namespace {

using TFrames = std::vector<std::vector<uint8_t>>;

// Feeds the bytes to the reader either in one piece (cuts null) or in pieces of 1 to 256 bytes
// whose sizes come from the input. Each frame the reader hands out is copied, so the two ways of
// feeding can be compared frame by frame.
TFrames Collect(TSimFrameReader& reader, const uint8_t* data, size_t size, TFuzzInput* cuts)
{
    TFrames frames;
    auto take = [&](const uint8_t* f, int n) {
        FUZZ_CHECK(n >= 7 && n <= TVartekBase::BufSize);
        FUZZ_CHECK(f[0] == 0xF1);
        // The length field is little-endian and leaves out seven framing bytes, for example
        // f[2]=3, f[3]=1 gives 3 + 256 + 7 = 266 bytes.
        FUZZ_CHECK(n == f[2] + 256 * f[3] + 7);
        frames.emplace_back(f, f + n);
    };
    size_t at = 0;
    while (at < size) {
        size_t n = cuts ? std::min(size - at, size_t(cuts->Byte()) + 1) : size - at;
        reader.Feed(data + at, int(n), take);
        at += n;
    }
    return frames;
}

// Builds an unstuffed request: 0xF1, address, a two-byte length left at zero for now, the command,
// a ten-byte authorization block and the caller's data. The FCS goes on last, then the whole frame
// is stuffed.
std::vector<uint8_t> RequestWire(int addr, int cmd, const std::string& auth, const std::vector<uint8_t>& own,
                                 bool corrupt)
{
    std::vector<uint8_t> f = {0xF1, uint8_t(addr), 0, 0, uint8_t(cmd)};
    uint8_t block[10];
    EncodeAuth(auth, block, 0);
    f.insert(f.end(), block, block + 10);
    f.insert(f.end(), own.begin(), own.end());
    // The length counts everything after the command byte except the FCS, so it matches the n ==
    // len + 7 rule in Collect. With three data bytes, f holds 18 bytes, len is 13, and the
    // finished frame is 20 bytes.
    size_t len = f.size() - 5;
    f[2] = uint8_t(len & 0xFF);
    f[3] = uint8_t(len >> 8);
    // The FCS covers every byte from 0xF1 through the last data byte and is complemented. It is
    // sent low byte first, and corrupt flips only its lowest bit.
    uint16_t fcs = uint16_t(~Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, f.data(), int(f.size())));
    if (corrupt)
        fcs ^= 1;
    f.push_back(uint8_t(fcs & 0xFF));
    f.push_back(uint8_t(fcs >> 8));
    return vtest::Stuff(f);
}

// Joins the output pieces into one reply and checks its framing; an empty output means no answer
// and passes.
void CheckReply(TSimController& c, const std::vector<TSimOutput>& out)
{
    std::vector<uint8_t> wire;
    for (const auto& piece : out)
        wire.insert(wire.end(), piece.Bytes.begin(), piece.Bytes.end());
    if (wire.empty())
        return;
    FUZZ_CHECK(wire.size() <= size_t(TVartekBase::BufSize));
    FUZZ_CHECK(wire[0] == 0xF2);
    std::vector<uint8_t> f;
    bool esc = false;
    for (size_t i = 0; i < wire.size(); ++i) {
        uint8_t b = wire[i];
        // Only the leading 0xF2 may be a frame marker; 0xF1 or 0xF2 anywhere else means stuffing
        // failed.
        FUZZ_CHECK(i == 0 || (b != 0xF1 && b != 0xF2));
        if (esc) {
            // After a 0xF3 escape the real byte travels complemented, for example 0xF3 0x0D
            // unstuffs to 0xF2.
            f.push_back(uint8_t(~b));
            esc = false;
        } else if (b == 0xF3) {
            esc = true;
        } else {
            f.push_back(b);
        }
    }
    FUZZ_CHECK(!esc);
    FUZZ_CHECK(f.size() >= 7 && f.size() == size_t(f[2] + 256 * f[3] + 7));
    // A FromAddr of zero or more replaces the controller's own address in replies.
    int from = c.Faults().FromAddr >= 0 ? c.Faults().FromAddr : c.Addr();
    FUZZ_CHECK(f[1] == uint8_t(from));
    // A CorruptEvery of zero turns the FCS fault off, so every reply must then be intact.
    if (c.Faults().CorruptEvery == 0)
        FUZZ_CHECK(FrameIntact(f.data(), int(f.size())));
}

void CheckMemory(TSimController& c)
{
    const TSimMemory& m = c.Memory();
    // The cell table is capped at MaxCells even when the card capacity is larger. Areas runs
    // parallel to Cells.
    FUZZ_CHECK(m.Cells.size() == size_t(std::min(m.TotalCards(), TSimMemory::MaxCells)));
    FUZZ_CHECK(m.Areas.size() == m.Cells.size());
    FUZZ_CHECK(m.Journal.size() <= size_t(m.TotalEvents()));
    FUZZ_CHECK(m.Firmware.size() == TSimMemory::FirmwareSize && m.Ram.size() == TSimMemory::RamSize);
}

}  // namespace

int FuzzSimFrame(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);

    // The parser alone: the same frames whatever the split.
    {
        // This phase uses a separate reader pair, so its leftover state never reaches the
        // controller phase. Busy must also agree, so a frame cut off at the end is held the same
        // way in both readers.
        std::vector<uint8_t> raw = in.Run(true);
        TSimFrameReader whole, pieces;
        TFrames a = Collect(whole, raw.data(), raw.size(), nullptr);
        TFrames b = Collect(pieces, raw.data(), raw.size(), &in);
        FUZZ_CHECK(a == b);
        FUZZ_CHECK(whole.Busy() == pieces.Busy());
    }

    // Settings are read from the input in a fixed order, so reordering these lines changes what
    // every corpus entry means.
    TManualClock clock;
    TSimSettings s;
    s.Addr = in.Byte();
    s.OldKind = in.Bool();
    s.Cells = in.Bool() ? in.Word() % 1200 : 1000;
    s.Events = in.Word() % 300;
    s.Batch = in.Byte();
    s.SilenceRequests = in.Byte() % 3;
    s.SilenceMs = in.Byte();
    s.AuthCode = in.Bool() ? "1234" : "";
    s.Faults.DropEvery = in.Byte() % 8;
    s.Faults.CorruptEvery = in.Byte() % 8;
    s.Faults.ShortState = in.Bool();
    s.Faults.ChunkSize = in.Byte() % 16;
    // The fault address is set only when this byte is exactly 7, and then comes from the next
    // byte; -1 keeps the controller's own address.
    s.Faults.FromAddr = in.Byte() == 7 ? in.Byte() : -1;
    TSimController c(s, clock);
    c.SetEndpoint("127.0.0.1", 4000 + in.Byte());
    TSimFrameReader reader;
    TSimPeer peer{in.Bool(), in.Bool() ? "127.0.0.1" : "127.0.0.9"};

    auto serve = [&](const std::vector<uint8_t>& wire) {
        size_t at = 0;
        while (at < wire.size()) {
            // Each piece is 1 to 1021 bytes: a byte value of 0 gives 1, and 255 gives 1021.
            size_t n = std::min(wire.size() - at, size_t(in.Byte()) * 4 + 1);
            reader.Feed(wire.data() + at, int(n), [&](const uint8_t* f, int count) {
                // Frames with a bad FCS are reported to the controller and get no answer. Frames
                // for other addresses are dropped without a word.
                if (!FrameIntact(f, count)) {
                    c.NoteBadFrame();
                    return;
                }
                if (f[1] != c.Addr())
                    return;
                CheckReply(c, c.Exchange(f, count, peer));
            });
            at += n;
        }
    };

    // Runs at most 2000 steps, or fewer if the input runs out first. Cases 1 to 3 give well-formed
    // requests three of every ten opcodes, and the memory shape is checked after every step.
    for (int step = 0; step < 2000 && !in.Empty(); ++step) {
        switch (in.Byte() % 10) {
        case 0: serve(in.Run(true)); break;
        case 1:
        case 2:
        case 3: {
            // The command is either any byte or one from 0 to 32.
            int cmd = in.Bool() ? in.Byte() : in.Byte() % 33;
            std::string auth = in.Bool() ? "1234" : in.Text();
            std::vector<uint8_t> own = in.Run(true);
            if (own.size() > 2000)
                own.resize(2000);
            // A zero byte lets the next byte choose any address; every other value targets the
            // controller.
            int addr = in.Byte() == 0 ? in.Byte() : c.Addr();
            // One byte value in sixteen, those with a low nibble of zero, sends the request with a
            // broken FCS.
            serve(RequestWire(addr, cmd, auth, own, (in.Byte() & 15) == 0));
            break;
        }
        case 4: {
            std::string error;
            c.PresentCard(in.Below(6) - 1, in.Dword(), in.Bool() ? -1 : in.Word(), error);
            break;
        }
        case 5: c.AddEvent(in.Byte(), in.Byte(), in.Dword()); break;
        case 6: c.FillJournal(in.Word(), in.Word() % 400, in.Byte()); break;
        case 7: c.Restart(in.Below(6)); break;
        case 8: clock.Advance(int64_t(in.Word()) * (in.Bool() ? 1000 : 1)); break;
        default:
            c.SetClock(30000.0 + in.Dword() / 1000.0);
            (void)c.SearchAnswer();
            break;
        }
        CheckMemory(c);
    }
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzSimFrame)
