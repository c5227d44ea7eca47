/*
 * An IPv4 UDP socket over plain POSIX calls. Open binds a non-blocking socket and keeps the errno
 * and text of any failure. Send resolves RemoteHost again on every call and sends one datagram.
 * Drain pulls waiting datagrams in batches with recvmmsg and passes each one to OnDataReceived,
 * with the sender's address as dotted-quad text and its port. Send records only whether the host
 * failed to resolve, in invalidHost.
 */
#include "Udpsocket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Dotted-quad text is parsed first, without a lookup. Only if that fails, and the host is not
// empty, does getaddrinfo run for IPv4. Because Send calls this each time, a host name costs one
// lookup per datagram.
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
    // Only the first address getaddrinfo returns is used.
    out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// Dotted quad into out (16 bytes): inet_ntop goes through printf, and this
// runs for every datagram.
void FormatIpv4(const in_addr& address, char* out)
{
    const uint32_t a = ntohl(address.s_addr);
    char* p = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned octet = (a >> shift) & 0xFF;
        // Leading zeros are skipped, but inner ones are kept: 105 gives 1, 0, 5, and 7 gives only
        // 7.
        if (octet >= 100)
            *p++ = char('0' + octet / 100);
        if (octet >= 10)
            *p++ = char('0' + octet / 10 % 10);
        *p++ = char('0' + octet % 10);
        *p++ = shift ? '.' : '\0';
    }
}

}  // namespace

bool TUdpSocket::Open(const std::string& localAddress, int localPort)
{
    // Reopening closes the previous socket first and clears the earlier error, so LastError always
    // refers to this attempt.
    Close();
    lastError.clear();
    lastErrno = 0;
    // SOCK_NONBLOCK means no receive or send can stall the caller's thread.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        lastErrno = errno;
        lastError = std::strerror(errno);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(localPort));
    // An empty local address binds to every interface.
    if (inet_pton(AF_INET, localAddress.empty() ? "0.0.0.0" : localAddress.c_str(), &addr.sin_addr) != 1) {
        // An address that cannot be parsed is reported with EINVAL, since there is no system errno
        // for it, and the new socket is closed.
        lastErrno = EINVAL;
        lastError = "bad local address " + localAddress;
        ::close(s);
        return false;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        lastErrno = errno;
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
    // Reset on each call, so InvalidHost describes only the latest Send.
    invalidHost = false;
    if (fd < 0 || count < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The port is cast to 16 bits, so values outside 0..65535 wrap around.
    to.sin_port = htons(static_cast<uint16_t>(RemotePort));
    if (!Resolve(RemoteHost, to.sin_addr)) {
        invalidHost = true;
        return false;
    }
    ssize_t n = ::sendto(fd, data, static_cast<size_t>(count), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // True only when the whole datagram went out; a -1 error never equals count.
    return n == count;
}

int TUdpSocket::Drain(int maxDatagrams)
{
    // Several datagrams per call, and a call that returns fewer than it
    // could take ends the drain: the usual tick with one reply (or none)
    // costs one system call, not a second one that finds the queue empty.
    constexpr int Batch = 8;
    // The stack use is 8 × 8192 = 65536 bytes, which is the limit the assert checks.
    constexpr int Size = 8192;  // larger than any frame; longer datagrams come cut
    static_assert(Batch * Size <= 65536, "stack");
    uint8_t bufs[Batch][Size];
    sockaddr_in from[Batch];
    iovec iov[Batch];
    mmsghdr msgs[Batch];
    int delivered = 0;
    while (fd >= 0 && delivered < maxDatagrams) {
        // Batches are limited by the remaining budget: the default of 64 allows at most eight full
        // batches, and 0 never enters the loop.
        int want = std::min(Batch, maxDatagrams - delivered);
        for (int i = 0; i < want; ++i) {
            iov[i] = {bufs[i], Size};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        int got = ::recvmmsg(fd, msgs, static_cast<unsigned>(want), MSG_DONTWAIT, nullptr);
        if (got <= 0)
            break;  // EAGAIN: nothing more; other errors (ICMP refusals) too
        for (int i = 0; i < got; ++i) {
            char ip[INET_ADDRSTRLEN];
            FormatIpv4(from[i].sin_addr, ip);
            ++delivered;
            if (OnDataReceived)
                OnDataReceived(this, bufs[i], static_cast<int>(msgs[i].msg_len), ip, ntohs(from[i].sin_port));
        }
        // A short batch means the queue is empty, which saves a call that would only return
        // EAGAIN.
        if (got < want)
            break;
    }
    return delivered;
}
