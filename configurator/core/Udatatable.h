// In-memory tables of the data module: typed rows with a cursor (the current
// row), one active ordering, an optional unique key, calculated fields filled
// by a callback and change notifications for the grid models.
#pragma once

#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

// The part of a table that does not depend on the row type: cursor,
// notifications and the "controls disabled" counter of long walks.
class TDataTable : public QObject {
    Q_OBJECT
public:
    using TBookmark = quint64;

    explicit TDataTable(const QString& name, QObject* parent = nullptr);

    virtual int RecordCount() const = 0;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Position of the current row in the active ordering, -1 when empty.
    int CurrentIndex() const { return FCur; }
    // Set by Next on the last row (Prior on the first) and on an empty table.
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    // False (and no move) for an index outside the table.
    bool MoveTo(int index);

    // While disabled, changes are not announced row by row: the models see one
    // reset around the whole walk, and one current-row notice at the end.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisabled > 0; }

signals:
    void aboutToReset();
    void resetDone();
    void aboutToInsert(int index);
    void inserted(int index);
    void aboutToRemove(int index);
    void removed(int index);
    void rowChanged(int index);
    void allRowsChanged();
    void aboutToReorder();
    void reordered();
    void currentChanged(int index);

protected:
    // Each returns true when the change must be announced in detail; while
    // controls are disabled the first change starts a pending reset instead.
    bool Announce();
    void SetCursor(int index);
    void CursorAfterClear();

    int FCur = -1;
    bool FEof = true;
    bool FBof = true;
    int FDisabled = 0;
    bool FResetPending = false;
};

template <class Row>
class TRowTable : public TDataTable {
public:
    struct TDef {
        // Names of the active index and of the unique one (for messages and
        // for finding them by the names the forms use).
        QString IndexName;
        QString KeyName;
        // Active ordering; none = rows stay in append order.
        std::function<bool(const Row&, const Row&)> Less;
        // Unique key; a row whose key is taken is refused.
        std::function<qint64(const Row&)> Key;
        // Less orders exactly by Key, so the key can be found by bisection.
        bool OrderedByKey = false;
        // Fills the calculated and lookup fields from the stored ones.
        std::function<void(Row&)> CalcFields;
        // Brings stored fields into their field sizes before a post.
        std::function<void(Row&)> Normalize;
    };

    TRowTable(const QString& name, TDef def, QObject* parent = nullptr) : TDataTable(name, parent), FDef(std::move(def))
    {}

    int RecordCount() const override { return static_cast<int>(FRows.size()); }
    const QString& IndexName() const { return FDef.IndexName; }
    const QString& KeyName() const { return FDef.KeyName; }

    const Row& At(int index) const
    {
        if (index < 0 || index >= RecordCount())
            throw std::out_of_range("row index out of range");
        return FRows[static_cast<size_t>(index)].Data;
    }
    const Row& Current() const { return At(FCur); }

    // Recreates the table empty.
    void Clear()
    {
        bool announce = Announce();
        if (announce)
            emit aboutToReset();
        FRows.clear();
        CursorAfterClear();
        if (announce) {
            emit resetDone();
            emit currentChanged(FCur);
        }
    }

    void Reserve(int n) { FRows.reserve(static_cast<size_t>(std::max(n, 0))); }

    // Adds a row (at its place in the ordering) and makes it current.
    // False when its key is taken; the table is then unchanged.
    bool Append(Row row)
    {
        Prepare(row);
        if (KeyTaken(row, -1))
            return false;
        int pos = InsertPos(row);
        bool announce = Announce();
        if (announce)
            emit aboutToInsert(pos);
        FRows.insert(FRows.begin() + pos, TEntry{FNextId++, std::move(row)});
        if (announce)
            emit inserted(pos);
        SetCursor(pos);
        return true;
    }

    // Replaces the current row; the cursor follows the row if it moves.
    bool Post(Row row) { return PostAt(FCur, std::move(row)); }

    // Replaces the row at index; the current row stays the same record.
    bool PostAt(int index, Row row)
    {
        if (index < 0 || index >= RecordCount())
            return false;
        Prepare(row);
        if (KeyTaken(row, index))
            return false;
        bool announce = Announce();
        bool moves = false;
        if (FDef.Less) {
            const Row& r = row;
            moves = (index > 0 && FDef.Less(r, FRows[size_t(index - 1)].Data)) ||
                    (index + 1 < RecordCount() && FDef.Less(FRows[size_t(index + 1)].Data, r));
        }
        if (!moves) {
            FRows[size_t(index)].Data = std::move(row);
            if (announce)
                emit rowChanged(index);
            return true;
        }
        if (announce)
            emit aboutToReorder();
        TEntry entry{FRows[size_t(index)].Id, std::move(row)};
        FRows.erase(FRows.begin() + index);
        int target = InsertPos(entry.Data);
        FRows.insert(FRows.begin() + target, std::move(entry));
        // The current record keeps its identity.
        if (FCur == index) {
            FCur = target;
        } else {
            int cur = FCur - (FCur > index ? 1 : 0);
            FCur = cur + (cur >= target ? 1 : 0);
        }
        if (announce) {
            emit reordered();
            emit currentChanged(FCur);
        }
        return true;
    }

    // Deletes the current row; the next row (or the new last one) becomes current.
    bool Delete() { return DeleteAt(FCur); }

    bool DeleteAt(int index)
    {
        if (index < 0 || index >= RecordCount())
            return false;
        bool announce = Announce();
        if (announce)
            emit aboutToRemove(index);
        FRows.erase(FRows.begin() + index);
        if (announce)
            emit removed(index);
        int cur = FCur;
        if (index < cur)
            --cur;
        cur = std::min(cur, RecordCount() - 1);
        if (RecordCount() == 0)
            CursorAfterClear();
        else
            SetCursor(cur);
        return true;
    }

    // Index of the row with that key, or -1.
    int FindKey(qint64 key) const
    {
        if (!FDef.Key)
            return -1;
        if (FDef.OrderedByKey) {
            auto it = std::lower_bound(FRows.begin(), FRows.end(), key,
                                       [this](const TEntry& e, qint64 k) { return FDef.Key(e.Data) < k; });
            if (it != FRows.end() && FDef.Key(it->Data) == key)
                return static_cast<int>(it - FRows.begin());
            return -1;
        }
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FDef.Key(FRows[i].Data) == key)
                return static_cast<int>(i);
        return -1;
    }

    // First row from index `from` on that satisfies pred, or -1.
    template <class Pred>
    int IndexOf(Pred pred, int from = 0) const
    {
        for (int i = std::max(from, 0); i < RecordCount(); ++i)
            if (pred(FRows[size_t(i)].Data))
                return i;
        return -1;
    }

    // Makes the first row that satisfies pred current; false leaves the cursor.
    template <class Pred>
    bool Locate(Pred pred)
    {
        int i = IndexOf(pred);
        if (i < 0)
            return false;
        SetCursor(i);
        return true;
    }

    TBookmark GetBookmark() const { return FCur >= 0 ? FRows[size_t(FCur)].Id : 0; }

    bool GotoBookmark(TBookmark mark)
    {
        int i = IndexOfId(mark);
        if (i < 0)
            return false;
        SetCursor(i);
        return true;
    }

    // Recomputes every calculated field (after a change they depend on).
    void RefreshCalcFields()
    {
        if (!FDef.CalcFields)
            return;
        for (auto& e : FRows)
            FDef.CalcFields(e.Data);
        if (!FRows.empty() && Announce())
            emit allRowsChanged();
    }

private:
    struct TEntry {
        quint64 Id;
        Row Data;
    };

    void Prepare(Row& row) const
    {
        if (FDef.Normalize)
            FDef.Normalize(row);
        if (FDef.CalcFields)
            FDef.CalcFields(row);
    }

    // Where a row goes: after the rows that do not order after it, so that
    // equal rows keep their order; the end in append order.
    int InsertPos(const Row& row) const
    {
        if (!FDef.Less)
            return RecordCount();
        auto it = std::upper_bound(FRows.begin(), FRows.end(), row,
                                   [this](const Row& r, const TEntry& e) { return FDef.Less(r, e.Data); });
        return static_cast<int>(it - FRows.begin());
    }

    bool KeyTaken(const Row& row, int self) const
    {
        if (!FDef.Key)
            return false;
        int at = FindKey(FDef.Key(row));
        return at >= 0 && at != self;
    }

    int IndexOfId(TBookmark id) const
    {
        if (id == 0)
            return -1;
        if (!FDef.Less) {
            // Append order keeps ids ascending.
            auto it =
                std::lower_bound(FRows.begin(), FRows.end(), id, [](const TEntry& e, TBookmark v) { return e.Id < v; });
            return (it != FRows.end() && it->Id == id) ? static_cast<int>(it - FRows.begin()) : -1;
        }
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i].Id == id)
                return static_cast<int>(i);
        return -1;
    }

    TDef FDef;
    std::vector<TEntry> FRows;
    quint64 FNextId = 1;
};
