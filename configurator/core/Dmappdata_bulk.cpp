// Operations on many rows at once: the selection marks, series of cards, one
// enrolled card, bulk changes of the checked rows and resizing the card table.
// The grids are told once per walk (controls disabled), and the walks never
// move the current row unless they say so.
#include "Dmappdata.h"

#include <algorithm>

namespace {

// Turns the controls off for the length of a walk.
class TControlsOff {
public:
    // Disables in the constructor and re-enables in the destructor, so every return, break or
    // exception out of a walk turns the controls back on. Copying is deleted so that one guard
    // never enables twice.
    explicit TControlsOff(TDataTable& table) : FTable(table) { FTable.DisableControls(); }
    ~TControlsOff() { FTable.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataTable& FTable;
};

// Copies the row, changes only its mark and posts the copy back. The result of PostAt is ignored,
// so a refused post leaves the old mark.
template <class Table>
void SetChecked(Table& table, int index, bool value)
{
    auto row = table.At(index);
    row.IS_CHECKED = value;
    table.PostAt(index, std::move(row));
}

// Posts only rows whose mark differs from value, so rows already in that state are not rewritten.
// Unlike CheckAllCards, it shows no progress and cannot be stopped.
template <class Table>
void CheckAll(Table& table, bool value)
{
    TControlsOff off(table);
    for (int i = 0; i < table.RecordCount(); ++i)
        if (table.At(i).IS_CHECKED != value)
            SetChecked(table, i, value);
}

template <class Table>
bool AnyChecked(const Table& table)
{
    // IndexOf gives a negative index when no row matches, so an empty table or one with no marks
    // gives false.
    return table.IndexOf([](const auto& r) { return r.IS_CHECKED; }) >= 0;
}

// Walks a small table and posts every row that change() alters; true when
// at least one row was written.
template <class Table, class Change>
bool ChangeCheckedRows(Table& table, Change change)
{
    TControlsOff off(table);
    bool any = false;
    for (int i = 0; i < table.RecordCount(); ++i) {
        auto row = table.At(i);
        // Unmarked rows are passed over without calling change(). A change() that returns false
        // leaves its row unposted and not flagged.
        if (!row.IS_CHECKED || !change(row))
            continue;
        // IS_CHANGED is set only on rows that change() altered, just before they are posted.
        row.IS_CHANGED = true;
        any |= table.PostAt(i, std::move(row));  // a row that cannot be posted is skipped
    }
    return any;
}

// Only the low eight bits of Flags are kept; for example, Flags 0x1FF gives 0xFF. PIN is always
// zeroed, and the four reader time zones and the use limit are narrowed to 16 bits.
void FillCell(TCardRow& row, const TCardOptions& o, int32_t card)
{
    row.FLAGS = static_cast<int16_t>(o.Flags & 0xFF);
    row.CARD_NUM = card;
    row.ACTIVATE = o.Activate;
    row.DEACTIVATE = o.Deactivate;
    row.PIN = 0;
    row.TZR1 = static_cast<int16_t>(o.TzRdr1);
    row.TZR2 = static_cast<int16_t>(o.TzRdr2);
    row.TZR3 = static_cast<int16_t>(o.TzRdr3);
    row.TZR4 = static_cast<int16_t>(o.TzRdr4);
    row.USE_LIMIT = static_cast<int16_t>(o.UseLimit);
    row.IS_CHANGED = true;
}

// Mode 1 clears the bit, mode 2 sets it, and any other mode returns flags unchanged. For example,
// 0x05 with mode 1 and bit 2 gives 0x01, and 0x05 with mode 2 and bit 4 gives 0x15.
int16_t ApplyBit(int16_t flags, int mode, int bit)
{
    if (mode == 1)
        return static_cast<int16_t>(flags & ~(1 << bit));
    if (mode == 2)
        return static_cast<int16_t>(flags | (1 << bit));
    return flags;
}

void ChangeCell(TCardRow& row, const TCardChangeParams& p)
{
    // Clearing overrides every other setting in p: the cell is reset and the rest of p is not
    // looked at.
    if (p.ClearCells) {
        row.FLAGS = 0;
        row.CARD_NUM = 0;
        row.ACTIVATE = 0;
        row.DEACTIVATE = 0;
        row.PIN = 0;
        for (int r = 0; r < 4; ++r)
            row.SetTzr(r, TZ_NEVER);
        row.USE_LIMIT = 255;
        return;
    }
    int16_t flags = row.FLAGS;
    // Status applies only when StatusMode is 2 and writes the bits with values 2 and 8 together.
    // Status 0 clears both, 1 sets 2 and clears 8, and 2 sets both. For example, flags 0x09 with
    // Status 1 becomes 0x03.
    if (p.StatusMode == 2) {
        switch (p.Status) {
        case 0: flags = static_cast<int16_t>(flags & ~(2 | 8)); break;
        case 1: flags = static_cast<int16_t>((flags | 2) & ~8); break;
        case 2: flags = static_cast<int16_t>(flags | 2 | 8); break;
        default: break;
        }
    }
    // Bits 2 and 4 follow ApplyBit's rule: 1 clears, 2 sets.
    flags = ApplyBit(flags, p.ApbMode, 2);
    flags = ApplyBit(flags, p.VisitorMode, 4);
    row.FLAGS = flags;
    // Both dates and the use limit reset on mode 1 and take their value from p on mode 2. Any
    // other mode keeps the cell's current value.
    if (p.ActivateMode == 1)
        row.ACTIVATE = 0;
    else if (p.ActivateMode == 2)
        row.ACTIVATE = p.ActivateDate;
    if (p.DeactivateMode == 1)
        row.DEACTIVATE = 0;
    else if (p.DeactivateMode == 2)
        row.DEACTIVATE = p.DeactivateDate;
    // Each of the four reader time zones changes only when its own mode is 2. Time zones have no
    // reset mode.
    for (int r = 0; r < 4; ++r)
        if (p.TzModes[size_t(r)] == 2)
            row.SetTzr(r, static_cast<int16_t>(p.TzValues[size_t(r)]));
    if (p.UseLimitMode == 1)
        row.USE_LIMIT = 255;
    else if (p.UseLimitMode == 2)
        row.USE_LIMIT = static_cast<int16_t>(p.UseLimit);
}

int Percent(qint64 done, qint64 total)
{
    // Gives an integer percentage rounded down, computed in 64 bits. A zero or negative total
    // reports 100. For example, 7 of 30 gives 700 / 30 = 23.
    return total > 0 ? int(done * 100 / total) : 100;
}

// Written into every interval of a time zone that ClearSelectedTimeZones clears.
const QString kZeroInterval = QStringLiteral("0,0,0,0,0,0");

}  // namespace

// ---- Selection -----------------------------------------------------------------

void TAppData::CheckAllCards(bool value)
{
    // Works like CheckAll but reports progress. count is taken once for the percentage, and
    // WalkStep is polled on rows 0, 10, 20 and so on. A true result ends the walk, and later rows
    // keep their previous marks.
    TControlsOff off(cdsCards);
    const int count = cdsCards.RecordCount();
    BeginProgress();
    for (int i = 0; i < cdsCards.RecordCount(); ++i) {
        if (cdsCards.At(i).IS_CHECKED != value)
            SetChecked(cdsCards, i, value);
        if (i % 10 == 0 && WalkStep(Percent(i, count)))
            break;
    }
    EndProgress();
}

void TAppData::CheckAllHolidays(bool value)
{
    CheckAll(cdsHolidays, value);
}

void TAppData::CheckAllTimeZones(bool value)
{
    CheckAll(cdsTimeZones, value);
}

void TAppData::CheckAllLinks(bool value)
{
    CheckAll(cdsLinks, value);
}

bool TAppData::AnyCardChecked() const
{
    return AnyChecked(cdsCards);
}

bool TAppData::AnyHolidayChecked() const
{
    return AnyChecked(cdsHolidays);
}

bool TAppData::AnyTimeZoneChecked() const
{
    return AnyChecked(cdsTimeZones);
}

bool TAppData::AnyLinkChecked() const
{
    return AnyChecked(cdsLinks);
}

// ---- Cards ---------------------------------------------------------------------

void TAppData::AddCards(const TCardOptions& options)
{
    // The search for free cells starts at the current row, not at the top. With no current row (a
    // negative index), nothing is added.
    int i = cdsCards.CurrentIndex();
    int last = -1;
    {
        TControlsOff off(cdsCards);
        BeginProgress();
        for (int k = 0; k < options.Count && i >= 0 && !Terminated; ++k) {
            // Skips occupied cells; only rows with FLAGS equal to 0 are filled.
            while (i < cdsCards.RecordCount() && cdsCards.At(i).FLAGS != 0)
                ++i;
            if (i >= cdsCards.RecordCount())
                break;
            TCardRow row = cdsCards.At(i);
            // Numbers run on as 32-bit patterns, like the card numbers themselves.
            FillCell(row, options, static_cast<int32_t>(uint32_t(options.CardNum) + uint32_t(k)));
            // Modified and the final position follow only successful posts. A refused post still
            // uses up its cell and its card number.
            if (cdsCards.PostAt(i, std::move(row))) {
                Modified = true;
                last = i;
            }
            // Each card gets its own cell, even one whose flags leave it free.
            ++i;
            if (WalkStep(Percent(k, options.Count)))
                break;
        }
        EndProgress();
        // With nothing written, the current row stays where it was.
        if (last >= 0)
            cdsCards.MoveTo(last);
    }
}

int TAppData::EnrolCard(const TCardOptions& options)
{
    // Returns 0 if the number is already in some cell. Returns -1 if there is no current row, no
    // free cell is found by searching from the current row, or the post is refused. Returns 1
    // after writing the card and moving to its cell.
    if (cdsCards.IndexOf([&](const TCardRow& r) { return r.CARD_NUM == options.CardNum; }) >= 0)
        return 0;
    int cur = cdsCards.CurrentIndex();
    if (cur < 0)
        return -1;
    int i = cdsCards.IndexOf([](const TCardRow& r) { return r.FLAGS == 0; }, cur);
    if (i < 0)
        return -1;
    TCardRow row = cdsCards.At(i);
    FillCell(row, options, options.CardNum);
    if (!cdsCards.PostAt(i, std::move(row)))
        return -1;
    Modified = true;
    cdsCards.MoveTo(i);
    return 1;
}

void TAppData::ChangeSelectedCards(const TCardChangeParams& params)
{
    {
        TControlsOff off(cdsCards);
        const int count = cdsCards.RecordCount();
        BeginProgress();
        for (int i = 0; i < cdsCards.RecordCount() && !Terminated; ++i) {
            const TCardRow& current = cdsCards.At(i);
            // Only marked rows whose flags have bit 0 set are changed; other rows only advance the
            // progress.
            if (current.IS_CHECKED && (current.FLAGS & 1)) {
                // The holder is removed by the cell's card number before ChangeCell runs, because
                // clearing zeroes CARD_NUM.
                if (params.DeleteHolderNames)
                    DeleteCardholder(current.CARD_NUM);
                // A separate copy is edited, and current is only read.
                TCardRow row = cdsCards.At(i);
                ChangeCell(row, params);
                row.IS_CHANGED = true;
                if (cdsCards.PostAt(i, std::move(row)))
                    Modified = true;
            }
            // Progress counts i + 1, so the last row reports 100.
            if (WalkStep(Percent(i + 1, count)))
                break;
        }
        EndProgress();
        // Holder names and every calculated field shown again.
        RefreshCardholderLookup();
    }
}

void TAppData::ResizeCells(int count)
{
    // The target is clamped to the range VRK_MIN_CELLS to VRK_MAX_CELLS. An equal row count
    // returns before any progress or controls change.
    count = std::clamp(count, VRK_MIN_CELLS, VRK_MAX_CELLS);
    if (cdsCards.RecordCount() == count)
        return;
    TControlsOff off(cdsCards);
    // Returns CELL_NUM of the last row, or 0 for an empty table. Shrinking and growing go by this
    // number, not by the row count.
    auto lastNum = [this] { return cdsCards.IsEmpty() ? 0 : cdsCards.At(cdsCards.RecordCount() - 1).CELL_NUM; };
    BeginProgress();
    if (cdsCards.RecordCount() > count) {
        const int todo = cdsCards.RecordCount() - count;
        for (int done = 0; !cdsCards.IsEmpty() && lastNum() > count && !Terminated;) {
            cdsCards.DeleteAt(cdsCards.RecordCount() - 1);
            if (WalkStep(Percent(++done, todo)))
                break;
        }
    } else {
        const int first = lastNum() + 1;
        const int todo = count - first + 1;
        cdsCards.Reserve(cdsCards.RecordCount() + std::max(todo, 0));
        for (int num = first; num <= count && !Terminated; ++num) {
            TCardRow row;
            row.CELL_NUM = num;  // free: no card, never allowed, unlimited
            cdsCards.Append(std::move(row));
            if (WalkStep(Percent(num - first + 1, todo)))
                break;
        }
    }
    EndProgress();
    // Every resize, whether finished or cut short, ends with the first row current.
    cdsCards.First();
}

// ---- Holidays, links and time zones ---------------------------------------------

void TAppData::ChangeSelectedHolidays(bool clear, int persistMode, int typeMode)
{
    // Rows whose H_FLAGS bit 0 is clear are not posted. With clear, flags and date are zeroed.
    // Otherwise persistMode drives bit 1 and typeMode drives bit 2, using ApplyBit's rule (1
    // clears, 2 sets).
    bool any = ChangeCheckedRows(cdsHolidays, [&](THolidayRow& r) {
        if (!(r.H_FLAGS & 1))
            return false;
        if (clear) {
            r.H_FLAGS = 0;
            r.H_DATE = 0;
        } else {
            r.H_FLAGS = ApplyBit(r.H_FLAGS, persistMode, 1);
            r.H_FLAGS = ApplyBit(r.H_FLAGS, typeMode, 2);
        }
        return true;
    });
    // Modified is set only when at least one row was actually posted.
    if (any)
        Modified = true;
}

void TAppData::ClearSelectedLinks()
{
    bool any = ChangeCheckedRows(cdsLinks, [](TLinkRow& r) {
        // A row already holding EV_CODE 255 counts as clear and is not written again.
        if (r.EV_CODE == 255)
            return false;
        r.EV_CODE = 255;
        r.EV_SOURCE = 0;
        r.ACTION = 0;
        r.DEVICE = 0;
        r.L_DATA = 0;
        r.L_FILTER = 0;
        return true;
    });
    if (any)
        Modified = true;
}

void TAppData::ClearSelectedTimeZones()
{
    bool any = ChangeCheckedRows(cdsTimeZones, [](TTimeZoneRow& r) {
        // A time zone counts as used when any of its VRK_INTERVALS intervals has a non-empty name.
        // Unused zones are skipped.
        bool used = false;
        for (int k = 0; k < VRK_INTERVALS; ++k)
            used |= !r.IntName(k).isEmpty();
        if (!used)
            return false;
        for (int k = 0; k < VRK_INTERVALS; ++k)
            r.SetInt(k, kZeroInterval);
        return true;
    });
    if (any)
        Modified = true;
}
