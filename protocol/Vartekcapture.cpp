/*
 * Writes controller frames to a pcapng file. Start appends a section header and one interface
 * block. Write unstuffs each wire frame, checks its FCS, masks authorization bytes unless ShowAuth
 * is set, and appends an enhanced packet block whose payload is a custom record. Writers are
 * shared per path through a registry of weak pointers, and one process-wide default is held
 * separately. The first open or write failure sets Failed, closes the file and reports the error;
 * later Writes then do nothing. Lock guards the file and the counters.
 */
#include "Vartekcapture.h"

#include "Vartekbase.h"
#include "Vartekcrchelper.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/time.h>
#include <vector>

namespace {

constexpr uint8_t Esc = VartekFrame::Escape;
// Every secret byte is replaced by this value, both in the wire copy and in the unstuffed copy.
constexpr uint8_t Mask = 0x2A;

// pcapng fields here are written little-endian, matching the byte-order magic.
void U16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void U32(std::string& s, uint32_t v)
{
    U16(s, v & 0xFFFF);
    U16(s, v >> 16);
}

void Pad4(std::string& s)
{
    while (s.size() % 4)
        s += '\0';
}

// Block of the given type around body (body padded to 4 bytes).
std::string Block(uint32_t type, std::string body)
{
    Pad4(body);
    std::string s;
    uint32_t total = static_cast<uint32_t>(body.size() + 12);
    U32(s, type);
    U32(s, total);
    s += body;
    U32(s, total);
    return s;
}

// The length field holds the unpadded size; an option with code 0 and an empty value ends the
// list.
void Option(std::string& s, unsigned code, const std::string& value)
{
    U16(s, code);
    U16(s, static_cast<unsigned>(value.size()));
    s += value;
    Pad4(s);
}

void Ip4(std::string& s, const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        a.s_addr = 0;
    s.append(reinterpret_cast<const char*>(&a.s_addr), 4);
}

std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}

// Weak pointers let a writer close once its last user drops it. An expired entry stays in the map
// until the same path is opened again.
std::map<std::string, std::weak_ptr<TVartekCapture>>& Registry()
{
    static std::map<std::string, std::weak_ptr<TVartekCapture>> r;
    return r;
}

}  // namespace

// Marks which bytes of the unpacked frame f, n bytes long, to hide. In every request, the
// authorization block from DataAt to RequestOwnAt is marked. In SetAuth requests and Auth replies,
// the last 10 bytes of each 12-byte record are marked, while the number and level stay visible.
// For a SetAuth request with n = 41, the records at 15 and 27 are used, and bytes 17–26 and 29–38
// are marked.
void VartekCaptureSecrets(const uint8_t* f, int n, bool* secret)
{
    std::fill(secret, secret + n, false);
    using namespace VartekFrame;
    if (n < DataAt)
        return;
    // Records of SetAuth and of its reply: number, level, then a block.
    constexpr int record = 2 + AuthSize;
    if (f[StartAt] == RequestStart) {
        for (int i = DataAt; i < RequestOwnAt && i < n; ++i)
            secret[i] = true;
        if (f[CodeAt] == VartekCmd::SetAuth)
            for (int rec = RequestOwnAt; rec + record <= n - FcsSize; rec += record)
                for (int i = rec + 2; i < rec + record; ++i)
                    secret[i] = true;
    } else if (f[StartAt] == ReplyStart && f[CodeAt] == VartekReplyCode::Auth) {
        // Reply records are bounded by the declared data length, capped at n, so the FCS is never
        // read as a record.
        int dataEnd = std::min(n, DataAt + f[DataLenAt] + 256 * f[DataLenAt + 1]);
        for (int rec = DataAt; rec + record <= dataEnd; rec += record)
            for (int i = rec + 2; i < rec + record; ++i)
                secret[i] = true;
    }
}

std::shared_ptr<TVartekCapture> TVartekCapture::Open(const std::string& path, bool showAuth,
                                                     std::function<void(const std::string&)> report)
{
    // The lock covers both the lookup and the creation, so two threads opening one path get the
    // same writer.
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& reg = Registry();
    auto it = reg.find(path);
    // A live writer is returned even if its showAuth or reporter differs from this request.
    if (it != reg.end())
        if (auto existing = it->second.lock())
            return existing;
    std::shared_ptr<TVartekCapture> c(new TVartekCapture(path, showAuth, std::move(report)));
    reg[path] = c;
    return c;
}

namespace {
std::shared_ptr<TVartekCapture>& DefaultCapture()
{
    static std::shared_ptr<TVartekCapture> c;
    return c;
}
}  // namespace

void TVartekCapture::SetProcessDefault(const std::string& path, bool showAuth)
{
    std::shared_ptr<TVartekCapture>& c = DefaultCapture();
    if (path.empty()) {
        c.reset();
        return;
    }
    // A working writer with the same path and choice is kept. A failed one is replaced, which
    // gives a new attempt at opening.
    if (c && c->Path == path && c->ShowAuth == showAuth && !c->GetFailed())
        return;
    // If the default was the only holder, dropping it first lets its registry entry expire, so
    // Open builds a new writer instead of returning the old one.
    c.reset();  // a changed path or choice starts a new writer
    c = Open(path, showAuth, [](const std::string& error) { std::fprintf(stderr, "vartek: %s\n", error.c_str()); });
}

std::shared_ptr<TVartekCapture> TVartekCapture::ProcessDefault()
{
    return DefaultCapture();
}

TVartekCapture::TVartekCapture(const std::string& path, bool showAuth, std::function<void(const std::string&)> report)
    : Path(path), ShowAuth(showAuth), Report(std::move(report))
{
    // Failures inside Start set Failed and call Report; they are not thrown.
    std::lock_guard<std::mutex> guard(Lock);
    Start();
}

TVartekCapture::~TVartekCapture()
{
    if (File)
        std::fclose(File);
}

void TVartekCapture::Fail(const std::string& reason)
{
    // Only the first failure is reported, and Error keeps its reason.
    if (Failed)
        return;
    Failed = true;
    Error = "capture " + Path + ": " + reason;
    if (File) {
        std::fclose(File);
        File = nullptr;
    }
    if (Report) {
        try {
            Report(Error);
        } catch (...) {
            // A failing reporter must not reach the traffic either.
        }
    }
}

bool TVartekCapture::Put(const std::string& block)
{
    if (!File)
        return false;
    // Flushed per block: a capture read while the program runs, or left by a
    // crash, ends on a whole block.
    if (std::fwrite(block.data(), 1, block.size(), File) != block.size() || std::fflush(File) != 0) {
        // An errno of 0 after a failed write or flush is reported as EIO.
        Fail(std::strerror(errno ? errno : EIO));
        return false;
    }
    return true;
}

bool TVartekCapture::Start()
{
    // Append mode: each Start adds a new section to whatever the file already holds.
    File = std::fopen(Path.c_str(), "ab");
    if (!File) {
        Fail(std::strerror(errno));
        return false;
    }
    std::string shb;
    // These are the byte-order magic, version 1.0, and an unknown section length of -1.
    U32(shb, 0x1A2B3C4D);
    U16(shb, 1);
    U16(shb, 0);
    U32(shb, 0xFFFFFFFF);  // section length unknown
    U32(shb, 0xFFFFFFFF);
    Option(shb, 4, "vartek");  // shb_userappl
    Option(shb, 0, "");
    std::string idb;
    U16(idb, LinkType);
    U16(idb, 0);
    U32(idb, 0);                                 // no snapshot limit
    Option(idb, 2, "vartek");                    // if_name
    Option(idb, 3, "VARTEK controller frames");  // if_description
    Option(idb, 0, "");
    return Put(Block(0x0A0D0D0A, shb)) && Put(Block(1, idb));
}

void TVartekCapture::Write(const TVartekCaptureChannel& ch, int direction, TVartekCaptureVerdict verdict,
                           const uint8_t* wire, int count)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Failed || !File)
        return;
    if (count < 0 || !wire)
        count = 0;
    count = std::min(count, 4096);

    // Unstuff, remembering which wire bytes made each frame byte.
    std::vector<uint8_t> frame;
    std::vector<int> owner(static_cast<size_t>(count), -1);
    bool escape = false;
    // An Escape at index 0 is taken as the start byte. owner maps each wire byte to the frame byte
    // it produced; an escape and the byte after it both map to that one frame byte. A trailing
    // lone escape keeps -1 and adds nothing to the frame.
    for (int i = 0; i < count; ++i) {
        uint8_t b = wire[i];
        if (escape) {
            frame.push_back(static_cast<uint8_t>(~b));
            owner[static_cast<size_t>(i)] = static_cast<int>(frame.size()) - 1;
            owner[static_cast<size_t>(i) - 1] = owner[static_cast<size_t>(i)];
            escape = false;
        } else if (b == Esc && i > 0) {
            escape = true;
        } else {
            frame.push_back(b);
            owner[static_cast<size_t>(i)] = static_cast<int>(frame.size()) - 1;
        }
    }
    const int n = static_cast<int>(frame.size());
    using VartekFrame::DataLenAt, VartekFrame::Overhead;
    // Good only when the length equals Overhead plus the declared data length, and the FCS over
    // the whole frame, FCS included, gives the FcsGood residue. Declared data of 3 bytes requires
    // n = 10.
    bool fcsGood = n >= Overhead && n == Overhead + frame[DataLenAt] + 256 * frame[DataLenAt + 1] &&
                   Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, frame.data(), n) == Vartekcrchelper::FcsGood;

    std::vector<uint8_t> onWire(wire, wire + count);
    bool masked = false;
    if (!ShowAuth && n > 0) {
        std::unique_ptr<bool[]> secret(new bool[static_cast<size_t>(n)]);
        VartekCaptureSecrets(frame.data(), n, secret.get());
        for (int i = 0; i < n; ++i)
            if (secret[static_cast<size_t>(i)]) {
                frame[static_cast<size_t>(i)] = Mask;
                masked = true;
            }
        for (int i = 0; i < count; ++i) {
            int o = owner[static_cast<size_t>(i)];
            // Both the escape and its complement are masked when their frame byte is secret.
            if (o >= 0 && secret[static_cast<size_t>(o)])
                onWire[static_cast<size_t>(i)] = Mask;
        }
    }

    // Record layout: version 1, direction, channel kind, verdict, flags (bit 0 masked, bit 1 FCS
    // good, bit 2 controller side), bus address, wire length, frame length, channel length and
    // channel, wire bytes, then frame bytes.
    std::string rec;
    rec += static_cast<char>(1);
    rec += static_cast<char>(direction ? 1 : 0);
    rec += static_cast<char>(ch.Kind);
    rec += static_cast<char>(verdict);
    rec += static_cast<char>((masked ? 1 : 0) | (fcsGood ? 2 : 0) | (ch.ControllerSide ? 4 : 0));
    rec += static_cast<char>(ch.BusAddr & 0xFF);
    U16(rec, static_cast<unsigned>(count));
    U16(rec, static_cast<unsigned>(n));
    std::string chan;
    // Kind 2 stores the host IP and port, then the controller IP and port, 12 bytes in all. Any
    // other kind stores the device name, cut to 255 bytes so its length fits in one byte.
    if (ch.Kind == 2) {
        Ip4(chan, ch.HostIp);
        U16(chan, static_cast<unsigned>(ch.HostPort));
        Ip4(chan, ch.ControllerIp);
        U16(chan, static_cast<unsigned>(ch.ControllerPort));
    } else {
        chan = ch.Device.substr(0, 255);
    }
    rec += static_cast<char>(chan.size());
    rec += chan;
    rec.append(reinterpret_cast<const char*>(onWire.data()), onWire.size());
    rec.append(reinterpret_cast<const char*>(frame.data()), frame.size());

    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Microseconds since the epoch, the pcapng default resolution, since the interface block sets
    // no if_tsresol option.
    uint64_t us = static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
    std::string epb;
    // Interface 0 is the single interface block; the captured and original lengths are the same.
    U32(epb, 0);
    U32(epb, static_cast<uint32_t>(us >> 32));
    U32(epb, static_cast<uint32_t>(us));
    U32(epb, static_cast<uint32_t>(rec.size()));
    U32(epb, static_cast<uint32_t>(rec.size()));
    epb += rec;
    Pad4(epb);
    // Written counts only blocks that were fully written and flushed.
    if (Put(Block(6, epb)))
        ++Written;
}

bool TVartekCapture::GetFailed() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Failed;
}

std::string TVartekCapture::GetError() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Error;
}

int TVartekCapture::GetWritten() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Written;
}
