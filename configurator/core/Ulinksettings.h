// How a host reaches its controllers: one value that every operation's link
// takes whole, built once from the program settings (TAppData::LinkSettings)
// and once from the command line (TCli::LinkSettings).
#pragma once

#include <memory>
#include <string>

class TVartekCapture;

struct TLinkSettings {
    // The polling timer's period when nothing else is set, and the first
    // local UDP port of the links.
    static constexpr int DefaultPeriod = 55;
    static constexpr int DefaultBasePort = 2018;
    // How long a request waits for its reply before it counts as lost, in
    // ms (ten ticks of the default period), and the range of the setting.
    static constexpr int DefaultReplyWait = 550;
    static constexpr int MinReplyWait = 1;
    static constexpr int MaxReplyWait = 30000;

    int BasePort = DefaultBasePort;
    // Timer period in ms; 0: no timer, the owner ticks by hand (tests).
    int Period = DefaultPeriod;
    // Phases that wait for the controller paced by its replies instead of
    // the timer.
    bool ReplyPaced = true;
    int ReplyWaitMs = DefaultReplyWait;
    // An operation that survives a lost link gives up once the controller
    // has been silent this long (ms); 0: it waits until cancelled.
    static constexpr int DefaultSilenceLimit = 60000;
    int SilenceLimitMs = DefaultSilenceLimit;
    // Where the protocol log goes; empty: no log.
    std::string LogDir;
    // Address the local sockets are bound to (tests bind to loopback).
    std::string LocalAddress = "0.0.0.0";
    // Frame capture of these links; null: the capture the process set up
    // for all its links (the program setting), if any.
    std::shared_ptr<TVartekCapture> Capture;

    // The period delays are counted in: the timer's, or the default one
    // when the owner ticks by hand.
    int TickPeriod() const { return Period > 0 ? Period : DefaultPeriod; }
    // Ticks that cover ms (at least one).
    int TicksFor(int ms) const
    {
        const int p = TickPeriod();
        return ms > 0 ? (ms + p - 1) / p : 1;
    }
    // Timer ticks of the reply wait (rounded up); steps run by replies never
    // count toward it.
    int ReplyWaitTicks() const { return TicksFor(ReplyWaitMs); }
};
