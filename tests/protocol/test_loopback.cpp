// Real channels on this machine: UDP over loopback addresses.
#include "Testframes.h"
#include "Testsys.h"
#include "Udpsocket.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using vtest::FreeUdpPort;
using vtest::ReplyFrame;
using vtest::Unstuff;

TEST(Loopback, UdpRequestAndReplyThroughTheComponent)
{
    // The "controller": a socket on 127.0.0.2 that answers a clock reading.
    int ctl = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(ctl, 0);
    sockaddr_in ctlAddr{};
    ctlAddr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &ctlAddr.sin_addr);
    // Binding with port 0 lets the system pick a free port, and getsockname reads it back so the
    // registry entry below can name it.
    ASSERT_EQ(bind(ctl, reinterpret_cast<sockaddr*>(&ctlAddr), sizeof ctlAddr), 0);
    socklen_t len = sizeof ctlAddr;
    getsockname(ctl, reinterpret_cast<sockaddr*>(&ctlAddr), &len);
    int ctlPort = ntohs(ctlAddr.sin_port);

    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(42, 3, ctlPort, 2, "127.0.0.2"));
    TVartekInt vi;
    vi.SetLocalAddress("127.0.0.1");
    // With a range of one port, the single poller binds exactly the base port. The request's
    // sender port is checked against it below.
    vi.SetBasePort(FreeUdpPort("127.0.0.1"));
    vi.SetPortRange(1);
    int online = -1;
    TDateTime time = 0;
    vi.Events.OnComm = [&](TVartekPoller*, int id, int on) {
        EXPECT_EQ(id, 42);
        online = on;
    };
    vi.Events.OnTime = [&](TVartekPoller*, int id, TDateTime dt) {
        EXPECT_EQ(id, 42);
        time = dt;
    };
    vi.SetList(&registry);
    ASSERT_TRUE(vi.CreatePollers());
    vi.SetActive(true);
    // There is one UDP poller, so the host has one descriptor to watch.
    ASSERT_EQ(vi.GetDescriptors().size(), 1u);

    vi.TimerTick();  // sends the clock reading queued on activation
    pollfd pfd{ctl, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(ctl, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Unstuffing undoes the framing so bytes can be read at fixed places. Byte 1 carries the
    // controller address 3, and byte 4 carries 8, the clock-reading code.
    auto request = Unstuff(std::vector<uint8_t>(buf, buf + n));
    ASSERT_GE(request.size(), 17u);
    EXPECT_EQ(request[1], 3);
    EXPECT_EQ(request[4], 8);
    EXPECT_EQ(ntohs(from.sin_port), vi.GetBasePort());

    // Reply code 5 is a clock reading to address 3. Its data are day 1, month 2, year 24 and
    // 10:20:30, which the time check below reads as 2024-02-01 10:20:30.
    auto reply = ReplyFrame(3, 5, {1, 2, 24, 10, 20, 30});
    // Sent back to the request's source address, so it lands on the poller's own socket.
    sendto(ctl, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    // The host watches the socket, drains it, then ticks.
    int fd = vi.GetDescriptors()[0];
    pollfd in{fd, POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 2000), 1);
    // The host drains first, as it would after a readable poll, and the tick then judges what was
    // read; this reply brings the controller online.
    vi.DrainChannels();
    vi.TimerTick();
    EXPECT_EQ(online, 1);
    EXPECT_DOUBLE_EQ(time, EncodeDate(2024, 2, 1) + EncodeTime(10, 20, 30));
    vi.Clear();
    close(ctl);
}

TEST(Loopback, UnboundLocalPortLeavesADeafChannelAndSaysSo)
{
    // This socket holds the free port before the component tries it, so the component's channel
    // cannot bind its base port.
    int port = FreeUdpPort("127.0.0.1");
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    // The library writes only into an existing vartek.log, so the test makes a folder and an empty
    // file first.
    char dirTemplate[] = "/tmp/vartek-deaf-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    FILE* f = fopen((dir + "/vartek.log").c_str(), "w");
    fclose(f);

    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 9, 2, "127.0.0.3"));
    TVartekInt vi;
    vi.SetLogDir(dir);
    vi.SetLocalAddress("127.0.0.1");
    vi.SetBasePort(port);
    // With MaxTick 1, four ticks give one send and three ended waits. That is enough for the
    // default MaxConnect of 3 to report offline exactly once.
    vi.SetMaxTick(1);
    int offline = 0;
    vi.Events.OnComm = [&](TVartekPoller*, int, int on) { offline += on == 0; };
    vi.SetList(&registry);
    vi.CreatePollers();
    vi.SetActive(true);
    for (int i = 0; i < 4; ++i)
        vi.TimerTick();
    EXPECT_EQ(offline, 1);
    FILE* log = fopen((dir + "/vartek.log").c_str(), "r");
    char line[512] = {0};
    // The first log line names the channel by its sign UDP:port and gives the bind failure as the
    // reason.
    ASSERT_NE(fgets(line, sizeof line, log), nullptr);
    EXPECT_NE(std::string(line).find("UDP:" + std::to_string(port) + " - channel not open: UDP port"),
              std::string::npos)
        << line;
    fclose(log);
    vi.Clear();
    close(blocker);
    std::remove((dir + "/vartek.log").c_str());
    rmdir(dir.c_str());
}

#include <cstdlib>
#include <pty.h>

TEST(Loopback, SerialExchangeOverAPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[256] = {0};
    // The test plays the controller on the master end. The slave's device name is exported under
    // the variable that matches the entry's serial port 7, and the slave stays open on this side
    // as well.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Keep the slave open from our side too, so the line stays up.
    setenv("VARTEK_COM7", name, 1);

    TVartekList registry;
    // Serial entry (connection type 1), id 5 at address 2 on port 7.
    registry.Add(std::make_unique<TVartekListItem>(5, 2, 7, 1, ""));
    TVartekInt vi;
    int online = -1;
    TDateTime time = 0;
    vi.Events.OnComm = [&](TVartekPoller*, int, int on) { online = on; };
    vi.Events.OnTime = [&](TVartekPoller*, int, TDateTime dt) { time = dt; };
    vi.SetList(&registry);
    ASSERT_TRUE(vi.CreatePollers());
    vi.SetActive(true);
    vi.TimerTick();

    // Read the request from the master side (bounded wait).
    std::vector<uint8_t> got;
    // Up to 100 polls of 20 ms, about two seconds, stopping once 17 bytes, the shortest request
    // the checks accept, have come.
    for (int i = 0; i < 100 && got.size() < 17; ++i) {
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 20) == 1) {
            uint8_t buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
    }
    auto request = Unstuff(got);
    ASSERT_GE(request.size(), 17u);
    EXPECT_EQ(request[1], 2);
    EXPECT_EQ(request[4], 8);

    // Clock reading for address 2: day 15, month 6, year 25, then 08:09:10.
    auto reply = ReplyFrame(2, 5, {15, 6, 25, 8, 9, 10});
    ASSERT_EQ(write(master, reply.data(), reply.size()), ssize_t(reply.size()));
    // Serial bytes arrive on their own time, so the loop ticks every 5 ms, at most 100 times,
    // until the reply has brought the controller online.
    for (int i = 0; i < 100 && online != 1; ++i) {
        usleep(5000);
        vi.TimerTick();
    }
    EXPECT_EQ(online, 1);
    EXPECT_DOUBLE_EQ(time, EncodeDate(2025, 6, 15) + EncodeTime(8, 9, 10));
    vi.Clear();
    unsetenv("VARTEK_COM7");
    close(slave);
    close(master);
}

// A drain hands over every waiting datagram, in order, with its sender, in
// batches of the system call, and stops at its bound.
TEST(Loopback, UdpDrainDeliversEveryWaitingDatagramUpToItsBound)
{
    // Receiver and sender use different loopback addresses, so the sender address reported on
    // receipt is known in advance.
    TUdpSocket rx;
    int rxPort = FreeUdpPort("127.0.0.1");
    ASSERT_TRUE(rx.Open("127.0.0.1", rxPort)) << rx.LastError();
    TUdpSocket tx;
    int txPort = FreeUdpPort("127.0.0.2");
    ASSERT_TRUE(tx.Open("127.0.0.2", txPort)) << tx.LastError();
    tx.RemoteHost = "127.0.0.1";
    tx.RemotePort = rxPort;
    std::vector<std::vector<uint8_t>> got;
    rx.OnDataReceived = [&](TUdpSocket*, const uint8_t* data, int count, const std::string& ip, int port) {
        EXPECT_EQ(ip, "127.0.0.2");
        EXPECT_EQ(port, txPort);
        got.emplace_back(data, data + count);
    };
    // Datagram i holds 1 + i*7 % 300 bytes of value i (i = 2 gives 15 bytes), except datagram 3,
    // which holds 4000 bytes.
    auto send = [&](int n) {
        std::vector<std::vector<uint8_t>> sent;
        for (int i = 0; i < n; ++i) {
            // Sizes around a frame's, one far larger than any.
            std::vector<uint8_t> d(size_t(i == 3 ? 4000 : 1 + i * 7 % 300), uint8_t(i));
            EXPECT_TRUE(tx.Send(d.data(), int(d.size())));
            sent.push_back(d);
        }
        return sent;
    };
    // More than one batch, then a bound in the middle of a batch.
    for (auto [count, bound] : {std::pair{21, 64}, std::pair{20, 5}, std::pair{8, 8}}) {
        SCOPED_TRACE(count);
        got.clear();
        auto sent = send(count);
        // Loopback queues a datagram before its send returns.
        pollfd p{rx.Descriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 1000), 1);
        // Rounds: 21 datagrams under bound 64 go in one call across several batches. 20 under
        // bound 5 give 5, then 15 on the unbounded call. 8 under bound 8 stop exactly at the end,
        // leaving 0.
        int first = rx.Drain(bound);
        EXPECT_EQ(first, std::min(count, bound));
        int rest = rx.Drain();
        EXPECT_EQ(first + rest, count);
        EXPECT_EQ(got, sent);
        EXPECT_EQ(rx.Drain(), 0);  // nothing left
    }
}

TEST(Loopback, UdpSenderAddressReadsAsDottedQuad)
{
    TUdpSocket rx;
    int rxPort = FreeUdpPort("127.0.0.1");
    ASSERT_TRUE(rx.Open("127.0.0.1", rxPort)) << rx.LastError();
    std::string from;
    rx.OnDataReceived = [&](TUdpSocket*, const uint8_t*, int, const std::string& ip, int) { from = ip; };
    // Octets of one, two and three digits, zeros and the largest.
    for (const char* sender : {"127.0.0.1", "127.9.10.99", "127.100.200.255", "127.255.0.0"}) {
        SCOPED_TRACE(sender);
        TUdpSocket tx;
        int txPort = FreeUdpPort(sender);
        ASSERT_TRUE(tx.Open(sender, txPort)) << tx.LastError();
        tx.RemoteHost = "127.0.0.1";
        tx.RemotePort = rxPort;
        uint8_t byte = 1;
        ASSERT_TRUE(tx.Send(&byte, 1));
        pollfd p{rx.Descriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 1000), 1);
        from.clear();
        // A single datagram is waiting, so the callback's ip is this sender's.
        EXPECT_EQ(rx.Drain(), 1);
        EXPECT_EQ(from, sender);
    }
}
