// The network search thread: broadcasts over loopback, hands answers to the
// main thread, survives foreign datagrams, stops without a deadlock while a
// hand-over is pending, and logs only into an existing vartek.log.
#include "OpsHarness.h"
#include "SearchHarness.h"
#include "Simframe.h"
#include "Uvarteksearchthread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <poll.h>

namespace {

// One answer as OnFound delivered it, plus whether the callback ran on the application's main
// thread, which shows the answer was handed over from the worker.
struct TFound {
    QString Mac, Ip;
    int Port = 0, Type = 0;
    bool InMainThread = false;
};

// found is captured by reference, so it must stay alive for as long as the thread can still call
// OnFound; each test calls Stop before found goes out of scope.
void Attach(TVartekSearchThread& t, std::vector<TFound>& found)
{
    t.OnFound = [&found](QObject*, const QString& mac, const QString& ip, int port, int type) {
        // Comparing the current thread with qApp->thread() records where the callback ran, not
        // where the datagram was received.
        found.push_back({mac, ip, port, type, QThread::currentThread() == qApp->thread()});
    };
}

}  // namespace

// One simulated controller of type 3: the test waits for its answer, then checks every field
// against the simulator and that a single broadcast was enough.
TEST(SearchThread, AnswersReachTheMainThreadWithTheirFields)
{
    TSearchHarness h;
    TSimController* c = h.Add("00-1A-2B-3C-4D-5E", 3);
    ASSERT_TRUE(h.Start());
    TVartekSearchThread t;
    std::vector<TFound> found;
    Attach(t, found);
    t.SetBroadcastAddress(TSearchHarness::Ip);
    t.SetRemotePort(h.Port());
    t.start();
    EXPECT_TRUE(h.ServeUntil([&] { return !found.empty(); }));
    // Stop comes before the checks, so no later answer can change found while they run.
    t.Stop();
    EXPECT_TRUE(t.isFinished());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Mac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(found[0].Ip, "127.0.0.1");
    EXPECT_EQ(found[0].Port, h.server.UdpPort(c));
    EXPECT_EQ(found[0].Type, 3);
    EXPECT_TRUE(found[0].InMainThread);
    EXPECT_EQ(t.Broadcasts(), 1);
}

TEST(SearchThread, LoopbackBroadcastReachesEveryAddress)
{
    TSearchHarness h(true);
    h.Add("00-00-00-00-00-0A", 3);
    TSimControllerSpec spec;
    spec.Settings.Name = "other";
    spec.Udp = true;
    spec.Ip = "127.0.0.78";
    spec.Settings.Addr = 78;
    std::string error;
    ASSERT_NE(h.server.Add(spec, error), nullptr) << error;
    ASSERT_TRUE(h.Start());
    TVartekSearchThread t;
    std::vector<TFound> found;
    Attach(t, found);
    t.SetBroadcastAddress("127.255.255.255");
    t.SetRemotePort(h.Port());
    t.start();
    EXPECT_TRUE(h.ServeUntil([&] { return found.size() >= 2; }));
    t.Stop();
    ASSERT_EQ(found.size(), 2u);
    // The order in which the two answers arrive is not fixed, so the addresses are sorted before
    // they are compared.
    QStringList ips = {found[0].Ip, found[1].Ip};
    ips.sort();
    EXPECT_EQ(ips, QStringList({"127.0.0.1", "127.0.0.78"}));
}

// The main thread is kept from serving, so the worker stays blocked handing an answer over; Stop
// must deliver that answer itself rather than wait for the event loop.
TEST(SearchThread, StopServesTheHandOverTheWorkerIsBlockedIn)
{
    TSearchHarness h;
    h.Add("00-00-00-00-00-01", 3);
    ASSERT_TRUE(h.Start());
    TVartekSearchThread t;
    std::vector<TFound> found;
    Attach(t, found);
    t.SetBroadcastAddress(TSearchHarness::Ip);
    t.SetRemotePort(h.Port());
    t.start();
    // The main thread does not serve: the worker stays blocked in the hand-over.
    ASSERT_TRUE(h.ServeUntil([&] { return t.HandOverPending(); }, 2000, false));
    EXPECT_TRUE(found.empty());
    QElapsedTimer clock;
    clock.start();
    t.Stop();
    // A stop that waited for the main thread to serve the hand-over would deadlock, so taking
    // under a second shows it did not wait.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(t.isFinished());
    // Served during the stop, exactly once.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].InMainThread);
    EXPECT_FALSE(t.HandOverPending());
    QCoreApplication::processEvents();  // the queued call finds nothing left
    EXPECT_EQ(found.size(), 1u);
}

TEST(SearchThread, ForeignAndBrokenDatagramsAreSkipped)
{
    // A responder of our own: garbage, a frame of another command, a search
    // answer with a broken FCS, then a good answer, for every request.
    int port = OpsFreeUdpPort();
    // A plain UDP socket on a free loopback port acts as the controller: the search request
    // arrives here, and the replies go back to the address it came from.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    TVartekSearchThread t;
    std::vector<TFound> found;
    Attach(t, found);
    t.SetBroadcastAddress("127.0.0.1");
    t.SetRemotePort(port);
    t.start();

    uint8_t in[2048];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    pollfd p{fd, POLLIN, 0};
    // Waits up to 2000 ms for the request; a result of 1 means the socket is readable.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    ssize_t n = recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    std::vector<std::vector<uint8_t>> frames;
    TSimFrameReader reader;
    reader.Feed(in, static_cast<int>(n), [&](const uint8_t* f, int count) { frames.emplace_back(f, f + count); });
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t>& req = frames[0];
    // 17 bytes unpacked is a 5-byte header, 10 data bytes and a 2-byte FCS: byte 1 is 0xFF, bytes
    // 2 and 3 give the length 10 low byte first, and byte 4 is the code 0x7F.
    ASSERT_EQ(req.size(), 17u);
    EXPECT_EQ(req[1], 0xFF);
    EXPECT_EQ(req[2] | req[3] << 8, 10);
    EXPECT_EQ(req[4], 0x7F);
    EXPECT_TRUE(FrameIntact(req.data(), static_cast<int>(req.size())));

    const uint8_t data[13] = {0x02, 0xAB, 0x00, 0x00, 0x00, 0x07, 127, 0, 0, 9, 0x10, 0x27, 3};
    TSimFrame good, other, broken;
    ASSERT_TRUE(good.BuildReply(9, 127, data, 13));
    // Same source bytes under code 5 and with only 7 data bytes: a valid frame, but not a search
    // answer.
    ASSERT_TRUE(other.BuildReply(9, 5, data, 7));
    ASSERT_TRUE(broken.BuildReply(9, 127, data, 13));
    broken.CorruptFcs();
    // Sent in this order so that each rejected datagram comes before the good one; only the last
    // may produce an answer.
    std::vector<std::vector<uint8_t>> out = {{'h', 'e', 'l', 'l', 'o'}, other.Packed(), broken.Packed(), good.Packed()};
    for (const auto& d : out)
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);

    TSearchHarness idle;  // only for its bounded serving loop
    // Waiting for four receipts, not only one answer, makes sure the three rejected datagrams were
    // read and skipped rather than still queued.
    EXPECT_TRUE(idle.ServeUntil([&] { return t.Received() >= 4 && !found.empty(); }));
    t.Stop();
    close(fd);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Mac, "02-AB-00-00-00-07");
    EXPECT_EQ(found[0].Ip, "127.0.0.9");
    EXPECT_EQ(found[0].Port, 10000);
    // Received counts every datagram read, rejected ones included.
    EXPECT_EQ(t.Received(), 4);
}

TEST(SearchThread, LogsIntoAnExistingFileOnly)
{
    // The same run goes once into a folder that holds an empty vartek.log and once into a folder
    // without one; only the first may get log lines.
    QTemporaryDir withLog, withoutLog;
    ASSERT_TRUE(withLog.isValid() && withoutLog.isValid());
    const QString logPath = withLog.filePath("vartek.log");
    {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QTemporaryDir* dir : {&withLog, &withoutLog}) {
        TSearchHarness h;
        h.Add("00-00-00-00-00-02", 3);
        ASSERT_TRUE(h.Start());
        TVartekSearchThread t;
        std::vector<TFound> found;
        Attach(t, found);
        t.SetBroadcastAddress(TSearchHarness::Ip);
        t.SetRemotePort(h.Port());
        t.SetLogDir(dir->path());
        t.start();
        EXPECT_TRUE(h.ServeUntil([&] { return !found.empty(); }));
        t.Stop();
        if (dir == &withoutLog) {
            EXPECT_FALSE(QFile::exists(withoutLog.filePath("vartek.log")));
            continue;
        }
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(f.readAll());
        EXPECT_TRUE(text.endsWith("\r\n"));
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        // A sent line is a time stamp with milliseconds, then >> and the request's bytes in hex,
        // beginning with the same header checked in the datagram test: F1, address FF, length 0A
        // 00, code 7F.
        const QRegularExpression sent("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d: >> F1 FF 0A 00 7F ");
        const QRegularExpression got("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d: << F2 ");
        int sends = 0, gets = 0;
        for (const QString& line : lines) {
            sends += sent.match(line).hasMatch();
            gets += got.match(line).hasMatch();
        }
        EXPECT_EQ(sends, t.Broadcasts());
        EXPECT_EQ(gets, t.Received());
        // Every line must be a sent or a received line, one per broadcast and per datagram, with
        // nothing else in the file.
        EXPECT_EQ(sends + gets, lines.size());
        EXPECT_GE(gets, 1);
    }
}
