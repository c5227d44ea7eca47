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
    if (Data->GetLength() > 0) {
        auto request = std::make_unique<TVartekRequest>(entry->Addr, entry->Auth);
        switch (Kind) {
        case skCells: request->SetCells(FirstCell, Data.get()); break;
        case skHolidays: request->SetHolidays(Data.get()); break;
        case skTimeZones: request->SetTimeZone(Data.get()); break;
        case skReaders: request->SetRdrCfg(Data.get()); break;
        case skLinks: request->SetLink(Data.get()); break;
        case skAuths: request->SetAuth(Data.get()); break;
        default: request.reset(); break;
        }
        if (request)
            entry->Enqueue(std::move(request));
    }
    Reset();
}

void TVartekSession::AppendCell(TVartekListItem* entry, int CellNum, uint8_t Flags, int CardNum,
                                TDateTime Activate, TDateTime Deactivate, int PIN, int TzRdr1, int TzRdr2,
                                int TzRdr3, int TzRdr4, int UseLimit)
{
    // 0 opens no batch and the wire field is 16 bits: such numbers would
    // land under another cell's number.
    if (CellNum < 1 || CellNum > 65535)
        throw Exception("Invalid cell number!");
    auto add = [&] {
        return Data->AddDbCell(Flags, CardNum, Activate, Deactivate, PIN, TzRdr1, TzRdr2, TzRdr3, TzRdr4,
                               UseLimit);
    };
    if (Kind != skCells)
        SendBatch(entry);
    if (FirstCell != 0) {
        if (CellNum == FirstCell + CellCount) {
            if (add())
                ++CellCount;
            else
                SendBatch(entry);
        } else {
            SendBatch(entry);
        }
    }
    if (FirstCell != 0)
        return;
    Kind = skCells;
    FirstCell = CellNum;
    CellCount = 1;
    add();
}

void TVartekSession::AppendRecord(TVartekListItem* entry, int kind, const std::function<bool(TVartekData&)>& add)
{
    if (Kind == kind) {
        if (!add(*Data))
            SendBatch(entry);
    } else {
        SendBatch(entry);
    }
    if (Kind != kind) {
        Kind = kind;
        add(*Data);
    }
}

bool TVartekSessionList::Add(std::unique_ptr<TVartekSession>& session)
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
