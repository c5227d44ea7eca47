// Non-blocking UDP socket bound to one local port: one datagram per send;
// received datagrams are handed over, with sender address text and port, on
// the thread that calls Drain (the poller's tick, or a host watching
// Descriptor()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TUdpSocket {
public:
    using DataHandler = std::function<void(TUdpSocket* sender, const uint8_t* data, int count,
                                           const std::string& fromIp, int fromPort)>;

    TUdpSocket() = default;
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;
    ~TUdpSocket() { Close(); }

    // Binds localAddress:localPort. False (with LastError) when it cannot.
    bool Open(const std::string& localAddress, int localPort);
    void Close();
    bool IsOpen() const { return fd >= 0; }
    int Descriptor() const { return fd; }
    const std::string& LastError() const { return lastError; }
    // The errno of the last failed Open (EADDRINUSE: the port is taken).
    int LastErrno() const { return lastErrno; }

    std::string RemoteHost = "127.0.0.1";
    int RemotePort = 2048;

    // Sends to RemoteHost:RemotePort. False when the host cannot be taken as
    // an address or resolved (InvalidHost true), or the send fails.
    bool Send(const uint8_t* data, int count);
    bool InvalidHost() const { return invalidHost; }

    // Delivers every waiting datagram to OnDataReceived; returns how many.
    // Bounded so a flood cannot hold the caller forever.
    int Drain(int maxDatagrams = 64);

    DataHandler OnDataReceived;

private:
    int fd = -1;
    bool invalidHost = false;
    std::string lastError;
    int lastErrno = 0;
};
