// What the controller operations of the clock, reader-mode, restart,
// firmware and enrolment dialogs share: the link to the one controller, the
// host's settings, and the signals through which a dialog follows them.
#pragma once

#include "Datetime.h"
#include "Uvartekconnection.h"

#include <QObject>
#include <QString>

#include <functional>

class TVartekRequest;

// Icon of an operator message.
enum class TOpIcon { Information, Warning, Error, Question };

class TCtlOperation : public QObject {
    Q_OBJECT
public:
    // basePort: the setting LocalPort; timerInterval: the setting
    // TimerInterval in ms (0 = no timer of its own: the owner calls Tick).
    TCtlOperation(const TVartekRec& rec, int basePort, int timerInterval, QObject* parent = nullptr);
    ~TCtlOperation() override;

    TVartekConnection& Conn() { return FConn; }
    const TVartekRec& Rec() const { return FConn.Rec(); }
    // Tests bind to loopback only.
    void SetLocalAddress(const std::string& address) { FConn.SetLocalAddress(address); }
    // The computer's clock; tests set their own.
    void SetClock(std::function<TDateTime()> clock) { FClock = std::move(clock); }
    TDateTime ComputerTime() const { return FClock ? FClock() : Now(); }
    // Period one tick stands for, in ms (the timer interval, or the default
    // period when the owner ticks by hand): delays are counted in ticks.
    int TickPeriod() const { return FPeriod; }
    static int TicksFor(int ms, int period) { return period > 0 ? (ms + period - 1) / period : 1; }

    // One step of the link (timer tick).
    void Tick() { FConn.Tick(); }
    // Stops the timer and deactivates the component; queued requests go.
    virtual void Close() { FConn.Close(); }
    // Closes the link, after the running tick when called from one of its
    // events (the poller raising the event must outlive it).
    void CloseLink();

    // The date-time pattern of the dialogs: day/month/year hours:minutes:
    // seconds with the system's date separator.
    static QString FormatDateTime(TDateTime value);
    static QString DateSeparator();

signals:
    // Status line: its text and whether it is shown.
    void Status(const QString& text, bool visible);
    // A message for the operator (a message box in the dialog).
    void Message(const QString& text, TOpIcon icon);
    // The operation ended: the dialog closes with ok or cancel.
    void Finished(bool ok);

protected:
    // Opens the link; on failure tells the operator and ends with cancel.
    bool OpenLink();
    // A request for the controller item, or null when the item is missing.
    std::unique_ptr<TVartekRequest> NewItemRequest();

    TVartekConnection FConn;
    std::function<TDateTime()> FClock;
    int FPeriod = 55;
    bool FCloseAfterTick = false;
};
