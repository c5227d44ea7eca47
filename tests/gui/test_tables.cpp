// The holiday, time-zone and event-link views and their dialogs.
#include "GuiTestBase.h"

#include "Faddholidays.h"
#include "Fholidays.h"
#include "Flinkedit.h"
#include "Flinks.h"
#include "Fmain.h"
#include "Ftimezones.h"
#include "Ugridmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QHeaderView>
#include <QTest>

namespace {

// Days from 30 December 1899, the scale of the stored holiday dates: Days(2009, 1, 1) is 39814 and
// Days(2009, 1, 7) is 39820.
double Days(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// Gives each test a fresh TAppData and helpers to script dialogs and set table rows.
class TablesTest : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        // A new data object per test, so no row, change mark or Modified flag carries over.
        Data = MakeData();
        // Looped tests call NewConfig again so each case starts from the same tables.
        Data->NewConfig(1000, 1000);
    }

    // Finds a named child of a dialog, as Find does for any widget.
    template <class T>
    static T* In(QDialog* d, const char* name)
    {
        return Find<T>(d, name);
    }
    // Only clicks the button; the dialog's own checks decide whether it closes.
    static void Ok(QDialog* d) { In<QPushButton>(d, "butOk")->click(); }

    // Runs the next dialog with the script; the dialog's result is returned.
    static void Next(std::function<void(QDialog*)> script)
    {
        // The script is copied into the handler, which runs when the next dialog opens and returns
        // the result the script's clicks left, so Next must be called before the call that opens
        // the dialog.
        TModal::SetNextHandler([script](QDialog* d) {
            script(d);
            return d->result();
        });
    }

    void SetHoliday(int row, int flags, double date)
    {
        // The whole row is read first so its other fields keep their values.
        THolidayRow r = Data->cdsHolidays.At(row);
        r.H_FLAGS = int16_t(flags);
        r.H_DATE = date;
        // An ASSERT in a void helper ends only the helper on failure; the calling test goes on.
        ASSERT_TRUE(Data->cdsHolidays.PostAt(row, r));
    }

    void SetLink(int row, int code, int source, int action, int device, int data, int filter)
    {
        // Each value is narrowed to int16_t before the row is posted.
        TLinkRow r = Data->cdsLinks.At(row);
        r.EV_CODE = int16_t(code);
        r.EV_SOURCE = int16_t(source);
        r.ACTION = int16_t(action);
        r.DEVICE = int16_t(device);
        r.L_DATA = int16_t(data);
        r.L_FILTER = int16_t(filter);
        ASSERT_TRUE(Data->cdsLinks.PostAt(row, r));
    }

    // Owned by the fixture and replaced in SetUp.
    std::unique_ptr<TAppData> Data;
};

using Holidays = TablesTest;
using TimeZones = TablesTest;
using Links = TablesTest;

}  // namespace

TEST_F(Holidays, GridColumnsColoursAndKeys)
{
    // Row 1 enabled on 7 January 2009, which the date column shows without a year.
    SetHoliday(1, 1, Days(2009, 1, 7));
    THolidaysForm form(*Data);
    form.show();
    auto* grid = Find<QTableView>(&form, "dbgHolidays");
    EXPECT_EQ(form.windowTitle(), "Конфигуратор VARTEK Easy - Праздники");
    // Column 0 is the tick column: blank header, 18 pixels wide.
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), " ");
    EXPECT_EQ(grid->columnWidth(0), 18);
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 2)).toString(), "7 января");
    // Row 0 keeps its fresh-config state and is grey; row 1, enabled above, is white.
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1), Qt::BackgroundRole).value<QColor>(),
              QColor(224, 224, 224));
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 1), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 255, 255));
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    // Space toggles the tick of the current row, shown as "+" in column 0.
    grid->setCurrentIndex(grid->model()->index(3, 1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(Data->cdsHolidays.At(3).IS_CHECKED);
    EXPECT_EQ(grid->model()->data(grid->model()->index(3, 0)).toString(), "+");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(Data->cdsHolidays.At(3).IS_CHECKED);
    // A press in the first column ticks; elsewhere it only selects.
    const QRect cell0 = grid->visualRect(grid->model()->index(5, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell0.center());
    EXPECT_TRUE(Data->cdsHolidays.At(5).IS_CHECKED);
    const QRect cell2 = grid->visualRect(grid->model()->index(6, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell2.center());
    EXPECT_FALSE(Data->cdsHolidays.At(6).IS_CHECKED);
    EXPECT_FALSE(Data->Modified) << "ticking is not an edit";

    // Enter opens the row's editor; cancelled, it writes nothing.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // The script cancels the editor that Return opens on row 1.
    Next([](QDialog* d) { In<QPushButton>(d, "butCancel")->click(); });
    QTest::keyClick(grid, Qt::Key_Return);
    // Only the holiday editor was run.
    EXPECT_EQ(TModal::Opened(), QStringList{"HolidayEditForm"});
    // The cancel leaves row 1 without a change mark.
    EXPECT_FALSE(Data->cdsHolidays.At(1).IS_CHANGED);
}

TEST_F(Holidays, EditorStoresFlagsDateAndChange)
{
    // Flag values, as these tests bear out: 1 marks an enabled holiday, 2 a one-off date, 4 type
    // 2; row 3's 5 is an enabled yearly holiday of type 2.
    SetHoliday(2, 1, Days(2009, 5, 1));
    SetHoliday(3, 5, Days(2013, 6, 12));
    THolidaysForm form(*Data);

    // Disabling an enabled holiday.
    Next([](QDialog* d) {
        // Row 2 is shown as holiday 3, counting from 1.
        EXPECT_EQ(In<QLabel>(d, "lblHoliday")->text(), "Праздник 3:");
        In<QCheckBox>(d, "cbEnabled")->setChecked(false);
        // Unticking Enabled disables the date picker.
        EXPECT_FALSE(In<QDateEdit>(d, "dtpDate")->isEnabled());
        Ok(d);
    });
    form.EditRow(2);
    // Disabling zeroes both flags and date.
    EXPECT_EQ(Data->cdsHolidays.At(2).H_FLAGS, 0);
    EXPECT_EQ(Data->cdsHolidays.At(2).H_DATE, 0);
    // The row gets its change mark and the data its Modified flag.
    EXPECT_TRUE(Data->cdsHolidays.At(2).IS_CHANGED);
    EXPECT_TRUE(Data->Modified);

    // "Принять" on a disabled holiday without ticking: nothing.
    Data->Modified = false;
    Next([](QDialog* d) {
        EXPECT_FALSE(In<QCheckBox>(d, "cbEnabled")->isChecked());
        // A disabled holiday opens with today's date in the picker and the type list greyed.
        EXPECT_EQ(In<QDateEdit>(d, "dtpDate")->date(), QDate::currentDate());
        EXPECT_FALSE(In<QComboBox>(d, "cbType")->isEnabled());
        Ok(d);
    });
    // Row 7 was never enabled.
    form.EditRow(7);
    // Confirming a disabled holiday as disabled writes nothing.
    EXPECT_FALSE(Data->cdsHolidays.At(7).IS_CHANGED);
    EXPECT_FALSE(Data->Modified);

    // Shown as stored; unchanged, nothing is written.
    Next([](QDialog* d) {
        // Row 3's stored date, yearly persistence and type 2 are shown.
        EXPECT_EQ(In<QDateEdit>(d, "dtpDate")->date(), QDate(2013, 6, 12));
        EXPECT_EQ(In<QComboBox>(d, "cbPersist")->currentText(), "Ежегодный");
        EXPECT_EQ(In<QComboBox>(d, "cbType")->currentText(), "Тип 2");
        Ok(d);
    });
    form.EditRow(3);
    EXPECT_FALSE(Data->cdsHolidays.At(3).IS_CHANGED);

    // Enabling: once, type 2, the picker's date.
    Next([](QDialog* d) {
        In<QCheckBox>(d, "cbEnabled")->setChecked(true);
        In<QDateEdit>(d, "dtpDate")->setDate(QDate(2027, 3, 9));
        In<QComboBox>(d, "cbPersist")->setCurrentIndex(1);
        In<QComboBox>(d, "cbType")->setCurrentIndex(1);
        Ok(d);
    });
    // Once with type 2 gives 1 + 2 + 4 = 7.
    form.EditRow(9);
    EXPECT_EQ(Data->cdsHolidays.At(9).H_FLAGS, 7);
    EXPECT_EQ(Data->cdsHolidays.At(9).H_DATE, Days(2027, 3, 9));
    // A one-off holiday's name carries its year.
    EXPECT_EQ(Data->cdsHolidays.At(9).DateName, "9 марта 2027 года");
    EXPECT_TRUE(Data->Modified);
}

TEST_F(Holidays, YearlyHolidaysFillFreeRowsUntilNoneIsLeft)
{
    struct Case {
        int enabled;                             // rows 0 .. enabled-1 in use
        std::vector<int> items;                  // ticked items; empty = all
        std::vector<std::pair<int, int>> added;  // day, month of the rows after the used ones
        bool message;
    };
    // With all 32 rows in use nothing is added; with 30, the first item's first two days fill the
    // two free rows before the message; with none in use, items 1 and 7 add 7 January and 4
    // November without a message.
    const std::vector<Case> cases = {
        {32, {}, {}, true},
        {30, {}, {{1, 1}, {2, 1}}, true},
        {0, {1, 7}, {{7, 1}, {4, 11}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        // A fresh configuration per case, since each case changes rows.
        Data->NewConfig(1000, 1000);
        for (int i = 0; i < c.enabled; ++i)
            SetHoliday(i, 1, Days(2009, 8, 1 + i % 28));
        THolidaysForm form(*Data);
        // Cleared so only this case's messages are counted.
        TMessageBox::ClearHistory();
        auto items = c.items;
        // items is copied, since the handler runs during the button click below.
        Next([items](QDialog* d) {
            auto* list = In<QListWidget>(d, "clbHolidays");
            // The dialog offers eight holidays, all ticked.
            EXPECT_EQ(list->count(), 8);
            EXPECT_EQ(list->item(0)->text(), "1, 2, 3, 4 и 5 января - Новый год");
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
            if (!items.empty()) {
                // With chosen items, every tick is cleared and only those items are ticked again.
                In<QPushButton>(d, "butClearAll")->click();
                for (int i : items)
                    list->item(i)->setCheckState(Qt::Checked);
            }
            Ok(d);
        });
        // Opens the add dialog, which the handler above runs.
        Find<QPushButton>(&form, "butAddHolidays")->click();
        if (c.message) {
            // Exactly one critical message, with the holiday editor's caption.
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, "Не могу добавить праздники! Нет свободных записей.");
            EXPECT_EQ(TMessageBox::Last().Caption, "Конфигуратор VARTEK Easy - Праздники");
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
        } else {
            EXPECT_TRUE(TMessageBox::History().empty());
        }
        for (size_t k = 0; k < c.added.size(); ++k) {
            const THolidayRow& r = Data->cdsHolidays.At(c.enabled + int(k));
            EXPECT_EQ(r.H_FLAGS, 1);
            // Added holidays are enabled yearly entries stored in 2009.
            EXPECT_EQ(r.H_DATE, Days(2009, c.added[k].second, c.added[k].first));
            EXPECT_TRUE(r.IS_CHANGED);
        }
        const int next = c.enabled + int(c.added.size());
        // The row after the added ones stays free, when the table has one.
        if (next < 32) {
            EXPECT_EQ(Data->cdsHolidays.At(next).H_FLAGS, 0);
        }
        // Modified is set only when a holiday was added.
        EXPECT_EQ(Data->Modified, !c.added.empty());
    }
}

TEST_F(Holidays, AddDialogRefusesAnEmptyChoice)
{
    TAddHolidaysForm dlg;
    Next([](QDialog* d) {
        // An empty choice: OK shows a message and leaves the dialog open.
        In<QPushButton>(d, "butClearAll")->click();
        Ok(d);
        EXPECT_EQ(TMessageBox::Last().Text, "Не выбран ни один из праздников!");
        EXPECT_EQ(TMessageBox::Last().Caption, "Добавить праздники");
        EXPECT_FALSE(d->result() == QDialog::Accepted);
        // With everything ticked, OK accepts.
        In<QPushButton>(d, "butSelectAll")->click();
        Ok(d);
    });
    EXPECT_EQ(TModal::Exec(&dlg), QDialog::Accepted);
    // The first and last of the eight items are selected.
    EXPECT_TRUE(dlg.Selected(0) && dlg.Selected(7));
}

TEST_F(Holidays, BulkChangeOfTickedHolidaysFromTheMainWindow)
{
    // Row 1's 3 is an enabled one-off holiday.
    SetHoliday(0, 1, Days(2009, 1, 1));
    SetHoliday(1, 3, Days(2009, 1, 7));
    TMainForm main(*Data);
    main.show();
    // Opens the holiday editor docked in the main window.
    main.actEditHolidays->trigger();
    ASSERT_EQ(main.DockedEditor(), main.HolidaysForm);
    // Nothing is ticked yet, so the bulk change is refused.
    main.actEditChangeSelected->trigger();
    EXPECT_EQ(TMessageBox::Last().Text, "Не выбрано ни одного праздника!");

    // Ticks every row, disabled ones included.
    main.actEditSelectAll->trigger();
    Next([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Изменить выбранное");
        Ok(d);  // all three at "Без изменений"
        EXPECT_EQ(TMessageBox::Last().Text, "Не указаны операции изменения данных!");
        EXPECT_EQ(TMessageBox::Last().Caption, "Изменить выбранное");
        auto* status = In<QComboBox>(d, "cbStatus");
        // Status position 1 disables the holidays and greys the other two lists; position 0
        // enables them again.
        status->setCurrentIndex(1);
        EXPECT_FALSE(In<QComboBox>(d, "cbPersist")->isEnabled());
        EXPECT_FALSE(In<QComboBox>(d, "cbType")->isEnabled());
        status->setCurrentIndex(0);
        EXPECT_TRUE(In<QComboBox>(d, "cbType")->isEnabled());
        In<QComboBox>(d, "cbPersist")->setCurrentIndex(1);
        In<QComboBox>(d, "cbType")->setCurrentIndex(2);
        Ok(d);
    });
    main.actEditChangeSelected->trigger();
    EXPECT_EQ(TModal::Opened(), QStringList{"MultiHolidaysForm"});
    // Persist position 1 and type position 2 turn both enabled rows into 5, row 1 losing its
    // one-off 2 and gaining type 2's 4.
    EXPECT_EQ(Data->cdsHolidays.At(0).H_FLAGS, 5);
    EXPECT_EQ(Data->cdsHolidays.At(1).H_FLAGS, 5);
    EXPECT_EQ(Data->cdsHolidays.At(2).H_FLAGS, 0);
    EXPECT_FALSE(Data->cdsHolidays.At(2).IS_CHANGED) << "a disabled holiday is skipped";
    EXPECT_TRUE(Data->Modified);

    // Status position 1 alone disables the ticked enabled rows.
    Next([](QDialog* d) {
        In<QComboBox>(d, "cbStatus")->setCurrentIndex(1);
        Ok(d);
    });
    main.actEditChangeSelected->trigger();
    // Disabling zeroes row 1's flags and date.
    EXPECT_EQ(Data->cdsHolidays.At(1).H_FLAGS, 0);
    EXPECT_EQ(Data->cdsHolidays.At(1).H_DATE, 0);
    // Cleared so the session end runs with no pending change.
    Data->Modified = false;
    main.QueryEndSession();
}

TEST_F(TimeZones, IntervalChecks)
{
    struct Case {
        const char* start;
        const char* end;
        const char* message;  // nullptr = accepted
    };
    // Equal start and end, also 00:00 to 00:00, are accepted; 24:00 and minute 60 are out of
    // range; a one-digit hour is read.
    const std::vector<Case> cases = {
        {"08:00", "07:59", "Окончание интервала меньше начала интервала!"},
        {"08:00", "08:00", nullptr},
        {"00:00", "00:00", nullptr},
        {"24:00", "08:00", "Неверно указано начало интервала!"},
        {"08:00", "08:60", "Неверно указано окончание интервала!"},
        {"8:15", "23:59", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.end);
        Data->NewConfig(1000, 1000);
        TTimeZonesForm form(*Data);
        TMessageBox::ClearHistory();
        Next([&c](QDialog* d) {
            // Row 4 is shown as number 5.
            EXPECT_EQ(In<QLineEdit>(d, "edNum")->text(), "5");
            // Fills the second interval: days 1 and 7 and the box cbT2_2.
            In<QLineEdit>(d, "edStart2")->setText(c.start);
            In<QLineEdit>(d, "edEnd2")->setText(c.end);
            In<QCheckBox>(d, "cbDay2_1")->setChecked(true);
            In<QCheckBox>(d, "cbDay2_7")->setChecked(true);
            In<QCheckBox>(d, "cbT2_2")->setChecked(true);
            Ok(d);
            // A refused OK leaves the dialog open, so the script cancels it.
            if (c.message)
                In<QPushButton>(d, "butCancel")->click();
        });
        form.EditRow(4);
        const TTimeZoneRow& r = Data->cdsTimeZones.At(4);
        if (c.message) {
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, c.message);
            EXPECT_EQ(TMessageBox::Last().Caption, "Редактирование");
            // A refused interval leaves the row without a change mark.
            EXPECT_FALSE(r.IS_CHANGED);
        } else {
            EXPECT_TRUE(TMessageBox::History().empty());
            auto v = TAppData::StrToInterval(r.INT2);
            // The day mask: days 1 and 7 are bits 0 and 6, 1 + 64 = 0x41; v[5] of 2 is cbT2_2's
            // bit.
            EXPECT_EQ(v[4], 0x41);
            EXPECT_EQ(v[5], 2);
            EXPECT_TRUE(r.IS_CHANGED);
            // The first interval stays at six zeros.
            EXPECT_EQ(r.INT1, "0,0,0,0,0,0");
        }
    }
}

TEST_F(TimeZones, UnchangedZoneIsNotWrittenAndClearAllEmptiesIt)
{
    TTimeZoneRow r = Data->cdsTimeZones.At(0);
    // Six numbers: 08:00 to 17:30, day mask 31 = 0b11111 for days 1 to 5, and 1 for cbT1_1.
    r.INT1 = "8,0,17,30,31,1";
    r.INT3 = "";  // the empty text is the zero interval
    ASSERT_TRUE(Data->cdsTimeZones.PostAt(0, r));
    TTimeZonesForm form(*Data);
    Next([](QDialog* d) {
        EXPECT_EQ(In<QLineEdit>(d, "edStart1")->text(), "08:00");
        EXPECT_EQ(In<QLineEdit>(d, "edEnd1")->text(), "17:30");
        EXPECT_TRUE(In<QCheckBox>(d, "cbDay1_5")->isChecked());
        EXPECT_FALSE(In<QCheckBox>(d, "cbDay1_6")->isChecked());
        EXPECT_TRUE(In<QCheckBox>(d, "cbT1_1")->isChecked());
        Ok(d);
    });
    form.EditRow(0);
    // Confirming the stored values writes nothing.
    EXPECT_FALSE(Data->cdsTimeZones.At(0).IS_CHANGED);
    EXPECT_FALSE(Data->Modified);

    Next([](QDialog* d) {
        // Clear all sets every time to 00:00 and unticks every box.
        In<QPushButton>(d, "butClearAll")->click();
        EXPECT_EQ(In<QLineEdit>(d, "edEnd1")->text(), "00:00");
        EXPECT_FALSE(In<QCheckBox>(d, "cbT1_1")->isChecked());
        Ok(d);
    });
    form.EditRow(0);
    // An emptied interval is stored as six zeros and has no name.
    EXPECT_EQ(Data->cdsTimeZones.At(0).INT1, "0,0,0,0,0,0");
    EXPECT_TRUE(Data->cdsTimeZones.At(0).IS_CHANGED);
    EXPECT_TRUE(Data->cdsTimeZones.At(0).Int1Name.isEmpty());
    EXPECT_TRUE(Data->Modified);
}

TEST_F(Links, RelayEventOpensWithoutSourceType)
{
    // For both stored codes the dialog opens with no source type, so no events are listed.
    for (int code : {13, 14}) {
        SCOPED_TRACE(code);
        Data->NewConfig(1000, 1000);
        SetLink(0, code, 2, 1, 0, 0, 0);
        TLinksForm form(*Data);
        TMessageBox::ClearHistory();
        Next([](QDialog* d) {
            // Link row 0 is shown as number 1, active.
            EXPECT_EQ(In<QLineEdit>(d, "edLinkNum")->text(), "1");
            EXPECT_TRUE(In<QCheckBox>(d, "cbActive")->isChecked());
            // -1: no source type chosen.
            EXPECT_EQ(In<QComboBox>(d, "cbSrcType")->currentIndex(), -1);
            EXPECT_EQ(In<QComboBox>(d, "cbEvent")->count(), 0);
            Ok(d);
            // OK without a source type is refused.
            EXPECT_EQ(TMessageBox::Last().Text, "Не указан источник события!");
            // Choosing source type position 3 refills the source list.
            In<QComboBox>(d, "cbSrcType")->setCurrentIndex(3);
            // The stored source (2) is chosen again in the new list.
            EXPECT_EQ(In<QComboBox>(d, "cbSource")->currentText(), "Дополнительный вход 3");
            Ok(d);
            EXPECT_EQ(TMessageBox::Last().Text, "Не указано событие!");
            // Event list position 0.
            In<QComboBox>(d, "cbEvent")->setCurrentIndex(0);
            EXPECT_EQ(In<QComboBox>(d, "cbEvent")->currentText(), "Тревога");
            Ok(d);
        });
        form.EditRow(0);
        const TLinkRow& r = Data->cdsLinks.At(0);
        // The chosen event is stored as code 11; source and action keep their stored values.
        EXPECT_EQ(r.EV_CODE, 11);
        EXPECT_EQ(r.EV_SOURCE, 2);
        EXPECT_EQ(r.ACTION, 1);
        EXPECT_TRUE(r.IS_CHANGED);
        // One message for the missing source and one for the missing event.
        EXPECT_EQ(TMessageBox::History().size(), 2u);
    }
}

TEST_F(Links, MoveAllSubscribersStoresDeviceZeroAndFreePass)
{
    // Link 4: code 0, source 1, action 3, device 2, data 10, filter 1.
    SetLink(4, 0, 1, 3, 2, 10, 1);
    TLinksForm form(*Data);
    Next([](QDialog* d) {
        // The stored values read back as list positions and the number 10.
        EXPECT_EQ(In<QComboBox>(d, "cbSrcType")->currentIndex(), 2);
        EXPECT_EQ(In<QComboBox>(d, "cbSource")->currentIndex(), 1);
        EXPECT_EQ(In<QSpinBox>(d, "edParam")->value(), 10);
        EXPECT_EQ(In<QComboBox>(d, "cbTarget")->currentIndex(), 2);
        auto* action = In<QComboBox>(d, "cbAction");
        // Action position 4 moves every subscriber: the target list is disabled and the parameter
        // becomes a zone list.
        action->setCurrentIndex(4);
        EXPECT_FALSE(In<QComboBox>(d, "cbTarget")->isEnabled());
        EXPECT_EQ(In<QLabel>(d, "lblParam")->text(), "Зона:");
        auto* zone = In<QComboBox>(d, "cbParam");
        EXPECT_TRUE(zone->isEnabled());
        // Position 0 is free pass and position n zone n, giving 255 entries.
        EXPECT_EQ(zone->count(), 255);
        EXPECT_EQ(zone->currentIndex(), 10) << "the stored L_DATA 10 is zone 10";
        zone->setCurrentIndex(0);
        EXPECT_EQ(zone->currentText(), "Свободный проход");
        Ok(d);
    });
    form.EditRow(4);
    const TLinkRow& r = Data->cdsLinks.At(4);
    // Position 4 is stored as action 5, with device 0 and free pass as data 255; the filter keeps
    // its 1.
    EXPECT_EQ(r.ACTION, 5);
    EXPECT_EQ(r.DEVICE, 0);
    EXPECT_EQ(r.L_DATA, 255);
    EXPECT_EQ(r.L_FILTER, 1);
}

// The parameter's label stands on the line of the list or number shown for
// the action, whichever of the two it is.
TEST_F(Links, ParameterLabelStandsBesideItsField)
{
    TLinkEditForm d;
    TLinkValues v;
    v.EvCode = 0;
    v.Action = 3;
    v.Data = 5;
    // v holds code 0, action 3 and data 5.
    d.SetValues(1, v);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // A widget's vertical centre in the dialog's coordinates.
    const auto middle = [&d](QWidget* w) { return w->mapTo(&d, w->rect().center()).y(); };
    auto* label = In<QLabel>(&d, "lblParam");
    // Action position 2 shows the number field, positions 3 and 4 the list.
    for (const auto& [action, field] : {std::pair{2, "edParam"}, {3, "cbParam"}, {4, "cbParam"}}) {
        In<QComboBox>(&d, "cbAction")->setCurrentIndex(action);
        // Lets the layout apply the visibility change before measuring.
        QCoreApplication::processEvents();
        QWidget* shown = In<QWidget>(&d, field);
        ASSERT_TRUE(shown->isVisible()) << field;
        // Centres may differ by at most 3 pixels.
        EXPECT_LE(std::abs(middle(label) - middle(shown)), 3) << label->text().toStdString();
    }
}

TEST_F(Links, ActionsStoreTheirDeviceAndParameter)
{
    struct Case {
        int action;  // list position
        int target;  // -1 = leave
        int param;   // list position or number
        int expAction, expDevice, expData;
        const char* message;
    };
    // First case: list position 3 with target 1 and parameter position 4 stores action 4, device 1
    // and data 5; the last case leaves no target and is refused.
    const std::vector<Case> cases = {
        {3, 1, 4, 4, 1, 5, nullptr},  // reader mode "ПИН"
        {3, 1, -1, 4, 1, 0, "Не указан режим считывателя!"},
        {5, 3, -1, 7, 3, 0, nullptr},  // grant access: no data
        {0, 2, 0, 1, 2, 0, nullptr},
        {2, -1, 200, 3, 0, 200, "Не указан целевой объект!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Data->NewConfig(1000, 1000);
        // Action 255 leaves no action chosen when the dialog opens.
        SetLink(0, 20, 0, 255, 255, 0, 0);
        TLinksForm form(*Data);
        TMessageBox::ClearHistory();
        Next([&c](QDialog* d) {
            EXPECT_EQ(In<QComboBox>(d, "cbAction")->currentIndex(), -1);
            In<QComboBox>(d, "cbAction")->setCurrentIndex(c.action);
            if (c.target >= 0)
                In<QComboBox>(d, "cbTarget")->setCurrentIndex(c.target);
            // Only stored action 3 takes a number; the others pick a list position, where -1
            // clears the choice.
            if (c.expAction == 3)
                In<QSpinBox>(d, "edParam")->setValue(c.param);
            else
                In<QComboBox>(d, "cbParam")->setCurrentIndex(c.param);
            Ok(d);
            // A refusal leaves the dialog open, so it is cancelled.
            if (c.message)
                In<QPushButton>(d, "butCancel")->click();
        });
        form.EditRow(0);
        const TLinkRow& r = Data->cdsLinks.At(0);
        if (c.message) {
            EXPECT_EQ(TMessageBox::Last().Text, c.message);
            EXPECT_FALSE(r.IS_CHANGED);
        } else {
            EXPECT_TRUE(TMessageBox::History().empty());
            EXPECT_EQ(r.ACTION, c.expAction);
            EXPECT_EQ(r.DEVICE, c.expDevice);
            EXPECT_EQ(r.L_DATA, c.expData);
        }
    }
}

// What the editor refuses to store, in the order it checks: the dialog stays
// open on the control to fix and nothing is written.
TEST_F(Links, MissingSourceActionOrZoneIsRefused)
{
    struct Case {
        std::function<void(QDialog*)> edit;
        const char* message;
        const char* focus;
    };
    // In checking order: no source object, no action, and moving every subscriber without a zone.
    const Case cases[] = {
        {[](QDialog* d) { In<QComboBox>(d, "cbSource")->setCurrentIndex(-1); },
         "Не указан объект источник события!", "cbSource"},
        {[](QDialog* d) { In<QComboBox>(d, "cbAction")->setCurrentIndex(-1); }, "Не указано действие!",
         "cbAction"},
        {[](QDialog* d) {
             In<QComboBox>(d, "cbAction")->setCurrentIndex(4);  // move every subscriber
             In<QComboBox>(d, "cbParam")->setCurrentIndex(-1);
         },
         "Не указана зона доступа!", "cbParam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Data->NewConfig(1000, 1000);
        SetLink(0, 0, 1, 3, 1, 5, 0);  // access granted at reader 2: pulse output 2
        TLinksForm form(*Data);
        TMessageBox::ClearHistory();
        Next([&c](QDialog* d) {
            // Shown so the move of focus to the faulty control takes effect.
            d->show();
            c.edit(d);
            Ok(d);
            // The dialog is still open: its result stays 0.
            EXPECT_EQ(d->result(), 0);
            ASSERT_NE(d->focusWidget(), nullptr);
            // Focus lands on the control named by the case.
            EXPECT_EQ(d->focusWidget()->objectName(), c.focus);
            In<QPushButton>(d, "butCancel")->click();
        });
        form.EditRow(0);
        // Exactly one message per case.
        EXPECT_EQ(TMessageBox::Last().Text, c.message);
        EXPECT_EQ(TMessageBox::History().size(), 1u);
        EXPECT_FALSE(Data->cdsLinks.At(0).IS_CHANGED);
        // The stored action 3 is untouched.
        EXPECT_EQ(Data->cdsLinks.At(0).ACTION, 3);
    }
}

// A row that went away while its editor was open cannot take the change:
// the operator is told so, in every table editor.
TEST_F(TablesTest, AChangeToARowThatWentAwayIsReported)
{
    TLinksForm links(*Data);
    // The script empties the links table while the editor is open, so the change has no row to go
    // to.
    Next([this](QDialog* d) {
        In<QComboBox>(d, "cbAction")->setCurrentIndex(0);
        In<QComboBox>(d, "cbTarget")->setCurrentIndex(0);
        Data->cdsLinks.Clear();
        Ok(d);
    });
    // Set after Next and before EditRow, so the editor opens on this row.
    SetLink(0, 0, 1, 3, 1, 5, 0);
    links.EditRow(0);
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу записать изменения!");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    // The failed write leaves Modified unset.
    EXPECT_FALSE(Data->Modified);
}

TEST_F(Links, UnchangedActiveLinkIsMarkedAndInactiveIsCleared)
{
    // Link 2: code 33, source 5, action 2, device 1.
    SetLink(2, 33, 5, 2, 1, 0, 0);
    TLinksForm form(*Data);
    Next([](QDialog* d) {
        // Source 5 is shown as time zone 6.
        EXPECT_EQ(In<QComboBox>(d, "cbSource")->currentText(), "Временная зона 6");
        EXPECT_EQ(In<QComboBox>(d, "cbEvent")->currentData().toInt(), 33);
        Ok(d);
    });
    form.EditRow(2);
    // OK on an active link marks it changed even with nothing edited.
    EXPECT_TRUE(Data->cdsLinks.At(2).IS_CHANGED);
    EXPECT_EQ(Data->cdsLinks.At(2).EV_SOURCE, 5);
    EXPECT_TRUE(Data->Modified);

    Next([](QDialog* d) {
        // Deactivating disables the action list.
        In<QCheckBox>(d, "cbActive")->setChecked(false);
        EXPECT_FALSE(In<QComboBox>(d, "cbAction")->isEnabled());
        Ok(d);
    });
    form.EditRow(2);
    const TLinkRow& r = Data->cdsLinks.At(2);
    // An inactive link is stored with code 255; the other fields must sum to 0.
    EXPECT_EQ(r.EV_CODE, 255);
    EXPECT_EQ(r.EV_SOURCE + r.ACTION + r.DEVICE + r.L_DATA + r.L_FILTER, 0);

    // An unused link left unused is not written.
    Data->ClearChanges();
    Next([](QDialog* d) { Ok(d); });
    form.EditRow(2);
    EXPECT_FALSE(Data->cdsLinks.At(2).IS_CHANGED);
    EXPECT_FALSE(Data->Modified);
}

TEST_F(Links, FilterOnlyForEventZero)
{
    // Link 0: event 0, action 7, filter 2.
    SetLink(0, 0, 0, 7, 0, 0, 2);
    TLinksForm form(*Data);
    Next([](QDialog* d) {
        auto* filter = In<QComboBox>(d, "cbFilter");
        EXPECT_TRUE(filter->isEnabled());
        EXPECT_EQ(filter->currentIndex(), 2);
        auto* event = In<QComboBox>(d, "cbEvent");
        // Choosing event 3 disables the filter, which applies only to event 0.
        event->setCurrentIndex(event->findData(3));
        EXPECT_FALSE(filter->isEnabled());
        In<QComboBox>(d, "cbSrcType")->setCurrentIndex(0);  // controller: no sources, no event 0
        EXPECT_FALSE(In<QComboBox>(d, "cbSource")->isEnabled());
        EXPECT_FALSE(filter->isEnabled());
        // Source type position 2 lists event 0 again.
        In<QComboBox>(d, "cbSrcType")->setCurrentIndex(2);
        EXPECT_EQ(event->currentData().toInt(), 0) << "the stored event is chosen again";
        EXPECT_TRUE(filter->isEnabled());
        // Event 26: the filter is disabled but keeps position 2.
        event->setCurrentIndex(event->findData(26));
        Ok(d);
    });
    form.EditRow(0);
    EXPECT_EQ(Data->cdsLinks.At(0).EV_CODE, 26);
    EXPECT_EQ(Data->cdsLinks.At(0).L_FILTER, 2) << "stored from the disabled list";
}

// The main window's "Изменить выбранное..." for links and time zones asks
// before it clears the ticked rows.
TEST_F(TablesTest, MainWindowClearsTickedLinksAndTimeZones)
{
    // Link 0 has event 0 and link 1 event 20; only link 1 is ticked later.
    SetLink(0, 0, 0, 7, 1, 0, 0);
    SetLink(1, 20, 2, 1, 0, 0, 0);
    TTimeZoneRow tz = Data->cdsTimeZones.At(3);
    // Time zone 3 gets a first interval so clearing shows as its name going empty.
    tz.INT1 = "8,0,17,0,31,0";
    ASSERT_TRUE(Data->cdsTimeZones.PostAt(3, tz));
    TMainForm main(*Data);
    main.show();
    struct Case {
        // Member pointer to the action that docks the case's editor.
        QAction* TMainForm::*open;
        const char* empty;
        const char* question;
        std::function<void()> tick;
        std::function<bool()> cleared;
    };
    const std::vector<Case> cases = {
        {&TMainForm::actEditLinks, "Не выбрано ни одной связи событий!", "Очистить выбранные связи событий?",
         [this] {
             TLinkRow r = Data->cdsLinks.At(1);
             r.IS_CHECKED = true;
             Data->cdsLinks.PostAt(1, r);
         },
         [this] { return Data->cdsLinks.At(1).EV_CODE == 255 && Data->cdsLinks.At(0).EV_CODE == 0; }},
        {&TMainForm::actEditTimeZones, "Не выбрано ни одной временной зоны!", "Очистить выбранные временные зоны?",
         [this] { Data->CheckAllTimeZones(true); }, [this] { return Data->cdsTimeZones.At(3).Int1Name.isEmpty(); }},
    };
    // Each case opens its editor, tries with nothing ticked, ticks, declines, then confirms.
    for (const Case& c : cases) {
        (main.*c.open)->trigger();
        SCOPED_TRACE(main.DockedEditor()->objectName().toStdString());
        TMessageBox::ClearHistory();
        main.actEditChangeSelected->trigger();
        EXPECT_EQ(TMessageBox::Last().Text, c.empty);
        c.tick();
        // The question is answered No: nothing is cleared or marked modified.
        TMessageBox::SetNextAnswer(QMessageBox::No);
        main.actEditChangeSelected->trigger();
        EXPECT_EQ(TMessageBox::Last().Text, c.question);
        EXPECT_FALSE(c.cleared());
        EXPECT_FALSE(Data->Modified);
        // Yes clears the ticked rows and sets Modified.
        TMessageBox::SetNextAnswer(QMessageBox::Yes);
        main.actEditChangeSelected->trigger();
        EXPECT_TRUE(c.cleared());
        EXPECT_TRUE(Data->Modified);
        // Reset for the next case.
        Data->Modified = false;
    }
    main.QueryEndSession();
}

TEST_F(TablesTest, GridRowFollowsTheTableAndBack)
{
    TLinksForm form(*Data);
    form.show();
    auto* grid = Find<QTableView>(&form, "dbgLinks");
    // Setting the grid's row moves the table's current row.
    grid->setCurrentIndex(grid->model()->index(7, 2));
    EXPECT_EQ(Data->cdsLinks.CurrentIndex(), 7);
    // Moving the table moves the grid's row back.
    Data->cdsLinks.MoveTo(40);
    EXPECT_EQ(form.CurrentRow(), 40);
    // Column 1 of the links grid is headed "Номер".
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Номер");
    EXPECT_GT(grid->horizontalHeader()->height(), 0);
}

TEST_F(TablesTest, HolidayAndLinkGridsTakeTheFocusWhenDocked)
{
    TMainForm main(*Data);
    main.show();
    main.activateWindow();
    // Made active so hasFocus can report the docked grid's focus.
    QApplication::setActiveWindow(&main);
    main.actEditHolidays->trigger();
    // Docking an editor hands the focus to its grid.
    EXPECT_TRUE(Find<QTableView>(main.HolidaysForm, "dbgHolidays")->hasFocus());
    main.actEditLinks->trigger();
    EXPECT_TRUE(Find<QTableView>(main.LinksForm, "dbgLinks")->hasFocus());
    main.QueryEndSession();
}
