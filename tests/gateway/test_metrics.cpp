// The metrics endpoint and the discovery messages, seen from outside: an
// HTTP scrape on loopback and a subscriber at the broker.
#include "GatewayFixture.h"

#include <QJsonArray>

#include <map>
#include <set>
#include <sstream>

using namespace gwtest;

namespace {

// "name{labels}" -> value of every sample; families: names with a TYPE line.
struct TScrape {
    // Everything before the first blank line: the status line and the headers. It stays empty when
    // the reply has no header end.
    std::string Head;
    // Each key is the sample text before its last space, labels included, for example
    // vartek_gateway_controller_online{controller="2"}. A key that appears twice keeps its later
    // value.
    std::map<std::string, double> Values;
    // Family names taken from "# TYPE name kind" and "# HELP name text" lines: the word after the
    // seven-character prefix, up to the next space.
    std::set<std::string> Typed, Helped;

    // Looks a sample up by its full key and returns -1 when it is absent. An expectation of 0, or
    // of a value greater than 0, therefore fails on a missing sample instead of passing.
    double operator()(const std::string& key) const
    {
        auto it = Values.find(key);
        return it == Values.end() ? -1 : it->second;
    }
};

// One HTTP exchange with the metrics port on loopback. The reply is cut at the first blank line
// into head and body, and the body is read line by line into the three collections.
TScrape Scrape(int port)
{
    TScrape s;
    const std::string answer = HttpExchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Without a blank line the headers never ended, for example on an empty or cut reply. The
    // scrape then comes back empty and every lookup gives -1.
    const size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos)
        return s;
    s.Head = answer.substr(0, end);
    // end + 4 skips the four bytes of the "\r\n\r\n" separator itself.
    std::istringstream body(answer.substr(end + 4));
    for (std::string line; std::getline(body, line);) {
        // rfind with position 0 can only match at the very start, so it works as a starts-with
        // test.
        if (line.rfind("# TYPE ", 0) == 0)
            s.Typed.insert(line.substr(7, line.find(' ', 7) - 7));
        else if (line.rfind("# HELP ", 0) == 0)
            s.Helped.insert(line.substr(7, line.find(' ', 7) - 7));
        else if (!line.empty() && line[0] != '#') {
            // The value is the text after the last space, so a space inside a label value stays
            // part of the key.
            const size_t sp = line.rfind(' ');
            s.Values[line.substr(0, sp)] = std::stod(line.substr(sp + 1));
        }
    }
    return s;
}

// Builds the exact key that the gateway writes for one controller. Per("x", 2) gives
// x{controller="2"}; a different label order or an extra label would not match.
std::string Per(const std::string& name, int id)
{
    return name + "{controller=\"" + std::to_string(id) + "\"}";
}

}  // namespace

class GatewayMetrics : public GatewayFixture {
protected:
    // Two controllers, 1 on c1 and 2 on c2, and the metrics endpoint on a free loopback port. Both
    // controllers must report online within 8 s before any counter is read.
    void Start()
    {
        SetUpSite({{1, QStringLiteral("Вход"), "c1"}, {2, QStringLiteral("Склад"), "c2"}});
        MetricsPort = vtest::FreeTcpPort();
        StartGateway(QStringLiteral("metrics = 127.0.0.1:%1\n").arg(MetricsPort));
        ASSERT_TRUE(StatusIs(1, true, 8000)) << GatewayLog();
        ASSERT_TRUE(StatusIs(2, true, 8000)) << GatewayLog();
    }
    // Waits for a scrape that satisfies done; the last scrape.
    TScrape ScrapeUntil(const std::function<bool(const TScrape&)>& done, int ms)
    {
        // The result of the latest poll. It is returned even when the wait runs out, so the
        // caller's expectations show the stale values.
        TScrape last;
        WaitUntil(
            [&] {
                last = Scrape(MetricsPort);
                return done(last);
            },
            ms);
        return last;
    }
    // Set by Start; it stays 0 until Start has run.
    int MetricsPort = 0;
};

TEST_F(GatewayMetrics, CountsFollowEventsAndLinks)
{
    Start();
    // The first scrape, taken right after both controllers came online and before any events.
    TScrape s = Scrape(MetricsPort);
    ASSERT_NE(s.Head.find("200 OK"), std::string::npos) << s.Head;
    EXPECT_NE(s.Head.find("text/plain; version=0.0.4"), std::string::npos) << s.Head;
    // Both configured controllers are counted, both are online, and the broker link is up (gauge
    // 1).
    EXPECT_EQ(s("vartek_gateway_controllers"), 2);
    EXPECT_EQ(s("vartek_gateway_controllers_online"), 2);
    EXPECT_EQ(s("vartek_gateway_broker_connected"), 1);
    // Every sample belongs to a family with its TYPE and HELP.
    for (const auto& [key, value] : s.Values) {
        // The family is the key up to '{'. A sample without labels is its own family.
        const std::string family = key.substr(0, key.find('{'));
        EXPECT_TRUE(s.Typed.count(family)) << key;
        EXPECT_TRUE(s.Helped.count(family)) << key;
    }
    // The reply count from polling alone, before any events. It is compared later to show that the
    // counter keeps growing.
    const double replies1 = s(Per("vartek_gateway_controller_replies_total", 1));
    EXPECT_GT(replies1, 0);

    // 30 events on c1, cycling through four values of the third argument, and 5 events on c2. The
    // published totals must reach 30, 5 and 35.
    for (int i = 0; i < 30; ++i)
        AddEvent("c1", 11, i % 4, 0);
    for (int i = 0; i < 5; ++i)
        AddEvent("c2", 13, 1, 0);
    ASSERT_TRUE(EventsArrived(1, 30, 10000)) << GatewayLog();
    ASSERT_TRUE(EventsArrived(2, 5, 10000)) << GatewayLog();
    // The counter can lag the subscriber's receipt, so the scrape polls until the total reaches 35
    // or 3 s pass.
    s = ScrapeUntil([](const TScrape& x) { return x("vartek_gateway_events_published_total") >= 35; }, 3000);
    // What the broker acknowledged is what the subscriber got.
    EXPECT_EQ(s("vartek_gateway_events_published_total"),
              double(Sub.Sns(Topic(1, "events")).size() + Sub.Sns(Topic(2, "events")).size()));
    EXPECT_EQ(s(Per("vartek_gateway_controller_events_published_total", 1)), 30);
    EXPECT_EQ(s(Per("vartek_gateway_controller_events_published_total", 2)), 5);
    // A backlog of 0 means nothing is left queued for the broker once all 35 events are
    // acknowledged.
    EXPECT_EQ(s("vartek_gateway_publish_backlog"), 0);
    EXPECT_GT(s(Per("vartek_gateway_controller_replies_total", 1)), replies1);
    EXPECT_EQ(s(Per("vartek_gateway_controller_timeouts_total", 1)), 0);
    EXPECT_EQ(s(Per("vartek_gateway_controller_bad_frames_total", 1)), 0);

    // Faults of the link, each on its counter: replies that never come, and
    // replies with a wrong checksum.
    struct TFault {
        const char* Key;
        const char* Counter;
    };
    // Each mode is switched on for c2 alone through the simulator's command interface, whose
    // replies start with "ok".
    const TFault faults[] = {{"drop", "vartek_gateway_controller_timeouts_total"},
                             {"corrupt", "vartek_gateway_controller_bad_frames_total"}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.Key);
        // The baseline is read just before the mode is switched on. The corrupt pass therefore
        // starts from whatever the drop pass left.
        const double before = Scrape(MetricsPort)(Per(f.Counter, 2));
        ASSERT_EQ(Sim.Command(std::string("fault c2 ") + f.Key + " 1").rfind("ok", 0), 0u);
        // At least three more counts within 5 s show the mode reached its counter. Exact counts
        // depend on the polling pace.
        s = ScrapeUntil([&](const TScrape& x) { return x(Per(f.Counter, 2)) >= before + 3; }, 5000);
        EXPECT_GE(s(Per(f.Counter, 2)), before + 3);
        // Controller 1 must stay at 0 on both counters during both passes.
        EXPECT_EQ(s(Per(f.Counter, 1)), 0) << "the other controller's link is sound";
        // Switched off again before the next mode, and before the online check below.
        ASSERT_EQ(Sim.Command(std::string("fault c2 ") + f.Key + " 0").rfind("ok", 0), 0u);
    }
    // The silent spell took the controller offline at least once; it is
    // back now.
    ASSERT_TRUE(StatusIs(2, true, 8000)) << GatewayLog();
    // The online total has to return to 2 once controller 2 answers again.
    s = ScrapeUntil([](const TScrape& x) { return x("vartek_gateway_controllers_online") == 2; }, 3000);
    EXPECT_EQ(s(Per("vartek_gateway_controller_online", 2)), 1);
}

TEST_F(GatewayMetrics, OnlyGetMetricsIsAnswered)
{
    Start();
    struct TCase {
        const char* Request;
        const char* Status;
    };
    // A single header line of 20000 bytes on an otherwise valid scrape must be refused with 431,
    // not served.
    const std::string huge = "GET /metrics HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
    // The query string is ignored, HTTP/1.0 is answered with an HTTP/1.1 status line, the path
    // must be exactly /metrics, and only GET is served.
    const TCase cases[] = {
        {"GET /metrics HTTP/1.0\r\n\r\n", "HTTP/1.1 200"},
        {"GET /metrics?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {"GET /metricsx HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {"POST /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {huge.c_str(), "HTTP/1.1 431"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Request).substr(0, 30));
        // The server closes after its reply: the exchange ends by itself.
        const std::string answer = HttpExchange(MetricsPort, c.Request);
        // rfind at position 0 checks that the reply begins with the expected status prefix.
        EXPECT_EQ(answer.rfind(c.Status, 0), 0u) << answer.substr(0, 200);
    }
    // The endpoint listens on the configured address only.
    EXPECT_NE(GatewayLog().find("metrics on http://127.0.0.1:" + std::to_string(MetricsPort)), std::string::npos);
}

TEST_F(GatewayFixture, DiscoveryConfigsAreRetainedPerController)
{
    // Controller 2 has no name, so its device name falls back to "Controller 2".
    SetUpSite({{1, QStringLiteral("Вход"), "c1"}, {2, QString(), "c2"}});
    StartGateway("homeassistant_discovery = on\nhomeassistant_prefix = ha/site\n");
    ASSERT_TRUE(StatusIs(1, true, 8000)) << GatewayLog();
    // A subscriber that comes later gets them as retained messages.
    TSubscriber late;
    ASSERT_TRUE(late.Start(Broker.Port, "ha/#"));
    // Two config messages per controller, four in all. This subscriber joined after they were
    // published, so only retained copies can reach it.
    ASSERT_TRUE(WaitUntil([&] { return late.Take().size() >= 4; }, 5000)) << GatewayLog();
    std::map<std::string, QJsonObject> got;
    for (const auto& m : late.Take()) {
        EXPECT_TRUE(m.Retained) << m.Topic;
        // Messages are keyed by topic, so a duplicate topic collapses into one entry and the size
        // check below catches it.
        got[m.Topic] = QJsonDocument::fromJson(QByteArray::fromStdString(m.Payload)).object();
    }
    ASSERT_EQ(got.size(), 4u);
    std::set<QString> uniqueIds;
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        const std::string object = "vartek/controller_" + std::to_string(id);
        // The controller's base topic; "status" and "events" are appended to it for the expected
        // state topics.
        const QString base = QString::fromStdString(Topic(id, ""));
        ASSERT_TRUE(got.count("ha/site/binary_sensor/" + object + "_online/config"));
        ASSERT_TRUE(got.count("ha/site/sensor/" + object + "_last_event/config"));
        const QJsonObject online = got["ha/site/binary_sensor/" + object + "_online/config"];
        const QJsonObject last = got["ha/site/sensor/" + object + "_last_event/config"];
        EXPECT_EQ(online["device_class"].toString(), "connectivity");
        EXPECT_EQ(online["state_topic"].toString(), base + "status");
        EXPECT_TRUE(online["value_template"].toString().contains("value_json.online"));
        EXPECT_EQ(last["state_topic"].toString(), base + "events");
        EXPECT_EQ(last["json_attributes_topic"].toString(), base + "events");
        EXPECT_TRUE(last["value_template"].toString().contains("value_json.message"));
        for (const QJsonObject& o : {online, last}) {
            // Availability follows the gateway's own status topic, so both entities of every
            // controller share it.
            EXPECT_EQ(o["availability_topic"].toString(), "vartek/gateway/status");
            EXPECT_EQ(o["payload_available"].toString(), "online");
            EXPECT_EQ(o["payload_not_available"].toString(), "offline");
            uniqueIds.insert(o["unique_id"].toString());
            const QJsonObject device = o["device"].toObject();
            EXPECT_EQ(device["identifiers"].toArray().at(0).toString(), QStringLiteral("vartek_controller_%1").arg(id));
        }
        EXPECT_EQ(online["device"].toObject()["name"].toString(),
                  id == 1 ? QStringLiteral("Вход") : QStringLiteral("Controller 2"));
    }
    // Four distinct unique_id values: one per entity, per controller.
    EXPECT_EQ(uniqueIds.size(), 4u);
}
