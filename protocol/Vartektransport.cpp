/*
 * Provides the UDP channel and the factory that picks a channel by type. UDP gets a socket bound
 * here, serial goes to MakeSerialTransport, and any other type gives null. Received datagrams pass
 * from the socket's callback to OnDatagram, with the transport as the sender.
 */
#include "Vartektransport.h"

#include "Udpsocket.h"

#include <cerrno>

namespace {

class UdpTransport : public TVartekTransport {
public:
    bool Open(const std::string& localAddress, int localPort, std::string& error)
    {
        // The handler is installed before binding and checks OnDatagram on every call, so
        // OnDatagram may be set later.
        socket.OnDataReceived = [this](TUdpSocket*, const uint8_t* data, int count, const std::string& ip, int port) {
            if (OnDatagram)
                OnDatagram(this, data, count, ip, port);
        };
        if (!socket.Open(localAddress, localPort)) {
            error = "UDP port " + std::to_string(localPort) + " not bound: " + socket.LastError();
            return false;
        }
        return true;
    }

    bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) override
    {
        // Each send sets the remote end anew, so one socket can reach every controller.
        socket.RemoteHost = host;
        socket.RemotePort = port;
        bool ok = socket.Send(data, count);
        invalidHost = socket.InvalidHost();
        return ok;
    }

    void Drain() override { socket.Drain(); }
    int Descriptor() const override { return socket.Descriptor(); }
    // Only a socket left closed by an address-in-use error counts.
    bool PortInUse() const override { return !socket.IsOpen() && socket.LastErrno() == EADDRINUSE; }

private:
    TUdpSocket socket;
};

}  // namespace

// Defined with the serial channel.
std::unique_ptr<TVartekTransport> MakeSerialTransport(int portNum, std::string& error);

std::unique_ptr<TVartekTransport> MakeSystemTransport(const TVartekChannelParams& params, std::string& error)
{
    if (params.channelType == VartekChannel::Udp) {
        auto udp = std::make_unique<UdpTransport>();
        // A port that cannot be bound leaves a deaf channel; the poller
        // tries the next port of its range or tells its host why.
        udp->Open(params.localAddress, params.portNum, error);
        return udp;
    }
    if (params.channelType == VartekChannel::Serial)
        return MakeSerialTransport(params.portNum, error);
    return nullptr;
}
