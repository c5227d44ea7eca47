/*
 * Runs the network search in a worker thread. Each cycle sends one packed search request to the
 * configured address and port, then spends up to WaitsPerCycle receive timeouts reading datagrams
 * and decoding each one as a search reply. Every controller found is passed to the main thread
 * through Synchronize, which blocks the worker until ServePending has run the hand-over there.
 * Stop and the destructor interrupt the worker and keep serving hand-overs while they wait for it,
 * so neither thread waits on the other forever. The sent and received counters are atomics that
 * are reset at the start of each run.
 */
#include "Uvarteksearchthread.h"

#include "Varteklog.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace {

// A search aimed at loopback stays on loopback: the socket is bound there too.
bool IsLoopback(const in_addr& a)
{
    return (ntohl(a.s_addr) >> 24) == 127;
}

// Owns one descriptor and closes it on destruction; copying is deleted so it is closed only once.
// A failed socket() leaves a negative descriptor, which is never closed.
class TSocket {
public:
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

}  // namespace

TVartekSearchThread::TVartekSearchThread(QObject* parent) : QThread(parent) {}

TVartekSearchThread::~TVartekSearchThread()
{
    // Whoever set OnFound may be going away too: a hand-over still pending
    // is released without running it.
    OnFound = nullptr;
    // Because OnFound is now empty, a hand-over served during Stop runs the lambda, and its
    // OnFound check does nothing.
    Stop();
}

void TVartekSearchThread::Stop()
{
    requestInterruption();
    // Waits in 5 ms slices and serves between them. A worker blocked in Synchronize needs the main
    // thread to run its hand-over, so a plain wait here would never return.
    while (!wait(QDeadlineTimer(5)))
        ServePending();
}

bool TVartekSearchThread::HandOverPending() const
{
    QMutexLocker lock(&FLock);
    return FHasPending;
}

bool TVartekSearchThread::ServePending()
{
    std::function<void()> fn;
    {
        QMutexLocker lock(&FLock);
        // FHasPending with an empty FPending means another call has already taken the function and
        // is still running it, so a nested call returns false.
        if (!FHasPending || !FPending)
            return false;
        // Taken: a nested call finds nothing left to run.
        fn = std::move(FPending);
        FPending = nullptr;
    }
    // The handler runs outside the lock, so it may call HandOverPending or nested ServePending
    // without deadlocking on the non-recursive mutex.
    try {
        fn();
    } catch (...) {
        // The worker must be released whatever the handler did.
    }
    {
        QMutexLocker lock(&FLock);
        // Cleared only after the handler ran, so HandOverPending stays true for the whole
        // hand-over and the worker is not released early.
        FHasPending = false;
    }
    FServed.wakeAll();
    return true;
}

void TVartekSearchThread::Synchronize(std::function<void()> fn)
{
    // The lock is held while the call is posted and is released only inside FServed.wait, so
    // ServePending cannot clear the flag before the worker waits for it. The loop also absorbs
    // spurious wakeups.
    QMutexLocker lock(&FLock);
    FPending = std::move(fn);
    FHasPending = true;
    QMetaObject::invokeMethod(
        this, [this] { ServePending(); }, Qt::QueuedConnection);
    while (FHasPending)
        FServed.wait(&FLock);
}

void TVartekSearchThread::Log(const std::string& text) const
{
    if (FLogDir.empty())
        return;
    std::string path = FLogDir + "/vartek.log";
    // Never created here: the operator switches logging on by creating it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string line = VartekLogLine(text);
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

void TVartekSearchThread::run()
{
    // Reset here so that Broadcasts and Received count only this run.
    FBroadcasts.storeRelaxed(0);
    FReceived.storeRelaxed(0);

    // Built once before the loop; the same bytes go out every cycle.
    TVartekRequest request(0, std::string());
    request.Search();
    request.SetPacked(true);
    TVartekReply reply;
    TVartekSearch found;

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(FPort));
    // target is false when FAddress is not a dotted IPv4 address. Nothing is sent then, but the
    // loop still listens and logs.
    bool target = inet_pton(AF_INET, FAddress.c_str(), &to.sin_addr) == 1;

    TSocket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // If the socket could not be made, the loop still runs and sleeps ReceiveTimeoutMs per wait,
    // so cycles keep their length and interruption is still checked.
    if (sock.Fd() >= 0) {
        int on = 1;
        setsockopt(sock.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // 100 ms becomes {0 s, 100000 µs}. A blocked recv therefore returns at least every 100 ms
        // to recheck interruption.
        timeval timeout{0, ReceiveTimeoutMs * 1000};
        setsockopt(sock.Fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The port is left at 0, so the system picks the local port.
        local.sin_addr.s_addr = htonl(target && IsLoopback(to.sin_addr) ? INADDR_LOOPBACK : INADDR_ANY);
        bind(sock.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local);
    }

    uint8_t buffer[BufferSize];
    // With no replies, a cycle lasts 30 × 100 ms + 10 ms, which is about 3.01 s.
    while (!isInterruptionRequested()) {
        // A send that fails (no network, bad address) is only a lost cycle.
        if (sock.Fd() >= 0 && target &&
            ::sendto(sock.Fd(), request.GetPtr(), static_cast<size_t>(request.GetLength()), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
            FBroadcasts.fetchAndAddRelaxed(1);
        Log(">> " + request.GetAsString());

        for (int wait = 0; wait < WaitsPerCycle && !isInterruptionRequested(); ++wait) {
            try {
                // Zeroed before each receive, so no bytes from a longer earlier datagram remain
                // after the n new ones.
                std::memset(buffer, 0, sizeof buffer);
                if (sock.Fd() < 0) {
                    msleep(ReceiveTimeoutMs);
                    continue;
                }
                ssize_t n = ::recv(sock.Fd(), buffer, sizeof buffer, 0);
                // A timeout or an error uses up one of the cycle's waits.
                if (n <= 0)
                    continue;
                FReceived.fetchAndAddRelaxed(1);
                reply.Acquire(buffer, static_cast<int>(n));
                if (reply.AsSearch(found)) {
                    QString mac = QString::fromStdString(found.MacAddr);
                    QString ip = QString::fromStdString(found.IpAddr);
                    int port = found.IpPort;
                    int type = found.VartekType;
                    // The hand-over carries copies of the decoded fields. The worker blocks here
                    // until the main thread has run it, so receiving pauses meanwhile and only one
                    // hand-over exists at a time.
                    Synchronize([this, mac, ip, port, type] {
                        if (OnFound)
                            OnFound(this, mac, ip, port, type);
                    });
                }
                Log("<< " + reply.GetAsString());
                // Cleared after every datagram, and also in the catch, so the next Acquire starts
                // from an empty reply.
                reply.Clear();
            } catch (...) {
                // Whatever arrives, the search goes on.
                reply.Clear();
            }
        }
        msleep(CyclePauseMs);
    }
}
