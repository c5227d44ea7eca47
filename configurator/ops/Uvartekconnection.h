// The link of one operation to one controller: its own registry holding the
// entry built from the directory record, its own interface component and its
// own polling timer. Every operation (and the command-line tool) opens the
// controller through this, so the opening, the tick and the filtering of
// events by controller id exist once.
#pragma once

#include "Uvrkconfig.h"
#include "Vartekint.h"
#include "Varteklist.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class TVartekListItem;
class TVartekRequest;

class TVartekConnection : public QObject {
    Q_OBJECT
public:
    explicit TVartekConnection(const TVartekRec& rec, QObject* parent = nullptr);
    ~TVartekConnection() override;

    // Host settings, taken before Open: base local UDP port (LocalPort),
    // timer period in ms (TimerInterval; 0 = no timer, the owner calls Tick),
    // log folder, local address to bind.
    void SetBasePort(int port) { FBasePort = port; }
    int BasePort() const { return FBasePort; }
    void SetTimerInterval(int ms) { FInterval = ms; }
    int TimerInterval() const { return FInterval; }
    void SetLogDir(const std::string& dir) { FLogDir = dir; }
    void SetLocalAddress(const std::string& address) { FLocalAddress = address; }

    // Builds the entry, creates the pollers, activates the component and
    // starts the timer. False (with ErrorText) when the record cannot make an
    // entry (an address that is not an IPv4 address, for example).
    bool Open();
    // Stops the timer and deactivates the component: pollers, channels and
    // every queued request are gone afterwards.
    void Close();
    bool IsOpen() const { return FOpen; }
    QString ErrorText() const { return FError; }

    // One step of the protocol: timer off, component tick (exceptions
    // swallowed), timer on again. Emits Ticked afterwards.
    void Tick();
    int TickCount() const { return FTicks; }
    // True while the component's tick runs (its events come from there).
    bool InTick() const { return FInTick; }

    // Queues a request for the controller; the connection owns it afterwards
    // (a request that cannot be queued is destroyed). False when not queued.
    bool AddRequest(TVartekRequest* request);
    bool AddRequest(std::unique_ptr<TVartekRequest> request) { return AddRequest(request.release()); }
    // A request addressed to this controller (bus address, authorization).
    std::unique_ptr<TVartekRequest> NewRequest() const;

    const TVartekRec& Rec() const { return FRec; }
    int Id() const { return FRec.Id; }
    // Null until Open.
    TVartekListItem* Item() const;
    TVartekInt& Int() { return FInt; }

    // The operation's handlers: called only for this controller's Id (the
    // search and raw-data notifications have no id and pass as they are).
    TVartekEvents Events;

signals:
    void Ticked();

private:
    void InstallFilters();

    TVartekRec FRec;
    TVartekList FList;
    TVartekInt FInt;
    QTimer FTimer;
    int FBasePort = 2018;
    int FInterval = 55;
    std::string FLogDir;
    std::string FLocalAddress = "0.0.0.0";
    bool FOpen = false;
    bool FInTick = false;
    int FTicks = 0;
    QString FError;
};
