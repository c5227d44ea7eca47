// Event handlers of the interface component. Sender is the poller that
// serves the controller; id is the controller's Id. Request and reply
// pointers are valid only during the handler.
#pragma once

#include "Datetime.h"
#include "Vartektypes.h"

#include <cstdint>
#include <functional>

class TVartekPoller;
class TVartekRequest;
class TVartekReply;

struct TVartekEvents {
    std::function<void(TVartekPoller* Sender, int id, TVartekRequest* request)> OnRequest;
    std::function<void(TVartekPoller* Sender, int id, TVartekReply* reply, bool& processed)> OnReply;
    std::function<void(TVartekPoller* Sender, int id, int online)> OnComm;
    std::function<void(TVartekPoller* Sender, int id, TVartekState data)> OnState;
    std::function<void(TVartekPoller* Sender, int id, TVartekEvent data)> OnEvent;
    std::function<void(TVartekPoller* Sender, int id, TVartekAccessAck data)> OnAccessAck;
    std::function<void(TVartekPoller* Sender, int id, int cell, TVartekCellData data)> OnCell;
    std::function<void(TVartekPoller* Sender, int id, TDateTime dt)> OnTime;
    std::function<void(TVartekPoller* Sender, int id, TVartekHolidayData data)> OnHoliday;
    std::function<void(TVartekPoller* Sender, int id, TVartekTzData data)> OnTimeZone;
    std::function<void(TVartekPoller* Sender, int id, TVartekRdrCfgData data)> OnRdrCfg;
    std::function<void(TVartekPoller* Sender, int id, TVartekCfgData data)> OnCfg;
    std::function<void(TVartekPoller* Sender, int id, TVartekLinkData data)> OnLink;
    std::function<void(TVartekPoller* Sender, int id, long memaddr, const uint8_t* data, int size)> OnMem;
    std::function<void(TVartekPoller* Sender, int id, int cell, int area)> OnLocat;
    std::function<void(TVartekPoller* Sender, int id, TVartekAuthData data)> OnAuth;
    std::function<void(TVartekPoller* Sender, int id, TVartekIpList data)> OnIPList;
    std::function<void(TVartekPoller* Sender, int id, TVartekNetData data)> OnNetCfg;
    std::function<void(TVartekPoller* Sender, int id, TVartekRequest* request)> OnOk;
    std::function<void(TVartekPoller* Sender, int id, int error, TVartekRequest* request)> OnError;
    std::function<void(TVartekPoller* Sender, int id, long version)> OnVersion;
    // A request the controller takes in silence (a restart) had no answer
    // within its wait: it is over and is not sent again.
    std::function<void(TVartekPoller* Sender, int id, TVartekRequest* request)> OnUnanswered;
    // Every datagram from the current controller, before it is decoded; what
    // the handler throws is dropped.
    std::function<void(TVartekPoller* Sender)> OnDataReceived;
};
