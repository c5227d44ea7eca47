/*
 * Collects single-record writes per session and turns each run of them into one controller
 * request. AppendCell and AppendRecord grow the session's Data collector while records of the same
 * kind keep arriving. SendBatch then builds a TVartekRequest of that kind from the collected data,
 * queues it on the list item and resets. Each append first tries its record on a throwaway
 * collector, so a record that raises does so before any flush. TVartekSessionList owns the
 * sessions, each with a distinct Id.
 */
#include "Varteksession.h"

#include "Sysutils.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

void TVartekSession::Reset()
{
    Kind = skNone;
    FirstCell = 0;
    CellCount = 0;
    Data->Clear();
}

void TVartekSession::SendBatch(TVartekListItem* entry)
{
    if (!entry || Kind == skNone)
        return;
    // An empty collector queues nothing, but Reset still runs and Kind returns to skNone.
    if (Data->GetLength() > 0) {
        auto request = std::make_unique<TVartekRequest>(entry->Addr, entry->Auth);
        bool built = false;
        switch (Kind) {
        case skCells: built = request->SetCells(FirstCell, Data.get()); break;
        case skHolidays: built = request->SetHolidays(Data.get()); break;
        case skTimeZones: built = request->SetTimeZone(Data.get()); break;
        case skReaders: built = request->SetRdrCfg(Data.get()); break;
        case skLinks: built = request->SetLink(Data.get()); break;
        case skAuths: built = request->SetAuth(Data.get()); break;
        default: break;
        }
        // A setter that answers false queues nothing, and the Reset below discards the batch
        // either way.
        if (built)
            entry->Enqueue(std::move(request));
    }
    Reset();
}

void TVartekSession::AppendCell(TVartekListItem* entry, int CellNum, uint8_t Flags, int CardNum, TDateTime Activate,
                                TDateTime Deactivate, int PIN, int TzRdr1, int TzRdr2, int TzRdr3, int TzRdr4,
                                int UseLimit)
{
    if (CellNum < MinCell || CellNum > MaxCell)
        throw Exception("Invalid cell number!");
    auto add = [&](TVartekData& data) {
        return data.AddDbCell(Flags, CardNum, Activate, Deactivate, PIN, TzRdr1, TzRdr2, TzRdr3, TzRdr4, UseLimit);
    };
    // A cell the collector refuses must neither close the pending batch nor
    // leave a batch open without its first cell.
    TVartekData probe;
    add(probe);

    if (Kind != skCells)
        SendBatch(entry);
    if (FirstCell != 0) {
        // Example: FirstCell 10 with CellCount 3 expects cell 13, which joins the run. Cell 15
        // instead flushes the run, and with FirstCell now 0 it opens a new batch below. A full
        // collector (add answers false) flushes the same way.
        if (CellNum == FirstCell + CellCount) {
            if (add(*Data))
                ++CellCount;
            else
                SendBatch(entry);
        } else {
            SendBatch(entry);
        }
    }
    if (FirstCell != 0)
        return;
    if (add(*Data)) {
        Kind = skCells;
        FirstCell = CellNum;
        CellCount = 1;
    }
}

void TVartekSession::AppendRecord(TVartekListItem* entry, int kind, const std::function<bool(TVartekData&)>& add)
{
    TVartekData probe;
    add(probe);

    if (Kind == kind) {
        if (!add(*Data))
            SendBatch(entry);
    } else {
        SendBatch(entry);
    }
    // When SendBatch has reset the session, Kind is skNone and the record is retried on the
    // emptied collector. When the record had already fitted, Kind equals kind and this step is
    // skipped.
    if (Kind != kind && add(*Data))
        Kind = kind;
}

bool TVartekSessionList::Add(std::unique_ptr<TVartekSession>&& session)
{
    if (!session || GetCount() >= MaxItems || Find(session->Id))
        return false;
    items.push_back(std::move(session));
    return true;
}

TVartekSession* TVartekSessionList::Find(int Id) const
{
    for (auto& s : items)
        if (s->Id == Id)
            return s.get();
    return nullptr;
}
