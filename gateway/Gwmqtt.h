// The broker connection: libmosquitto without its own thread, driven by the
// Qt event loop (socket notifiers and a timer for keep-alive). A lost
// connection is dropped whole (client and its queue) and made anew every
// second: what was not acknowledged is the caller's to publish again.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

struct mosquitto;
class QSocketNotifier;

class TMqttLink : public QObject {
    Q_OBJECT
public:
    struct TSettings {
        std::string Host = "localhost";
        int Port = 1883;
        std::string ClientId;
        std::string Username, Password;
        std::string TlsCa, TlsCert, TlsKey;
        std::string WillTopic;
        std::string WillPayload;
        int KeepAlive = 30;
        int RetryMs = 1000;
    };

    explicit TMqttLink(TSettings settings, QObject* parent = nullptr);
    ~TMqttLink() override;

    // Connects now and again after every loss.
    void Start();
    bool Connected() const { return FConnected; }
    // The message id (> 0) once the client has taken the message; 0 when not
    // connected or the client refused it.
    int Publish(const std::string& topic, const QByteArray& payload, int qos, bool retain);
    bool Subscribe(const std::string& pattern, int qos);
    // Waits up to ms for the messages taken so far to be acknowledged, then
    // disconnects cleanly (no last will) and stays away.
    void Stop(int ms);

    std::function<void()> OnConnected;
    // reason: what went wrong (once per loss or per failing attempt).
    std::function<void(const std::string& reason)> OnLost;
    std::function<void(int mid)> OnPublished;
    // Runs inside the client's read: a handler that publishes defers it.
    std::function<void(const std::string& topic, const QByteArray& payload, bool retained)> OnMessage;

private:
    void Connect();
    void Drop(const std::string& reason);
    void Pump();
    void UpdateWrite();
    void Read();
    void Write();
    void Step(int (*step)(struct mosquitto*, int));
    static void ConnectCb(mosquitto*, void* self, int rc);
    static void DisconnectCb(mosquitto*, void* self, int rc);
    static void PublishCb(mosquitto*, void* self, int mid);
    static void MessageCb(mosquitto*, void* self, const struct mosquitto_message* msg);

    TSettings FSet;
    mosquitto* FM = nullptr;
    QSocketNotifier* FRead = nullptr;
    QSocketNotifier* FWrite = nullptr;
    QTimer FMisc;
    QTimer FRetry;
    bool FConnected = false;
    bool FStopped = false;
    bool FDropDue = false;
    std::string FDropReason;
    bool FReportedFailure = false;
    int FUnacked = 0;
};
