/*
 * Wraps one controller connection for an operation. The constructor sets the connection's base
 * port and timer. OpenLink reports a failed open through Message and Finished(false). CloseLink
 * postpones a close requested during a timer tick until the connection emits Ticked. The class
 * also formats date-times with the system's short-date separator.
 */
#include "Uctlop.h"

#include "Dmappdata.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <QLocale>

#include <exception>

TCtlOperation::TCtlOperation(const TVartekRec& rec, int basePort, int timerInterval, QObject* parent)
    : QObject(parent), FConn(rec)
{
    FConn.SetBasePort(basePort);
    FConn.SetTimerInterval(timerInterval);
    // A non-positive interval leaves FPeriod at 55.
    FPeriod = timerInterval > 0 ? timerInterval : 55;
    connect(&FConn, &TVartekConnection::Ticked, this, [this] {
        if (FCloseAfterTick) {
            FCloseAfterTick = false;
            Close();
        }
    });
}

void TCtlOperation::CloseLink()
{
    // A close inside a tick is deferred; the Ticked handler then calls Close once and clears the
    // flag.
    if (FConn.InTick())
        FCloseAfterTick = true;
    else
        Close();
}

TCtlOperation::~TCtlOperation()
{
    FConn.Close();
}

bool TCtlOperation::OpenLink()
{
    if (FConn.Open())
        return true;
    emit Message(FConn.ErrorText(), TOpIcon::Error);
    emit Finished(false);
    return false;
}

std::unique_ptr<TVartekRequest> TCtlOperation::NewItemRequest()
{
    if (!FConn.Item())
        return nullptr;
    return FConn.NewRequest();
}

QString TCtlOperation::DateSeparator()
{
    // The first character of the short date format that is not a field letter.
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // With the format dd.MM.yyyy the result is "."; a format with no such character gives "/".
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace())
            return QString(c);
    return QStringLiteral("/");
}

QString TCtlOperation::FormatDateTime(TDateTime value)
{
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
    try {
        DecodeDateTime(value, y, m, d, hh, nn, ss, ms);
    } catch (const std::exception&) {
        return QString();
    }
    const QString sep = DateSeparator();
    // %2 appears twice, so the separator sits between day and month and again between month and
    // year; a value that DecodeDateTime rejects gives an empty text.
    return QStringLiteral("%1%2%3%2%4 %5:%6:%7")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(hh, 2, 10, QLatin1Char('0'))
        .arg(nn, 2, 10, QLatin1Char('0'))
        .arg(ss, 2, 10, QLatin1Char('0'));
}
