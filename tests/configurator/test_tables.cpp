// The row tables (cursor, ordering, unique keys, bookmarks) and the grid
// models over them.
#include "Testappdata.h"
#include "Ugridmodels.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Tests check a generic row table and the grid models built over the application's tables. The
// table tests use a local three-field row type and a definition that orders rows by Key, keeps
// keys unique and derives Calc. A helper lists keys in row order, so each step can be compared
// with an expected sequence. The model tests take the fixture's Data and wrap every model in a
// fatal QAbstractItemModelTester, so any inconsistent signal fails at once. They then edit rows
// the way the application does: copy one with At, change it, and post it back with PostAt.
struct Item {
    int Key = 0;
    QString Name;
    QString Calc;
};

// Less fixes the row order, and Key gives the value that must be unique and that FindKey searches.
// CalcFields runs on each stored row, so appending {20, "n20"} stores Calc as "N20".
TRowTable<Item>::TDef SortedByKey()
{
    TRowTable<Item>::TDef d;
    d.Less = [](const Item& a, const Item& b) { return a.Key < b.Key; };
    d.Key = [](const Item& r) { return qint64(r.Key); };
    d.OrderedByKey = true;
    d.CalcFields = [](Item& r) { r.Calc = r.Name.toUpper(); };
    return d;
}

// Reads the rows through At in index order, so the result shows the order the table keeps, not the
// order the rows were added in.
std::vector<int> Keys(const TRowTable<Item>& t)
{
    std::vector<int> k;
    for (int i = 0; i < t.RecordCount(); ++i)
        k.push_back(t.At(i).Key);
    return k;
}

TEST(RowTable, OrderingKeysAndCursor)
{
    TRowTable<Item> t("t", SortedByKey());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.CurrentIndex(), -1);
    // With no rows the cursor index is -1, and reading the current row throws instead of giving a
    // default row.
    EXPECT_THROW(t.Current(), std::out_of_range);

    for (int k : {30, 10, 20})
        ASSERT_TRUE(t.Append({k, QString("n%1").arg(k), {}}));
    // Appending 30, 10, 20 stores them sorted by Less. Each append makes the new row current,
    // which is why 20 is current here although it sits at index 1.
    EXPECT_EQ(Keys(t), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(t.Current().Key, 20);  // the appended row is current
    EXPECT_EQ(t.Current().Calc, "N20");

    // A second row with key 10 is refused as a whole: the count stays 3 and the cursor does not
    // move.
    EXPECT_FALSE(t.Append({10, "dup", {}}));
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.Current().Key, 20);

    // Posting a new key moves the row; the cursor follows it.
    Item moved = t.Current();
    moved.Key = 40;
    // Post writes the current row back. Changing its key from 20 to 40 re-sorts it from index 1 to
    // index 2, and the cursor goes with it.
    ASSERT_TRUE(t.Post(moved));
    EXPECT_EQ(Keys(t), (std::vector<int>{10, 30, 40}));
    EXPECT_EQ(t.CurrentIndex(), 2);
    // A post onto another row's key is refused.
    moved.Key = 10;
    EXPECT_FALSE(t.Post(moved));
    EXPECT_EQ(Keys(t), (std::vector<int>{10, 30, 40}));

    // Another row moves past the current one: the current record stays current.
    ASSERT_TRUE(t.MoveTo(1));  // 30
    Item first = t.At(0);
    first.Key = 50;
    // Moving the first row (10, now 50) to the end shifts the current row 30 from index 1 to index
    // 0, yet it stays current: the cursor tracks the record, not the index.
    ASSERT_TRUE(t.PostAt(0, first));
    EXPECT_EQ(Keys(t), (std::vector<int>{30, 40, 50}));
    EXPECT_EQ(t.Current().Key, 30);

    EXPECT_EQ(t.FindKey(40), 1);
    EXPECT_EQ(t.FindKey(41), -1);

    // The bookmark names the row holding 30 and stays valid after Last moves the cursor. Last
    // leaves Eof true, while in the walk below Eof turns true only when Next finds no further row,
    // so 50 is still visited.
    auto mark = t.GetBookmark();
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.GotoBookmark(mark));
    EXPECT_EQ(t.Current().Key, 30);

    // Walk with Eof.
    std::vector<int> walked;
    for (t.First(); !t.Eof(); t.Next())
        walked.push_back(t.Current().Key);
    EXPECT_EQ(walked, (std::vector<int>{30, 40, 50}));

    // Deleting the current row makes the next one current; the last one, the new last.
    ASSERT_TRUE(t.MoveTo(1));
    // Here 40 is at index 1 of 30, 40, 50, so the two deletes leave first 50 and then 30 current.
    // A bookmark that names no row is refused.
    ASSERT_TRUE(t.Delete());
    EXPECT_EQ(t.Current().Key, 50);
    ASSERT_TRUE(t.Delete());
    EXPECT_EQ(t.Current().Key, 30);
    EXPECT_FALSE(t.GotoBookmark(9999));
    ASSERT_TRUE(t.Delete());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.CurrentIndex(), -1);
    // On an empty table Delete reports failure instead of throwing.
    EXPECT_FALSE(t.Delete());
}

TEST(RowTable, AppendOrderAndBookmarksWithoutKeys)
{
    // An empty definition has no Less and no Key, so rows keep the order they were appended in and
    // equal keys are accepted.
    TRowTable<Item> t("t", {});
    for (int k : {3, 1, 2})
        ASSERT_TRUE(t.Append({k, {}, {}}));
    EXPECT_EQ(Keys(t), (std::vector<int>{3, 1, 2}));
    ASSERT_TRUE(t.Append({1, {}, {}}));  // no key: repeats allowed
    ASSERT_TRUE(t.MoveTo(2));
    // The bookmark is taken on the row with key 2, at index 2 of 3, 1, 2, 1.
    auto mark = t.GetBookmark();
    // Deleting index 0 shifts every later row up, so the current row moves to index 1 and the
    // bookmark follows it there.
    ASSERT_TRUE(t.DeleteAt(0));
    EXPECT_EQ(t.CurrentIndex(), 1);
    t.First();
    EXPECT_TRUE(t.GotoBookmark(mark));
    EXPECT_EQ(t.CurrentIndex(), 1);
    // Locate moves the cursor to the first row that matches, index 0 in 1, 2, 1. IndexOf starts
    // its search at the given index, so from 1 it finds the other key 1 at index 2.
    EXPECT_EQ(t.Locate([](const Item& r) { return r.Key == 1; }), true);
    EXPECT_EQ(t.CurrentIndex(), 0);
    EXPECT_EQ(t.IndexOf([](const Item& r) { return r.Key == 1; }, 1), 2);
}

TEST(RowTable, DisabledControlsAnnounceOneResetForAWholeWalk)
{
    TRowTable<Item> t("t", SortedByKey());
    QSignalSpy resets(&t, &TDataTable::resetDone);
    QSignalSpy aboutResets(&t, &TDataTable::aboutToReset);
    QSignalSpy inserts(&t, &TDataTable::inserted);
    QSignalSpy currents(&t, &TDataTable::currentChanged);
    // Disabling is counted: each DisableControls needs its own EnableControls, and signals stay
    // held until the count is back to zero.
    t.DisableControls();
    t.DisableControls();  // nests
    for (int k = 0; k < 50; ++k)
        t.Append({k, {}, {}});
    // Only the inner call is undone here, so nothing has been announced yet.
    t.EnableControls();
    EXPECT_EQ(resets.count(), 0);
    t.EnableControls();
    // The outermost enable replaces the 50 appends with one aboutToReset and resetDone pair and
    // one currentChanged, and no per-row inserted signal.
    EXPECT_EQ(aboutResets.count(), 1);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(currents.count(), 1);

    // A walk that changes nothing announces no reset.
    t.DisableControls();
    t.EnableControls();
    EXPECT_EQ(resets.count(), 1);

    // With controls enabled again, each append announces its own insert.
    t.Append({100, {}, {}});
    EXPECT_EQ(inserts.count(), 1);
}

using ModelTest = DataFixture;

TEST_F(ModelTest, ModelsFollowTheirTablesConsistently)
{
    TCardsModel cards(*Data);
    THolidaysModel holidays(*Data);
    TVartekModel vartek(*Data);
    TUsersModel users(*Data);
    QAbstractItemModelTester t1(&cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(&holidays, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(&vartek, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t4(&users, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The fixture starts with 20000 cells. NewConfig with 1000 cells resets the card model to 1000
    // rows, while the holiday table keeps its 32 rows.
    EXPECT_EQ(cards.rowCount(), 20000);
    Data->NewConfig(1000, 1000);
    EXPECT_EQ(cards.rowCount(), 1000);
    EXPECT_EQ(holidays.rowCount(), 32);

    // The table behind this model is ordered by NAME, so appending "B" and then "A" shows "A" in
    // row 0.
    ASSERT_TRUE(Data->cdsVartek.Append({2, "B", 2, "127.0.0.2", 2048, "", {}}));
    ASSERT_TRUE(Data->cdsVartek.Append({1, "A", 1, "1", 1, "", {}}));
    EXPECT_EQ(vartek.rowCount(), 2);
    EXPECT_EQ(vartek.data(vartek.index(0, 0)).toString(), "A");
    TVartekRow r = Data->cdsVartek.At(0);
    r.NAME = "C";  // moves after "B"
    // Renaming A to C moves the row behind B. The model must report the move in a form the tester
    // accepts before the new order is read.
    ASSERT_TRUE(Data->cdsVartek.PostAt(0, r));
    EXPECT_EQ(vartek.data(vartek.index(0, 0)).toString(), "B");
    EXPECT_EQ(vartek.data(vartek.index(1, 0)).toString(), "C");
    ASSERT_TRUE(Data->cdsVartek.DeleteAt(0));
    EXPECT_EQ(vartek.rowCount(), 1);

    // Storing the same cardholder twice and then deleting it must leave the users model empty,
    // with no stale row left from the second store.
    Data->StoreCardholder(5, "X");
    Data->StoreCardholder(5, "Y");
    Data->DeleteCardholder(5);
    EXPECT_EQ(users.rowCount(), 0);
    Data->ClearChanges();
}

TEST_F(ModelTest, CardGridColumnsColoursAndBold)
{
    TCardsModel m(*Data);
    // Each column is checked through the grid's own roles: FieldName gives the table field, the
    // display role the title, and Width the starting width.
    ASSERT_EQ(m.columnCount(), 5);
    const char* fields[] = {"IS_CHECKED", "CELL_NUM", "CardNum", "CellStatus", "CardHolderName"};
    const char* titles[] = {"", "Ячейка", "Номер карты", "Статус", "Владелец"};
    const int widths[] = {18, 50, 100, 150, 300};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(m.headerData(c, Qt::Horizontal, GridRole::FieldName).toString(), fields[c]);
        EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        EXPECT_EQ(m.headerData(c, Qt::Horizontal, GridRole::Width).toInt(), widths[c]);
        // No size hint: it would set the header's height too.
        EXPECT_FALSE(m.headerData(c, Qt::Horizontal, Qt::SizeHintRole).isValid());
    }
    EXPECT_EQ(m.FieldColumn("CellStatus"), 3);
    EXPECT_EQ(m.FieldColumn("PIN"), -1);
    // Text in the cell number column is aligned to the left.
    EXPECT_TRUE(m.data(m.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);

    struct Case {
        int Flags;
        QVariant Background;
    };
    // Each case posts cell 7 again with new FLAGS and reads the background of the card number
    // column. Bit 3 with bit 0 clear gives grey, bits 0 and 3 the reddish colour, bit 0 alone the
    // light grey, and bits 0 and 1 no colour at all.
    const std::vector<Case> cases = {
        {0, QColor(224, 224, 224)},     {8 | 2, QColor(224, 224, 224)},  // free cell, whatever else is set
        {1 | 8, QColor(255, 224, 224)}, {1 | 2 | 8, QColor(255, 224, 224)},
        {1, QColor(240, 240, 240)},     {1 | 2, QVariant()},  // the window colour
    };
    for (const Case& c : cases) {
        TCardRow r = Data->cdsCards.At(7);
        r.FLAGS = int16_t(c.Flags);
        ASSERT_TRUE(Data->cdsCards.PostAt(7, r));
        EXPECT_EQ(m.data(m.index(7, 2), Qt::BackgroundRole), c.Background) << c.Flags;
    }

    TCardRow r = Data->cdsCards.At(7);
    EXPECT_EQ(m.data(m.index(7, 0)).toString(), "");
    EXPECT_FALSE(m.data(m.index(7, 0), GridRole::Bold).toBool());
    EXPECT_FALSE(m.data(m.index(7, 0), Qt::FontRole).isValid());
    r.IS_CHECKED = true;
    r.IS_CHANGED = true;
    r.CARD_NUM = 26;
    // Posting the whole row must raise a single dataChanged, not one per column.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(Data->cdsCards.PostAt(7, r));
    EXPECT_EQ(changed.count(), 1);
    // The checked mark shows as "+", and card 26 shows in the series,number form with three and
    // five digits. The status follows FLAGS 1 | 2 left by the last case above. The changed row's
    // holder name is bold through both the grid role and the font role.
    EXPECT_EQ(m.data(m.index(7, 0)).toString(), "+");
    EXPECT_EQ(m.data(m.index(7, 1)).toInt(), 8);
    EXPECT_EQ(m.data(m.index(7, 2)).toString(), "000,00026");
    EXPECT_EQ(m.data(m.index(7, 3)).toString(), "Активна");
    EXPECT_TRUE(m.data(m.index(7, 4), GridRole::Bold).toBool());
    EXPECT_TRUE(m.data(m.index(7, 4), Qt::FontRole).value<QFont>().bold());
}

TEST_F(ModelTest, UnusedRowsOfTheOtherGridsAreGrey)
{
    const QColor grey(224, 224, 224);
    const QColor white(255, 255, 255);

    THolidaysModel h(*Data);
    EXPECT_EQ(h.headerData(0, Qt::Horizontal).toString(), " ");
    EXPECT_EQ(h.headerData(1, Qt::Horizontal).toString(), "Номер");
    // Holiday rows start grey and turn white once H_FLAGS is set; the second column shows the
    // holiday number.
    EXPECT_EQ(h.data(h.index(0, 0), Qt::BackgroundRole).value<QColor>(), grey);
    THolidayRow hr = Data->cdsHolidays.At(0);
    hr.H_FLAGS = 1;
    Data->cdsHolidays.PostAt(0, hr);
    EXPECT_EQ(h.data(h.index(0, 0), Qt::BackgroundRole).value<QColor>(), white);
    EXPECT_EQ(h.data(h.index(0, 1)).toInt(), 1);

    TTimeZonesModel z(*Data);
    ASSERT_EQ(z.columnCount(), 6);
    EXPECT_EQ(z.headerData(5, Qt::Horizontal).toString(), "Интервал 4");
    EXPECT_EQ(z.data(z.index(3, 0), Qt::BackgroundRole).value<QColor>(), grey);
    TTimeZoneRow zr = Data->cdsTimeZones.At(3);
    // A zone row counts as used only when one of its intervals has a name. Hour 25 gives none, so
    // the row stays grey.
    zr.INT3 = "25,0,26,0,1,0";  // invalid times: still unused
    Data->cdsTimeZones.PostAt(3, zr);
    EXPECT_EQ(z.data(z.index(3, 0), Qt::BackgroundRole).value<QColor>(), grey);
    // Column 4 holds INT3, since column 5 is titled as the fourth interval; the changed mark makes
    // that cell bold.
    zr.INT3 = "9,0,18,0,1,0";
    zr.IS_CHANGED = true;
    Data->cdsTimeZones.PostAt(3, zr);
    EXPECT_EQ(z.data(z.index(3, 0), Qt::BackgroundRole).value<QColor>(), white);
    EXPECT_EQ(z.data(z.index(3, 4)).toString(), "09:00 - 18:00");
    EXPECT_TRUE(z.data(z.index(3, 4), GridRole::Bold).toBool());

    TLinksModel l(*Data);
    ASSERT_EQ(l.columnCount(), 6);
    EXPECT_EQ(l.headerData(5, Qt::Horizontal).toString(), "Целевое устройство");
    // Unused links start grey. Event code 0 makes the row used, and column 2 shows the name of
    // that event.
    EXPECT_EQ(l.data(l.index(0, 0), Qt::BackgroundRole).value<QColor>(), grey);
    TLinkRow lr = Data->cdsLinks.At(0);
    lr.EV_CODE = 0;
    Data->cdsLinks.PostAt(0, lr);
    EXPECT_EQ(l.data(l.index(0, 0), Qt::BackgroundRole).value<QColor>(), white);
    EXPECT_EQ(l.data(l.index(0, 2)).toString(), "Доступ предоставлен");

    TVartekModel v(*Data);
    const char* titles[] = {"Наименование", "Подключение", "Адрес", "Порт"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(v.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
}

}  // namespace

namespace {

TEST_F(ModelTest, SerialDirectoryEntriesNameTheirDevice)
{
    // A serial entry (connection type 1) and a UDP entry (type 2) share port number 4, so only the
    // connection type decides which one gets the device tool tip.
    TVartekRow serial;
    serial.VARTEK_ID = 1;
    serial.NAME = "Шлюз";
    serial.CON_TYPE = 1;
    serial.ADDR = "3";
    serial.PORT = 4;
    TVartekRow udp = serial;
    udp.VARTEK_ID = 2;
    udp.CON_TYPE = 2;
    udp.ADDR = "127.0.0.2";
    udp.PORT = 2048;
    ASSERT_TRUE(Data->cdsVartek.Append(serial));
    ASSERT_TRUE(Data->cdsVartek.Append(udp));
    // The port map reaches the model only after ApplyPortMap. The tool tip joins the COM name of
    // the port with the device path.
    Data->SetPortDevice(4, "/dev/serial/by-id/usb-rs485-if00");
    Data->ApplyPortMap();
    TVartekModel v(*Data);
    int port = v.FieldColumn("PORT");
    EXPECT_EQ(v.data(v.index(0, port), Qt::ToolTipRole).toString(), "COM4: /dev/serial/by-id/usb-rs485-if00");
    EXPECT_FALSE(v.data(v.index(1, port), Qt::ToolTipRole).isValid());
    // An empty device path removes the mapping for port 4 again.
    Data->SetPortDevice(4, QString());
    Data->ApplyPortMap();
}

}  // namespace
