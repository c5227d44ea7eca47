// The component through which programs use the protocol library: hand it a
// registry, let it create the pollers, switch it active, call TimerTick from
// a timer, queue requests and receive every reply as an event.
#pragma once

#include "Vartekevents.h"
#include "Vartekpoller.h"
#include "Vartektransport.h"

#include <memory>
#include <string>
#include <vector>

class TVartekList;
class TVartekRequest;

class TVartekInt {
public:
    static constexpr int MaxPollers = 1000;
    // Local UDP ports of the channels: BasePort and the ones after it. A
    // channel whose port is taken moves on to the next free one of them.
    static constexpr int DefaultBasePort = 2000;
    static constexpr int DefaultPortRange = 16;

    TVartekInt() = default;
    TVartekInt(const TVartekInt&) = delete;
    TVartekInt& operator=(const TVartekInt&) = delete;
    virtual ~TVartekInt();

    bool GetActive() const { return Active; }
    // Becoming active seeds the generator of the authorization blocks.
    void SetActive(bool value);

    int GetMaxError() const { return MaxError; }
    int GetMaxConnect() const { return MaxConnect; }
    int GetMaxTick() const { return MaxTick; }
    int GetBasePort() const { return BasePort; }
    int GetPortRange() const { return PortRange; }
    void SetMaxError(int value);
    void SetMaxConnect(int value);
    void SetMaxTick(int value);
    void SetBasePort(int value);
    void SetPortRange(int value);

    TVartekList* GetList() const { return Registry; }
    void SetList(TVartekList* registry);

    bool AddPoller(const std::string& sign);
    // Clear, then one poller per channel sign; UDP controllers are spread
    // over PortRange local ports from BasePort. Leaves the component inactive.
    bool CreatePollers();
    // On success the entry takes the request over; otherwise (no registry, no
    // request, unknown id) it stays in the caller's pointer.
    bool AddRequest(int id, std::unique_ptr<TVartekRequest>&& request);
    void Clear();
    void Reload();
    void TimerTick();
    // A step of every poller run because data arrived (not by the timer):
    // it never counts toward a timeout. True when a poller took bytes in or
    // sent a request.
    bool DataTick();
    TVartekPoller* FindBySign(const std::string& sign) const;
    int GetPollerCount() const { return static_cast<int>(Pollers.size()); }
    TVartekPoller* GetPoller(int index) const;

    // Handlers, shared with every poller (set them at any time).
    TVartekEvents Events;

    // Host settings handed to the pollers.
    void SetLogDir(const std::string& dir);
    const std::string& GetLogDir() const { return LogDir; }
    // The log all pollers write to (one look for the file per tick).
    TVartekLog& GetLog() const { return *LogFile; }
    void SetLocalAddress(const std::string& address);
    const std::string& GetLocalAddress() const { return LocalAddress; }
    void SetTransportFactory(TVartekTransportFactory factory);
    // Packet capture of every poller's frames (null: none).
    void SetCapture(std::shared_ptr<TVartekCapture> capture);
    std::shared_ptr<TVartekCapture> GetCapture() const { return Capture; }

    // For a host loop: descriptors to watch, and delivery of what they hold
    // (datagrams otherwise arrive at the start of the next tick).
    std::vector<int> GetDescriptors() const;
    void DrainChannels();
    // A host that watches those descriptors and calls DrainChannels when one
    // is readable says so: ticks then leave the sockets alone (except once
    // before giving up on a reply). Off by default: ticks read them.
    void SetWatched(bool value);
    bool GetWatched() const { return Watched; }
    // Descriptors that become readable when a controller answers (UDP
    // sockets and serial lines alike), for a host that then runs DataTick.
    std::vector<int> GetWatchDescriptors() const;

private:
    void Configure(TVartekPoller* poller);

    bool Active = false;
    int MaxError = VartekPollLimits::MaxError;
    int MaxConnect = VartekPollLimits::MaxConnect;
    int MaxTick = VartekPollLimits::MaxTick;
    int BasePort = DefaultBasePort;
    int PortRange = DefaultPortRange;
    TVartekList* Registry = nullptr;
    std::vector<std::unique_ptr<TVartekPoller>> Pollers;
    std::string LogDir;
    std::shared_ptr<TVartekLog> LogFile = std::make_shared<TVartekLog>();
    bool Watched = false;
    std::string LocalAddress = "0.0.0.0";
    TVartekTransportFactory Factory;
    std::shared_ptr<TVartekCapture> Capture;
};
