// The configuration in the data module: default contents, the image in both
// directions, padding, change marks, progress and calculated fields.
#include "Testappdata.h"

#include "Datetime.h"
#include "Sysutils.h"

#include <memory>
#include <vector>

namespace {

// Takes a fresh snapshot of the module's tables through TablesToConfig, so a test can edit one
// copy and compare it with a later snapshot.
std::unique_ptr<TVrkConfig> Image(const TAppData& data)
{
    auto c = std::make_unique<TVrkConfig>();
    data.TablesToConfig(*c);
    return c;
}

struct ProgressLog {
    std::vector<std::pair<int, int>> Events;  // state, percent

    // Replaces any earlier OnProgress handler and logs every call. The check before the assignment
    // shows each call receives cancel as false again, so setting it in one call never reaches the
    // next.
    void Attach(TAppData& data)
    {
        data.OnProgress = [this](QObject*, int state, bool& cancel, int percent) {
            EXPECT_FALSE(cancel);
            cancel = true;  // not read back by the data module
            Events.emplace_back(state, percent);
        };
    }
    // Counts the logged events of one state. The helper test below shows BeginProgress reports
    // state 0, StepProgress state 1 and EndProgress state 2.
    int Count(int state) const
    {
        int n = 0;
        for (auto& e : Events)
            n += e.first == state;
        return n;
    }
};

using ConfigTest = DataFixture;

TEST_F(ConfigTest, NewConfigBuildsTheDefaultConfiguration)
{
    // Modified and FileName are set first so the checks after NewConfig show that it clears both.
    Data->Modified = true;
    Data->FileName = "x.vrk";
    Data->NewConfig(1500, 2500);
    EXPECT_FALSE(Data->Modified);
    EXPECT_TRUE(Data->FileName.isEmpty());
    EXPECT_FALSE(Data->HasFileName());

    auto c = Image(*Data);
    // A freshly built configuration carries no change marks in any part.
    EXPECT_FALSE(TAppData::ConfigHasChanges(*c));

    const TVrkCfgRec& cfg = c->Cfg;
    EXPECT_EQ(cfg.Facility, 0);
    EXPECT_EQ(cfg.PinDigits, 3);
    EXPECT_EQ(cfg.DuressOffset, 1);
    EXPECT_EQ(cfg.ReaderPresence, 3);
    EXPECT_EQ(cfg.InputsButtons, 0);
    EXPECT_EQ(cfg.InputTypes, 0);
    EXPECT_EQ(cfg.BroadcastCount, 0);
    EXPECT_EQ(cfg.FacilityFirstBit, 16);
    EXPECT_EQ(cfg.FacilityBitCount, 0);
    EXPECT_EQ(cfg.CardFirstBit, 0);
    EXPECT_EQ(cfg.CardBitCount, 24);
    EXPECT_EQ(cfg.TotalCards, 1500);
    EXPECT_EQ(cfg.TotalEvents, 2500);

    for (int n = 0; n < 4; ++n) {
        const TVrkRdrRec& r = c->Readers[n];
        EXPECT_EQ(r.Num, n);
        EXPECT_EQ(r.Type, 1);
        EXPECT_EQ(r.Program, 0);
        EXPECT_EQ(r.Valid, 1);
        EXPECT_EQ(r.Flags, 0x42);
        EXPECT_EQ(r.HoldTimeout, 10);
        EXPECT_EQ(r.LockTime, 5);
        EXPECT_EQ(r.LockDelay, 0);
        // Even-numbered readers get entry area 2 and exit area 1, and odd ones the reverse: reader
        // 0 gives 2/1 and reader 1 gives 1/2.
        EXPECT_EQ(r.EntryArea, n % 2 == 0 ? 2 : 1) << n;
        EXPECT_EQ(r.ExitArea, n % 2 == 0 ? 1 : 2) << n;
    }

    EXPECT_EQ(c->Net.IpAddr, "192.168.20.55");
    EXPECT_EQ(c->Net.SubnetMask, "255.255.255.0");
    EXPECT_EQ(c->Net.UdpPort, 2048);
    EXPECT_EQ(c->Net.SerialAddr, 32);
    EXPECT_EQ(c->Net.NetFlags, 1);
    EXPECT_EQ(c->Net.Gateway, "0.0.0.0");

    const int lengths[4] = {4, 5, 6, 4};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(c->Auths[n].Num, n);
        EXPECT_EQ(c->Auths[n].Level, n);
        EXPECT_EQ(c->Auths[n].Code, Data->DefaultAuthCode(n));
        // The default codes are compared with DefaultAuthCode rather than fixed digits. Only their
        // lengths (4, 5, 6, 4) and that every character is a digit are pinned here.
        EXPECT_EQ(c->Auths[n].Code.size(), lengths[n]);
        for (QChar ch : c->Auths[n].Code)
            EXPECT_TRUE(ch.isDigit());
    }
    for (const QString& ip : c->IpList.Addr)
        EXPECT_EQ(ip, "0.0.0.0");

    // The requested 1500 cards give both the image's cell count and the card table's row count.
    // Cell numbers are 1-based, so index 1499 holds cell 1500.
    ASSERT_EQ(c->CellCount, 1500);
    ASSERT_EQ(Data->cdsCards.RecordCount(), 1500);
    for (int i : {0, 749, 1499}) {
        const TVrkCellRec& cell = c->Cells[i];
        EXPECT_EQ(cell.CellNum, i + 1);
        EXPECT_EQ(cell.Flags, 0);
        EXPECT_EQ(cell.CardNum, 0);
        EXPECT_EQ(cell.Activate, 0);
        EXPECT_EQ(cell.Deactivate, 0);
        EXPECT_EQ(cell.Pin, 0);
        EXPECT_EQ(cell.Tzr, (std::array<uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(cell.UseLimit, 255);
    }
    ASSERT_EQ(Data->cdsHolidays.RecordCount(), 32);
    ASSERT_EQ(Data->cdsTimeZones.RecordCount(), 64);
    ASSERT_EQ(Data->cdsLinks.RecordCount(), 100);
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(c->Holidays[n].Num, n);
        EXPECT_EQ(c->Holidays[n].Flags, 0);
        EXPECT_EQ(c->Holidays[n].Date, 0);
    }
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(c->TimeZones[n].Num, n);
        // An empty interval is kept in the table as six zeros in text, and the image turns that
        // into a default interval.
        EXPECT_EQ(Data->cdsTimeZones.At(n).INT1, "0,0,0,0,0,0");
        for (const auto& iv : c->TimeZones[n].Intervals)
            EXPECT_EQ(iv, TVrkInterval{});
    }
    for (int n = 0; n < 100; ++n) {
        const TVrkLinkRec& l = c->Links[n];
        EXPECT_EQ(l.Num, n);
        EXPECT_EQ(l.EvCode, 255);
        EXPECT_EQ(l.EvSource + l.Action + l.Device + l.Data + l.Filter, 0);
    }
    // Each table stands on its first row.
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 0);
    EXPECT_EQ(Data->cdsLinks.CurrentIndex(), 0);
}

TEST_F(ConfigTest, ModuleStartsWithTheDefaultSizes)
{
    // The fixture's module starts at full size: 20000 card rows and capacities of 20000 cards and
    // 30000 events, with nothing marked modified.
    EXPECT_EQ(Data->cdsCards.RecordCount(), 20000);
    EXPECT_EQ(Data->Cfg.TotalCards, 20000);
    EXPECT_EQ(Data->Cfg.TotalEvents, 30000);
    EXPECT_FALSE(Data->Modified);
}

TEST_F(ConfigTest, PadCellsFillsUpTo20000WithChangedFreeCells)
{
    Data->NewConfig(1000, 1000);
    auto c = Image(*Data);
    c->Cells[999].Flags = 3;
    c->Cells[999].CardNum = 77;
    // PadCells works on the image alone. It extends a 1000-cell image to 20000 and resets the
    // capacities whatever NewConfig was given.
    TAppData::PadCells(*c);

    EXPECT_EQ(c->CellCount, 20000);
    EXPECT_EQ(c->Cfg.TotalCards, 20000);
    EXPECT_EQ(c->Cfg.TotalEvents, 30000);
    EXPECT_TRUE(c->Cfg.Changed);
    // Cells already present keep their values and their unmarked state. Only the added cells 1001
    // to 20000 are marked changed, along with Cfg.
    EXPECT_FALSE(c->Cells[999].Changed);
    EXPECT_EQ(c->Cells[999].CardNum, 77);
    for (int i : {1000, 12345, 19999}) {
        const TVrkCellRec& cell = c->Cells[i];
        EXPECT_EQ(cell.CellNum, i + 1);
        EXPECT_EQ(cell.Flags, 0);
        EXPECT_EQ(cell.CardNum, 0);
        EXPECT_EQ(cell.Tzr, (std::array<uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(cell.UseLimit, 255);
        EXPECT_TRUE(cell.Changed);
    }
    EXPECT_TRUE(TAppData::ConfigHasChanges(*c));
}

// The module already holds 20000 cells, so no cells are added here.
TEST_F(ConfigTest, PadCellsOfAFullImageOnlySetsTheCapacities)
{
    auto c = Image(*Data);
    c->Cfg.TotalCards = 5000;
    c->Cfg.TotalEvents = 1000;
    TAppData::PadCells(*c);
    EXPECT_EQ(c->Cfg.TotalCards, 20000);
    EXPECT_EQ(c->Cfg.TotalEvents, 30000);
    // Resetting totals from 5000/1000 to 20000/30000 does not mark Cfg as changed. Only adding
    // cells does.
    EXPECT_FALSE(c->Cfg.Changed);
    EXPECT_FALSE(TAppData::ConfigHasChanges(*c));
}

TEST_F(ConfigTest, ConfigHasChangesSeesEveryPart)
{
    auto base = Image(*Data);
    ASSERT_FALSE(TAppData::ConfigHasChanges(*base));
    std::vector<std::function<void(TVrkConfig&)>> marks = {
        [](TVrkConfig& c) { c.Cfg.Changed = true; },          [](TVrkConfig& c) { c.Net.Changed = true; },
        [](TVrkConfig& c) { c.IpList.Changed = true; },       [](TVrkConfig& c) { c.Readers[3].Changed = true; },
        [](TVrkConfig& c) { c.Holidays[31].Changed = true; }, [](TVrkConfig& c) { c.TimeZones[63].Changed = true; },
        [](TVrkConfig& c) { c.Auths[2].Changed = true; },     [](TVrkConfig& c) { c.Links[99].Changed = true; },
        [](TVrkConfig& c) { c.Cells[19999].Changed = true; },
    };
    for (size_t i = 0; i < marks.size(); ++i) {
        // Each mark is applied to its own copy of the unmarked base, so every part is shown to
        // count on its own.
        auto c = std::make_unique<TVrkConfig>(*base);
        marks[i](*c);
        EXPECT_TRUE(TAppData::ConfigHasChanges(*c)) << i;
    }
    // Cells beyond the count do not count.
    auto c = std::make_unique<TVrkConfig>(*base);
    // With the count at 1000, cell index 1000 is the first one outside it, so its mark is ignored.
    c->CellCount = 1000;
    c->Cells[1000].Changed = true;
    EXPECT_FALSE(TAppData::ConfigHasChanges(*c));
}

TEST_F(ConfigTest, ImageRoundTripKeepsValuesAndMarks)
{
    auto c = Image(*Data);
    c->CellCount = 1200;
    // The card number has its top bit set, so it is negative as int32_t. The round trip below
    // shows it survives the tables unchanged.
    c->Cells[5] = TVrkCellRec{6, 0x1F, int32_t(0xDEADBEEFu), 45000, 46000, 65535, {0, 63, 254, 255}, 7, true};
    c->Holidays[3] = TVrkHolidayRec{3, 7, 41395, true};
    c->TimeZones[10].Intervals[2] = TVrkInterval{8, 0, 17, 30, 31, 3};
    c->TimeZones[10].Changed = true;
    c->Links[42] = TVrkLinkRec{42, 0, 1, 2, 3, 30, 2, true};
    c->Readers[1].Flags = 0xFFF;
    c->Readers[1].Changed = true;
    c->Cfg.Facility = 65535;
    c->Net.Gateway = "10.0.0.1";
    c->Net.Changed = true;
    c->Auths[3].Code = "87654321";
    c->Auths[3].Level = 255;
    c->IpList.Addr[7] = "127.0.0.8";
    c->IpList.Changed = true;

    // Writing the image back sets IS_CHANGED from each record's Changed flag and leaves IS_CHECKED
    // clear. Intervals are stored as comma-separated text in field order.
    Data->ConfigToTables(*c);
    EXPECT_EQ(Data->cdsCards.RecordCount(), 1200);
    EXPECT_TRUE(Data->cdsCards.At(5).IS_CHANGED);
    EXPECT_FALSE(Data->cdsCards.At(5).IS_CHECKED);
    EXPECT_EQ(Data->cdsTimeZones.At(10).INT3, "8,0,17,30,31,3");
    EXPECT_EQ(Data->Net.Gateway, "10.0.0.1");
    EXPECT_TRUE(Data->Net.Changed);

    // Reading the tables again gives back every part and every change mark, including the
    // 1200-cell count.
    auto back = Image(*Data);
    EXPECT_EQ(back->CellCount, 1200);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(back->Cells[i], c->Cells[i]) << i;
    EXPECT_EQ(back->Holidays, c->Holidays);
    EXPECT_EQ(back->TimeZones, c->TimeZones);
    EXPECT_EQ(back->Links, c->Links);
    EXPECT_EQ(back->Readers, c->Readers);
    EXPECT_EQ(back->Cfg, c->Cfg);
    EXPECT_EQ(back->Net, c->Net);
    EXPECT_EQ(back->Auths, c->Auths);
    EXPECT_EQ(back->IpList, c->IpList);
}

TEST_F(ConfigTest, DatesAreStoredAsWholeDays)
{
    auto c = Image(*Data);
    // The fractions are dropped, not rounded: 45000.75 is stored as 45000, where rounding would
    // give 45001.
    c->Cells[0].Activate = 45000.75;
    c->Holidays[0].Date = 41395.5;
    Data->ConfigToTables(*c);
    EXPECT_EQ(Data->cdsCards.At(0).ACTIVATE, 45000.0);
    EXPECT_EQ(Data->cdsHolidays.At(0).H_DATE, 41395.0);
}

TEST_F(ConfigTest, ValueTheTablesCannotHoldRaisesBeforeAnythingChanges)
{
    // Each case holds one value the tables cannot take: a date far out of range, link data of
    // 40000, or one cell more than the 20000 limit.
    auto cases = std::vector<std::function<void(TVrkConfig&)>>{
        [](TVrkConfig& c) { c.Cells[c.CellCount - 1].Deactivate = 1e9; },
        [](TVrkConfig& c) { c.Holidays[5].Date = -1e7; },
        [](TVrkConfig& c) { c.Links[7].Data = 40000; },
        [](TVrkConfig& c) { c.CellCount = 20001; },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto c = std::make_unique<TVrkConfig>();
        // The module is rebuilt for each case, so a failed case cannot leave partial data for the
        // next one.
        Data->NewConfig(2000, 1000);
        Data->TablesToConfig(*c);
        // The IP is changed after the snapshot, so any write of Net from the image would show up
        // as the default address.
        Data->Net.IpAddr = "1.2.3.4";
        cases[i](*c);
        EXPECT_THROW(Data->ConfigToTables(*c), EConvertError) << i;
        // An unchanged card count and IP show that the conversion raises before it writes any
        // table.
        EXPECT_EQ(Data->cdsCards.RecordCount(), 2000) << i;
        EXPECT_EQ(Data->Net.IpAddr, "1.2.3.4") << i;
    }
}

TEST_F(ConfigTest, RepeatedHolidayNumberIsDroppedNotFatal)
{
    auto c = Image(*Data);
    // Holiday 5 repeats number 4. The duplicate is dropped, so 31 rows remain and row 5 holds
    // holiday 6.
    c->Holidays[5].Num = 4;
    Data->ConfigToTables(*c);
    EXPECT_EQ(Data->cdsHolidays.RecordCount(), 31);
    EXPECT_EQ(Data->cdsHolidays.At(4).H_NUM, 4);
    EXPECT_EQ(Data->cdsHolidays.At(5).H_NUM, 6);
}

TEST_F(ConfigTest, MalformedIntervalTextRaisesFromTablesToConfig)
{
    TTimeZoneRow row = Data->cdsTimeZones.At(3);
    // Only three numbers instead of six. The post still succeeds, but the calculated name stays
    // empty and reading the tables into an image raises EConvertError.
    row.INT2 = "8,0,17";
    ASSERT_TRUE(Data->cdsTimeZones.PostAt(3, row));
    EXPECT_TRUE(Data->cdsTimeZones.At(3).Int2Name.isEmpty());
    auto c = std::make_unique<TVrkConfig>();
    EXPECT_THROW(Data->TablesToConfig(*c), EConvertError);
}

TEST_F(ConfigTest, TablesToConfigKeepsTheCurrentRows)
{
    Data->cdsCards.MoveTo(1234);
    Data->cdsLinks.MoveTo(50);
    // Taking a snapshot walks every table, but the current rows stay where they were.
    Image(*Data);
    EXPECT_EQ(Data->cdsCards.CurrentIndex(), 1234);
    EXPECT_EQ(Data->cdsLinks.CurrentIndex(), 50);
}

TEST_F(ConfigTest, LoadConfigPadsAndResetsTheFileState)
{
    Data->Modified = true;
    Data->FileName = "a.vrk";
    // NewConfig with 1000 cards gives a short image. LoadConfig then pads it to 20000, marks only
    // the added cells and Cfg, and clears Modified and FileName.
    Data->NewConfig(1000, 1000);
    auto c = Image(*Data);
    Data->Modified = true;
    Data->FileName = "a.vrk";
    Data->LoadConfig(*c);
    EXPECT_EQ(Data->cdsCards.RecordCount(), 20000);
    EXPECT_TRUE(Data->cdsCards.At(1000).IS_CHANGED);
    EXPECT_FALSE(Data->cdsCards.At(999).IS_CHANGED);
    EXPECT_TRUE(Data->Cfg.Changed);
    EXPECT_EQ(Data->Cfg.TotalCards, 20000);
    EXPECT_FALSE(Data->Modified);
    EXPECT_TRUE(Data->FileName.isEmpty());
}

TEST_F(ConfigTest, ClearChangesResetsEveryMark)
{
    auto c = Image(*Data);
    // Every seventh cell is marked, so the mark is spread across the whole card range.
    for (int i = 0; i < c->CellCount; i += 7)
        c->Cells[i].Changed = true;
    c->Holidays[1].Changed = c->TimeZones[2].Changed = c->Links[3].Changed = true;
    c->Cfg.Changed = c->Net.Changed = c->IpList.Changed = true;
    c->Readers[2].Changed = c->Auths[1].Changed = true;
    Data->ConfigToTables(*c);
    Data->Modified = true;

    ProgressLog log;
    log.Attach(*Data);
    Data->ClearChanges();
    EXPECT_FALSE(Data->Modified);
    EXPECT_FALSE(TAppData::ConfigHasChanges(*Image(*Data)));
    // ClearChanges reports progress as one begin, one step per ten cells (20000 / 10 = 2000) and
    // one end.
    EXPECT_EQ(log.Count(0), 1);
    EXPECT_EQ(log.Count(1), 2000);
    EXPECT_EQ(log.Count(2), 1);
}

TEST_F(ConfigTest, ConfigToTablesReportsProgressEveryTenCells)
{
    auto c = Image(*Data);
    c->CellCount = 1005;
    ProgressLog log;
    log.Attach(*Data);
    Data->ConfigToTables(*c);
    // The log must hold at least the begin event, one step and the end event.
    ASSERT_GE(log.Events.size(), 3u);
    EXPECT_EQ(log.Events.front().first, 0);
    EXPECT_EQ(log.Events.back().first, 2);
    EXPECT_EQ(log.Count(0), 1);
    EXPECT_EQ(log.Count(2), 1);
    EXPECT_EQ(log.Count(1), 101);  // indexes 0, 10, ..., 1000
    EXPECT_EQ(log.Events[1], std::make_pair(1, 0));
    // The last step is at index 1000, so its percent is 1000 * 100 / 1005 = 99 in integer
    // division.
    EXPECT_EQ(log.Events[log.Events.size() - 2], std::make_pair(1, 1000 * 100 / 1005));
    // Step percentages never go down.
    int last = -1;
    for (auto& e : log.Events)
        if (e.first == 1) {
            EXPECT_GE(e.second, last);
            last = e.second;
        }
}

TEST_F(ConfigTest, ProgressHelpersRaiseTheThreeStates)
{
    ProgressLog log;
    Data->BeginProgress();  // no handler: nothing happens
    log.Attach(*Data);
    Data->BeginProgress();
    Data->StepProgress(40);
    Data->EndProgress();
    // EndProgress reports a percent of 0.
    EXPECT_EQ(log.Events, (std::vector<std::pair<int, int>>{{0, 0}, {1, 40}, {2, 0}}));

    std::vector<bool> states;
    // Calling SetEditState before any handler is set does not raise. The handler gets the module
    // itself as sender.
    Data->SetEditState(true);  // no handler
    Data->OnEditState = [&](QObject* sender, bool editing) {
        EXPECT_EQ(sender, Data.get());
        states.push_back(editing);
    };
    Data->SetEditState(true);
    Data->SetEditState(false);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(ConfigTest, TerminationStopsTheCardWalkEarly)
{
    auto c = Image(*Data);
    // Terminated is set at the first step of 50% or more. With 20000 cells that is index 10000,
    // since 10000 * 100 / 20000 = 50, so the card walk stops near 10000 rows.
    Data->OnProgress = [this](QObject*, int state, bool&, int percent) {
        if (state == 1 && percent >= 50)
            Data->Terminated = true;
    };
    Data->ConfigToTables(*c);
    EXPECT_GT(Data->cdsCards.RecordCount(), 9000);
    EXPECT_LT(Data->cdsCards.RecordCount(), 10100);
    // The other tables are still filled.
    EXPECT_EQ(Data->cdsLinks.RecordCount(), 100);
}

TEST_F(ConfigTest, CalculatedCardFieldsFollowFlagsDisplayTypeAndHolders)
{
    // A blank row has empty calculated status and card number texts.
    TCardRow row = Data->cdsCards.At(0);
    EXPECT_TRUE(row.CellStatus.isEmpty());
    EXPECT_TRUE(row.CardNum.isEmpty());
    row.FLAGS = 1 | 2;
    row.CARD_NUM = 12 * 65536 + 34567;
    ASSERT_TRUE(Data->cdsCards.PostAt(0, row));
    EXPECT_EQ(Data->cdsCards.At(0).CellStatus, "Активна");
    // The number 12 * 65536 + 34567 splits into a high part of 12 and a low part of 34567. This
    // format writes the high part as three digits and the low part as five.
    EXPECT_EQ(Data->cdsCards.At(0).CardNum, "012,34567");  // EM-Marine by default

    Data->SetCardDisplayType(2);
    // Display type 2 shows the whole number as eight hex digits, since 12 * 65536 + 34567 =
    // 0x000C8707. Type 0 shows it in decimal.
    EXPECT_EQ(Data->cdsCards.At(0).CardNum, "0x000C8707");
    Data->SetCardDisplayType(0);
    EXPECT_EQ(Data->cdsCards.At(0).CardNum, QString::number(12 * 65536 + 34567));

    Data->StoreCardholder(12 * 65536 + 34567, "Петров П.П.");
    EXPECT_TRUE(Data->cdsCards.At(0).CardHolderName.isEmpty());  // cached until refreshed
    Data->RefreshCardholderLookup();
    EXPECT_EQ(Data->cdsCards.At(0).CardHolderName, "Петров П.П.");
}

TEST_F(ConfigTest, CalculatedHolidayTimeZoneAndLinkFields)
{
    THolidayRow h = Data->cdsHolidays.At(2);
    // The displayed holiday number is the row index plus one. The same holds for time zones (63
    // gives 64) and links (9 gives 10).
    EXPECT_EQ(h.HolidayNum, 3);
    h.H_DATE = EncodeDate(2013, 5, 1);
    h.H_FLAGS = 1 | 2 | 4;
    ASSERT_TRUE(Data->cdsHolidays.PostAt(2, h));
    // With bits 1, 2 and 4 set, the date is shown with its year, the holiday is one-time, and the
    // type is 2.
    EXPECT_EQ(Data->cdsHolidays.At(2).DateName, "1 мая 2013 года");
    EXPECT_EQ(Data->cdsHolidays.At(2).Persist, "Однократный");
    EXPECT_EQ(Data->cdsHolidays.At(2).Type, "Тип 2");
    h.H_DATE = EncodeDate(2020, 1, 7);
    h.H_FLAGS = 1;
    ASSERT_TRUE(Data->cdsHolidays.PostAt(2, h));
    // With only bit 1 set, the year is left out, the holiday is yearly, and the type is 1.
    EXPECT_EQ(Data->cdsHolidays.At(2).DateName, "7 января");
    EXPECT_EQ(Data->cdsHolidays.At(2).Persist, "Ежегодный");
    EXPECT_EQ(Data->cdsHolidays.At(2).Type, "Тип 1");
    h.H_FLAGS = 2 | 4;  // not defined: no texts
    ASSERT_TRUE(Data->cdsHolidays.PostAt(2, h));
    EXPECT_TRUE(Data->cdsHolidays.At(2).DateName.isEmpty());
    EXPECT_TRUE(Data->cdsHolidays.At(2).Persist.isEmpty());
    EXPECT_TRUE(Data->cdsHolidays.At(2).Type.isEmpty());

    TTimeZoneRow t = Data->cdsTimeZones.At(63);
    EXPECT_EQ(t.TzNum, 64);
    t.INT4 = "8,0,17,30,31,0";
    ASSERT_TRUE(Data->cdsTimeZones.PostAt(63, t));
    // The first four numbers give the start and end hours and minutes, zero-padded to two digits.
    // The last two numbers do not appear in the name.
    EXPECT_EQ(Data->cdsTimeZones.At(63).Int4Name, "08:00 - 17:30");
    EXPECT_TRUE(Data->cdsTimeZones.At(63).Int1Name.isEmpty());

    TLinkRow l = Data->cdsLinks.At(9);
    EXPECT_EQ(l.LinkNumber, 10);
    l.EV_CODE = 13;
    l.EV_SOURCE = 1;
    l.ACTION = 4;
    l.DEVICE = 2;
    ASSERT_TRUE(Data->cdsLinks.PostAt(9, l));
    // Event code 13 from source 1, with action 4 and device 2, gives these names. Device 2 is
    // shown as reader 3.
    EXPECT_EQ(Data->cdsLinks.At(9).EvCodeName, "Включение реле");
    EXPECT_EQ(Data->cdsLinks.At(9).EvSrcName, "Доп.выход2");
    EXPECT_EQ(Data->cdsLinks.At(9).ActionName, "Изменить режим");
    EXPECT_EQ(Data->cdsLinks.At(9).DevName, "Считыватель 3");
    l.EV_CODE = 255;  // unused link: no texts whatever the other numbers say
    ASSERT_TRUE(Data->cdsLinks.PostAt(9, l));
    EXPECT_TRUE(Data->cdsLinks.At(9).EvCodeName.isEmpty());
    EXPECT_TRUE(Data->cdsLinks.At(9).ActionName.isEmpty());
    EXPECT_TRUE(Data->cdsLinks.At(9).DevName.isEmpty());
}

TEST_F(ConfigTest, MonthNamesAreGenitive)
{
    ASSERT_EQ(Data->MonthNames.size(), 12);
    EXPECT_EQ(Data->MonthNames[0], "января");
    EXPECT_EQ(Data->MonthNames[11], "декабря");
    // DateName's second argument adds the year and the word for "year".
    EXPECT_EQ(Data->DateName(EncodeDate(2024, 11, 4), false), "4 ноября");
    EXPECT_EQ(Data->DateName(EncodeDate(2024, 11, 4), true), "4 ноября 2024 года");
}

}  // namespace
