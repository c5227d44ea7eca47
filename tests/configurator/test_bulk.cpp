// Operations on many rows at once: selection marks, series of cards, enrolled
// cards, bulk changes of checked rows and resizing the card table.
#include "Testappdata.h"

#include <QSignalSpy>

#include <functional>
#include <vector>

namespace {

// Records every OnProgress call as a pair of state and percent: state 0 opens a run, 1 is a step
// and 2 closes it.
struct ProgressLog {
    std::vector<std::pair<int, int>> Events;  // state, percent

    int Count(int state) const
    {
        int n = 0;
        for (auto& e : Events)
            n += e.first == state;
        return n;
    }
    // Lists only the step percents, in the order they came.
    std::vector<int> Percents() const
    {
        std::vector<int> p;
        for (auto& e : Events)
            if (e.first == 1)
                p.push_back(e.second);
        return p;
    }
    // A run is bracketed when it has exactly one state-0 event, which comes first, and exactly one
    // state-2 event, which comes last. An early stop must still send the closing event.
    bool Bracketed() const
    {
        return Events.size() >= 2 && Events.front().first == 0 && Events.back().first == 2 && Count(0) == 1 &&
               Count(2) == 1;
    }
};

class BulkTest : public DataFixture {
protected:
    // Every test starts from a configuration with 1000 card rows, which the step counts and row
    // indices below rely on. The handler expects cancel to arrive false, logs the event and then
    // passes it on to OnStep if a test set one.
    void SetUp() override
    {
        DataFixture::SetUp();
        Data->NewConfig(1000, 1000);
        Data->OnProgress = [this](QObject*, int state, bool& cancel, int percent) {
            EXPECT_FALSE(cancel);
            Progress.Events.emplace_back(state, percent);
            if (OnStep)
                OnStep(state, percent);
        };
    }

    // Reads a copy of the row, lets fn change it and writes it back. The ASSERT on PostAt leaves
    // only Edit, so the caller carries on after a failed write.
    template <class Table, class Fn>
    static void Edit(Table& table, int index, Fn fn)
    {
        auto row = table.At(index);
        fn(row);
        ASSERT_TRUE(table.PostAt(index, row));
    }

    // Flags default to 3, which has bit 0 set; the tests treat a cell with bit 0 clear as free.
    void Occupy(int index, int32_t card, int flags = 3)
    {
        Edit(Data->cdsCards, index, [&](TCardRow& r) {
            r.FLAGS = int16_t(flags);
            r.CARD_NUM = card;
        });
    }

    // Options for a run of cards starting at card. The four reader time zones take distinct values
    // (0, 63, 254, 255), so a zone written to the wrong reader would show.
    static TCardOptions Series(int card, int count)
    {
        TCardOptions o;
        o.CardNum = card;
        o.Count = count;
        o.Flags = 3 | 4;
        o.Activate = 45000;
        o.Deactivate = 46000;
        o.TzRdr1 = 0;
        o.TzRdr2 = 63;
        o.TzRdr3 = 254;
        o.TzRdr4 = 255;
        o.UseLimit = 12;
        return o;
    }

    // A filled cell must carry the options, this card number, a PIN of 0 even where a stale PIN
    // sat, and the changed mark.
    static void ExpectFilled(const TCardRow& r, const TCardOptions& o, int32_t card)
    {
        EXPECT_EQ(r.FLAGS, o.Flags);
        EXPECT_EQ(r.CARD_NUM, card);
        EXPECT_EQ(r.ACTIVATE, o.Activate);
        EXPECT_EQ(r.DEACTIVATE, o.Deactivate);
        EXPECT_EQ(r.PIN, 0);
        EXPECT_EQ(r.TZR1, o.TzRdr1);
        EXPECT_EQ(r.TZR2, o.TzRdr2);
        EXPECT_EQ(r.TZR3, o.TzRdr3);
        EXPECT_EQ(r.TZR4, o.TzRdr4);
        EXPECT_EQ(r.USE_LIMIT, o.UseLimit);
        EXPECT_TRUE(r.IS_CHANGED);
    }

    // Snapshot of every table through TablesToConfig; comparing two snapshots shows whether a call
    // changed anything at all.
    std::unique_ptr<TVrkConfig> Image() const
    {
        auto c = std::make_unique<TVrkConfig>();
        Data->TablesToConfig(*c);
        return c;
    }

    ProgressLog Progress;
    // Called after each logged event; tests use it to set Terminated partway through a run.
    std::function<void(int, int)> OnStep;
};

// ---- Selection -----------------------------------------------------------------

TEST_F(BulkTest, CheckAllAndAnyCheckedOnEveryTable)
{
    // One table's operations held behind uniform callables, so the same checks run over cards,
    // holidays, time zones and links.
    struct Kind {
        const char* Name;
        std::function<void(bool)> CheckAll;
        std::function<bool()> Any;
        std::function<TDataTable&()> Table;
        std::function<void(int, bool)> Mark;
        std::function<int()> CountChecked;
        std::function<int()> CountChanged;
    };
    // Keeps a pointer to the table because the returned lambdas outlive this call. The member
    // pointers pick that table's TAppData methods.
    auto kind = [this](const char* name, auto& table, void (TAppData::*checkAll)(bool), bool (TAppData::*any)() const) {
        using T = std::remove_reference_t<decltype(table)>;
        T* t = &table;
        return Kind{
            name,
            [this, checkAll](bool v) { (Data.get()->*checkAll)(v); },
            [this, any] { return (Data.get()->*any)(); },
            [t]() -> TDataTable& { return *t; },
            [t](int i, bool v) {
                auto row = t->At(i);
                row.IS_CHECKED = v;
                t->PostAt(i, row);
            },
            [t] {
                int n = 0;
                for (int i = 0; i < t->RecordCount(); ++i)
                    n += t->At(i).IS_CHECKED;
                return n;
            },
            [t] {
                int n = 0;
                for (int i = 0; i < t->RecordCount(); ++i)
                    n += t->At(i).IS_CHANGED;
                return n;
            },
        };
    };
    const Kind kinds[] = {
        kind("cards", Data->cdsCards, &TAppData::CheckAllCards, &TAppData::AnyCardChecked),
        kind("holidays", Data->cdsHolidays, &TAppData::CheckAllHolidays, &TAppData::AnyHolidayChecked),
        kind("time zones", Data->cdsTimeZones, &TAppData::CheckAllTimeZones, &TAppData::AnyTimeZoneChecked),
        kind("links", Data->cdsLinks, &TAppData::CheckAllLinks, &TAppData::AnyLinkChecked),
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.Name);
        TDataTable& table = k.Table();
        const int rows = table.RecordCount();
        // With only the last row checked, Any still finds it, so Any has to look at every row.
        EXPECT_FALSE(k.Any());
        // Only the last row checked is still found.
        k.Mark(rows - 1, true);
        EXPECT_TRUE(k.Any());
        k.Mark(rows - 1, false);

        // The current row is set to 3 before CheckAll and must still be 3 after each pass.
        // Modified must keep its value and no row may be marked changed, whether Modified started
        // false or true.
        table.MoveTo(3);
        for (bool modified : {false, true}) {
            Data->Modified = modified;
            k.CheckAll(true);
            EXPECT_EQ(k.CountChecked(), rows);
            EXPECT_TRUE(k.Any());
            k.CheckAll(false);
            EXPECT_FALSE(k.Any());
            EXPECT_EQ(Data->Modified, modified);
            EXPECT_EQ(k.CountChanged(), 0);
            EXPECT_EQ(table.CurrentIndex(), 3);
        }
    }
}

TEST_F(BulkTest, CheckAllCardsReportsEveryTenRowsAndRepaintsOnce)
{
    QSignalSpy rowChanged(&Data->cdsCards, &TDataTable::rowChanged);
    QSignalSpy reset(&Data->cdsCards, &TDataTable::resetDone);
    Data->CheckAllCards(true);
    EXPECT_TRUE(Progress.Bracketed());
    // One step per ten rows, and the last step reports 99. Rows change with no rowChanged signal,
    // and one resetDone repaints the table.
    EXPECT_EQ(Progress.Count(1), 100);  // 1000 rows
    EXPECT_EQ(Progress.Percents().back(), 99);
    EXPECT_EQ(rowChanged.count(), 0);
    EXPECT_EQ(reset.count(), 1);

    // Stops early once the program is ending.
    Progress.Events.clear();
    // Terminated is set at the first step of 50% or more. Rows before that point get unchecked,
    // while the rest keep the check from the first pass, and the closing event is still sent.
    OnStep = [this](int state, int percent) {
        if (state == 1 && percent >= 50)
            Data->Terminated = true;
    };
    Data->CheckAllCards(false);
    EXPECT_TRUE(Progress.Bracketed());
    EXPECT_FALSE(Data->cdsCards.At(500).IS_CHECKED);
    EXPECT_TRUE(Data->cdsCards.At(999).IS_CHECKED);
}

// ---- AddCards ------------------------------------------------------------------

TEST_F(BulkTest, AddCardsFillsFreeCellsFromTheCurrentRow)
{
    // Rows 5 and 7 are occupied, and row 6 is free but holds a stale PIN. Starting at row 4, cards
    // 100 to 103 go into rows 4, 6, 8 and 9: occupied rows are skipped, card numbers are not.
    Occupy(5, 7777);
    Occupy(7, 8888);
    Edit(Data->cdsCards, 6, [](TCardRow& r) { r.PIN = 1234; });  // free cell with a stale PIN
    Data->cdsCards.MoveTo(4);
    const TCardOptions o = Series(100, 4);
    Data->AddCards(o);

    ExpectFilled(Data->cdsCards.At(4), o, 100);
    ExpectFilled(Data->cdsCards.At(6), o, 101);
    ExpectFilled(Data->cdsCards.At(8), o, 102);
    ExpectFilled(Data->cdsCards.At(9), o, 103);
    // Occupied cells and cells before the current row are left as they were.
    EXPECT_EQ(Data->cdsCards.At(5).CARD_NUM, 7777);
    EXPECT_EQ(Data->cdsCards.At(7).CARD_NUM, 8888);
    EXPECT_FALSE(Data->cdsCards.At(5).IS_CHANGED);
    for (int i : {0, 3, 10})
        EXPECT_EQ(Data->cdsCards.At(i).FLAGS, 0) << i;
    // The current row ends on the last cell filled, and there is one step per card written: 0, 25,
    // 50 and 75 for four cards.
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 9);
    EXPECT_TRUE(Data->Modified);
    EXPECT_TRUE(Progress.Bracketed());
    EXPECT_EQ(Progress.Percents(), (std::vector<int>{0, 25, 50, 75}));
    EXPECT_EQ(Data->cdsCards.At(4).CardNum, Data->CardNumToStr(100));
}

TEST_F(BulkTest, AddCardsStopsAtTheEndOfTheTable)
{
    Occupy(998, 5);
    Data->cdsCards.MoveTo(997);
    // From row 997, with row 998 occupied, only rows 997 and 999 are left. Cards -2 and -1 go in
    // there, and the other three of the five are never written.
    const TCardOptions o = Series(-2, 5);  // numbers run on through zero
    Data->AddCards(o);
    ExpectFilled(Data->cdsCards.At(997), o, -2);
    ExpectFilled(Data->cdsCards.At(999), o, -1);
    EXPECT_EQ(Data->cdsCards.At(998).CARD_NUM, 5);
    // Nothing wraps round to the free cells at the start.
    EXPECT_EQ(Data->cdsCards.At(0).FLAGS, 0);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 999);
    EXPECT_TRUE(Progress.Bracketed());
}

TEST_F(BulkTest, AddCardsStopsWhenTheProgramEnds)
{
    Data->cdsCards.MoveTo(0);
    // Terminated is set at the second step, so cards 1 and 2 land in rows 0 and 1 and row 2 stays
    // free.
    OnStep = [this](int state, int) {
        if (state == 1 && Progress.Count(1) == 2)
            Data->Terminated = true;
    };
    Data->AddCards(Series(1, 10));
    EXPECT_EQ(Data->cdsCards.At(1).CARD_NUM, 2);
    EXPECT_EQ(Data->cdsCards.At(2).FLAGS, 0);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 1);
    EXPECT_TRUE(Progress.Bracketed());

    // Already ending: nothing is written.
    Data->Modified = false;
    Data->AddCards(Series(50, 3));
    EXPECT_EQ(Data->cdsCards.At(2).FLAGS, 0);
    EXPECT_FALSE(Data->Modified);
}

// ---- EnrolCard -----------------------------------------------------------------

TEST_F(BulkTest, EnrolCardOutcomes)
{
    Occupy(3, 4242);
    Data->ClearChanges();
    TCardOptions o = Series(4242, 0);

    // A card that is already in a cell: nothing changes.
    Data->cdsCards.MoveTo(1);
    auto before = Image();
    // EnrolCard returns 0 when the card already sits in a cell, here row 3 while the current row
    // is 1. It then changes nothing, not even the current row.
    EXPECT_EQ(Data->EnrolCard(o), 0);
    EXPECT_TRUE(*Image() == *before);
    EXPECT_FALSE(Data->Modified);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 1);

    // A new card goes into the first free cell from the current row on.
    o.CardNum = 5000;
    Data->cdsCards.MoveTo(3);
    // From current row 3, which is occupied, the new card goes to row 4, the first free cell, and
    // the call returns 1.
    EXPECT_EQ(Data->EnrolCard(o), 1);
    ExpectFilled(Data->cdsCards.At(4), o, 5000);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 4);
    EXPECT_TRUE(Data->Modified);

    // No free cell after the current row, though there are free cells before it.
    for (int i = 600; i < 1000; ++i)
        Occupy(i, 100000 + i);
    Data->ClearChanges();
    Data->cdsCards.MoveTo(700);
    before = Image();
    o.CardNum = 6000;
    // Rows 600 to 999 are occupied and the current row is 700, so no free cell lies ahead. The
    // free rows before 700 are not searched, so the call returns -1 and changes nothing.
    EXPECT_EQ(Data->EnrolCard(o), -1);
    EXPECT_TRUE(*Image() == *before);
    EXPECT_FALSE(Data->Modified);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 700);

    // The current free row itself is used.
    Data->cdsCards.MoveTo(599);
    EXPECT_EQ(Data->EnrolCard(o), 1);
    EXPECT_EQ(Data->cdsCards.At(599).CARD_NUM, 6000);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 599);
}

// ---- ChangeSelectedCards --------------------------------------------------------

TEST_F(BulkTest, ChangeSelectedCardsAppliesEachMode)
{
    // Flags is row 10's FLAGS before the call. Params fills the change request, and Expect edits a
    // copy of row 10 into the row the call should produce.
    struct Case {
        const char* Name;
        int Flags;  // of the changed cell before
        std::function<void(TCardChangeParams&)> Params;
        std::function<void(TCardRow&)> Expect;  // from the cell before
    };
    // Modes left unset leave their field. For status and reader time zones only mode 2 writes. For
    // anti-passback, visitor, dates and use limit, mode 1 clears (use limit becomes 255, ignoring
    // UseLimit) and mode 2 sets. Status 0 clears bits 0x02 and 0x08, status 1 sets 0x02 and clears
    // 0x08, and status 2 sets both. Anti-passback is bit 0x04 and visitor is bit 0x10, so
    // "everything at once" turns 0x01 into 0x03 | 0x04 | 0x10 = 0x17. ClearCells overrides every
    // mode.
    const Case cases[] = {
        {"status inactive", 0x0B,
         [](auto& p) {
             p.StatusMode = 2;
             p.Status = 0;
         },
         [](auto& r) { r.FLAGS = 0x01; }},
        {"status active", 0x09,
         [](auto& p) {
             p.StatusMode = 2;
             p.Status = 1;
         },
         [](auto& r) { r.FLAGS = 0x03; }},
        {"status lost", 0x01,
         [](auto& p) {
             p.StatusMode = 2;
             p.Status = 2;
         },
         [](auto& r) { r.FLAGS = 0x0B; }},
        {"status left as is", 0x01,
         [](auto& p) {
             p.StatusMode = 1;
             p.Status = 2;
         },
         [](auto&) {}},
        {"anti-passback off", 0x07, [](auto& p) { p.ApbMode = 1; }, [](auto& r) { r.FLAGS = 0x03; }},
        {"anti-passback on", 0x03, [](auto& p) { p.ApbMode = 2; }, [](auto& r) { r.FLAGS = 0x07; }},
        {"visitor off", 0x13, [](auto& p) { p.VisitorMode = 1; }, [](auto& r) { r.FLAGS = 0x03; }},
        {"visitor on", 0x03, [](auto& p) { p.VisitorMode = 2; }, [](auto& r) { r.FLAGS = 0x13; }},
        {"activation cleared", 0x03,
         [](auto& p) {
             p.ActivateMode = 1;
             p.ActivateDate = 1;
         },
         [](auto& r) { r.ACTIVATE = 0; }},
        {"activation set", 0x03,
         [](auto& p) {
             p.ActivateMode = 2;
             p.ActivateDate = 47000;
         },
         [](auto& r) { r.ACTIVATE = 47000; }},
        {"deactivation cleared", 0x03, [](auto& p) { p.DeactivateMode = 1; }, [](auto& r) { r.DEACTIVATE = 0; }},
        {"deactivation set", 0x03,
         [](auto& p) {
             p.DeactivateMode = 2;
             p.DeactivateDate = 48000;
         },
         [](auto& r) { r.DEACTIVATE = 48000; }},
        {"time zones set where asked", 0x03,
         [](auto& p) {
             p.TzModes = {1, 2, 0, 2};
             p.TzValues = {5, 6, 7, 254};
         },
         [](auto& r) {
             r.TZR2 = 6;
             r.TZR4 = 254;
         }},
        {"use limit unlimited", 0x03,
         [](auto& p) {
             p.UseLimitMode = 1;
             p.UseLimit = 9;
         },
         [](auto& r) { r.USE_LIMIT = 255; }},
        {"use limit set", 0x03,
         [](auto& p) {
             p.UseLimitMode = 2;
             p.UseLimit = 9;
         },
         [](auto& r) { r.USE_LIMIT = 9; }},
        {"everything at once", 0x01,
         [](auto& p) {
             p.StatusMode = 2;
             p.Status = 1;
             p.ApbMode = 2;
             p.VisitorMode = 2;
             p.UseLimitMode = 2;
             p.UseLimit = 0;
         },
         [](auto& r) {
             r.FLAGS = 0x17;
             r.USE_LIMIT = 0;
         }},
        {"cells cleared", 0x1F,
         [](auto& p) {
             p.ClearCells = true;
             p.StatusMode = 2;  // ignored
             p.Status = 1;
         },
         [](auto& r) {
             r.FLAGS = 0;
             r.CARD_NUM = 0;
             r.ACTIVATE = 0;
             r.DEACTIVATE = 0;
             r.PIN = 0;
             r.TZR1 = r.TZR2 = r.TZR3 = r.TZR4 = 255;
             r.USE_LIMIT = 255;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->NewConfig(1000, 1000);
        auto setRow = [&](int i, int flags, bool checked) {
            Edit(Data->cdsCards, i, [&](TCardRow& r) {
                r.FLAGS = int16_t(flags);
                r.CARD_NUM = 9000 + i;
                r.ACTIVATE = 45000;
                r.DEACTIVATE = 46000;
                r.PIN = 4321;
                r.TZR1 = 1;
                r.TZR2 = 2;
                r.TZR3 = 3;
                r.TZR4 = 4;
                r.USE_LIMIT = 20;
                r.IS_CHECKED = checked;
            });
        };
        // A row changes only when it is both checked and has bit 0 set. The current row is moved
        // to 500 so the last check shows the walk leaves it there.
        setRow(10, c.Flags, true);   // changed
        setRow(11, 0x1E, true);      // checked but free (bit 0 clear): untouched
        setRow(12, c.Flags, false);  // occupied, not checked: untouched
        Data->cdsCards.MoveTo(500);
        const TCardRow free = Data->cdsCards.At(11);
        const TCardRow unchecked = Data->cdsCards.At(12);
        TCardRow expected = Data->cdsCards.At(10);
        c.Expect(expected);
        Data->Modified = false;
        TCardChangeParams p;
        c.Params(p);
        Data->ChangeSelectedCards(p);

        const TCardRow& r = Data->cdsCards.At(10);
        EXPECT_EQ(r.FLAGS, expected.FLAGS);
        EXPECT_EQ(r.CARD_NUM, expected.CARD_NUM);
        EXPECT_EQ(r.ACTIVATE, expected.ACTIVATE);
        EXPECT_EQ(r.DEACTIVATE, expected.DEACTIVATE);
        EXPECT_EQ(r.PIN, expected.PIN);
        EXPECT_EQ(r.TZR1, expected.TZR1);
        EXPECT_EQ(r.TZR2, expected.TZR2);
        EXPECT_EQ(r.TZR3, expected.TZR3);
        EXPECT_EQ(r.TZR4, expected.TZR4);
        EXPECT_EQ(r.USE_LIMIT, expected.USE_LIMIT);
        EXPECT_TRUE(r.IS_CHANGED);
        // The status text must match CellStatusName of the new flags.
        EXPECT_EQ(r.CellStatus, TAppData::CellStatusName(expected.FLAGS));
        EXPECT_TRUE(Data->Modified);
        for (auto [index, before] : {std::pair{11, free}, std::pair{12, unchecked}}) {
            const TCardRow& u = Data->cdsCards.At(index);
            EXPECT_EQ(u.FLAGS, before.FLAGS) << index;
            EXPECT_EQ(u.CARD_NUM, before.CARD_NUM) << index;
            EXPECT_EQ(u.USE_LIMIT, before.USE_LIMIT) << index;
            EXPECT_EQ(u.TZR2, before.TZR2) << index;
            EXPECT_FALSE(u.IS_CHANGED) << index;
        }
        EXPECT_EQ(Data->cdsCards.CurrentIndex(), 500);
    }
}

// Holder names are kept per card number, so row 3, unchecked but holding card 111, shows an empty
// name once row 0's name is deleted. The holder of checked but free row 2 survives, and so does
// that of unchecked row 1.
TEST_F(BulkTest, ChangeSelectedCardsDeletesHolderNamesOfTheChangedCells)
{
    for (bool deleteNames : {false, true}) {
        SCOPED_TRACE(deleteNames);
        Data->NewConfig(1000, 1000);
        Occupy(0, 111);
        Occupy(1, 222);
        Occupy(2, 333, 0x02);  // free: its holder stays
        Occupy(3, 111);        // the same card again, not checked: shows the name as it is now
        Data->StoreCardholder(111, "Иванов");
        Data->StoreCardholder(222, "Петров");
        Data->StoreCardholder(333, "Сидоров");
        // The lookup is refreshed after the names are stored and before the first check that a row
        // shows its holder.
        Data->RefreshCardholderLookup();
        for (int i : {0, 2})
            Edit(Data->cdsCards, i, [](TCardRow& r) { r.IS_CHECKED = true; });
        ASSERT_EQ(Data->cdsCards.At(0).CardHolderName, "Иванов");

        TCardChangeParams p;
        p.DeleteHolderNames = deleteNames;
        p.ClearCells = true;
        Data->ChangeSelectedCards(p);
        EXPECT_EQ(Data->GetCardholderName(111), deleteNames ? "" : "Иванов");
        EXPECT_EQ(Data->GetCardholderName(222), "Петров");
        EXPECT_EQ(Data->GetCardholderName(333), "Сидоров");
        EXPECT_EQ(Data->cdsCards.At(1).CardHolderName, "Петров");
        EXPECT_EQ(Data->cdsCards.At(3).CardHolderName, deleteNames ? "" : "Иванов");
        EXPECT_EQ(Data->cdsCards.At(0).FLAGS, 0);
    }
}

TEST_F(BulkTest, ChangeSelectedCardsWalksEveryRowOnceAndRepaintsOnce)
{
    Occupy(999, 1);
    Edit(Data->cdsCards, 999, [](TCardRow& r) { r.IS_CHECKED = true; });
    QSignalSpy rowChanged(&Data->cdsCards, &TDataTable::rowChanged);
    QSignalSpy reset(&Data->cdsCards, &TDataTable::resetDone);
    TCardChangeParams p;
    p.UseLimitMode = 2;
    p.UseLimit = 3;
    Data->ChangeSelectedCards(p);
    EXPECT_EQ(Data->cdsCards.At(999).USE_LIMIT, 3);
    EXPECT_TRUE(Progress.Bracketed());
    // Unlike CheckAllCards, there is one step per row and the last step reports 100.
    EXPECT_EQ(Progress.Count(1), 1000);
    EXPECT_EQ(Progress.Percents().back(), 100);
    EXPECT_EQ(rowChanged.count(), 0);
    EXPECT_EQ(reset.count(), 1);

    // Nothing checked and occupied: nothing changes, Modified stays.
    Data->ClearChanges();
    Edit(Data->cdsCards, 999, [](TCardRow& r) { r.IS_CHECKED = false; });
    Data->ChangeSelectedCards(p);
    EXPECT_FALSE(Data->Modified);
    EXPECT_FALSE(Data->cdsCards.At(999).IS_CHANGED);

    // The program ending stops the walk before the last row.
    Edit(Data->cdsCards, 999, [](TCardRow& r) { r.IS_CHECKED = true; });
    p.UseLimit = 4;
    Progress.Events.clear();
    OnStep = [this](int state, int percent) {
        if (state == 1 && percent >= 50)
            Data->Terminated = true;
    };
    Data->ChangeSelectedCards(p);
    // The stop comes before row 999, so that row keeps the limit 3 from the first pass instead of
    // getting 4.
    EXPECT_EQ(Data->cdsCards.At(999).USE_LIMIT, 3);
    EXPECT_TRUE(Progress.Bracketed());
    EXPECT_LT(Progress.Count(1), 1000);
}

// ---- Holidays, links, time zones ---------------------------------------------------

TEST_F(BulkTest, ChangeSelectedHolidaysModes)
{
    // As the cases show, holiday bit 0x01 marks a defined holiday, 0x02 one-time rather than
    // yearly, and 0x04 type 2 rather than type 1. Persist and Type use 0 to leave the bit, 1 to
    // clear it and 2 to set it, and clearing zeroes both flags and date.
    struct Case {
        const char* Name;
        bool Clear;
        int Persist;
        int Type;
        int Before;
        int After;
    };
    const Case cases[] = {
        {"cleared", true, 2, 2, 0x07, 0x00},     {"yearly", false, 1, 0, 0x07, 0x05},
        {"one-time", false, 2, 0, 0x01, 0x03},   {"type 1", false, 0, 1, 0x07, 0x03},
        {"type 2", false, 0, 2, 0x01, 0x05},     {"one-time type 2", false, 2, 2, 0x01, 0x07},
        {"left as is", false, 0, 0, 0x05, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->NewConfig(1000, 1000);
        auto set = [&](int i, int flags, bool checked) {
            Edit(Data->cdsHolidays, i, [&](THolidayRow& r) {
                r.H_FLAGS = int16_t(flags);
                r.H_DATE = 41281;
                r.IS_CHECKED = checked;
            });
        };
        set(4, c.Before, true);
        set(5, 0x06, true);       // not defined: untouched
        set(6, c.Before, false);  // not checked: untouched
        Data->cdsHolidays.MoveTo(20);
        Data->ChangeSelectedHolidays(c.Clear, c.Persist, c.Type);

        const THolidayRow& h = Data->cdsHolidays.At(4);
        EXPECT_EQ(h.H_FLAGS, c.After);
        EXPECT_EQ(h.H_DATE, c.Clear ? 0 : 41281);
        EXPECT_TRUE(h.IS_CHANGED);
        // The persist text follows bits 0x01 and 0x02 of the new flags and is empty for an
        // undefined holiday.
        EXPECT_EQ(h.Persist, c.After & 1 ? (c.After & 2 ? "Однократный" : "Ежегодный") : "");
        EXPECT_TRUE(Data->Modified);
        EXPECT_EQ(Data->cdsHolidays.At(5).H_FLAGS, 0x06);
        EXPECT_FALSE(Data->cdsHolidays.At(5).IS_CHANGED);
        EXPECT_EQ(Data->cdsHolidays.At(6).H_FLAGS, c.Before);
        EXPECT_FALSE(Data->cdsHolidays.At(6).IS_CHANGED);
        EXPECT_EQ(Data->cdsHolidays.CurrentIndex(), 20);
    }

    // Only undefined holidays checked: Modified stays false.
    Data->NewConfig(1000, 1000);
    // After NewConfig no holiday is defined, so checking every row still leaves nothing to change.
    Data->CheckAllHolidays(true);
    Data->ChangeSelectedHolidays(true, 0, 0);
    EXPECT_FALSE(Data->Modified);
}

// Code 255 marks an unused link, which stays untouched even when checked. Clearing sets the code
// to 255, zeroes the other fields and LINK_NUM, and empties the event name.
TEST_F(BulkTest, ClearSelectedLinksClearsOnlyCheckedUsedLinks)
{
    auto set = [&](int i, int code, bool checked) {
        Edit(Data->cdsLinks, i, [&](TLinkRow& r) {
            r.EV_CODE = int16_t(code);
            r.EV_SOURCE = 1;
            r.ACTION = 2;
            r.DEVICE = 3;
            r.L_DATA = 4;
            r.L_FILTER = 1;
            r.IS_CHECKED = checked;
        });
    };
    set(0, 26, true);
    set(1, 255, true);  // unused: its leftovers stay
    set(2, 0, false);
    Data->cdsLinks.MoveTo(50);
    Data->ClearSelectedLinks();

    const TLinkRow& l = Data->cdsLinks.At(0);
    EXPECT_EQ(l.EV_CODE, 255);
    EXPECT_EQ(l.EV_SOURCE + l.ACTION + l.DEVICE + l.L_DATA + l.L_FILTER, 0);
    EXPECT_TRUE(l.IS_CHANGED);
    EXPECT_EQ(l.EvCodeName, "");
    EXPECT_EQ(l.LINK_NUM, 0);
    EXPECT_EQ(Data->cdsLinks.At(1).L_DATA, 4);
    EXPECT_FALSE(Data->cdsLinks.At(1).IS_CHANGED);
    EXPECT_EQ(Data->cdsLinks.At(2).EV_CODE, 0);
    EXPECT_FALSE(Data->cdsLinks.At(2).IS_CHANGED);
    EXPECT_TRUE(Data->Modified);
    EXPECT_EQ(Data->cdsLinks.CurrentIndex(), 50);
}

// Row 0 has a valid interval in its fourth slot and is reset to four all-zero intervals with empty
// names. Row 1 has none that counts, so it is skipped and not even marked changed.
TEST_F(BulkTest, ClearSelectedTimeZonesLeavesZonesWithoutIntervalNames)
{
    auto set = [&](int i, std::array<const char*, 4> ints, bool checked) {
        Edit(Data->cdsTimeZones, i, [&](TTimeZoneRow& r) {
            for (int k = 0; k < 4; ++k)
                r.SetInt(k, ints[size_t(k)]);
            r.IS_CHECKED = checked;
        });
    };
    set(0, {"0,0,0,0,0,0", "0,0,0,0,0,0", "0,0,0,0,0,0", "8,0,17,30,31,0"}, true);
    set(1, {"0,0,0,0,127,3", "25,0,26,0,1,0", "", "8,0,17"}, true);  // no valid interval
    set(2, {"8,0,17,30,31,0", "", "", ""}, false);
    Data->Modified = false;
    Data->ClearSelectedTimeZones();

    const TTimeZoneRow& z = Data->cdsTimeZones.At(0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(z.Int(k), "0,0,0,0,0,0") << k;
        EXPECT_EQ(z.IntName(k), "") << k;
    }
    EXPECT_TRUE(z.IS_CHANGED);
    const TTimeZoneRow& kept = Data->cdsTimeZones.At(1);
    EXPECT_EQ(kept.INT1, "0,0,0,0,127,3");
    EXPECT_EQ(kept.INT2, "25,0,26,0,1,0");
    EXPECT_EQ(kept.INT4, "8,0,17");
    EXPECT_FALSE(kept.IS_CHANGED);
    EXPECT_EQ(Data->cdsTimeZones.At(2).INT1, "8,0,17,30,31,0");
    EXPECT_TRUE(Data->Modified);

    // A selection of only such zones changes nothing at all.
    Data->Modified = false;
    // Row 0 now holds only zero intervals and row 1 none valid, so this call finds nothing to
    // clear.
    Data->ClearSelectedTimeZones();
    EXPECT_FALSE(Data->Modified);
}

// ---- ResizeCells ---------------------------------------------------------------

TEST_F(BulkTest, ResizeCellsGrowsAndShrinksWithoutTouchingModified)
{
    // Row 999 is occupied so that growing and shrinking can show it survives. Growing from 1000 to
    // 1500 adds free rows numbered i + 1, with one step per added row (500 steps, the last at
    // 100). The current row goes back to 0, and Modified keeps its value either way.
    Occupy(999, 77);
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        Data->Modified = modified;
        Data->cdsCards.MoveTo(700);
        Progress.Events.clear();
        Data->ResizeCells(1500);
        ASSERT_EQ(Data->cdsCards.RecordCount(), 1500);
        for (int i : {1000, 1499}) {
            const TCardRow& r = Data->cdsCards.At(i);
            EXPECT_EQ(r.CELL_NUM, i + 1);
            EXPECT_EQ(r.FLAGS, 0);
            EXPECT_EQ(r.CARD_NUM, 0);
            EXPECT_EQ(r.TZR3, 255);
            EXPECT_EQ(r.USE_LIMIT, 255);
            EXPECT_FALSE(r.IS_CHANGED);
            EXPECT_FALSE(r.IS_CHECKED);
        }
        EXPECT_EQ(Data->cdsCards.At(999).CARD_NUM, 77);
        EXPECT_EQ(Data->cdsCards.CurrentIndex(), 0);
        EXPECT_EQ(Data->Modified, modified);
        EXPECT_TRUE(Progress.Bracketed());
        EXPECT_EQ(Progress.Count(1), 500);
        EXPECT_EQ(Progress.Percents().back(), 100);

        Data->cdsCards.MoveTo(700);
        Data->ResizeCells(1200);
        // Shrinking drops rows from the end, and each remaining row keeps CELL_NUM equal to its
        // index plus one.
        ASSERT_EQ(Data->cdsCards.RecordCount(), 1200);
        EXPECT_EQ(Data->cdsCards.At(1199).CELL_NUM, 1200);
        EXPECT_EQ(Data->cdsCards.CurrentIndex(), 0);
        EXPECT_EQ(Data->Modified, modified);
        Data->ResizeCells(1000);
        ASSERT_EQ(Data->cdsCards.RecordCount(), 1000);
    }

    // The same size: nothing happens at all.
    Progress.Events.clear();
    // Resizing to the current size sends no progress events and leaves the current row where it
    // was.
    Data->cdsCards.MoveTo(5);
    Data->ResizeCells(1000);
    EXPECT_TRUE(Progress.Events.empty());
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 5);

    // Beyond what a controller holds: the table stops at 20000 cells.
    Data->ResizeCells(25000);
    EXPECT_EQ(Data->cdsCards.RecordCount(), 20000);
    EXPECT_EQ(Data->cdsCards.At(19999).CELL_NUM, 20000);
}

TEST_F(BulkTest, ResizeCellsStopsWhenTheProgramEnds)
{
    // Terminated is set at the first step of 10% or more. By then 100 of the 1000 new rows exist,
    // leaving 1100 rows, and the closing event still comes.
    OnStep = [this](int state, int percent) {
        if (state == 1 && percent >= 10)
            Data->Terminated = true;
    };
    Data->ResizeCells(2000);
    EXPECT_EQ(Data->cdsCards.RecordCount(), 1100);
    EXPECT_TRUE(Progress.Bracketed());
}

}  // namespace
