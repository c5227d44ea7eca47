// The poller's channel seam: the real serial port and UDP socket, or a test's
// fake, behind one small interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The kind of a poller's channel, from its sign ("COM:n", "UDP:n"); kept as
// int where it crosses the library's interface.
namespace VartekChannel {
enum Kind : int { None = 0, Serial = 1, Udp = 2 };
}

class TVartekTransport {
public:
    // Called with every datagram the channel receives (UDP only).
    using DatagramHandler = std::function<void(TVartekTransport* sender, const uint8_t* data, int count,
                                               const std::string& fromIp, int fromPort)>;

    virtual ~TVartekTransport() = default;

    // Serial: bytes not yet transmitted, bytes waiting, read what is there.
    virtual int OutQueue() { return 0; }
    virtual int InQueue() { return 0; }
    virtual int Read(uint8_t* /*buf*/, int /*count*/) { return 0; }
    // One write (serial) or one datagram to host:port (UDP). False when the
    // host cannot be taken as an address (invalidHost) or the send failed.
    virtual bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) = 0;
    // UDP: hands waiting datagrams to OnDatagram.
    virtual void Drain() {}
    // Descriptor a host loop may watch, -1 when none.
    virtual int Descriptor() const { return -1; }
    // Descriptor that becomes readable when a controller answers (a serial
    // line too, whose bytes are read by the next tick, not by Drain).
    virtual int WatchDescriptor() const { return Descriptor(); }
    // A channel that did not open only because its local port is taken by
    // another socket (the poller then tries the next port of its range).
    virtual bool PortInUse() const { return false; }

    DatagramHandler OnDatagram;
};

struct TVartekChannelParams {
    int channelType = VartekChannel::None;
    int portNum = 0;  // COM number or local UDP port
    std::string localAddress;
};

// Makes the transport of an activated poller; a failed open returns a
// transport anyway (a deaf one) or null, and sets error: an empty error
// means the channel is open.
using TVartekTransportFactory =
    std::function<std::unique_ptr<TVartekTransport>(const TVartekChannelParams& params, std::string& error)>;

// The real channels: TXCommPort with the protocol's line settings, TUdpSocket.
std::unique_ptr<TVartekTransport> MakeSystemTransport(const TVartekChannelParams& params, std::string& error);
