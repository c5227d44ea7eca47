// The poller's side of the packet capture: what it knows of the channel and
// of its verdict goes with each frame. Kept apart from the polling itself.
#include "Vartekcapture.h"
#include "Varteklistitem.h"
#include "Vartekpoller.h"
#include "Vartekrequest.h"
#include "Xcommport.h"

void TVartekPoller::Capture(TVartekListItem* entry, TVartekCaptureVerdict verdict, const TVartekBase* frame)
{
    if (!CaptureFile || !entry)
        return;
    TVartekCaptureChannel ch;
    ch.Kind = ChannelType;
    ch.BusAddr = entry->Addr;
    if (ChannelType == 2) {
        ch.HostIp = LocalAddress;
        ch.HostPort = ChannelPort > 0 ? ChannelPort : GetPortNum();
        ch.ControllerIp = entry->IPAddr;
        ch.ControllerPort = entry->Port;
    } else {
        ch.Device = TXCommPort::DeviceName(GetPortNum());
    }
    TVartekCaptureVerdict v = verdict;
    if (v == TVartekCaptureVerdict::Good && entry->Current() &&
        !VartekReplyAccepted(entry->Current()->GetCode(), Reply.GetCode()))
        v = TVartekCaptureVerdict::NotAccepted;
    if (!frame || frame->GetLength() == 0) {
        CaptureFile->Write(ch, 1, v, nullptr, 0);
        return;
    }
    // The wire form: a reply is held unpacked by now, and packing it again
    // gives back the bytes as received.
    TVartekBase wire(*frame);
    wire.SetPacked(true);
    CaptureFile->Write(ch, verdict == TVartekCaptureVerdict::Sent ? 0 : 1, v, wire.GetPtr(), wire.GetLength());
}
