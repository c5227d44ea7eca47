/*
 * Runs a libmosquitto client inside the Qt event loop, with no thread of its own. Socket notifiers
 * drive single read and write steps, a 250 ms timer runs the client's housekeeping, and a
 * single-shot timer reconnects after each drop. Library callbacks run inside those steps, so they
 * only set flags and counters, and Step acts on them afterwards. Drop is the one teardown path: it
 * destroys the client and notifiers and schedules a retry unless stopped. FUnacked counts
 * publishes still awaiting acknowledgement, so Stop can wait for them before disconnecting.
 */
#include "Gwmqtt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <mosquitto.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

TMqttLink::TMqttLink(TSettings settings, QObject* parent) : QObject(parent), FSet(std::move(settings))
{
    // Paired with mosquitto_lib_cleanup in the destructor.
    mosquitto_lib_init();
    FMisc.setInterval(250);
    // loop_misc sends keepalive pings and detects timeouts; a queued ping may need the write
    // notifier, hence UpdateWrite.
    connect(&FMisc, &QTimer::timeout, this, [this] {
        if (FM && mosquitto_loop_misc(FM) != MOSQ_ERR_SUCCESS)
            Drop("connection lost");
        else
            UpdateWrite();
    });
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, &TMqttLink::Connect);
}

TMqttLink::~TMqttLink()
{
    // Set before Drop, so destruction neither reports a loss nor starts a retry.
    FStopped = true;
    Drop({});
    mosquitto_lib_cleanup();
}

void TMqttLink::Start()
{
    FStopped = false;
    Connect();
}

void TMqttLink::Connect()
{
    // A retry firing after Stop, or while a client already exists, does nothing.
    if (FStopped || FM)
        return;
    // An empty client id passes null, so the library picks a random id; the session is clean.
    FM = mosquitto_new(FSet.ClientId.empty() ? nullptr : FSet.ClientId.c_str(), true, this);
    if (!FM) {
        Drop("cannot create the MQTT client");
        return;
    }
    mosquitto_int_option(FM, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(FM, &TMqttLink::ConnectCb);
    mosquitto_disconnect_callback_set(FM, &TMqttLink::DisconnectCb);
    mosquitto_publish_callback_set(FM, &TMqttLink::PublishCb);
    mosquitto_message_callback_set(FM, &TMqttLink::MessageCb);
    if (!FSet.Username.empty())
        mosquitto_username_pw_set(FM, FSet.Username.c_str(), FSet.Password.empty() ? nullptr : FSet.Password.c_str());
    if (!FSet.TlsCa.empty() || !FSet.TlsCert.empty()) {
        const int rc = mosquitto_tls_set(FM, FSet.TlsCa.empty() ? nullptr : FSet.TlsCa.c_str(), nullptr,
                                         FSet.TlsCert.empty() ? nullptr : FSet.TlsCert.c_str(),
                                         FSet.TlsKey.empty() ? nullptr : FSet.TlsKey.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            Drop(std::string("TLS settings refused: ") + mosquitto_strerror(rc));
            return;
        }
    }
    if (!FSet.WillTopic.empty())
        mosquitto_will_set(FM, FSet.WillTopic.c_str(), int(FSet.WillPayload.size()), FSet.WillPayload.data(), 1, true);
    // Returns before the broker answers; ConnectCb or DisconnectCb reports the outcome through the
    // flags.
    const int rc = mosquitto_connect_async(FM, FSet.Host.c_str(), FSet.Port, FSet.KeepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
        Drop(rc == MOSQ_ERR_ERRNO ? std::string("cannot connect: ") + std::strerror(errno)
                                  : std::string("cannot connect: ") + mosquitto_strerror(rc));
        return;
    }
    const int fd = mosquitto_socket(FM);
    if (fd < 0) {
        Drop("cannot connect: no socket");
        return;
    }
    // Both notifiers watch one fd. UpdateWrite enables the write notifier only while the client
    // has data queued, since a writable socket would otherwise fire it constantly.
    FRead = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FRead, &QSocketNotifier::activated, this, &TMqttLink::Read);
    FWrite = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(FWrite, &QSocketNotifier::activated, this, &TMqttLink::Write);
    FMisc.start();
    UpdateWrite();
}

void TMqttLink::Read()
{
    Step(mosquitto_loop_read);
}

void TMqttLink::Write()
{
    Step(mosquitto_loop_write);
}

// One read or write step of the client; a failure drops the connection.
void TMqttLink::Step(int (*step)(struct mosquitto*, int))
{
    if (!FM)
        return;
    const int rc = step(FM, 1);
    // When a callback already asked for a drop, its reason wins over the step's return code.
    if (rc != MOSQ_ERR_SUCCESS && !FDropDue)
        Drop(rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN ? "connection lost"
                                                                  : std::string(mosquitto_strerror(rc)));
    if (FDropDue)
        Drop(FDropReason);
    else
        UpdateWrite();
}

void TMqttLink::UpdateWrite()
{
    if (FM && FWrite)
        FWrite->setEnabled(mosquitto_want_write(FM));
}

void TMqttLink::Drop(const std::string& reason)
{
    // Cleared first, so a stale request cannot drop the next connection.
    FDropDue = false;
    FMisc.stop();
    delete FRead;
    FRead = nullptr;
    delete FWrite;
    FWrite = nullptr;
    if (FM) {
        mosquitto_destroy(FM);
        FM = nullptr;
    }
    const bool was = FConnected;
    FConnected = false;
    // In-flight message ids die with the client, so the count restarts at zero.
    FUnacked = 0;
    if (FStopped)
        return;
    // A broker that stays away is reported once, not at every attempt.
    if ((was || !FReportedFailure) && OnLost)
        OnLost(reason);
    FReportedFailure = true;
    // Each drop while not stopped schedules Connect after RetryMs, whether or not it was reported.
    FRetry.start(FSet.RetryMs);
}

int TMqttLink::Publish(const std::string& topic, const QByteArray& payload, int qos, bool retain)
{
    // 0 means not handed to the broker: not connected, or the publish failed.
    if (!FM || !FConnected)
        return 0;
    int mid = 0;
    const int rc = mosquitto_publish(FM, &mid, topic.c_str(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return 0;
    // Counted here and decremented in PublishCb; Stop waits on it.
    ++FUnacked;
    UpdateWrite();
    return mid;
}

bool TMqttLink::Subscribe(const std::string& pattern, int qos)
{
    // With a clean session the broker keeps no subscriptions across a reconnection.
    return FM && FConnected && mosquitto_subscribe(FM, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void TMqttLink::Stop(int ms)
{
    QElapsedTimer t;
    t.start();
    // Blocks the caller for up to ms, polling the socket itself in 50 ms slices and running the
    // whole client loop, until every publish is acknowledged or the loop fails.
    while (FM && FConnected && FUnacked > 0 && t.elapsed() < ms) {
        pollfd p{mosquitto_socket(FM), short(POLLIN | (mosquitto_want_write(FM) ? POLLOUT : 0)), 0};
        ::poll(&p, 1, 50);
        if (mosquitto_loop(FM, 0, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
    if (FM && FConnected) {
        // An explicit DISCONNECT, flushed at once, makes the broker discard the will instead of
        // publishing it.
        mosquitto_disconnect(FM);
        mosquitto_loop_write(FM, 1);
    }
    // Set before Drop so no retry and no OnLost follow.
    FStopped = true;
    FRetry.stop();
    Drop({});
}

void TMqttLink::ConnectCb(mosquitto*, void* self, int rc)
{
    auto* l = static_cast<TMqttLink*>(self);
    // A refusal only raises the flag; Step performs the drop after the library's read returns.
    if (rc != 0) {
        l->FDropDue = true;
        l->FDropReason = std::string("refused by the broker: ") + mosquitto_connack_string(rc);
        return;
    }
    l->FConnected = true;
    // Re-arms the single report of a later failure.
    l->FReportedFailure = false;
    // Callbacks run inside the client's read: the caller's publishing waits
    // for the loop to come back.
    QMetaObject::invokeMethod(
        l,
        [l] {
            // FConnected is checked again because a drop may come between queueing and running.
            if (l->FConnected && l->OnConnected)
                l->OnConnected();
        },
        Qt::QueuedConnection);
}

void TMqttLink::DisconnectCb(mosquitto*, void* self, int)
{
    auto* l = static_cast<TMqttLink*>(self);
    // Only flags the drop; destroying the client inside its own callback would pull it from under
    // the running read.
    l->FDropDue = true;
    l->FDropReason = "connection lost";
}

void TMqttLink::PublishCb(mosquitto*, void* self, int mid)
{
    auto* l = static_cast<TMqttLink*>(self);
    // Keeps the counter from going below zero.
    if (l->FUnacked > 0)
        --l->FUnacked;
    if (l->OnPublished)
        l->OnPublished(mid);
}

void TMqttLink::MessageCb(mosquitto*, void* self, const struct mosquitto_message* msg)
{
    auto* l = static_cast<TMqttLink*>(self);
    // The retain flag is passed on, so retained messages can be told apart from live ones.
    if (l->OnMessage && msg && msg->topic)
        l->OnMessage(msg->topic, QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen), msg->retain);
}
