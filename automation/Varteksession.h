// Per-controller write buffers: a run of single-record writes becomes one
// batched controller request.
#pragma once

#include "Datetime.h"
#include "Vartekdata.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVartekListItem;

enum TVartekSessionKind : int {
    skNone = 0,
    skCells = 1,
    skHolidays = 2,
    skTimeZones = 3,
    skReaders = 4,
    skLinks = 5,
    skAuths = 6,
};

class TVartekSession {
public:
    // The cell numbers a batch can carry: 0 names no cell and the first cell
    // number travels in 16 bits.
    static constexpr int MinCell = 1;
    static constexpr int MaxCell = 65535;

    explicit TVartekSession(int id) : Id(id) {}

    int32_t Id;
    int32_t Kind = skNone;
    int32_t FirstCell = 0;
    int32_t CellCount = 0;
    std::unique_ptr<TVartekData> Data = std::make_unique<TVartekData>();

    // Nothing pending, Data empty.
    void Reset();

    // Cells accumulate while their numbers ascend without a gap. A cell that
    // is refused (number outside MinCell..MaxCell: "Invalid cell number!";
    // a date the controller cannot hold) raises and changes nothing.
    void AppendCell(TVartekListItem* entry, int CellNum, uint8_t Flags, int CardNum, TDateTime Activate,
                    TDateTime Deactivate, int PIN, int TzRdr1, int TzRdr2, int TzRdr3, int TzRdr4, int UseLimit);
    // Records of one kind accumulate until full or another kind arrives.
    // add appends the record to the collector it is given and answers whether
    // it fitted; a record it refuses by raising changes nothing.
    void AppendRecord(TVartekListItem* entry, int kind, const std::function<bool(TVartekData&)>& add);
    // Queues the pending batch on the entry, then resets. Without an entry or
    // with nothing pending it does nothing.
    void SendBatch(TVartekListItem* entry);
};

class TVartekSessionList {
public:
    static constexpr int MaxItems = 1000;

    // Takes the buffer; on failure (null, duplicate Id, full) the caller keeps it.
    bool Add(std::unique_ptr<TVartekSession>&& session);
    TVartekSession* Find(int Id) const;
    // Destroys every buffer; pending batches are discarded.
    void Clear() { items.clear(); }
    int GetCount() const { return static_cast<int>(items.size()); }

private:
    std::vector<std::unique_ptr<TVartekSession>> items;
};
