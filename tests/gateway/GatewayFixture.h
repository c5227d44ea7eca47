// A mosquitto broker on a free loopback port, vartek-sim controllers, the
// gateway as a process with a generated configuration and directory, and a
// subscriber that keeps every message it gets. Every wait is bounded.
#pragma once

#include "Dmappdata.h"
#include "Testchild.h"
#include "Testsim.h"
#include "Testsys.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gwtest {


// Opens a fresh TCP socket and tries to connect to the loopback port. The result is true only if
// connect succeeds, and the socket is closed in both cases, so it works as a repeatable readiness
// probe for the broker.
inline bool TcpAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Polls every 20 ms until the deadline passes. For example, ms = 5000 gives roughly 250 checks.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so a condition that becomes true during the final sleep
    // still counts as success.
    return done();
}

// mosquitto with persistence in dir, so that a persistent subscriber's
// session outlives a restart.
class TBroker {
public:
    bool Start(const QString& dir)
    {
        // A port is picked only on the first start and kept afterwards, so a restart reuses the
        // same port that the subscriber and the gateway configuration already point at.
        if (Port <= 0)
            Port = vtest::FreeTcpPort();
        const QString conf = QDir(dir).filePath("mosquitto.conf");
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Run as root, mosquitto would drop to its own user, which may not
        // write the test's folder.
        const passwd* pw = ::getpwuid(::geteuid());
        // Falls back to the name "root" when the effective user has no passwd entry.
        f.write(QStringLiteral("user %1\n").arg(pw ? pw->pw_name : "root").toUtf8());
        f.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence true\n"
                               "persistence_location %2/\nlog_dest stderr\n")
                    .arg(Port)
                    .arg(dir)
                    .toUtf8());
        // Extra is appended verbatim after the built-in lines, so it must carry its own newlines.
        f.write(Extra.c_str());
        f.close();
        if (!Child.Start({VARTEK_MOSQUITTO_EXE, "-c", conf.toStdString()}))
            return false;
        // Success means the port accepts connections within 5 s, not merely that the process was
        // launched.
        return WaitUntil([this] { return TcpAccepts(Port); }, 5000);
    }
    void Stop() { Child.Stop(5000); }

    int Port = 0;
    // More lines of the configuration (a bridge).
    std::string Extra;
    vtest::TChild Child;
};

// One HTTP exchange on loopback: the whole answer (head and body), or empty
// when nothing came within ms.
inline std::string HttpExchange(int port, const std::string& request, int ms = 3000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // Converts ms into seconds and microseconds: 3000 becomes {3, 0} and 1500 becomes {1, 500000}.
    // The timeout applies to each recv, so an answer that trickles in can take longer than ms in
    // total.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    // Nothing is read unless the connect succeeds and a single send writes the whole request.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[4096];
        // Reads until the peer closes (recv returns 0) or until an error or timeout (-1). The
        // answer is complete only when the server closes the connection.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
            out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

struct TMessage {
    std::string Topic;
    std::string Payload;
    bool Retained = false;
};

// mosquitto_sub with a persistent QoS 1 session (clean session off), so that
// messages published while it is away are queued for it by the broker.
class TSubscriber {
public:
    bool Start(int port, const std::string& pattern)
    {
        // The client id is unique per process and per Start call, because the counter is shared by
        // all subscribers. For example, the second start in process 4242 gets "gwtest-4242-2".
        const std::string id = "gwtest-" + std::to_string(::getpid()) + "-" + std::to_string(++Serial());
        // The format prints, on each line, the retained flag (0 or 1), the topic and the payload,
        // separated by spaces.
        if (!Child.Start({VARTEK_MOSQUITTO_SUB_EXE, "-h", "127.0.0.1", "-p", std::to_string(port), "-c", "-i", id, "-q", "1",
                          "-t", pattern, "-F", "%r %t %p"}))
            return false;
        // Subscribed once the broker knows the session.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Fails if mosquitto_sub has already exited during the wait.
        return Child.Running();
    }
    std::vector<TMessage> Take() const
    {
        // The predicate never returns true, so this call only pulls whatever the child has written
        // so far into stdoutText.
        Child.ReadUntil([](const std::string&) { return false; }, 10);
        std::vector<TMessage> out;
        size_t at = 0;
        const std::string& s = Child.stdoutText;
        // Reparses the whole accumulated output on every call, so the result holds every message
        // since Start, not just new ones. A last line without its newline is skipped until it is
        // complete.
        for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) {
            const std::string line = s.substr(at, nl - at);
            // Splits at the first two spaces only, so the payload may contain spaces. For example,
            // "1 vartek/controllers/3/status {...}" gives retained = true, that topic, and the
            // JSON text. Lines with fewer than two spaces are dropped.
            const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b == std::string::npos)
                continue;
            out.push_back({line.substr(a + 1, b - a - 1), line.substr(b + 1), line.substr(0, a) == "1"});
        }
        return out;
    }
    // Payloads of a topic, in arrival order.
    std::vector<QJsonObject> Json(const std::string& topic) const
    {
        std::vector<QJsonObject> out;
        for (const auto& m : Take())
            if (m.Topic == topic)
                out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(m.Payload)).object());
        return out;
    }
    std::vector<int> Sns(const std::string& topic) const
    {
        std::vector<int> out;
        for (const auto& o : Json(topic))
            out.push_back(o["sn"].toInt(-1));
        return out;
    }
    // The last payload of a topic; empty when none came.
    std::string Last(const std::string& topic) const
    {
        std::string last;
        for (const auto& m : Take())
            if (m.Topic == topic)
                last = m.Payload;
        return last;
    }

private:
    static int& Serial()
    {
        // This is a function-local static, so the count is shared by every TSubscriber in the
        // process.
        static int n = 0;
        return n;
    }
    // Mutable because the const readers still pull new output into the child's buffers.
    mutable vtest::TChild Child;
};

struct TCtlSpec {
    int Id;
    QString Name;
    std::string SimName;
};

class GatewayFixture : public ::testing::Test {
protected:
    static QString NextIp()
    {
        static std::atomic<int> n{0};
        const int k = (getpid() * 7 + n++) % 200;
        return QStringLiteral("127.0.%1.%2").arg(60 + k / 50).arg(2 + k % 50 * 5);
    }

    // The broker, the subscriber on PREFIX/#, and a simulated controller for
    // each description (each on its own loopback address).
    void SetUpSite(const std::vector<TCtlSpec>& ctls)
    {
        // A failed ASSERT here returns only from SetUpSite. The calling test keeps running unless
        // it checks HasFatalFailure().
        ASSERT_TRUE(Dir.isValid());
        Ctls = ctls;
        ASSERT_TRUE(Broker.Start(Dir.path())) << "mosquitto did not start";
        ASSERT_TRUE(Sub.Start(Broker.Port, "vartek/#"));
        std::vector<std::string> args;
        for (const auto& c : ctls) {
            Ips.push_back(NextIp());
            args.push_back("-c");
            // Port 0 is given in the spec; the actual UDP port is read back later through
            // Sim.UdpPort.
            args.push_back(QStringLiteral("udp=%1:0,name=%2").arg(Ips.back()).arg(QString::fromStdString(c.SimName))
                               .toStdString());
        }
        ASSERT_TRUE(Sim.Start(args)) << Sim.Process.ErrText();
        TAppData data(nullptr, Dir.path());
        data.SaveOnDestroy = false;
        // Ips is filled in the same order as ctls, so Ips[i] belongs to ctls[i].
        for (size_t i = 0; i < ctls.size(); ++i) {
            TVartekRow row;
            row.VARTEK_ID = int16_t(ctls[i].Id);
            row.NAME = ctls[i].Name;
            row.CON_TYPE = 2;
            row.ADDR = Ips[i];
            row.PORT = Sim.UdpPort(ctls[i].SimName);
            ASSERT_GT(row.PORT, 0);
            data.cdsVartek.Append(std::move(row));
        }
        ASSERT_TRUE(data.SaveControllers(Dir.filePath("controllers.dat"), true));
        // Stores cardholder 777001 with a Cyrillic name, which the saved cardholders file then
        // contains.
        data.StoreCardholder(777001, QStringLiteral("Иванов Пётр"));
        ASSERT_TRUE(data.SaveCardholders(Dir.filePath("cardholders.csv"), true));
    }

    QString WriteConfig(const QString& extra = QString())
    {
        const QString path = Dir.filePath("gateway.conf");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The short period and reply wait keep test cycles fast. The extra text goes last, so it
        // lands inside the [gateway] section. Truncate means repeated calls overwrite the file.
        f.write(QStringLiteral("[mqtt]\nhost = 127.0.0.1\nport = %1\nclient_id = gw-%2\n"
                               "[gateway]\nstate_dir = %3\ncontrollers = %4\ncardholders = %5\n"
                               "period_ms = 20\nreply_wait_ms = 200\nbase_port = %6\nlocal_address = 127.0.0.1\n%7")
                    .arg(Broker.Port)
                    .arg(getpid())
                    .arg(Dir.filePath("state"), Dir.filePath("controllers.dat"), Dir.filePath("cardholders.csv"))
                    .arg(vtest::FreeUdpPort())
                    .arg(extra)
                    .toUtf8());
        return path;
    }

    // extra: more lines of the [gateway] section.
    void StartGateway(const QString& extra = QString())
    {
        // Each call writes a fresh configuration and replaces any previous Gateway object with a
        // new child.
        Gateway = std::make_unique<vtest::TChild>();
        ASSERT_TRUE(Gateway->Start({VARTEK_GATEWAY_EXE, "--config", WriteConfig(extra).toStdString()}));
    }

    // One message to the broker with mosquitto_pub (QoS 1, not retained).
    bool Publish(const std::string& topic, const std::string& payload)
    {
        vtest::TChild pub;
        if (!pub.Start({VARTEK_MOSQUITTO_PUB_EXE, "-h", "127.0.0.1", "-p", std::to_string(Broker.Port), "-q", "1",
                        "-t", topic, "-m", payload}))
            return false;
        // Counts as success only when Wait(5000) returns 0.
        return pub.Wait(5000) == 0;
    }

    std::string Topic(int id, const std::string& leaf) const
    {
        return "vartek/controllers/" + std::to_string(id) + "/" + leaf;
    }

    // The controller's last retained status says online (or not).
    bool StatusIs(int id, bool online, int ms)
    {
        return WaitUntil(
            [&] {
                const std::string s = Sub.Last(Topic(id, "status"));
                if (s.empty())
                    return false;
                const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(s)).object();
                // The default passed to toBool is the opposite of the wanted value, so a missing
                // or non-boolean "online" never matches.
                return o["online"].toBool(!online) == online;
            },
            ms);
    }

    // An event added to the simulated controller: its serial number.
    int AddEvent(const std::string& sim, int code, int device, uint32_t data)
    {
        const std::string r =
            Sim.Command("event " + sim + " " + std::to_string(code) + " " + std::to_string(device) + " " +
                        std::to_string(data));
        // rfind at position 0 checks for the "ok" prefix. A reply such as "ok 15" yields 15, and a
        // reply of three characters or fewer yields -1.
        EXPECT_EQ(r.rfind("ok", 0), 0u) << r;
        return r.size() > 3 ? std::stoi(r.substr(3)) : -1;
    }

    bool EventsArrived(int id, size_t count, int ms)
    {
        // Counts every events message seen since the subscriber started, duplicates included,
        // which is why the test is >= rather than ==.
        return WaitUntil([&] { return Sub.Sns(Topic(id, "events")).size() >= count; }, ms);
    }

    std::string GatewayLog()
    {
        // Collects the gateway's pending output before stderrText is returned.
        if (Gateway)
            Gateway->ReadUntil([](const std::string&) { return false; }, 50);
        return Gateway ? Gateway->stderrText : std::string();
    }

    std::string BrokerLog()
    {
        Broker.Child.ReadUntil([](const std::string&) { return false; }, 10);
        return Broker.Child.stderrText;
    }

    void TearDown() override
    {
        if (Gateway) {
            // The gateway is stopped before the broker. Its log is printed only when the test has
            // failed.
            Gateway->Stop(5000);
            if (HasFailure())
                std::fprintf(stderr, "gateway log:\n%s\n", Gateway->stderrText.c_str());
        }
        Broker.Stop();
    }

    // QTemporaryDir removes the directory, with the broker's persistence files and the generated
    // files, when the fixture is destroyed.
    QTemporaryDir Dir;
    TBroker Broker;
    TSubscriber Sub;
    vtest::TSimulator Sim{VARTEK_SIM_EXE};
    std::unique_ptr<vtest::TChild> Gateway;
    std::vector<TCtlSpec> Ctls;
    std::vector<QString> Ips;
};

}  // namespace gwtest
