// The network search: a worker thread that broadcasts the search request over
// UDP and hands every controller that answers to the main thread. The socket
// blocks (100 ms receive timeout), so it lives outside the main thread; the
// hand-over is a synchronized call that the main thread runs while the worker
// waits for it.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <string>

class TVartekSearchThread : public QThread {
    Q_OBJECT
public:
    // Fixed by the search procedure.
    static constexpr int ReceiveTimeoutMs = 100;
    static constexpr int WaitsPerCycle = 30;
    static constexpr int CyclePauseMs = 10;
    static constexpr int BufferSize = 2048;
    static constexpr int DefaultPort = 23101;

    // Runs in the main thread (through the hand-over), never in the worker.
    using TFoundEvent =
        std::function<void(QObject* Sender, const QString& MacAddr, const QString& IpAddr, int IpPort, int VartekType)>;

    explicit TVartekSearchThread(QObject* parent = nullptr);
    // Stops the worker (serving its pending hand-over) before going away.
    ~TVartekSearchThread() override;

    // Set before start().
    TFoundEvent OnFound;
    void SetBroadcastAddress(const QString& address) { FAddress = address.toStdString(); }
    void SetRemotePort(int port) { FPort = port; }
    // Folder of "vartek.log"; empty: no log.
    void SetLogDir(const QString& dir) { FLogDir = dir.toStdString(); }

    // Asks the worker to end and waits for it in the calling (main) thread,
    // meanwhile running a hand-over the worker is blocked in, so that neither
    // waits for the other.
    void Stop();

    // The hand-over the worker is blocked in, run now (main thread). False
    // when none is pending.
    bool ServePending();
    bool HandOverPending() const;

    // Datagrams sent and received by the last run (read after it ended, or
    // as a rough count while it runs).
    int Broadcasts() const { return FBroadcasts.loadRelaxed(); }
    int Received() const { return FReceived.loadRelaxed(); }

protected:
    void run() override;

private:
    // Worker side: runs fn in the main thread and returns once it ran (or the
    // main thread dropped it while this object was going away).
    void Synchronize(std::function<void()> fn);
    void Log(const std::string& text) const;

    std::string FAddress = "255.255.255.255";
    int FPort = DefaultPort;
    std::string FLogDir;

    mutable QMutex FLock;
    QWaitCondition FServed;
    std::function<void()> FPending;
    bool FHasPending = false;
    QAtomicInt FBroadcasts;
    QAtomicInt FReceived;
};
