#include "Udpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Resolve(const std::string& host, in_addr& out)
{
    if (inet_pton(AF_INET, host.c_str(), &out) == 1)
        return true;
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

}  // namespace

bool TUdpSocket::Open(const std::string& localAddress, int localPort)
{
    Close();
    lastError.clear();
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        lastError = std::strerror(errno);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(localPort));
    if (inet_pton(AF_INET, localAddress.empty() ? "0.0.0.0" : localAddress.c_str(), &addr.sin_addr) != 1) {
        lastError = "bad local address " + localAddress;
        ::close(s);
        return false;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        lastError = std::strerror(errno);
        ::close(s);
        return false;
    }
    fd = s;
    return true;
}

void TUdpSocket::Close()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool TUdpSocket::Send(const uint8_t* data, int count)
{
    invalidHost = false;
    if (fd < 0 || count < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(RemotePort));
    if (!Resolve(RemoteHost, to.sin_addr)) {
        invalidHost = true;
        return false;
    }
    ssize_t n = ::sendto(fd, data, static_cast<size_t>(count), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == count;
}

int TUdpSocket::Drain(int maxDatagrams)
{
    int delivered = 0;
    uint8_t buf[65536];
    while (fd >= 0 && delivered < maxDatagrams) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            break;  // EAGAIN: nothing more; other errors (ICMP refusals) too
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        ++delivered;
        if (OnDataReceived)
            OnDataReceived(this, buf, static_cast<int>(n), ip, ntohs(from.sin_port));
    }
    return delivered;
}
