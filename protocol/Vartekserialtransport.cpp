// The poller's serial channel: TXCommPort with the protocol's line settings.
#include "Vartektransport.h"
#include "Xcommport.h"

#include <algorithm>

namespace {

class SerialTransport : public TVartekTransport {
public:
    explicit SerialTransport(int portNum)
    {
        // The protocol's line is 9600 baud, 8 data bits, even parity checked by the port and one
        // stop bit, in binary mode.
        port.SetBaudRate(9600);
        port.SetByteSize(8);
        port.SetParity(ptyEven);
        port.SetParityCheck(dcbTrue);
        port.SetStopBits(stbOne);
        port.SetBinary(dcbTrue);
        port.SetPortNum(portNum);
        // Each setting in this list is switched off through a member pointer: abort on error, CTS,
        // DSR and XON/XOFF flow control, error replacement, DSR sensitivity and null stripping.
        for (auto set : {&TXCommPort::SetAbortOnError, &TXCommPort::SetFlowCts, &TXCommPort::SetFlowDsr,
                         &TXCommPort::SetFlowOutXonXoff, &TXCommPort::SetFlowInXonXoff,
                         &TXCommPort::SetErrorReplacement, &TXCommPort::SetDsrSensitivity, &TXCommPort::SetNullStrip})
            (port.*set)(dcbFalse);
        port.SetDtrControl(dtrDisable);
        port.SetRtsControl(rtsDisable);
        // The port is opened here; a failure is read afterwards through IsOpen and OpenError.
        port.Open();
    }

    bool IsOpen() const { return port.GetActive(); }
    const std::string& OpenError() const { return port.GetLastError(); }

    int OutQueue() override { return port.GetOutQueCount(); }
    int InQueue() override { return port.GetInQueCount(); }
    int Read(uint8_t* buf, int count) override
    {
        int got = 0;
        // A failed read reports zero bytes.
        return port.Read(buf, count, got) ? got : 0;
    }
    bool Send(const uint8_t* data, int count, const std::string&, int, bool& invalidHost) override
    {
        // Host and port have no meaning on a serial line, so invalidHost is always cleared.
        invalidHost = false;
        return port.Write(data, count);
    }
    // There is no descriptor to drain, but the port handle is watched so a host loop wakes when
    // bytes arrive.
    int Descriptor() const override { return -1; }
    int WatchDescriptor() const override { return port.GetHandle(); }

private:
    TXCommPort port;
};

}  // namespace

std::unique_ptr<TVartekTransport> MakeSerialTransport(int portNum, std::string& error)
{
    // The transport is returned even when the port is closed; only error tells the caller.
    auto t = std::make_unique<SerialTransport>(portNum);
    // A port that cannot be opened leaves the poller deaf: its controllers
    // time out and go offline.
    if (!t->IsOpen()) {
        // Only the message uses the clamped number, so port 40 is reported as COM32.
        int opened = std::clamp(portNum, 1, 32);  // the port component's range
        std::string why = t->OpenError();
        if (why.empty())
            why = TXCommPort::DeviceName(opened) + " not set up";
        error = "COM" + std::to_string(opened) + " not open: " + why;
    }
    return t;
}
