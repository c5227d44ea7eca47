/*
 * Owns one poller per channel sign and keeps them configured alike. Each setter stores its value
 * and passes it to every existing poller, and Configure copies the stored values into a new one.
 * The registry holds the entries and their request queues, and pollers are built from it by
 * CreatePollers or AddPoller. Callers drive the work through TimerTick and DataTick, which do
 * nothing while the interface is inactive.
 */
#include "Vartekint.h"

#include "Vartekconv.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <chrono>

TVartekInt::~TVartekInt()
{
    // Deactivates the pollers before destroying them.
    Clear();
}

void TVartekInt::SetActive(bool value)
{
    if (value == Active)
        return;
    Active = value;
    if (value) {
        // Each activation reseeds the shared generator from the clock in microseconds, so
        // authorization keys differ between runs.
        auto now = std::chrono::system_clock::now().time_since_epoch();
        RandomSeed(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    for (auto& p : Pollers)
        p->SetActive(value);
}

void TVartekInt::SetMaxError(int value)
{
    // The value is clamped before it is stored, so every poller sees the same bounded value.
    MaxError = VartekPollLimits::Clamp(value);
    for (auto& p : Pollers)
        p->SetMaxError(MaxError);
}

void TVartekInt::SetMaxConnect(int value)
{
    MaxConnect = VartekPollLimits::Clamp(value);
    for (auto& p : Pollers)
        p->SetMaxConnect(MaxConnect);
}

void TVartekInt::SetMaxTick(int value)
{
    MaxTick = VartekPollLimits::ClampTick(value);
    for (auto& p : Pollers)
        p->SetMaxTick(MaxTick);
}

void TVartekInt::SetBasePort(int value)
{
    // Base port and range are not passed to existing pollers; they take effect through Configure
    // and CreatePollers.
    BasePort = std::max(value, 1);
}

void TVartekInt::SetPortRange(int value)
{
    PortRange = std::clamp(value, 1, 32);
}

void TVartekInt::SetList(TVartekList* registry)
{
    if (registry == Registry)
        return;
    Registry = registry;
    for (auto& p : Pollers)
        p->SetList(registry);
}

void TVartekInt::Configure(TVartekPoller* poller)
{
    poller->SetMaxError(MaxError);
    poller->SetMaxConnect(MaxConnect);
    poller->SetMaxTick(MaxTick);
    poller->SetPortRange(BasePort, PortRange);
    // This is a pointer to the member, so handlers assigned to Events later also reach the poller.
    poller->Shared = &Events;
    poller->SetLog(LogFile);
    poller->SetWatched(Watched);
    poller->LocalAddress = LocalAddress;
    poller->TransportFactory = Factory;
    poller->CaptureFile = Capture;
}

void TVartekInt::SetCapture(std::shared_ptr<TVartekCapture> capture)
{
    Capture = std::move(capture);
    for (auto& p : Pollers)
        p->CaptureFile = Capture;
}

bool TVartekInt::AddPoller(const std::string& sign)
{
    // A second poller for a sign, or one beyond MaxPollers, is refused.
    if (FindBySign(sign) || GetPollerCount() >= MaxPollers)
        return false;
    auto poller = std::make_unique<TVartekPoller>(sign, Registry);
    Configure(poller.get());
    poller->SetActive(Active);
    Pollers.push_back(std::move(poller));
    return true;
}

bool TVartekInt::CreatePollers()
{
    // Clear also sets Active to false, so the new pollers stay inactive until SetActive(true) is
    // called.
    Clear();
    if (!Registry)
        return false;
    bool any = false;
    int port = BasePort;
    for (int i = 0; i < Registry->GetCount(); ++i) {
        TVartekListItem* e = Registry->GetItem(i);
        if (e->ConType == VartekConType::Serial) {
            any |= AddPoller(e->GetSign());
        } else if (e->ConType == VartekConType::Udp) {
            // UDP entries get local ports in turn over BasePort..BasePort+PortRange-1; with 5000
            // and 2 they get 5000, 5001, 5000. The port is assigned even when the poller for the
            // sign already exists.
            e->LocalPort = port;
            any |= AddPoller(e->GetSign());
            if (++port >= BasePort + PortRange)
                port = BasePort;
        }
    }
    Reload();
    return any;
}

bool TVartekInt::AddRequest(int id, std::unique_ptr<TVartekRequest>&& request)
{
    // On false, nothing has been moved out of request, so the caller still owns it.
    if (!Registry || !request)
        return false;
    TVartekListItem* e = Registry->Find(id);
    if (!e)
        return false;
    // The request goes to the entry's queue, not to a poller.
    e->Enqueue(std::move(request));
    return true;
}

void TVartekInt::Clear()
{
    SetActive(false);
    Pollers.clear();
}

void TVartekInt::Reload()
{
    for (auto& p : Pollers)
        p->Reload();
}

void TVartekInt::TimerTick()
{
    if (!Active)
        return;
    // One look for the log file for all the pollers.
    TVartekLogTick logTick(*LogFile);
    // Index loop: a handler may add pollers (never remove them) meanwhile.
    for (size_t i = 0; i < Pollers.size(); ++i)
        Pollers[i]->Tick();
}

bool TVartekInt::DataTick()
{
    if (!Active)
        return false;
    bool took = false;
    for (size_t i = 0; i < Pollers.size(); ++i)
        took = Pollers[i]->Tick(false) || took;
    return took;
}

TVartekPoller* TVartekInt::FindBySign(const std::string& sign) const
{
    for (auto& p : Pollers)
        if (p->GetSign() == sign)
            return p.get();
    return nullptr;
}

TVartekPoller* TVartekInt::GetPoller(int index) const
{
    if (index < 0 || index >= GetPollerCount())
        return nullptr;
    return Pollers[index].get();
}

void TVartekInt::SetLogDir(const std::string& dir)
{
    LogDir = dir;
    LogFile->SetDir(dir);
}

void TVartekInt::SetLocalAddress(const std::string& address)
{
    LocalAddress = address;
    for (auto& p : Pollers)
        p->LocalAddress = address;
}

void TVartekInt::SetTransportFactory(TVartekTransportFactory factory)
{
    Factory = std::move(factory);
    for (auto& p : Pollers)
        p->TransportFactory = Factory;
}

std::vector<int> TVartekInt::GetDescriptors() const
{
    std::vector<int> fds;
    // Negative descriptors are left out.
    for (auto& p : Pollers)
        if (p->Descriptor() >= 0)
            fds.push_back(p->Descriptor());
    return fds;
}

void TVartekInt::SetWatched(bool value)
{
    Watched = value;
    for (auto& p : Pollers)
        p->SetWatched(value);
}

std::vector<int> TVartekInt::GetWatchDescriptors() const
{
    std::vector<int> fds;
    for (auto& p : Pollers)
        if (p->WatchDescriptor() >= 0)
            fds.push_back(p->WatchDescriptor());
    return fds;
}

void TVartekInt::DrainChannels()
{
    for (auto& p : Pollers)
        p->DrainChannel();
}
