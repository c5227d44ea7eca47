// The gateway: every controller of the directory polled through one
// registry, each journal followed and published event by event, and the
// serial number of the last event the broker acknowledged kept on disk.
#pragma once

#include "Gwconfig.h"
#include "Gwmqtt.h"
#include "Ueventstable.h"
#include "Ujournalfollow.h"
#include "Uvrkconfig.h"
#include "Vartekint.h"
#include "Varteklist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class TMetricsServer;

class TGateway : public QObject {
    Q_OBJECT
public:
    explicit TGateway(TGatewayConfig config, QObject* parent = nullptr);
    ~TGateway() override;

    // Reads the directory, the cardholders and the stored positions. False
    // with error; configError: the configuration is to blame (exit 2).
    bool Load(std::string& error, bool& configError);
    // Opens the channels and the broker connection; false with error.
    bool Start(std::string& error);
    // Publishes the gateway's own offline, saves the positions, disconnects.
    void Stop();

    // Ready: the broker has been reached and every controller has answered
    // or failed once (systemd's READY=1 then).
    std::function<void()> OnReady;

    // What came from the broker and did not become a request, for the
    // metrics.
    struct TCounters {
        long CommandsIgnored = 0;  // commands while they are switched off
        long UnknownController = 0;  // commands or decisions for no controller of the directory
        long CommandsRefused = 0;  // malformed, or the controller offline
        long AccessRequests = 0;
        long AccessDefaults = 0;  // decided by access_default after the timeout
        long DecisionsIgnored = 0;  // unknown or already decided request_id, malformed
    };
    const TCounters& Counters() const { return FCount; }

    // The metrics endpoint's port once it listens (0: off).
    int MetricsPort() const;
    // The Prometheus text of the metrics endpoint.
    QByteArray MetricsText() const;
    // Each event the broker acknowledged, with the nanoseconds since its
    // reply reached the gateway (a benchmark's probe).
    std::function<void(int id, int sn, qint64 sinceArrivalNs)> OnAcked;

private:
    struct TPending {
        int Sn = 0;
        QByteArray Payload;
        int Mid = 0;  // 0: not handed to the broker connection yet
        bool Acked = false;
        qint64 Arrived = 0;  // FClock, ns
    };
    struct TController {
        TVartekRec Rec;
        std::string Topic;  // P/controllers/ID
        TJournalFollower Follow;
        bool Positioned = false;
        int Acked = -1;  // serial number of the last acknowledged event
        int Online = -1;  // -1 not known yet
        std::string Since;
        long Version = -1;
        bool VersionAsked = false;
        bool BlockOut = false;
        std::deque<TPending> Pending;
        quint64 Published = 0;  // acknowledged by the broker since the start
    };
    // A request queued for a command or a decision, until the controller
    // answers it or the wait is over. The pointer is only compared, never
    // followed: the entry owns the request.
    struct TWaitingReply {
        int Id = 0;
        const TVartekRequest* Request = nullptr;
        int Code = 0;
        std::string Command;  // "relay", "time-sync"; empty: an access decision
        qint64 Deadline = 0;
    };
    // A card at a reader waiting for the host's decision.
    struct TAccessWait {
        int Id = 0;
        uint32_t Card = 0;
        int Reader = 0;  // 0..3
        int Proposed = 0;  // the controller's own verdict (event code)
        qint64 Deadline = 0;
    };

    TController* Find(int id);
    void OnComm(int id, int online);
    void OnState(int id, const TVartekState& state);
    void OnEvent(int id, const TVartekEvent& event);
    void OnPublished(int mid);
    void BrokerConnected();
    void BrokerLost(const std::string& reason);
    void PublishStatus(TController& c);
    void PublishDiscovery();
    QByteArray EventPayload(const TController& c, const TVartekEvent& event) const;
    // Hands what waits to the broker connection, in journal order.
    void Service();
    void ScheduleService();
    void Tick();
    void DataStep(int fd);
    void UpdateWatch();
    void LoadPositions();
    void SavePositions();
    void CheckReady();
    std::unique_ptr<TVartekRequest> NewRequest(int id);
    void OnMessage(const std::string& topic, const QByteArray& payload, bool retained);
    void OnCommand(TController& c, const std::string& command, const QByteArray& payload);
    void OnDecision(int id, const QByteArray& payload);
    void OnAccessAck(int id, const TVartekAccessAck& ack);
    void Decide(const std::string& requestId, bool grant, bool byDefault);
    void OnAnswer(int id, const TVartekRequest* request, int code, int error);
    void PublishResult(const TController& c, const std::string& command, const std::string& error);
    void CheckDeadlines();
    void NoteIgnoredCommand(const std::string& topic);
    std::string PositionsFile() const;
    static void Log(const std::string& line);

    TGatewayConfig FCfg;
    std::vector<std::unique_ptr<TController>> FCtl;
    std::unordered_map<int, TController*> FById;
    TVartekList FList;
    TVartekInt FInt;
    TEventsTable FRows;  // makes the rows (names, holder) of the events
    std::unique_ptr<TMqttLink> FMqtt;
    TMetricsServer* FMetrics = nullptr;
    std::unordered_map<int, std::pair<TController*, int>> FInflight;  // mid -> controller, sn
    QTimer FTimer;
    QTimer FSaveTimer;
    std::vector<QSocketNotifier*> FNotifiers;
    bool FMuted = false;
    bool FServiceDue = false;
    bool FDirty = false;
    bool FSaveFailed = false;
    bool FReady = false;
    bool FStopping = false;
    QHash<int32_t, QString> FUsers;
    QElapsedTimer FClock;
    std::vector<TWaitingReply> FWaiting;
    std::map<std::string, TAccessWait> FAccess;  // by request_id
    quint64 FAccessSerial = 0;
    std::string FAccessPrefix;  // keeps request_ids apart across restarts
    qint64 FIgnoredLoggedAt = -1;
    TCounters FCount;
};
