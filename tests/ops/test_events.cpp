// Reading the event journal against the simulator, the rows it makes, the
// operator's filter and the CSV file.
#include "OpsHarness.h"

#include "Dmappdata.h"
#include "Uvartekeventsop.h"
#include "Vartekrequest.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <set>

namespace {

// Builds an event with the fields the table reads; every other field keeps its default.
TVartekEvent Ev(int sn, TDateTime when, int code, int device, uint32_t data)
{
    TVartekEvent e;
    e.Sn = sn;
    e.EvDateTime = when;
    e.EvCode = code;
    e.Device = device;
    e.EvData = data;
    return e;
}

// A reading counts as finished once the operation is back in Idle.
bool Done(const TVartekEventsOp& op)
{
    return op.State() == TVartekEventsOp::Idle;
}

}  // namespace

TEST(EventsOp, ExpectedCountFollowsTheSixteenBitWrap)
{
    // When both arguments are zero, the journal is empty.
    EXPECT_EQ(TVartekEventsOp::ExpectedEvents(0, 0), 0);
    // The arguments are the first and the last serial: 1 to 170 gives 170 events.
    EXPECT_EQ(TVartekEventsOp::ExpectedEvents(1, 170), 170);
    EXPECT_EQ(TVartekEventsOp::ExpectedEvents(5, 5), 1);
    // Across the wrap, 65500 to 65535 is 36 events and 0 to 100 is 101 more, 137 in all.
    EXPECT_EQ(TVartekEventsOp::ExpectedEvents(65500, 100), 137);
    // A last serial just before the first means a full journal of 65536 events.
    EXPECT_EQ(TVartekEventsOp::ExpectedEvents(1, 0), 65536);
}

// Places in the journal's order: inside 0..count-1 across the wrap; outside,
// the half of the gap before the oldest event is older, the rest newer.
TEST(EventsOp, JournalPositionFollowsTheWrap)
{
    struct Case {
        int sn, first, count, at;
    };
    // Worked case: sn 65399 with first 65400 gives offset (65399 - 65400) mod 65536 = 65535,
    // outside count 300. The gap of 65236 halves to 32618, and 65535 lies past 300 + 32618, so it
    // counts as older: 65535 - 65536 = -1. For 35000 the offset 35136 is also past that point,
    // giving -30400; for 30000 the offset 30136 is not, so it stays 30136.
    const Case cases[] = {
        {65400, 65400, 300, 0},
        {65535, 65400, 300, 135},
        {0, 65400, 300, 136},
        {163, 65400, 300, 299},
        {164, 65400, 300, 300},
        {65399, 65400, 300, -1},
        {30000, 65400, 300, 30136},
        {35000, 65400, 300, -30400},
        {5, 1, 0, 4},
        {0, 1, 65536, 65535},
        {7, 7, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVartekEventsOp::JournalPosition(c.sn, c.first, c.count), c.at)
            << c.sn << " in " << c.first << "+" << c.count;
}

// The journal of the simulator read whole: the blocks asked for, every event
// stored once, the rows in date-time order.
TEST(EventsOp, ReadsTheWholeJournalInBlocks)
{
    struct Case {
        int first, count;
        std::vector<int> starts;
    };
    // Blocks hold 85 events. 170 events from serial 1 need starts 1 and 86. 137 from 65500 need
    // 65500 and 65585, which wraps to 49. 85 from 7 fit one block, while 86 need a second block at
    // 92.
    const Case cases[] = {
        {1, 0, {}}, {1, 170, {1, 86}}, {65500, 137, {65500, 49}}, {7, 85, {7}}, {7, 86, {7, 92}},
    };
    for (const Case& c : cases) {
        // The trace key joins the first serial and the count into one number.
        SCOPED_TRACE(c.first * 1000 + c.count);
        TOpsHarness h;
        h.StartUdp("127.0.0.4");
        h.ctl->FillJournal(c.first, c.count, 26);
        TVartekEventsOp op(h.UdpRec(3));
        h.Prepare(op.Conn());
        std::vector<int> states;
        QObject::connect(&op, &TVartekEventsOp::StateChanged, [&](int s) { states.push_back(s); });
        ASSERT_TRUE(op.Start());
        EXPECT_EQ(op.StatusText(), "Подключаемся...");
        ASSERT_TRUE(h.RunUntil(
            op.Conn(), [&] { return Done(op); }, 300));
        EXPECT_EQ(op.QueuedStarts(), c.starts);
        EXPECT_EQ(op.Expected(), c.count);
        ASSERT_EQ(op.Events().RecordCount(), c.count);
        ASSERT_GE(states.size(), 2u);
        // The first state is always AskingStatus. An empty journal goes from there straight to
        // Idle.
        EXPECT_EQ(states[0], TVartekEventsOp::AskingStatus);
        if (c.count == 0) {
            EXPECT_EQ(states.back(), TVartekEventsOp::Idle);
            EXPECT_EQ(states.size(), 2u) << "an empty journal goes straight to idle";
            continue;
        }
        EXPECT_EQ(states[1], TVartekEventsOp::Fetching);
        EXPECT_EQ(op.Progress(), 100);
        std::set<int> sns;
        for (int i = 0; i < op.Events().RecordCount(); ++i) {
            const TEventRow& r = op.Events().Row(i);
            sns.insert(r.SN);
            if (i > 0) {
                EXPECT_LE(op.Events().Row(i - 1).EV_DATETIME, r.EV_DATETIME);
            }
        }
        EXPECT_EQ(int(sns.size()), c.count);
        // Rows end at serial (first + count - 1) mod 65536: for example 65500 + 137 - 1 = 65636,
        // which wraps to 100.
        EXPECT_EQ(op.Events().Row(0).SN, c.first);
        EXPECT_EQ(op.Events().Row(c.count - 1).SN, (c.first + c.count - 1) % 65536);
        // Once idle, the status polls that follow change nothing.
        for (int i = 0; i < 10; ++i)
            h.Step(op.Conn());
        EXPECT_EQ(op.State(), TVartekEventsOp::Idle);
        EXPECT_EQ(op.Events().RecordCount(), c.count);
    }
}

// The cable pulled while fetching and plugged in again: the link-up starts a
// new reading from an empty table, which ends with every event once.
TEST(EventsOp, LinkLossAndReturnRestartFromAnEmptyTable)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.5");
    // 400 events need blocks starting at 1, 86, 171, 256 and 341.
    h.ctl->FillJournal(1, 400, 0);
    TVartekEventsOp op(h.UdpRec(1));
    h.Prepare(op.Conn());
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.Events().RecordCount() >= 85; }, 200));
    ASSERT_EQ(op.State(), TVartekEventsOp::Fetching);
    const int before = op.Events().RecordCount();
    ASSERT_LT(before, 400);

    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Connecting; }, 200));
    EXPECT_EQ(op.StatusText(), "Нет связи с контроллером.");

    int clearedAt = -1;
    // resetDone fires when the table is cleared. The count at that moment shows that the new
    // reading began from an empty table.
    QObject::connect(&op.Events(), &TEventsTable::resetDone, [&] { clearedAt = op.Events().RecordCount(); });
    h.ctl->Faults().DropEvery = 0;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() != TVartekEventsOp::Connecting; }, 400));
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return Done(op); }, 400));
    EXPECT_EQ(clearedAt, 0);
    EXPECT_EQ(op.QueuedStarts(), (std::vector<int>{1, 86, 171, 256, 341}));
    ASSERT_EQ(op.Events().RecordCount(), 400);
    std::set<int> sns;
    for (int i = 0; i < 400; ++i)
        sns.insert(op.Events().Row(i).SN);
    // Each of the 400 serials appears once, so the aborted reading left no duplicates.
    EXPECT_EQ(sns.size(), 400u);
}

// Following: every event newer than the reading's newest is handed over
// once, in the journal's order across the wrap, also what came while the
// link was lost; a journal that went back is reported and followed from its
// oldest event.
TEST(EventsOp, FollowHandsOverEachNewEventOnceAcrossTheWrapAndALostLink)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.42");
    // The journal holds three events, 65530 to 65532, close to the top of the 16-bit range.
    h.ctl->FillJournal(65530, 3, 0);
    TVartekEventsOp op(h.UdpRec(1));
    // In follow mode the operation keeps running after the reading to hand over new events.
    op.SetFollow();
    h.Prepare(op.Conn());
    bool started = false;
    std::vector<int> got;
    std::vector<std::pair<int, int>> lost;
    QObject::connect(&op, &TVartekEventsOp::FollowingStarted, [&] { started = true; });
    QObject::connect(&op, &TVartekEventsOp::NewEvent, [&](const TVartekEvent& e) { got.push_back(e.Sn); });
    QObject::connect(&op, &TVartekEventsOp::EventsLost, [&](int last, int next) { lost.emplace_back(last, next); });
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return started; }, 300));
    EXPECT_EQ(op.Events().RecordCount(), 3);
    EXPECT_TRUE(got.empty()) << "the journal read is no news";

    for (int i = 0; i < 3; ++i)
        h.ctl->AddEvent(1, 0, uint32_t(i));
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return got.size() >= 3; }, 300));
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Connecting; }, 400));
    // More than one block arrives while the link is down.
    for (int i = 0; i < 100; ++i)
        h.ctl->AddEvent(1, 0, uint32_t(i));
    // When the link returns, the hundred serials 0 to 99, wrapped past 65535, must arrive in order
    // after the first three.
    h.ctl->Faults().DropEvery = 0;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return got.size() >= 103; }, 800));
    std::vector<int> expected{65533, 65534, 65535};
    for (int sn = 0; sn < 100; ++sn)
        expected.push_back(sn);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(lost.empty());
    for (int i = 0; i < 20; ++i)
        h.Step(op.Conn());
    EXPECT_EQ(got.size(), 103u) << "nothing handed over twice";

    // The journal goes back to serials 10 and 11. EventsLost reports the last serial handed over,
    // 99, and the oldest one, 10, and following resumes from 10.
    h.ctl->FillJournal(10, 2, 0);
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return got.size() >= 105; }, 300));
    EXPECT_EQ(lost, (std::vector<std::pair<int, int>>{{99, 10}}));
    EXPECT_EQ(got[103], 10);
    EXPECT_EQ(got[104], 11);
    // Following never finishes by itself.
    EXPECT_FALSE(op.IsFinished());
}

// An error reply shows its text and the next status starts again: here the
// journal is replaced while its blocks are on their way.
TEST(EventsOp, ErrorReplyRestartsTheReading)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.6");
    h.ctl->FillJournal(1, 300, 0);
    TVartekEventsOp op(h.UdpRec(1));
    h.Prepare(op.Conn());
    std::vector<QString> texts;
    QObject::connect(&op, &TVartekEventsOp::StatusChanged, [&](const QString& t, bool) { texts.push_back(t); });
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Fetching; }, 200));
    // Replacing the journal in mid-fetch makes the pending block come back as an error. Error 1 is
    // shown and the status is asked again, after which the 50 new events from 1000 fit one block.
    h.ctl->FillJournal(1000, 50, 13);
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::AskingStatus; }, 200));
    EXPECT_EQ(op.StatusText(), TAppData::ErrorText(1));
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return Done(op); }, 400));
    EXPECT_EQ(op.QueuedStarts(), std::vector<int>{1000});
    ASSERT_EQ(op.Events().RecordCount(), 50);
    EXPECT_EQ(op.Events().Row(0).SN, 1000);
    EXPECT_EQ(op.Events().Row(0).DevName, "Доп. выход 1");
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString("Получение событий:")), texts.end());
}

// A controller that delivers fewer events than its status announced: once
// every block is answered the reading ends with what came.
TEST(EventsOp, FewerEventsThanAnnouncedEndTheReadingWhenAllBlocksAreAnswered)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.8");
    h.ctl->FillJournal(1, 170, 0);
    TVartekEventsOp op(h.UdpRec(1));
    h.Prepare(op.Conn());
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Fetching; }, 200));
    // The journal shrinks to 100 events during the fetch. Expected keeps the 170 from the status,
    // both blocks are answered, and the reading ends with the 100 that came.
    h.ctl->FillJournal(1, 100, 0);
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return Done(op); }, 200));
    EXPECT_EQ(op.Expected(), 170);
    EXPECT_EQ(op.Received(), 100);
    EXPECT_EQ(op.Events().RecordCount(), 100);
    EXPECT_EQ(op.QueuedStarts(), (std::vector<int>{1, 86}));
}

TEST(EventsOp, ErrorsOfClockRequestsAreIgnored)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.7");
    h.ctl->FillJournal(1, 10, 0);
    TVartekEventsOp op(h.UdpRec(1));
    h.Prepare(op.Conn());
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return Done(op); }, 200));
    TVartekRequest clock(1, "");
    // An error reply to a clock request leaves the idle operation as it is.
    ASSERT_TRUE(clock.GetTime());
    op.Conn().Int().Events.OnError(nullptr, 1, 2, &clock);
    EXPECT_EQ(op.State(), TVartekEventsOp::Idle);
    TVartekRequest events(1, "");
    ASSERT_TRUE(events.GetEvents(1, 85));
    // The same error on an events request drops the operation back to AskingStatus and shows the
    // text of error 2.
    op.Conn().Int().Events.OnError(nullptr, 1, 2, &events);
    EXPECT_EQ(op.State(), TVartekEventsOp::AskingStatus);
    EXPECT_EQ(op.StatusText(), TAppData::ErrorText(2));
}

// Which events carry a card, which a data value, and the calculated texts.
TEST(EventsTable, CardAndDataColumnsAndCalculatedFields)
{
    struct Case {
        int code;
        uint32_t data;
        std::optional<int32_t> card, value;
        const char* dev;
    };
    // Each row uses device 2, which appears as number 3 in the device names. The code decides
    // whether the data goes to the card column, the data column or neither, and which kind of
    // device is named. Card 77 belongs to the one known user.
    const Case cases[] = {
        {3, 0, {}, {}, "Считыватель 3"},
        {20, 5, {}, 5, "Считыватель 3"},
        {0, 77, 77, {}, "Считыватель 3"},
        {10, 1, 1, {}, "Считыватель 3"},
        {24, 8, 8, {}, "Считыватель 3"},
        {28, 8, 8, {}, "Считыватель 3"},
        {36, 8, 8, {}, "Считыватель 3"},
        {40, 9, 9, {}, "Считыватель 3"},
        {41, 9, {}, 9, "Считыватель 3"},
        {11, 9, {}, 9, "Доп. вход 3"},
        {14, 0, {}, {}, "Доп. выход 3"},
        {33, 4, {}, 4, "Вр. зона 3"},
        {38, 2, {}, 2, ""},
        {17, 0, {}, {}, ""},
    };
    TEventsTable t;
    QHash<int32_t, QString> users;
    users.insert(77, "Иванов И.И.");
    t.SetUsers(users);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TEventRow r = t.MakeRow(Ev(1, 45000.5, c.code, 2, c.data));
        EXPECT_EQ(r.CARD_NUM, c.card);
        EXPECT_EQ(r.EV_DATA, c.value);
        EXPECT_EQ(r.DevName, QString::fromUtf8(c.dev));
        EXPECT_EQ(r.EvMessage, TAppData::EventName(c.code));
        // A card number text exists only for events that carry a card.
        EXPECT_EQ(r.CardNumber, c.card ? TAppData::CardNumToStr(*c.card, 0) : QString());
        EXPECT_EQ(r.UserName, c.card == 77 ? QString("Иванов И.И.") : QString());
    }
}

TEST(EventsTable, SortedByDateTimeThenSerialNumber)
{
    TEventsTable t;
    t.Append(Ev(5, 45000.5, 0, 0, 0));
    t.Append(Ev(3, 45000.5, 0, 0, 0));
    t.Append(Ev(65535, 45000.25, 0, 0, 0));
    t.Append(Ev(4, 45001.0, 0, 0, 0));
    std::vector<int> sns;
    for (int i = 0; i < t.RecordCount(); ++i)
        sns.push_back(t.Row(i).SN);
    // 65535 has the earliest date-time. Serials 3 and 5 share one date-time and sort by serial,
    // and 4 comes last.
    EXPECT_EQ(sns, (std::vector<int>{65535, 3, 5, 4}));
    // A NaN date-time throws and adds no row.
    EXPECT_THROW(t.Append(Ev(6, std::nan(""), 0, 0, 0)), std::exception);
    EXPECT_EQ(t.RecordCount(), 4);
}

namespace {

// Seven rows placed around a fixed "now", with codes, devices and data chosen so that each filter
// picks a known subset.
struct EventsFilter : ::testing::Test {
    // 13 Dec 2026 10:30 is "now".
    const TDateTime today = EncodeDate(2026, 12, 13);
    const TDateTime now = today + EncodeTime(10, 30, 0);
    TEventsTable t;

    void SetUp() override
    {
        t.SetClock([this] { return now; });
        t.Append(Ev(1, EncodeDate(2026, 11, 30) + EncodeTime(23, 59, 59), 0, 0, 100));  // last month
        t.Append(Ev(2, EncodeDate(2026, 12, 1), 1, 1, 200));                            // month start
        t.Append(Ev(3, today - 1 + EncodeTime(12, 0, 0), 13, 2, 0));                    // yesterday noon
        t.Append(Ev(4, today, 0, 3, 100));                                              // today 00:00:00
        t.Append(Ev(5, today + EncodeTime(10, 0, 0), 38, 0, 1));                        // today 10:00
        t.Append(Ev(6, today + 1, 0, 0, 300));                                          // tomorrow 00:00:00
        t.Append(Ev(7, today + 1 + EncodeTime(0, 0, 1), 45, 0, 0));                     // code outside 0..41
    }

    // Applies the filter and returns the visible serials in display order.
    std::vector<int> Shown(const TEventFilterData& f)
    {
        t.ApplyFilter(f);
        std::vector<int> sns;
        for (int i = 0; i < t.VisibleCount(); ++i)
            sns.push_back(t.Visible(i).SN);
        return sns;
    }
};

}  // namespace

TEST_F(EventsFilter, PeriodsKeepTheirDays)
{
    TEventFilterData f = TEventFilterData::Default();
    f.Period = 1;
    // Period 1 (today) shows 4 at 00:00 and 5 at 10:00, while 6 at tomorrow 00:00 falls outside.
    // Period 2 shows only yesterday's 3, period 3 shows yesterday and today, and period 4 runs
    // from the month start, so 2 on 1 Dec is in and 1, one second earlier, is out.
    EXPECT_EQ(Shown(f), (std::vector<int>{4, 5}));
    f.Period = 2;
    EXPECT_EQ(Shown(f), (std::vector<int>{3}));
    f.Period = 3;
    EXPECT_EQ(Shown(f), (std::vector<int>{3, 4, 5}));
    f.Period = 4;
    EXPECT_EQ(Shown(f), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(t.Filtered());
}

TEST_F(EventsFilter, CustomPeriodWithOnlyAnEndOrOnlyABeginning)
{
    TEventFilterData f = TEventFilterData::Default();
    f.Period = 5;
    f.EndUsed = true;
    f.End = today + EncodeTime(10, 0, 0);
    f.Begin = today + 5;  // not used
    // An end at today 10:00 excludes 5, stamped exactly 10:00, but keeps 4.
    EXPECT_EQ(Shown(f), (std::vector<int>{1, 2, 3, 4}));
    f.EndUsed = false;
    f.BeginUsed = true;
    f.Begin = today;
    // Beginning today keeps 4, 5 and 6. Row 7 passes the dates but is dropped because its code 45
    // has no place in the event list.
    EXPECT_EQ(Shown(f), (std::vector<int>{4, 5, 6}));
}

TEST_F(EventsFilter, CardDeviceAndEventTests)
{
    TEventFilterData f = TEventFilterData::Default();
    f.Card = 100;
    // Card 100 matches the data of rows 1 and 4, both code 0; row 6 carries 300.
    EXPECT_EQ(Shown(f), (std::vector<int>{1, 4}));
    f.Card = 0;
    f.Device = 1;  // DEVICE 0
    // Rows 1, 5 and 6 have device 0. Row 7 has device 0 too, but its code fails the event test.
    EXPECT_EQ(Shown(f), (std::vector<int>{1, 5, 6}));
    f.Device = 0;
    f.Events.fill(false);
    f.Events[13] = true;
    f.Events[38] = true;
    // With only codes 13 and 38 checked, rows 3 and 5 remain.
    EXPECT_EQ(Shown(f), (std::vector<int>{3, 5}));
}

TEST_F(EventsFilter, NeutralSettingsSwitchTheFilterOffAndNewRowsFollowIt)
{
    TEventFilterData f = TEventFilterData::Default();
    f.Period = 1;
    EXPECT_EQ(Shown(f).size(), 2u);
    // Rows appended while filtered appear only when they pass.
    t.Append(Ev(8, today + EncodeTime(11, 0, 0), 0, 0, 0));
    t.Append(Ev(9, today - 3, 0, 0, 0));
    // Row 8, today at 11:00, passes period 1; row 9, three days back, does not. So three rows are
    // visible, with 8 last.
    EXPECT_EQ(t.VisibleCount(), 3);
    EXPECT_EQ(t.Visible(2).SN, 8);
    TEventFilterData neutral = TEventFilterData::Default();
    neutral.Begin = today - 10;  // begin and end do not count
    neutral.BeginUsed = true;
    EXPECT_TRUE(neutral.IsNeutral());
    // A neutral filter shows all nine rows, code 45 included.
    EXPECT_EQ(Shown(neutral).size(), 9u);
    EXPECT_FALSE(t.Filtered());
    // Any non-neutral setting is a filter, even when every row passes.
    neutral.Events[41] = false;
    EXPECT_FALSE(neutral.IsNeutral());
    t.ApplyFilter(neutral);
    EXPECT_TRUE(t.Filtered());
    // Clear also switches filtering off.
    t.Clear();
    EXPECT_FALSE(t.Filtered());
}

// The exact bytes of the file: header, quoted date-time with the separators
// given, empty fields for what the row lacks, CR LF everywhere; filtered rows
// stay out.
TEST(EventsCsv, BytesOfASmallJournal)
{
    TEventsTable t;
    t.SetClock([] { return EncodeDate(2026, 12, 13) + 0.5; });
    // Serials 65535 and 0 share a date-time, so serial 0 is written first. Code 0 writes its data
    // 4660 as the card, code 20 writes 5 as data, and code 17 writes neither.
    t.Append(Ev(65535, EncodeDate(2026, 12, 1) + EncodeTime(8, 5, 9), 0, 1, 4660));
    t.Append(Ev(0, EncodeDate(2026, 12, 1) + EncodeTime(8, 5, 9), 20, 3, 5));
    t.Append(Ev(1, EncodeDate(2027, 1, 2) + EncodeTime(23, 0, 0), 17, 0, 0));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteEventsCsv(t, buf, QLatin1Char('.'), QLatin1Char(':')));
    EXPECT_EQ(buf.data().toStdString(), "SN;EV_DATETIME;EV_CODE;DEVICE;CARD_NUM;EV_DATA;\r\n"
                                        "0;\"01.12.2026 08:05:09\";20;3;;5;\r\n"
                                        "65535;\"01.12.2026 08:05:09\";0;1;4660;;\r\n"
                                        "1;\"02.01.2027 23:00:00\";17;0;;;\r\n");

    TEventFilterData f = TEventFilterData::Default();
    f.Events[17] = false;
    // Unchecking code 17 drops serial 1 from the file.
    t.ApplyFilter(f);
    QBuffer buf2;
    buf2.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteEventsCsv(t, buf2, QLatin1Char('/'), QLatin1Char('-')));
    EXPECT_EQ(buf2.data().toStdString(), "SN;EV_DATETIME;EV_CODE;DEVICE;CARD_NUM;EV_DATA;\r\n"
                                         "0;\"01/12/2026 08-05-09\";20;3;;5;\r\n"
                                         "65535;\"01/12/2026 08-05-09\";0;1;4660;;\r\n");
}

// The interface is Russian: the journal, the clock and the CSV file write
// dates the Russian way under the English system locale the tests run with.
TEST(EventsDates, RussianWhateverTheSystemLocale)
{
    // The test only proves something under a system locale that is not Russian.
    ASSERT_NE(QLocale::system().language(), QLocale::Russian);
    const TDateTime t = EncodeDate(2026, 12, 10) + EncodeTime(8, 5, 3);
    // The grid and the report use two-digit years, while FormatDateTime uses four.
    EXPECT_EQ(EventGridDateTime(t), "10.12.26 08:05:03");
    EXPECT_EQ(EventReportDateTime(t), "10.12.26 08:05:03");
    EXPECT_EQ(TVartekOperation::FormatDateTime(t), "10.12.2026 08:05:03");

    QTemporaryDir dir;
    TEventsTable table;
    table.Append(Ev(7, t, 0, 0, 0));
    QString error;
    ASSERT_TRUE(ExportEventsCsv(table, dir.filePath("j.csv"), error));
    QFile f(dir.filePath("j.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("7;\"10.12.2026 08:05:03\";"));
}

TEST(EventsCsv, FileIsCreatedAnewAndAFolderThatIsNotThereFails)
{
    QTemporaryDir dir;
    TEventsTable t;
    t.Append(Ev(1, EncodeDate(2026, 12, 1), 0, 0, 0));
    const QString path = dir.filePath("j.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An older, longer file at the same path. After the export no 'x' remains, so the old
        // content is gone.
        f.write(QByteArray(5000, 'x'));
    }
    QString error;
    ASSERT_TRUE(ExportEventsCsv(t, path, error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("SN;EV_DATETIME;"));
    // The header plus one row give two CR LF line ends.
    EXPECT_EQ(bytes.count('\n'), 2);
    EXPECT_FALSE(bytes.contains('x'));
    // A folder that does not exist makes the export fail and fills the error text.
    EXPECT_FALSE(ExportEventsCsv(t, dir.filePath("none/j.csv"), error));
    EXPECT_FALSE(error.isEmpty());
}
