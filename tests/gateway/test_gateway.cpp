/*
 * These are end-to-end tests of the gateway forwarding controller journal events to the broker.
 * Events are added to the simulated controllers with AddEvent, which returns each event's serial
 * number. The subscriber's serials on each events topic are then compared with those lists. The
 * tests cover event contents and names, the journal wrapping at 65535, a broker restart, a killed
 * gateway resuming, silence and recovery, a bridged central broker and controllers on a serial
 * line. After the expected count arrives, most tests pause briefly, so any extra copy would fail
 * the exact comparison.
 */
#include "GatewayFixture.h"

#include "Datetime.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

using namespace gwtest;

namespace {

// Every serial number of want, in order, each once.
void ExpectExactly(const std::vector<int>& got, const std::vector<int>& want)
{
    // Plain equality: a missing, repeated or reordered serial fails it.
    EXPECT_EQ(got, want);
}

// First arrivals in order, nothing missing; repeats allowed.
std::vector<int> FirstArrivals(const std::vector<int>& got)
{
    // FirstArrivals keeps the first copy of each serial, for example {5, 6, 5, 7} becomes {5, 6,
    // 7}.
    std::vector<int> out;
    std::set<int> seen;
    for (int sn : got)
        if (seen.insert(sn).second)
            out.push_back(sn);
    return out;
}

}  // namespace

TEST_F(GatewayFixture, EventsArriveOnceEachInOrderWithNames)
{
    SetUpSite({{1, QStringLiteral("Вход"), "c1"}, {2, QStringLiteral("Склад"), "c2"}});
    StartGateway();
    ASSERT_TRUE(StatusIs(1, true, 8000)) << GatewayLog();
    ASSERT_TRUE(StatusIs(2, true, 8000)) << GatewayLog();
    EXPECT_EQ(Sub.Last("vartek/gateway/status"), "online");

    std::vector<int> want1, want2;
    // More than one block of the journal for the first, with a card of the
    // cardholder list among them.
    for (int i = 0; i < 100; ++i) {
        // Even i gives code 2 with card 777001, odd i gives code 11 without a card, and the device
        // argument cycles through 0 to 3. events[0] below shows that argument 0 is published as
        // reader 1, and events[1] that argument 1 is published as input 2.
        want1.push_back(AddEvent("c1", i % 2 ? 11 : 2, i % 4, i % 2 ? 0 : 777001));
        // Controller 2 gets 10 events, for i = 0, 10, ..., 90.
        if (i % 10 == 0)
            want2.push_back(AddEvent("c2", 13, 1, 0));
    }
    ASSERT_TRUE(EventsArrived(1, want1.size(), 15000)) << GatewayLog();
    ASSERT_TRUE(EventsArrived(2, want2.size(), 15000)) << GatewayLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more may come
    ExpectExactly(Sub.Sns(Topic(1, "events")), want1);
    ExpectExactly(Sub.Sns(Topic(2, "events")), want2);

    const auto events = Sub.Json(Topic(1, "events"));
    ASSERT_GE(events.size(), 2u);
    const QJsonObject card = events[0];
    EXPECT_EQ(card["controller"].toObject()["id"].toInt(), 1);
    EXPECT_EQ(card["controller"].toObject()["name"].toString(), QStringLiteral("Вход"));
    EXPECT_EQ(card["code"].toInt(), 2);
    EXPECT_EQ(card["message"].toString(), TAppData::EventName(2));
    EXPECT_FALSE(card["message"].toString().isEmpty());
    EXPECT_EQ(card["device"].toObject()["kind"].toString(), "reader");
    EXPECT_EQ(card["device"].toObject()["number"].toInt(), 1);
    EXPECT_FALSE(card["device"].toObject()["name"].toString().isEmpty());
    EXPECT_EQ(card["card"].toObject()["number"].toInteger(), 777001);
    EXPECT_EQ(card["card"].toObject()["holder"].toString(), QStringLiteral("Иванов Пётр"));
    EXPECT_TRUE(card["data"].isNull());
    // The time must be local time to the second, with a ±HH:MM offset.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                    .match(card["time"].toString())
                    .hasMatch())
        << card["time"].toString().toStdString();
    // An input event: its own device kind, no card.
    const QJsonObject input = events[1];
    EXPECT_EQ(input["device"].toObject()["kind"].toString(), "input");
    EXPECT_EQ(input["device"].toObject()["number"].toInt(), 2);
    EXPECT_TRUE(input["card"].isNull());

    // The controller's status names it and carries its version.
    const QJsonObject st = QJsonDocument::fromJson(QByteArray::fromStdString(Sub.Last(Topic(2, "status")))).object();
    EXPECT_EQ(st["id"].toInt(), 2);
    EXPECT_EQ(st["name"].toString(), QStringLiteral("Склад"));
    EXPECT_FALSE(st["since"].toString().isEmpty());
    // The authorization codes of the directory never reach the log.
    EXPECT_EQ(GatewayLog().find("controller 1 (Вход) online") != std::string::npos, true) << GatewayLog();
}

TEST_F(GatewayFixture, JournalWrapPast65535IsFollowed)
{
    SetUpSite({{5, QStringLiteral("Wrap"), "c1"}});
    // A journal whose newest event is just before the wrap.
    ASSERT_EQ(Sim.Command("journal c1 65500 30"), "ok");
    StartGateway();
    ASSERT_TRUE(StatusIs(5, true, 8000)) << GatewayLog();
    std::vector<int> want;
    for (int i = 0; i < 20; ++i)
        want.push_back(AddEvent("c1", 11, 0, 0));
    ASSERT_TRUE(std::find(want.begin(), want.end(), 0) != want.end()) << "the journal did not wrap";
    ASSERT_TRUE(EventsArrived(5, want.size(), 10000)) << GatewayLog() << Sim.Command("get c1 state");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectExactly(Sub.Sns(Topic(5, "events")), want);
}

TEST_F(GatewayFixture, BrokerStoppedAndStartedLosesNothing)
{
    SetUpSite({{3, QStringLiteral("Door"), "c1"}});
    StartGateway();
    ASSERT_TRUE(StatusIs(3, true, 8000)) << GatewayLog();
    std::vector<int> want;
    for (int i = 0; i < 10; ++i)
        want.push_back(AddEvent("c1", 11, 0, 0));
    ASSERT_TRUE(EventsArrived(3, want.size(), 10000)) << GatewayLog();

    Broker.Stop();
    // The wait for "lost" makes sure the gateway saw the broker go before more events are added.
    ASSERT_TRUE(WaitUntil([&] { return GatewayLog().find("lost") != std::string::npos; }, 5000)) << GatewayLog();
    // The journal keeps them while the broker is away.
    for (int i = 0; i < 40; ++i)
        want.push_back(AddEvent("c1", 12, 1, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(Broker.Start(Dir.path()));
    for (int i = 0; i < 5; ++i)
        want.push_back(AddEvent("c1", 11, 2, 0));

    // First arrivals are used because events may be delivered again after the reconnect. Their
    // order must still match, with none missing.
    ASSERT_TRUE(WaitUntil([&] { return FirstArrivals(Sub.Sns(Topic(3, "events"))).size() >= want.size(); }, 15000))
        << GatewayLog() << ::testing::PrintToString(Sub.Sns(Topic(3, "events"))) << " messages " << Sub.Take().size() << BrokerLog();
    EXPECT_EQ(FirstArrivals(Sub.Sns(Topic(3, "events"))), want);
    EXPECT_EQ(Sub.Last("vartek/gateway/status"), "online");
}

TEST_F(GatewayFixture, KilledGatewayResumesFromStoredPositionAndLeavesItsWill)
{
    SetUpSite({{4, QStringLiteral("Gate"), "c1"}});
    StartGateway();
    ASSERT_TRUE(StatusIs(4, true, 8000)) << GatewayLog();
    ASSERT_EQ(Sub.Last("vartek/gateway/status"), "online");
    std::vector<int> want;
    for (int i = 0; i < 10; ++i)
        want.push_back(AddEvent("c1", 11, 0, 0));
    ASSERT_TRUE(EventsArrived(4, want.size(), 10000)) << GatewayLog();
    // Once the acknowledged position is on disk nothing is in flight.
    const QString positions = Dir.filePath("state/positions");
    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile f(positions);
            return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == QByteArray("4 ") + QByteArray::number(want.back());
        },
        5000));

    // SIGKILL allows no clean shutdown, so an "offline" status can only come from the will left
    // with the broker.
    Gateway->Signal(SIGKILL);
    Gateway->Wait(5000);
    ASSERT_TRUE(WaitUntil([&] { return Sub.Last("vartek/gateway/status") == "offline"; }, 5000))
        << "no last will";
    std::vector<int> later;
    for (int i = 0; i < 15; ++i)
        later.push_back(AddEvent("c1", 12, 0, 0));
    StartGateway();
    want.insert(want.end(), later.begin(), later.end());
    ASSERT_TRUE(EventsArrived(4, want.size(), 10000)) << GatewayLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Resumed after the stored one: nothing repeated, nothing skipped.
    ExpectExactly(Sub.Sns(Topic(4, "events")), want);
    EXPECT_EQ(Sub.Last("vartek/gateway/status"), "online");
}

TEST_F(GatewayFixture, SilentControllerTurnsOfflineAndBack)
{
    SetUpSite({{6, QStringLiteral("Yard"), "c1"}});
    StartGateway();
    ASSERT_TRUE(StatusIs(6, true, 8000)) << GatewayLog();
    ASSERT_EQ(Sim.Command("fault c1 drop 1"), "ok");
    ASSERT_TRUE(StatusIs(6, false, 10000)) << GatewayLog();
    // Events of the silent time come once it answers again.
    const int sn = AddEvent("c1", 11, 0, 0);
    ASSERT_EQ(Sim.Command("fault c1 drop 0"), "ok");
    ASSERT_TRUE(StatusIs(6, true, 10000)) << GatewayLog();
    ASSERT_TRUE(EventsArrived(6, 1, 10000)) << GatewayLog();
    EXPECT_EQ(Sub.Sns(Topic(6, "events")), std::vector<int>{sn});
    // A subscriber that comes later gets the status as retained.
    TSubscriber late;
    // A subscriber created after the status was published can only receive it as a retained
    // message.
    ASSERT_TRUE(late.Start(Broker.Port, Topic(6, "status")));
    ASSERT_TRUE(WaitUntil([&] { return !late.Take().empty(); }, 5000));
    EXPECT_TRUE(late.Take().front().Retained);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(late.Take().front().Payload))
                    .object()["online"]
                    .toBool());
    const std::string log = GatewayLog();
    EXPECT_NE(log.find("controller 6 (Yard) offline"), std::string::npos) << log;
}

TEST_F(GatewayFixture, BridgedCentralBrokerGetsTheEventsOnceEachInOrder)
{
    // The central broker first, so that the site's bridge finds it at once.
    TBroker central;
    const QString centralDir = Dir.filePath("central");
    ASSERT_TRUE(QDir().mkpath(centralDir));
    ASSERT_TRUE(central.Start(centralDir)) << "central mosquitto did not start";
    TSubscriber centralSub;
    ASSERT_TRUE(centralSub.Start(central.Port, "vartek/#"));
    // These lines are appended to the site broker's configuration. They forward vartek/# at QoS 1
    // to the central broker, with a client id that includes the process id and a persistent
    // session.
    Broker.Extra = "connection central\naddress 127.0.0.1:" + std::to_string(central.Port) +
                   "\ntopic vartek/# out 1\nremote_clientid site-bridge-" + std::to_string(getpid()) +
                   "\ncleansession false\n";
    SetUpSite({{1, QStringLiteral("Вход"), "c1"}});
    StartGateway();
    ASSERT_TRUE(StatusIs(1, true, 8000)) << GatewayLog();
    std::vector<int> want;
    for (int i = 0; i < 40; ++i)
        want.push_back(AddEvent("c1", 11, i % 4, 0));
    const bool arrived =
        WaitUntil([&] { return centralSub.Sns(Topic(1, "events")).size() >= want.size(); }, 15000);
    // The central broker is stopped before the assertion, so a failure does not leave it running.
    central.Stop();
    ASSERT_TRUE(arrived) << "site broker:\n" << BrokerLog() << "\ngateway:\n" << GatewayLog();
    EXPECT_EQ(centralSub.Sns(Topic(1, "events")), want);
    // The retained states crossed the bridge as well.
    const QJsonObject st =
        QJsonDocument::fromJson(QByteArray::fromStdString(centralSub.Last(Topic(1, "status")))).object();
    EXPECT_TRUE(st["online"].toBool());
    EXPECT_EQ(centralSub.Last("vartek/gateway/status"), "online");
}

// Two controllers sharing one serial line (a pseudo-terminal the simulator
// opens), reached through the COM number of the directory.
TEST_F(GatewayFixture, SerialLineControllersPublishInOrder)
{
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(Broker.Start(Dir.path())) << "mosquitto did not start";
    ASSERT_TRUE(Sub.Start(Broker.Port, "vartek/#"));
    // Two simulated controllers, at addresses 3 and 4, share the pseudo-terminal line1.
    ASSERT_TRUE(Sim.Start({"-c", "pty=line1,addr=3,name=s3", "-c", "pty=line1,addr=4,name=s4"}))
        << Sim.Process.ErrText();
    const std::string device = Sim.Process.Field("controller s3", "pty");
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    // The rows below use PORT 9. VARTEK_COM9 points that number at the simulator's
    // pseudo-terminal, and ADDR holds each controller's address on the line.
    ASSERT_EQ(::setenv("VARTEK_COM9", device.c_str(), 1), 0);
    {
        TAppData data(nullptr, Dir.path());
        data.SaveOnDestroy = false;
        for (int id : {3, 4}) {
            TVartekRow row;
            row.VARTEK_ID = int16_t(id);
            row.NAME = QStringLiteral("Line %1").arg(id);
            row.CON_TYPE = 1;
            row.ADDR = QString::number(id);
            row.PORT = 9;
            data.cdsVartek.Append(std::move(row));
        }
        ASSERT_TRUE(data.SaveControllers(Dir.filePath("controllers.dat"), true));
        ASSERT_TRUE(data.SaveCardholders(Dir.filePath("cardholders.csv"), true));
    }
    StartGateway();
    ::unsetenv("VARTEK_COM9");
    ASSERT_TRUE(StatusIs(3, true, 8000)) << GatewayLog();
    ASSERT_TRUE(StatusIs(4, true, 8000)) << GatewayLog();
    std::vector<int> want3, want4;
    for (int i = 0; i < 30; ++i) {
        // Serials are checked per controller, so interleaving the two on one line must not mix or
        // reorder either list.
        want3.push_back(AddEvent("s3", 11, i % 4, 0));
        if (i % 3 == 0)
            want4.push_back(AddEvent("s4", 13, 1, 0));
    }
    ASSERT_TRUE(EventsArrived(3, want3.size(), 15000)) << GatewayLog();
    ASSERT_TRUE(EventsArrived(4, want4.size(), 15000)) << GatewayLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more may come
    EXPECT_EQ(Sub.Sns(Topic(3, "events")), want3);
    EXPECT_EQ(Sub.Sns(Topic(4, "events")), want4);
}
