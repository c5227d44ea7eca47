// A minimal HTTP endpoint for a scraper: GET /metrics answered with what
// Render gives, anything else 404, one request a connection. It runs on the
// gateway's event loop, so Render reads the gateway's state without locks.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>

class QTcpServer;
class QTcpSocket;

class TMetricsServer : public QObject {
    Q_OBJECT
public:
    explicit TMetricsServer(QObject* parent = nullptr);
    ~TMetricsServer() override;

    // address: "HOST:PORT" ("[::1]:PORT" for IPv6). False with error.
    bool Listen(const std::string& address, std::string& error);
    int Port() const;

    std::function<QByteArray()> Render;

private:
    void Accept();
    void Read(QTcpSocket* s);
    void Reply(QTcpSocket* s, const char* status, const QByteArray& type, const QByteArray& body);

    QTcpServer* FServer = nullptr;
};

// Prometheus text exposition (0.0.4): families of samples, each with its
// HELP and TYPE once.
class TMetricsText {
public:
    void Family(const char* name, const char* type, const char* help);
    void Sample(const char* name, double value, const std::string& labels = std::string());
    QByteArray Take() { return std::move(FOut); }

private:
    QByteArray FOut;
};
