// The journal through the tool: ranges across the 16-bit wrap of serial
// numbers, following it while the controller adds events (and while it
// falls silent), and the times JSON carries.
#include "CliFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <ctime>
#include <functional>

namespace {
constexpr int Ok = 0, BadInput = 2;

// Serial numbers from a to b in the journal's order, across the wrap.
std::vector<int> Sns(int a, int b)
{
    std::vector<int> v;
    for (int sn = a;; sn = (sn + 1) % 65536) {
        v.push_back(sn);
        if (sn == b)
            break;
    }
    return v;
}

// The offset Qt gives this local time, as "+hh:mm".
QString OffsetOf(const QDateTime& local)
{
    const int off = local.offsetFromUtc();
    const int m = std::abs(off) / 60;
    return QString::asprintf("%c%02d:%02d", off < 0 ? '-' : '+', m / 60, m % 60);
}

// The time zone of this process and of the tool, for one case.
class TZone {
public:
    explicit TZone(const QByteArray& tz) : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ"))
    {
        if (!tz.isEmpty())
            qputenv("TZ", tz);
        tzset();
    }
    ~TZone()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray FOld;
    bool FHad;
};
}  // namespace

class CliEvents : public CliFixture {
protected:
    // vartek running on while the test feeds the controller; its output read
    // as it comes.
    struct TRunning {
        QProcess p;
        QString out, err;

        void Read()
        {
            out += QString::fromUtf8(p.readAllStandardOutput());
            err += QString::fromUtf8(p.readAllStandardError());
        }
        QStringList Lines() const { return out.split('\n', Qt::SkipEmptyParts); }
        // Bounded wait for a condition on what was read.
        bool WaitFor(const std::function<bool()>& done, int ms = 10000)
        {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms) {
                Read();
                if (done())
                    return true;
                p.waitForReadyRead(50);
            }
            Read();
            return done();
        }
        int Finish(int ms = 10000)
        {
            const bool done = p.waitForFinished(ms);
            Read();
            if (!done) {
                p.kill();
                p.waitForFinished(2000);
                return -1;
            }
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        }
    };

    void Start(TRunning& r, const QStringList& args)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
        e.remove("VARTEK_AUTH");
        r.p.setProcessEnvironment(e);
        r.p.setWorkingDirectory(Dir.path());
        r.p.start(VARTEK_CLI_EXE, args);
        ASSERT_TRUE(r.p.waitForStarted(5000));
    }

    // Serial numbers of text lines or of JSON lines.
    static std::vector<int> LineSns(const QStringList& lines, bool json)
    {
        std::vector<int> v;
        for (const QString& l : lines)
            v.push_back(json ? QJsonDocument::fromJson(l.toUtf8()).object()["sn"].toInt(-1)
                             : l.section('\t', 0, 0).toInt());
        return v;
    }

    // n events through the control channel, their serial numbers checked.
    void AddEvents(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(Ctl(QStringLiteral("event c1 1 0 %1").arg(i)).startsWith("ok ")) << i;
    }
};

// A journal running from 65400 through 65535 to 163.
TEST_F(CliEvents, RangesFollowTheJournalAcrossTheWrap)
{
    StartSim("");
    ASSERT_EQ(Ctl("journal c1 65400 300"), "ok");
    struct Case {
        QStringList range;
        int code;
        std::vector<int> sns;
    };
    const Case cases[] = {
        {{}, Ok, Sns(65400, 163)},
        {{"--from", "65500", "--to", "20"}, Ok, Sns(65500, 20)},
        {{"--from", "100"}, Ok, Sns(100, 163)},
        {{"--to", "20"}, Ok, Sns(65400, 20)},
        {{"--from", "65535", "--to", "0"}, Ok, {65535, 0}},
        {{"--from", "163", "--to", "163"}, Ok, {163}},
        {{"--from", "200"}, Ok, {}},  // newer than the newest
        {{"--to", "65000"}, Ok, {}},  // older than the oldest
        {{"--from", "65000", "--to", "65401"}, Ok, {65400, 65401}},
        {{"--from", "20", "--to", "65500"}, BadInput, {}},
        {{"--from", "1000", "--to", "500"}, BadInput, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.join(' ').toStdString());
        TCliResult r = Run(QStringList{"events", "--json", "--quiet"} + c.range + Target());
        ASSERT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code != Ok) {
            EXPECT_TRUE(r.err.contains("is not at or before")) << r.err.toStdString();
            // Nothing but the error object.
            const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
            EXPECT_EQ(o.keys(), QStringList{"error"}) << r.out.toStdString();
            EXPECT_EQ(o["error"].toObject()["kind"].toString(), "bad_input");
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        std::vector<int> got;
        for (const QJsonValue& e : o["events"].toArray())
            got.push_back(e.toObject()["sn"].toInt());
        EXPECT_EQ(got, c.sns);
        EXPECT_EQ(o["read"].toInt(), 300);
    }
    // The text lines in the same order.
    TCliResult text = Run(QStringList{"events", "--from", "65534", "--to", "1", "--quiet"} + Target());
    ASSERT_EQ(text.code, Ok);
    EXPECT_EQ(LineSns(text.out.split('\n', Qt::SkipEmptyParts), false), Sns(65534, 1));
}

// Events added while following are printed as they come, across the wrap,
// until --count; as text after the journal, or as JSON lines after a
// serial number.
TEST_F(CliEvents, FollowPrintsNewEventsUntilCount)
{
    StartSim("");
    struct Case {
        QStringList args;
        bool json;
        std::vector<int> before;  // printed before any new event
        std::vector<int> all;
    };
    const Case cases[] = {
        {{"--count", "4"}, false, Sns(65530, 65533), Sns(65530, 1)},
        {{"--since-sn", "65531", "--count", "6", "--json"}, true, Sns(65532, 65533), Sns(65532, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ASSERT_EQ(Ctl("journal c1 65530 4"), "ok");
        TRunning r;
        Start(r, QStringList{"events", "--follow", "--quiet"} + c.args + Target());
        ASSERT_TRUE(r.WaitFor([&] { return r.Lines().size() >= int(c.before.size()); })) << r.err.toStdString();
        QThread::msleep(100);
        r.Read();
        EXPECT_EQ(LineSns(r.Lines(), c.json), c.before);
        AddEvents(4);
        EXPECT_EQ(r.Finish(), Ok) << r.err.toStdString();
        EXPECT_EQ(LineSns(r.Lines(), c.json), c.all);
        if (c.json) {
            for (const QString& line : r.Lines()) {
                QJsonParseError error;
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
                ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
                for (const char* key : {"sn", "time", "code", "message", "device", "card", "data", "holder"})
                    EXPECT_TRUE(o.contains(key)) << key;
            }
        }
    }
}

// The controller falls silent while following: that is said on standard
// error, the events that came meanwhile follow when it answers again, each
// once and in order.
TEST_F(CliEvents, FollowSurvivesALinkLossWithoutLosingOrRepeating)
{
    StartSim("");
    ASSERT_EQ(Ctl("journal c1 65530 3"), "ok");
    TRunning r;
    Start(r,
          QStringList{"events", "--follow", "--json", "--since-sn", "65532", "--count", "10", "--reply-wait", "100"} +
              Target());
    AddEvents(2);
    ASSERT_TRUE(r.WaitFor([&] { return r.Lines().size() >= 2; })) << r.err.toStdString();
    ASSERT_EQ(Ctl("fault c1 drop 1"), "ok");
    ASSERT_TRUE(r.WaitFor([&] { return r.err.contains("no answer from the controller; waiting"); }))
        << r.err.toStdString();
    AddEvents(5);
    QThread::msleep(300);
    r.Read();
    EXPECT_EQ(r.Lines().size(), 2);
    EXPECT_EQ(r.p.state(), QProcess::Running);
    ASSERT_EQ(Ctl("fault c1 drop 0"), "ok");
    ASSERT_TRUE(r.WaitFor([&] { return r.Lines().size() >= 7; })) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the controller answers again")) << r.err.toStdString();
    AddEvents(3);
    EXPECT_EQ(r.Finish(), Ok) << r.err.toStdString();
    EXPECT_EQ(LineSns(r.Lines(), true), Sns(65533, 6));
}

// Following ends with --for (exit 0), Ctrl-C (130) or SIGTERM (143); the
// options that go with --follow only are refused without it.
TEST_F(CliEvents, FollowEndsWithForOrASignal)
{
    StartSim("");
    ASSERT_EQ(Ctl("journal c1 1 3"), "ok");
    struct Case {
        QStringList args;
        int signal;
        int code;
    };
    const Case cases[] = {
        {{"--for", "0.5"}, 0, Ok},
        {{}, SIGINT, 130},
        {{}, SIGTERM, 143},
        {{"--json"}, SIGINT, 130},  // the lines stay events only: an interrupt is no error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TRunning r;
        Start(r, QStringList{"events", "--follow", "--quiet"} + c.args + Target());
        ASSERT_TRUE(r.WaitFor([&] { return r.Lines().size() >= 3; })) << r.err.toStdString();
        if (c.signal)
            ::kill(pid_t(r.p.processId()), c.signal);
        EXPECT_EQ(r.Finish(), c.code) << r.err.toStdString();
        EXPECT_EQ(LineSns(r.Lines(), c.args.contains("--json")), Sns(1, 3));
    }
    for (const QStringList& wrong :
         {QStringList{"--count", "2"}, QStringList{"--since-sn", "5"}, QStringList{"--for", "1"},
          QStringList{"--follow", "--to", "5"}, QStringList{"--follow", "--from", "1", "--since-sn", "5"}}) {
        TCliResult r = Run(QStringList{"events"} + wrong + Target());
        EXPECT_EQ(r.code, BadInput) << wrong.join(' ').toStdString();
    }
}

// Times in JSON carry the UTC offset this computer's zone has at that local
// time (the controller's clock is local time); text keeps the plain form.
TEST_F(CliEvents, JsonTimesCarryTheHostOffset)
{
    StartSim("");
    ASSERT_EQ(Ctl("journal c1 1 0"), "ok");
    ASSERT_TRUE(Ctl("event c1 1 0 1 2026-01-15T12:00:00").startsWith("ok"));
    ASSERT_TRUE(Ctl("event c1 1 0 2 2026-07-15T12:00:00").startsWith("ok"));
    const QRegularExpression iso("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)([+-]\\d\\d:\\d\\d)$");
    auto expectOffset = [&](const QString& text) {
        const QRegularExpressionMatch m = iso.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const QDateTime local = QDateTime::fromString(m.captured(1), Qt::ISODate);
        ASSERT_TRUE(local.isValid());
        EXPECT_EQ(m.captured(2), OffsetOf(local)) << text.toStdString();
    };
    // The machine's zone, and one with a daylight saving time of its own.
    for (const QByteArray& tz : {QByteArray(), QByteArray("XST-3:30XDT,M3.5.0,M10.5.0/3")}) {
        SCOPED_TRACE(tz.toStdString());
        TZone zone(tz);
        TCliResult ev = Run(QStringList{"events", "--json", "--quiet"} + Target());
        ASSERT_EQ(ev.code, Ok) << ev.err.toStdString();
        const QJsonArray events = QJsonDocument::fromJson(ev.out.toUtf8()).object()["events"].toArray();
        ASSERT_EQ(events.size(), 2);
        EXPECT_TRUE(events[0].toObject()["time"].toString().startsWith("2026-01-15T12:00:00"));
        EXPECT_TRUE(events[1].toObject()["time"].toString().startsWith("2026-07-15T12:00:00"));
        for (const QJsonValue& e : events)
            expectOffset(e.toObject()["time"].toString());

        TRunning follow;
        Start(follow, QStringList{"events", "--follow", "--json", "--since-sn", "0", "--count", "1"} + Target());
        EXPECT_EQ(follow.Finish(), Ok) << follow.err.toStdString();
        ASSERT_EQ(follow.Lines().size(), 1);
        expectOffset(QJsonDocument::fromJson(follow.Lines()[0].toUtf8()).object()["time"].toString());

        TCliResult set = Run(QStringList{"time", "set", "2027-07-02 03:04:05", "--json"} + Target());
        ASSERT_EQ(set.code, Ok) << set.err.toStdString();
        expectOffset(QJsonDocument::fromJson(set.out.toUtf8()).object()["time"].toString());
        TCliResult get = Run(QStringList{"time", "get", "--json"} + Target());
        ASSERT_EQ(get.code, Ok) << get.err.toStdString();
        expectOffset(QJsonDocument::fromJson(get.out.toUtf8()).object()["time"].toString());
        TCliResult info = Run(QStringList{"info", "--json"} + Target());
        ASSERT_EQ(info.code, Ok) << info.err.toStdString();
        expectOffset(QJsonDocument::fromJson(info.out.toUtf8()).object()["time"].toString());
        TCliResult text = Run(QStringList{"time", "get"} + Target());
        EXPECT_TRUE(QRegularExpression("^2027-07-02 03:04:\\d\\d\\n$").match(text.out).hasMatch())
            << text.out.toStdString();
    }
}
