// Commands and access decisions from the broker to the controllers: a
// subscriber sees the gateway's answers, the simulator what reached it.
#include "GatewayFixture.h"

#include <QDateTime>
#include <QJsonArray>

#include <set>

using namespace gwtest;

namespace {

// The JSON after "ok " of a control answer.
QJsonObject SimJson(const std::string& answer)
{
    // SimJson gives an empty object for any answer that does not start with "ok " (rfind at 0
    // tests the prefix). Lookups then fall back to their defaults: Count returns 0 and IoStat
    // returns -1.
    if (answer.rfind("ok ", 0) != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.substr(3))).object();
}

// Helpers for a site with a single controller, Id. They read the simulator's request counters and
// state through control commands, and read the subscriber's messages on that controller's topics.
class GatewayCommands : public GatewayFixture {
protected:
    static constexpr int Id = 7;

    // Requests of one command code the simulated controller received.
    int Count(int code) { return SimJson(Sim.Command("counts c1"))[QString::number(code)].toInt(0); }
    // A failed state query yields -1, and -1 & 0xFF00 is 0xFF00, so the tests' zero checks on the
    // relay byte fail instead of passing silently.
    int IoStat() { return SimJson(Sim.Command("get c1 state"))["IOStat"].toInt(-1); }
    // Results parses every answer on cmd/result in arrival order. Tests compare its size before
    // and after a publish to find the newest answer.
    std::vector<QJsonObject> Results() const { return Sub.Json(Topic(Id, "cmd/result")); }
    bool ResultsArrived(size_t n) const
    {
        // The count is a running total over the whole test, so callers pass the number of answers
        // expected so far, not the number for one step.
        return WaitUntil([&] { return Results().size() >= n; }, 8000);
    }
    bool LogHas(const std::string& text)
    {
        // LogHas searches the whole log, so text logged in an earlier step also matches.
        return WaitUntil([&] { return GatewayLog().find(text) != std::string::npos; }, 5000);
    }
    // Events of the controller with an access code (0 granted, 1..8 refused).
    std::vector<QJsonObject> AccessEvents(uint32_t card) const
    {
        // Keeps events whose code is at most 8 and whose card number equals card, in arrival
        // order.
        std::vector<QJsonObject> out;
        for (const auto& e : Sub.Json(Topic(Id, "events")))
            if (e["code"].toInt(-1) <= 8 && e["card"].toObject()["number"].toInteger() == card)
                out.push_back(e);
        return out;
    }
    // Every access/request message for the controller. Tests count these to prove that a card is
    // asked about once.
    std::vector<QJsonObject> AccessRequests() const { return Sub.Json(Topic(Id, "access/request")); }
};

}  // namespace

TEST_F(GatewayCommands, CommandsWhileOffAreIgnoredAndNothingReachesTheController)
{
    SetUpSite({{Id, QStringLiteral("Door"), "c1"}});
    // No extra configuration is passed here, so commands stay off, which is the case under test.
    StartGateway();
    ASSERT_TRUE(StatusIs(Id, true, 8000)) << GatewayLog();
    // The counters are zeroed once the controller is online, so only requests sent from here on
    // are counted.
    ASSERT_EQ(Sim.Command("resetcounts c1"), "ok");
    ASSERT_TRUE(Publish(Topic(Id, "cmd/relay"), R"({"relay": 1, "cmd": "on"})"));
    ASSERT_TRUE(Publish(Topic(Id, "cmd/time-sync"), "{}"));
    // The gateway only logs. No cmd/result answer is published, as checked below.
    ASSERT_TRUE(LogHas("commands are off, ignored")) << GatewayLog();
    // Polls go on meanwhile: the controller is asked, never commanded.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Code 0 requests go on rising while codes 4 and 9 stay at zero. In the next test, a relay
    // command raises code 4 and a time-sync raises code 9.
    EXPECT_GT(Count(0), 0);
    EXPECT_EQ(Count(4), 0);
    EXPECT_EQ(Count(9), 0);
    // Bits 8 to 15 of IOStat carry the relays: relay 2 below shows up as 1 << 9. Zero here means
    // no relay was switched.
    EXPECT_EQ(IoStat() & 0xFF00, 0);
    EXPECT_TRUE(Results().empty());
    // Counted each, logged once.
    const std::string log = GatewayLog();
    // LogHas has already found the text, so equal first and last positions mean it occurs exactly
    // once, even though two commands were ignored.
    EXPECT_EQ(log.find("commands are off"), log.rfind("commands are off")) << log;
}

TEST_F(GatewayCommands, CommandsWhileOnAreAcknowledgedRefusedOrAnsweredWithTheError)
{
    SetUpSite({{Id, QStringLiteral("Door"), "c1"}});
    // The simulator's clock is set far from the host's, so a clock within 120 s of now afterwards
    // can only come from the time-sync.
    ASSERT_EQ(Sim.Command("setclock c1 2001-02-03T04:05:06"), "ok");
    StartGateway("commands = on\n");
    ASSERT_TRUE(StatusIs(Id, true, 8000)) << GatewayLog();
    ASSERT_EQ(Sim.Command("resetcounts c1"), "ok");

    // Relay 2 (the controller's 1) switched on.
    ASSERT_TRUE(Publish(Topic(Id, "cmd/relay"), R"({"relay": 2, "cmd": "on"})"));
    ASSERT_TRUE(ResultsArrived(1)) << GatewayLog();
    QJsonObject r = Results().back();
    EXPECT_EQ(r["command"].toString(), "relay");
    EXPECT_TRUE(r["ok"].toBool());
    EXPECT_TRUE(r["error"].isNull());
    EXPECT_EQ(Count(4), 1);
    // The topic numbers relays from 1. Relay 2 is therefore bit 8 + 1, and 1 << 9 = 0x200 is the
    // only relay bit set.
    EXPECT_EQ(IoStat() & 0xFF00, 1 << 9);

    // The clock set to the host's.
    ASSERT_TRUE(Publish(Topic(Id, "cmd/time-sync"), ""));
    ASSERT_TRUE(ResultsArrived(2)) << GatewayLog();
    r = Results().back();
    EXPECT_EQ(r["command"].toString(), "time-sync");
    EXPECT_TRUE(r["ok"].toBool()) << r["error"].toString().toStdString();
    EXPECT_EQ(Count(9), 1);
    const std::string clock = Sim.Command("clock c1");
    ASSERT_EQ(clock.rfind("ok ", 0), 0u) << clock;
    const QDateTime sim = QDateTime::fromString(QString::fromStdString(clock.substr(3)), Qt::ISODate);
    ASSERT_TRUE(sim.isValid()) << clock;
    // The absolute difference accepts either sign, allowing for the time spent between the sync
    // and this read.
    EXPECT_LT(std::abs(sim.secsTo(QDateTime::currentDateTime())), 120) << clock;

    // Refused by the gateway: nothing goes out. Refused by the controller:
    // its error comes back.
    struct TCase {
        const char* Topic;
        const char* Payload;
        const char* Error;  // part of the error text
        bool Sent;
    };
    // Only relay 200 passes the gateway's checks and goes out; the controller then refuses it. The
    // other cases are stopped first, for example relay 0, relay 1.5, a numeric cmd, a pulse
    // without a length, or a pulse of 256.
    const TCase cases[] = {
        {"cmd/relay", "not json", "JSON", false},
        {"cmd/relay", R"({"cmd": "on"})", "relay", false},
        {"cmd/relay", R"({"relay": 0, "cmd": "on"})", "relay", false},
        {"cmd/relay", R"({"relay": 1.5, "cmd": "on"})", "relay", false},
        {"cmd/relay", R"({"relay": 1, "cmd": "blink"})", "cmd", false},
        {"cmd/relay", R"({"relay": 1, "cmd": 4})", "cmd", false},
        {"cmd/relay", R"({"relay": 1, "cmd": "pulse"})", "pulse", false},
        {"cmd/relay", R"({"relay": 1, "cmd": 3, "pulse": 256})", "pulse", false},
        {"cmd/time-sync", "[1]", "JSON", false},
        {"cmd/relay", R"({"relay": 200, "cmd": "off"})", "refused by the controller", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Topic) + " " + c.Payload);
        const size_t before = Results().size();
        const int sent = Count(4) + Count(9);
        ASSERT_TRUE(Publish(Topic(Id, c.Topic), c.Payload));
        ASSERT_TRUE(ResultsArrived(before + 1)) << GatewayLog();
        r = Results().back();
        // c.Topic + 4 skips "cmd/", so "cmd/relay" is expected as "relay".
        EXPECT_EQ(r["command"].toString(), c.Topic + 4);
        // The default true makes a missing "ok" field fail the check.
        EXPECT_FALSE(r["ok"].toBool(true));
        EXPECT_NE(r["error"].toString().toStdString().find(c.Error), std::string::npos)
            << r["error"].toString().toStdString();
        EXPECT_EQ(Count(4) + Count(9), sent + (c.Sent ? 1 : 0));
    }

    // A pulse: the relay goes on, and off again by itself.
    ASSERT_TRUE(Publish(Topic(Id, "cmd/relay"), R"({"relay": 1, "cmd": "pulse", "pulse": 2})"));
    // There are 2 answers from the steps above, 10 cases and this pulse: 13, which is size(cases)
    // + 3.
    ASSERT_TRUE(ResultsArrived(std::size(cases) + 3)) << GatewayLog();
    EXPECT_TRUE(Results().back()["ok"].toBool());
    // Relay on, relay 200 and this pulse make 3. The pulse sends one request, because the
    // controller turns the relay off itself.
    EXPECT_EQ(Count(4), 3);

    // No controller 99: no answer, as there is no topic to answer on.
    ASSERT_TRUE(Publish("vartek/controllers/99/cmd/relay", R"({"relay": 1, "cmd": "on"})"));
    EXPECT_TRUE(LogHas("no controller 99")) << GatewayLog();
    EXPECT_TRUE(Sub.Json("vartek/controllers/99/cmd/result").empty());
}

TEST_F(GatewayCommands, CommandsToASilentControllerGetNoAnswer)
{
    SetUpSite({{Id, QStringLiteral("Door"), "c1"}});
    StartGateway("commands = on\n");
    ASSERT_TRUE(StatusIs(Id, true, 8000)) << GatewayLog();
    // Silent but not yet given up: the command is queued and not answered.
    ASSERT_EQ(Sim.Command("fault c1 drop 1"), "ok");
    ASSERT_TRUE(Publish(Topic(Id, "cmd/relay"), R"({"relay": 1, "cmd": "on"})"));
    ASSERT_TRUE(ResultsArrived(1)) << GatewayLog();
    EXPECT_FALSE(Results().back()["ok"].toBool(true));
    const std::string error = Results().back()["error"].toString().toStdString();
    // Either error is accepted, because the answer may come before or after the gateway gives up
    // on the controller.
    EXPECT_TRUE(error == "no answer" || error == "controller offline") << error;
    ASSERT_TRUE(StatusIs(Id, false, 10000));
    ASSERT_TRUE(Publish(Topic(Id, "cmd/time-sync"), ""));
    ASSERT_TRUE(ResultsArrived(2)) << GatewayLog();
    // Once the status is offline, a new command is answered at once with "controller offline".
    EXPECT_EQ(Results().back()["error"].toString(), "controller offline");
    ASSERT_EQ(Sim.Command("fault c1 drop 0"), "ok");
    ASSERT_TRUE(StatusIs(Id, true, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After the controller comes back, the relay byte must still be zero: the queued relay command
    // was never delivered late.
    EXPECT_EQ(IoStat() & 0xFF00, 0) << "a command nobody waits for any more reached the controller";
}

TEST_F(GatewayCommands, WaitingCardsAreAskedOnceAndDecidedByTheMessage)
{
    SetUpSite({{Id, QStringLiteral("Door"), "c1"}});
    // The 30 s timeout keeps the default from deciding during the test, so only the published
    // decision can.
    StartGateway("access_decisions = on\naccess_timeout_ms = 30000\n");
    ASSERT_TRUE(StatusIs(Id, true, 8000)) << GatewayLog();

    struct TCase {
        int Reader;
        uint32_t Card;
        bool Grant;
        int Code;  // journalled by the controller
        const char* Holder;
    };
    // Denied: the controller's own reason (no cell for the card) is kept.
    const TCase cases[] = {{2, 777001, true, 0, "Иванов Пётр"}, {4, 5150, false, 3, nullptr}};
    std::set<std::string> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Card);
        ASSERT_EQ(Sim.Command("card c1 " + std::to_string(c.Reader) + " " + std::to_string(c.Card)), "ok");
        // Requests add up across cases, so case i waits for i + 1 of them.
        ASSERT_TRUE(WaitUntil([&] { return AccessRequests().size() >= i + 1; }, 5000)) << GatewayLog();
        // The controller repeats the request at every poll; it is told once.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // An exact count after 500 s of polling shows that repeated requests from the controller
        // were not published again.
        ASSERT_EQ(AccessRequests().size(), i + 1);
        const QJsonObject q = AccessRequests().back();
        EXPECT_EQ(q["card"].toInteger(), c.Card);
        EXPECT_EQ(q["reader"].toInt(), c.Reader);
        if (c.Holder)
            EXPECT_EQ(q["holder"].toString(), QString::fromUtf8(c.Holder));
        else
            EXPECT_TRUE(q["holder"].isNull());
        const std::string id = q["request_id"].toString().toStdString();
        EXPECT_FALSE(id.empty());
        // insert returns false for an id already seen, so each request needs a fresh id.
        EXPECT_TRUE(ids.insert(id).second) << "request_id repeated: " << id;
        // No event yet: the controller holds the card until a decision arrives.
        EXPECT_TRUE(AccessEvents(c.Card).empty());

        // A decision for another request changes nothing.
        ASSERT_TRUE(Publish(Topic(Id, "access/decision"), R"({"request_id": "nobody", "grant": true})"));
        ASSERT_TRUE(Publish(Topic(Id, "access/decision"),
                            R"({"request_id": ")" + id + R"(", "grant": )" + (c.Grant ? "true" : "false") + "}"));
        ASSERT_TRUE(WaitUntil([&] { return !AccessEvents(c.Card).empty(); }, 5000)) << GatewayLog();
        const QJsonObject e = AccessEvents(c.Card).front();
        EXPECT_EQ(e["code"].toInt(), c.Code);
        EXPECT_EQ(e["device"].toObject()["number"].toInt(), c.Reader);
        // An empty Pending list in the simulator's state shows that the waiting card was released.
        EXPECT_TRUE(SimJson(Sim.Command("get c1 state"))["Pending"].toArray().isEmpty());
        // Decided once: the same decision again is ignored.
        ASSERT_TRUE(Publish(Topic(Id, "access/decision"), R"({"request_id": ")" + id + R"(", "grant": true})"));
        EXPECT_TRUE(LogHas("decision for " + id + " ignored")) << GatewayLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Still a single event after the repeated decision: nothing was journalled twice.
        EXPECT_EQ(AccessEvents(c.Card).size(), 1u);
    }
    EXPECT_TRUE(LogHas("decision for nobody ignored")) << GatewayLog();
}

TEST_F(GatewayCommands, UndecidedCardsGetTheDefault)
{
    SetUpSite({{Id, QStringLiteral("Door"), "c1"}});
    struct TCase {
        const char* Default;
        int Code;
    };
    // The codes match those of the decided test: grant gives 0, deny gives 3.
    const TCase cases[] = {{"grant", 0}, {"deny", 3}};
    // Each case uses its own card (4001, then 4002), so events from one case never count in the
    // other.
    uint32_t card = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Default);
        // The gateway from the previous case is stopped before it is started with the next
        // default.
        if (Gateway)
            Gateway->Stop(5000);
        // The 400 ms timeout lets the default decide long before the 8 s wait runs out.
        StartGateway(QStringLiteral("access_decisions = on\naccess_timeout_ms = 400\naccess_default = %1\n")
                         .arg(QLatin1String(c.Default)));
        ASSERT_TRUE(WaitUntil([&] { return GatewayLog().find("ready") != std::string::npos; }, 8000)) << GatewayLog();
        // The subscriber keeps the previous case's request, so the count is taken before the card
        // is shown.
        const size_t asked = AccessRequests().size();
        ++card;
        ASSERT_EQ(Sim.Command("card c1 1 " + std::to_string(card)), "ok");
        ASSERT_TRUE(WaitUntil([&] { return !AccessEvents(card).empty(); }, 8000)) << GatewayLog();
        EXPECT_EQ(AccessEvents(card).front()["code"].toInt(), c.Code);
        ASSERT_EQ(AccessRequests().size(), asked + 1);
        EXPECT_EQ(AccessRequests().back()["card"].toInteger(), card);
        // Too late: already decided.
        const std::string id = AccessRequests().back()["request_id"].toString().toStdString();
        ASSERT_TRUE(Publish(Topic(Id, "access/decision"), R"({"request_id": ")" + id + R"(", "grant": true})"));
        // Once the default has decided, a decision that arrives later is only logged.
        EXPECT_TRUE(LogHas("decision for " + id + " ignored")) << GatewayLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(AccessEvents(card).size(), 1u);
    }
}
