// The interface component with its pollers over scripted channels: requests
// of every command queued, ticks, raw bytes and datagrams, and well-formed
// replies (any code, any data) in pieces over several ticks; handlers that
// queue more requests from inside an event, as clients do.
//
// Promises checked: nothing is read or written out of bounds, no request
// leaks, every decoded record count stays within the receiving arrays, a
// controller's link state is one of -1, 0, 1, and OnComm reports only 0 or 1.
#include "Fuzzentries.h"
#include "Fuzzinput.h"
#include "Testchannel.h"
#include "Testframes.h"

#include "Vartekcrchelper.h"
#include "Vartekdata.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class TScriptChannel;
using TChannels = std::vector<TScriptChannel*>;

// The fake channel of the tests, known to the run while the poller holds it,
// keeping only the last frame sent.
class TScriptChannel : public vtest::TFakeChannel {
public:
    // Adds itself to the run's list on construction and removes itself in the destructor, so
    // Channels holds only channels that are still alive.
    TScriptChannel(int type, TChannels& list) : TFakeChannel(type), List(list) { List.push_back(this); }
    // The poller drops its channel when it goes inactive.
    ~TScriptChannel() override { List.erase(std::find(List.begin(), List.end(), this)); }

    // Checks the frame length is within 1 to BufSize. Clearing sent leaves only this frame for the
    // reply builder to read.
    bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) override
    {
        FUZZ_CHECK(count > 0 && count <= TVartekBase::BufSize);
        sent.clear();
        return TFakeChannel::Send(data, count, host, port, invalidHost);
    }

    TChannels& List;
};

// The reply codes a command accepts, and a few it does not.
const int kReplyCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 127, 31, 200};

// Reads a (32 bits), b (16 bits), c, e and n (bytes) before choosing the command, so every command
// uses up the same prefix. in.Below(33) gives 0 to 32, and 32 falls to Search. Returns null when
// the builder refuses its arguments.
std::unique_ptr<TVartekRequest> MakeRequest(TFuzzInput& in, int addr, const std::string& auth)
{
    auto r = std::make_unique<TVartekRequest>(addr, auth);
    TVartekData d;
    int a = int(in.Dword()), b = int(in.Word()), c = in.Byte(), e = in.Byte();
    int n = in.Byte();
    bool built = true;
    switch (in.Below(33)) {
    case 0: built = r->Poll(); break;
    case 1: built = r->GetEvents(a, c); break;
    case 2: built = r->AccessControl(a, c, e); break;
    case 3: built = r->MaskInputs(a, b, c, e); break;
    case 4: built = r->RelayCtl(a, b, c); break;
    case 5: built = r->SetRdrModes(a, b, c, e); break;
    case 6: built = r->GetCells(b, c); break;
    case 7:
        // Up to 255 cells, each filled from input.
        for (int i = 0; i < n; ++i)
            d.AddDbCell(uint8_t(in.Byte()), int(in.Dword()), 45000 + in.Byte(), in.Bool() ? 0 : 46000, in.Word(),
                        in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte());
        built = r->SetCells(b, &d);
        break;
    case 8: built = r->GetTime(); break;
    case 9: built = r->SetTime(40000.0 + in.Word() + in.Byte() / 256.0); break;
    case 10: built = r->GetHolidays(c); break;
    case 11:
        // n % 40 holidays.
        for (int i = 0; i < n % 40; ++i)
            d.AddHoliday(in.Byte(), uint8_t(in.Byte()), 45000 + in.Word() % 3000);
        built = r->SetHolidays(&d);
        break;
    case 12: built = r->GetTimeZone(c); break;
    case 13: built = r->SetTimeZone(&d); break;
    case 14: built = r->GetRdrCfg(c); break;
    case 15: built = r->SetRdrCfg(&d); break;
    case 16: built = r->GetCfg(); break;
    case 17: built = r->SetCfg(&d); break;
    case 18: built = r->GetNetCfg(); break;
    // AddNet may throw on its arguments. The throw is swallowed, and the request is built from
    // whatever d holds.
    case 19: try { d.AddNet("127.0.0.1", "255.0.0.0", b, c, e);
        } catch (const std::exception&) {
        }
        built = r->SetNetCfg(&d);
        break;
    case 20: built = r->GetLink(c); break;
    case 21:
        // n % 110 links.
        for (int i = 0; i < n % 110; ++i)
            d.AddLink(in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte());
        built = r->SetLink(&d);
        break;
    case 22: built = r->GetMem(a, b); break;
    case 23: {
        // A long run: its length is a word, up to 65535 bytes, and fewer if the input ends first.
        std::vector<uint8_t> bytes = in.Run(true);
        built = r->SetMem(a, int(bytes.size()), bytes.data());
        break;
    }
    case 24: built = r->GetLocat(b); break;
    case 25: built = r->SetLocat(b, c); break;
    case 26: built = r->GetAuth(c); break;
    case 27:
        // n % 6 entries.
        for (int i = 0; i < n % 6; ++i)
            d.AddAuth(in.Byte(), in.Byte(), in.Text());
        built = r->SetAuth(&d);
        break;
    case 28: built = r->GetIPList(); break;
    case 29: built = r->SetIPList(&d); break;
    case 30: built = r->Restart(c); break;
    case 31: built = r->GetVersion(); break;
    default: built = r->Search(); break;
    }
    if (!built)
        return nullptr;
    return r;
}

// Members are destroyed in reverse order, so Vi goes first while Channels and Registry still
// exist. The destructors of the channels the pollers own then erase themselves from a list that is
// still alive.
struct TRun {
    TVartekList Registry;
    TChannels Channels;  // outlives the component, whose pollers own the channels
    TVartekInt Vi;
    // Caps handler-made requests at 64 per run.
    int Reentries = 0;
    // Null during setup and teardown, so handlers then queue nothing.
    TFuzzInput* In = nullptr;

    TRun()
    {
        // Each channel the component creates takes its type from the channel parameters and
        // registers in Channels.
        Vi.SetTransportFactory([this](const TVartekChannelParams& p, std::string&) {
            return std::make_unique<TScriptChannel>(p.channelType, Channels);
        });
        auto& ev = Vi.Events;
        // Must report only 0 or 1. Like OnCell, OnOk and OnError, it may also queue a follow-up
        // request from inside the event.
        ev.OnComm = [this](TVartekPoller*, int id, int online) {
            FUZZ_CHECK(online == 0 || online == 1);
            Requeue(id);
        };
        ev.OnEvent = [](TVartekPoller*, int, TVartekEvent e) { FUZZ_CHECK(e.Sn >= 0 && e.Sn < 65536); };
        ev.OnCell = [this](TVartekPoller*, int id, int, TVartekCellData) { Requeue(id); };
        // Reads every byte of data, so a size past the buffer shows up under a sanitizer. volatile
        // keeps the loop from being dropped.
        ev.OnMem = [](TVartekPoller*, int, long, const uint8_t* data, int size) {
            FUZZ_CHECK(size >= 0 && size <= VartekCapacity::Mem);
            volatile uint8_t sum = 0;
            for (int i = 0; i < size; ++i)
                sum = uint8_t(sum + data[i]);
        };
        ev.OnOk = [this](TVartekPoller*, int id, TVartekRequest* r) {
            FUZZ_CHECK(r != nullptr);
            Requeue(id);
        };
        ev.OnError = [this](TVartekPoller*, int id, int, TVartekRequest*) { Requeue(id); };
        // processed is set false so the component goes on with its own decoding of the reply.
        ev.OnReply = [](TVartekPoller*, int, TVartekReply* reply, bool& processed) {
            FUZZ_CHECK(reply != nullptr);
            processed = false;
        };
    }

    // A handler queues the next request now and then (bounded).
    void Requeue(int id)
    {
        // Reads a byte only when input remains and fewer than 64 requeues were made. It continues
        // one time in four (low two bits zero). The count rises before Find, so an id missing from
        // the registry still uses one of the 64.
        if (!In || In->Empty() || Reentries >= 64 || (In->Byte() & 3) != 0)
            return;
        ++Reentries;
        TVartekListItem* e = Registry.Find(id);
        if (!e)
            return;
        if (auto r = MakeRequest(*In, e->Addr, e->Auth))
            Vi.AddRequest(id, std::move(r));
    }
};

}  // namespace

int FuzzPoller(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    TRun run;
    // Two controllers on one serial line, two on one UDP port, one of a kind
    // no poller serves.
    const struct {
        int id, addr, port, type;
        const char* ip;
    } entries[] = {{1, 1, 1, 1, ""},
                   {2, 2, 1, 1, ""},
                   {3, 1, 4000, 2, "127.0.0.2"},
                   {4, 7, 4001, 2, "127.0.0.3"},
                   {5, 3, 9, 3, ""}};
    // Each entry gets the auth text "1234" or none, chosen by input.
    for (const auto& e : entries) {
        auto item = std::make_unique<TVartekListItem>(e.id, e.addr, e.port, e.type, e.ip);
        item->Auth = in.Bool() ? "1234" : "";
        FUZZ_CHECK(run.Registry.Add(std::move(item)));
    }
    // Setup order: list, port range, create pollers, then limits, then activate. The limits start
    // from 1 (1 + Below), so a run cannot begin with a zero limit. In is set last, so events
    // during setup queue nothing.
    run.Vi.SetList(&run.Registry);
    run.Vi.SetPortRange(1 + in.Below(2));
    FUZZ_CHECK(run.Vi.CreatePollers());
    run.Vi.SetMaxTick(1 + in.Below(4));
    run.Vi.SetMaxConnect(1 + in.Below(3));
    run.Vi.SetMaxError(1 + in.Below(3));
    run.Vi.SetActive(true);
    run.In = &in;

    for (int step = 0; step < 4000 && !in.Empty(); ++step) {
        // The channel is chosen before the command byte and is null when no channel exists.
        TScriptChannel* chan = run.Channels.empty() ? nullptr : run.Channels[in.Below(int(run.Channels.size()))];
        switch (in.Byte() % 8) {
        case 0:
        case 1: run.Vi.TimerTick(); break;
        case 2: {
            // Id 6 is not in the registry, so its request goes to address 0 with no auth.
            int id = 1 + in.Below(6);
            TVartekListItem* e = run.Registry.Find(id);
            if (auto r = MakeRequest(in, e ? e->Addr : 0, e ? e->Auth : ""))
                run.Vi.AddRequest(id, std::move(r));
            break;
        }
        case 3: {  // raw bytes or a raw datagram
            if (!chan)
                break;
            std::vector<uint8_t> bytes = in.Run(true);
            // Serial channels take bytes as they are. Datagram channels also take one of the two
            // UDP hosts as sender.
            if (chan->type == VartekChannel::Serial)
                chan->Answer(bytes);
            else
                chan->Answer(bytes, in.Bool() ? "127.0.0.2" : "127.0.0.3");
            break;
        }
        case 4:
        case 5: {  // a well-formed reply to what was sent last, in pieces
            if (!chan || chan->sent.empty())
                break;
            const std::vector<uint8_t>& sent = chan->sent.back().frame;
            // The reply reuses byte 1 of the last sent frame as its address. When the next byte is
            // zero (1 in 256), the low bit is flipped to give a wrong address.
            int addr = sent.size() > 1 ? sent[1] : 0;
            if (in.Byte() == 0)
                addr ^= 1;
            int code = kReplyCodes[in.Below(int(sizeof kReplyCodes / sizeof kReplyCodes[0]))];
            std::vector<uint8_t> payload = in.Run(true);
            if (payload.size() > 2000)
                payload.resize(2000);
            // One time in 16 (low four bits zero), 0x8000 is passed to the frame builder.
            std::vector<uint8_t> wire = vtest::ReplyFrame(addr, code, payload, (in.Byte() & 15) == 0 ? 0x8000 : 0);
            if (chan->type == VartekChannel::Serial) {
                chan->Answer(wire);
            } else {
                size_t at = 0;
                while (at < wire.size()) {
                    size_t n = std::min(wire.size() - at, size_t(in.Byte()) * 8 + 1);
                    const char* from = in.Byte() == 1 ? "127.0.0.3" : "127.0.0.2";
                    chan->Answer(std::vector<uint8_t>(wire.begin() + long(at), wire.begin() + long(at + n)), from);
                    at += n;
                }
            }
            break;
        }
        case 6:
            // Toggles the channel's outQueue flag from input.
            if (chan)
                chan->outQueue = in.Bool();
            break;
        case 7:
            // byte % 6 chooses: toggle activity, reload, set one of the three limits to any byte
            // value (0 included), or drain the channels.
            switch (in.Byte() % 6) {
            case 0: run.Vi.SetActive(!run.Vi.GetActive()); break;
            case 1: run.Vi.Reload(); break;
            case 2: run.Vi.SetMaxTick(in.Byte()); break;
            case 3: run.Vi.SetMaxConnect(in.Byte()); break;
            case 4: run.Vi.SetMaxError(in.Byte()); break;
            default: run.Vi.DrainChannels(); break;
            }
            break;
        }
        // Checked after every step, so a bad link state is caught at the step that made it.
        for (int i = 0; i < run.Registry.GetCount(); ++i) {
            int online = run.Registry.GetItem(i)->Online;
            FUZZ_CHECK(online >= -1 && online <= 1);
        }
    }
    // Input is cut off before deactivating, so handlers fired by SetActive(false) queue nothing.
    run.In = nullptr;
    run.Vi.SetActive(false);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzPoller)
