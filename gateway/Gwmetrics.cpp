/*
 * Serves the metrics over HTTP on the Qt event loop. Accept hooks each new socket to Read. Read
 * gathers bytes until the blank line that ends the headers, then Reply writes one response and
 * closes the connection. Per-connection state lives in the socket's own dynamic properties "buf"
 * and "answered", so the server keeps no table of clients. TMetricsText appends HELP/TYPE headers
 * and samples to one buffer, which Take hands over.
 */
#include "Gwmetrics.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

// A scraper's request line and headers fit in far less; anything longer is
// no scraper.
constexpr int kMaxRequest = 8192;
// A client that opens a connection and says nothing is dropped.
constexpr int kIdleMs = 5000;

}  // namespace

TMetricsServer::TMetricsServer(QObject* parent) : QObject(parent), FServer(new QTcpServer(this))
{
    connect(FServer, &QTcpServer::newConnection, this, &TMetricsServer::Accept);
}

TMetricsServer::~TMetricsServer() = default;

bool TMetricsServer::Listen(const std::string& address, std::string& error)
{
    // The last colon splits host from port, so "[::1]:9100" gives "[::1]" and "9100", and the
    // brackets are stripped next.
    const size_t colon = address.rfind(':');
    QString host = QString::fromStdString(address.substr(0, colon));
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    const int port = std::stoi(address.substr(colon + 1));
    QHostAddress addr;
    // "localhost" is the only host name accepted; anything else must parse as a numeric address.
    if (host == QLatin1String("localhost"))
        addr = QHostAddress(QHostAddress::LocalHost);
    else if (!addr.setAddress(host)) {
        error = "metrics " + address + ": not a numeric address";
        return false;
    }
    if (!FServer->listen(addr, quint16(port))) {
        error = "metrics " + address + ": " + FServer->errorString().toStdString();
        return false;
    }
    return true;
}

int TMetricsServer::Port() const
{
    return FServer->serverPort();
}

void TMetricsServer::Accept()
{
    // One newConnection signal can stand for several pending sockets, so all of them are drained.
    while (QTcpSocket* s = FServer->nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
        // The timer's context is the socket, so it goes away with an earlier deleted socket;
        // otherwise it aborts the connection 5 s after accept, answered or not.
        QTimer::singleShot(kIdleMs, s, [s] { s->abort(); });
    }
}

void TMetricsServer::Read(QTcpSocket* s)
{
    // After the reply, further bytes are read and discarded, so each connection serves one
    // request.
    if (s->property("answered").toBool()) {
        s->readAll();
        return;
    }
    QByteArray buf = s->property("buf").toByteArray() + s->readAll();
    // The size is checked before storing, so a buffer past 8192 bytes gets 431 instead of growing.
    if (buf.size() > kMaxRequest) {
        Reply(s, "431 Request Header Fields Too Large", "text/plain", "request too large\n");
        return;
    }
    s->setProperty("buf", buf);
    // Headers ending in CRLF CRLF or in bare LF LF are both taken as complete.
    if (!buf.contains("\r\n\r\n") && !buf.contains("\n\n"))
        return;
    // "GET /metrics?x=1 HTTP/1.1" gives method "GET" and target "/metrics?x=1"; the next line cuts
    // the query, giving path "/metrics".
    const QList<QByteArray> words = buf.left(buf.indexOf('\n')).trimmed().split(' ');
    const QByteArray method = words.value(0), target = words.value(1);
    QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if ((method == "GET" || method == "HEAD") && path == "/metrics") {
        // With no Render set, the answer is still 200, with an empty body.
        const QByteArray body = Render ? Render() : QByteArray();
        Reply(s, "200 OK", "text/plain; version=0.0.4; charset=utf-8", method == "HEAD" ? QByteArray() : body);
    } else {
        Reply(s, "404 Not Found", "text/plain", "not found\n");
    }
}

void TMetricsServer::Reply(QTcpSocket* s, const char* status, const QByteArray& type, const QByteArray& body)
{
    s->setProperty("answered", true);
    s->setProperty("buf", QVariant());
    QByteArray head = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    s->write(head + body);
    s->disconnectFromHost();
}

void TMetricsText::Family(const char* name, const char* type, const char* help)
{
    FOut += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

void TMetricsText::Sample(const char* name, double value, const std::string& labels)
{
    FOut += name;
    if (!labels.empty())
        FOut += '{' + QByteArray::fromStdString(labels) + '}';
    FOut += ' ';
    // Whole values below 1e15 print as integers, so 3.0 gives "3"; others use 15 significant
    // digits, so 0.5 gives "0.5".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        FOut += QByteArray::number(qint64(value));
    else
        FOut += QByteArray::number(value, 'g', 15);
    FOut += '\n';
}
