// The link every operation opens: entry from the record, events of this
// controller only, ticks that survive a failing handler, a clean close.
#include "OpsHarness.h"

#include "Vartekrequest.h"
#include "Xcommport.h"

#include <stdexcept>

TEST(Connection, OpensReadsTheClockAndFiltersOtherIds)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.3");
    TVartekConnection conn(h.UdpRec(7));
    h.Prepare(conn);
    int times = 0, online = -1, foreign = 0;
    conn.Events.OnTime = [&](TVartekPoller*, int id, TDateTime) { times++, foreign += id != 7; };
    conn.Events.OnComm = [&](TVartekPoller*, int id, int on) { online = on, foreign += id != 7; };
    ASSERT_TRUE(conn.Open());
    ASSERT_NE(conn.Item(), nullptr);
    EXPECT_EQ(conn.Item()->Addr, 3);
    EXPECT_TRUE(h.RunUntil(
        conn, [&] { return times > 0; }, 50));
    EXPECT_EQ(online, 1);
    EXPECT_EQ(foreign, 0);

    // An event for another id never reaches the operation.
    conn.Int().Events.OnTime(nullptr, 8, 1.0);
    EXPECT_EQ(times, 1);
    // Closing releases the item as well as the link.
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_EQ(conn.Item(), nullptr);
}

TEST(Connection, BadAddressIsRefusedWithText)
{
    // The last octet, 300, is out of range for an IPv4 address, so Open fails and sets the text
    // checked below.
    TVartekConnection conn(TVartekRec{1, "x", VartekConType::Udp, "127.0.0.300", 2048, ""});
    conn.SetTimerInterval(0);
    EXPECT_FALSE(conn.Open());
    EXPECT_EQ(conn.ErrorText(), "Wrong IP!");
}

TEST(Connection, TickSwallowsHandlerExceptionsAndRequestsNeedAnOpenLink)
{
    TOpsHarness h;
    h.StartUdp();
    TVartekConnection conn(h.UdpRec(1));
    h.Prepare(conn);
    // Before Open, adding a request is refused.
    EXPECT_FALSE(conn.AddRequest(conn.NewRequest()));
    conn.Events.OnComm = [](TVartekPoller*, int, int) { throw std::runtime_error("handler failed"); };
    ASSERT_TRUE(conn.Open());
    // Every OnComm call throws, yet each Step still counts a tick. TickCount reaching 5 shows that
    // no exception left Tick.
    for (int i = 0; i < 5; ++i)
        h.Step(conn);
    EXPECT_EQ(conn.TickCount(), 5);
    auto r = conn.NewRequest();
    ASSERT_TRUE(r->GetTime());
    EXPECT_TRUE(conn.AddRequest(std::move(r)));
}

TEST(Connection, SerialPortThatCannotOpenNamesItsDevice)
{
    // Port 5 maps to a device path that does not exist. The error text names the port and the
    // path, followed by the system's error text.
    TXCommPort::SetPortMap({{5, "/nonexistent/ttyUSB0"}});
    TVartekConnection conn(TVartekRec{1, "x", VartekConType::Serial, "1", 5, ""});
    conn.SetTimerInterval(0);
    EXPECT_FALSE(conn.Open());
    EXPECT_TRUE(conn.ErrorText().startsWith("COM5: cannot open /nonexistent/ttyUSB0: No such file or directory"))
        << conn.ErrorText().toStdString();
    // The port map is process-wide, so it is emptied again for the tests that follow.
    TXCommPort::SetPortMap({});
}

TEST(Connection, PseudoTerminalMappedAsComThreeCarriesRequests)
{
    TOpsHarness h;
    TSimControllerSpec spec;
    spec.Settings.Name = "door";
    spec.Udp = false;
    spec.Line = "bus";
    spec.Settings.Addr = 4;
    h.Start(spec);
    unsetenv("VARTEK_COM3");
    // COM3 maps to the simulator's pseudo-terminal. The environment variable is cleared first, so
    // only the map decides the device.
    TXCommPort::SetPortMap({{3, h.server.PtyPath(h.ctl)}});
    h.serial = true;
    TVartekConnection conn(TVartekRec{2, "door", VartekConType::Serial, "4", 3, ""});
    h.Prepare(conn);
    int times = 0;
    conn.Events.OnTime = [&](TVartekPoller*, int, TDateTime) { times++; };
    ASSERT_TRUE(conn.Open()) << conn.ErrorText().toStdString();
    EXPECT_TRUE(h.RunUntil(
        conn, [&] { return times > 0; }, 100));
    conn.Close();
    TXCommPort::SetPortMap({});
}

// A handler that closes the link while the component delivers replies (the
// firmware upgrade drains them between ticks): the rest of that drain reaches
// no handler, and the channel goes once the drain has returned.
TEST(Connection, CloseFromAHandlerDuringADrainWaitsForTheDrain)
{
    TOpsHarness h;
    h.StartUdp();
    TVartekConnection conn(h.UdpRec(1));
    h.Prepare(conn);
    ASSERT_TRUE(conn.Open());
    int online = -1;
    conn.Events.OnComm = [&](TVartekPoller*, int, int on) { online = on; };
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return online == 1; }, 50));
    // The open UDP link holds exactly one descriptor. Its bound local address is where the
    // datagrams below are sent.
    ASSERT_EQ(conn.Int().GetDescriptors().size(), 1u);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ASSERT_EQ(getsockname(conn.Int().GetDescriptors()[0], reinterpret_cast<sockaddr*>(&local), &len), 0);

    int delivered = 0;
    bool channelDuringClose = false;
    // The first delivery closes the link. The descriptor is still present inside the handler,
    // which shows the channel lasts until Drain returns.
    conn.Events.OnDataReceived = [&](TVartekPoller*) {
        ++delivered;
        conn.Close();
        channelDuringClose = conn.Int().GetDescriptors().size() == 1;
    };
    // Three datagrams from the controller's address wait on the channel.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    const uint8_t junk[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sendto(s, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&local), sizeof local), 4);
    close(s);
    // Of the three waiting datagrams only one reaches the handler, because the close inside it
    // stops the other two.
    conn.Drain();
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(channelDuringClose);
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_TRUE(conn.Int().GetDescriptors().empty());
    conn.Drain();  // closed: nothing
    // After the close, neither Drain nor Tick calls the handler again, so delivered stays at 1.
    conn.Tick();
    EXPECT_EQ(delivered, 1);
}
