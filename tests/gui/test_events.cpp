// The journal window against the in-process simulator and the filter dialog's
// rules, driven offscreen.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Feventfilter.h"
#include "Fvartekevents.h"
#include "Ueventsmodel.h"
#include "Ureportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimeEdit>

namespace {

class EventsGui : public GuiTestBase {
protected:
    // A journal window on a simulated controller, shown, ticked by hand.
    std::unique_ptr<TVartekEventsForm> Open(TOpsHarness& h, TAppData& data)
    {
        // Uses UdpRec(1) and no parent. Prepare ties the form's connection to the harness before
        // show, and the form is returned already shown so that the caller can drive it with
        // RunUntil.
        auto form = std::make_unique<TVartekEventsForm>(data, h.UdpRec(1), nullptr);
        h.Prepare(form->Op()->Conn());
        form->show();
        return form;
    }

    // Idle is the state the tests wait for once the journal has been read, whether or not it held
    // any events.
    static bool Idle(TVartekEventsForm& f) { return f.Op()->State() == TVartekEventsOp::Idle; }
};

// Sets every item of the list to checked or unchecked. The filter handlers use it to clear the
// event list before ticking single items.
void TickAll(QListWidget* list, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TEST_F(EventsGui, EmptyJournalEndsIdleWithReportAndExportDisabled)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.1");
    auto data = MakeData();
    auto form = Open(h, *data);
    EXPECT_EQ(form->windowTitle(), "Журнал событий");
    EXPECT_EQ(Find<QLabel>(form.get(), "lblHeader")->text(), "    Журнал событий контроллера - Контроллер");
    EXPECT_EQ(Find<QLabel>(form.get(), "lblInfo")->text(), "Подключаемся...");
    EXPECT_TRUE(Find<QLabel>(form.get(), "lblInfo")->isVisible());
    // Before the harness runs, the filter button is disabled and the info label says that it is
    // connecting.
    EXPECT_FALSE(Find<QPushButton>(form.get(), "butFilter")->isEnabled());
    ASSERT_TRUE(h.RunUntil(
        form->Op()->Conn(), [&] { return Idle(*form); }, 100));
    EXPECT_EQ(form->Model()->rowCount(), 0);
    // With no rows, print and CSV export stay disabled while the filter becomes usable, and the
    // info label and the progress bar are hidden.
    EXPECT_FALSE(Find<QPushButton>(form.get(), "butPrint")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(form.get(), "butExportCsv")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(form.get(), "butFilter")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(form.get(), "lblInfo")->isVisible());
    EXPECT_FALSE(Find<QProgressBar>(form.get(), "pbProgress")->isVisible());
}

TEST_F(EventsGui, ReadsColoursFiltersAndExports)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.1");
    // Fills 200 events and then adds one more. None of the filled events has code 0, as the
    // one-row result of the code-0 filter below shows.
    h.ctl->FillJournal(1, 200, 13);
    // The added event carries 0, 1 and 4660. It becomes the last row, shown as "Доступ
    // предоставлен" on "Считыватель 2" with the user whose number is 4660.
    h.ctl->AddEvent(0, 1, 4660);
    auto data = MakeData();
    // A user row with number 4660 lets the grid show a cardholder name for the added event.
    data->cdsUsers.Append(TUserRow{4660, QStringLiteral("Сидоров"), 1});
    auto form = Open(h, *data);
    auto* grid = Find<QTableView>(form.get(), "dbgEvents");
    // Stops in the middle of the fetch to check the busy state: grid disabled, progress bar
    // visible, print off.
    ASSERT_TRUE(h.RunUntil(
        form->Op()->Conn(), [&] { return form->Op()->State() == TVartekEventsOp::Fetching; }, 100));
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_TRUE(Find<QProgressBar>(form.get(), "pbProgress")->isVisible());
    EXPECT_EQ(Find<QLabel>(form.get(), "lblInfo")->text(), "Получение событий:");
    EXPECT_FALSE(Find<QPushButton>(form.get(), "butPrint")->isEnabled());
    ASSERT_TRUE(h.RunUntil(
        form->Op()->Conn(), [&] { return Idle(*form); }, 200));
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_EQ(Find<QProgressBar>(form.get(), "pbProgress")->value(), 100);
    TEventsModel* m = form->Model();
    // The 200 filled events plus the one added give 201 rows.
    ASSERT_EQ(m->rowCount(), 201);
    EXPECT_EQ(m->headerData(TEventsModel::colUser, Qt::Horizontal).toString(), "Абонент");
    // Every event's and device's name fits its column.
    for (const char* text : {"Отказ дост.: карта потеряна/украдена", "Изменение режима считывателя"})
        EXPECT_TRUE(FitsColumn(grid, "Событие", QString::fromUtf8(text), false));
    EXPECT_TRUE(FitsColumn(grid, "Устройство", "Считыватель 4", false));
    EXPECT_TRUE(FitsColumn(grid, "Дата и время", "28.12.26 23:58:58", false));
    // Index 200 is the 201st row, which is the added event.
    const int last = 200;
    EXPECT_EQ(m->data(m->index(last, TEventsModel::colMessage)).toString(), "Доступ предоставлен");
    EXPECT_EQ(m->data(m->index(last, TEventsModel::colDevice)).toString(), "Считыватель 2");
    EXPECT_EQ(m->data(m->index(last, TEventsModel::colUser)).toString(), "Сидоров");
    EXPECT_FALSE(m->data(m->index(last, TEventsModel::colData)).isValid());
    // The added event has no data value and, because code 0 has no colour, no background role at
    // all. Row 0 is grey.
    EXPECT_FALSE(m->data(m->index(last, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(240, 240, 240));
    EXPECT_EQ(m->data(m->index(0, TEventsModel::colDevice)).toString(), "Доп. выход 1");
    EXPECT_TRUE(Find<QPushButton>(form.get(), "butPrint")->isEnabled());

    // Only code 0 kept: one row; the settings are kept for the next use.
    TModal::SetNextHandler([](QDialog* dlg) {
        auto* list = dlg->findChild<QListWidget*>("lbEvents");
        TickAll(list, false);
        list->item(0)->setCheckState(Qt::Checked);
        dlg->findChild<QPushButton*>("butOk")->click();
        return dlg->result();
    });
    auto* count = Find<QLabel>(form.get(), "lblCount");
    EXPECT_EQ(count->text(), "Событий: 201");
    // FilterClick opens the dialog modally and the handler above answers it. List item 0 stands
    // for code 0, so one row is left.
    form->FilterClick();
    EXPECT_EQ(m->rowCount(), 1);
    // The filter data kept on the form records code 13 as off.
    EXPECT_FALSE(form->Filter().Events[13]);
    EXPECT_EQ(count->text(), "Показано событий: 1 из 201 (фильтр включен)");

    // CSV of what the grid shows.
    const QString path = Dir.filePath("j.csv");
    // The next save dialog returns this path, so the export writes there without any user input.
    TFileDialog::SetNextFileName(path);
    Find<QPushButton>(form.get(), "butExportCsv")->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The three pieces are the header line, the single filtered row and the empty piece after the
    // last '\n'. Lines end in "\r\n", which is why the row still ends with '\r'.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("201;\"")) << lines[1].toStdString();
    // The row ends with the 0, 1 and 4660 passed to AddEvent, followed by empty fields.
    EXPECT_TRUE(lines[1].endsWith(";0;1;4660;;\r"));

    // "Сбросить фильтр" and ok: neutral, every row shows.
    TModal::SetNextHandler([](QDialog* dlg) {
        dlg->findChild<QPushButton*>("butReset")->click();
        dlg->findChild<QPushButton*>("butOk")->click();
        return dlg->result();
    });
    form->FilterClick();
    EXPECT_EQ(m->rowCount(), 201);
    EXPECT_TRUE(form->Filter().IsNeutral());
    EXPECT_EQ(count->text(), "Событий: 201");

    // A cancelled dialog changes nothing.
    TModal::SetNextHandler([](QDialog* dlg) {
        // On Cancel the unticked list is thrown away, so the filter and the 201 rows stay as they
        // were.
        TickAll(dlg->findChild<QListWidget*>("lbEvents"), false);
        dlg->findChild<QPushButton*>("butCancel")->click();
        return dlg->result();
    });
    form->FilterClick();
    EXPECT_EQ(m->rowCount(), 201);
}

TEST_F(EventsGui, ModelServesAFullJournal)
{
    TEventsTable table;
    TEventsModel model(table);
    int inserts = 0;
    // Counts rowsInserted signals. A count of 65536 afterwards means one signal for each appended
    // event.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    // The view watches while the rows arrive, as the window's grid does.
    QTableView view;
    view.setModel(&model);
    // Fixed section heights give every row the same height, so scrolling to the end needs no
    // row-by-row measuring.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(600, 400);
    view.show();
    for (int i = 0; i < 65536; ++i) {
        TVartekEvent e;
        e.Sn = i;
        // Dates are day numbers, so adding i/1440 moves each event one minute on. The codes cycle
        // through 0 to 41.
        e.EvDateTime = 46000 + i / 1440.0;
        e.EvCode = i % 42;
        table.Append(e);
    }
    EXPECT_EQ(inserts, 65536);
    ASSERT_EQ(model.rowCount(), 65536);
    view.scrollToBottom();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // The row just above the viewport's bottom edge must be the last one, 65535.
    EXPECT_EQ(view.rowAt(view.viewport()->height() - 2), 65535);
    // 65535 % 42 is 15, so the last row must show the name of event 15.
    EXPECT_EQ(model.data(model.index(65535, TEventsModel::colMessage)).toString(), TAppData::EventName(65535 % 42));
}

TEST(EventsModel, RowColoursByCode)
{
    // Background colour per event code. An invalid QColor means the row gets no background role.
    const QColor red(255, 192, 192), green(192, 255, 192), grey(240, 240, 240), yellow(255, 255, 192);
    // The first group holds the codes that get no colour, including 255.
    const std::vector<std::pair<std::vector<int>, QColor>> table = {
        {{0, 19, 24, 26, 29, 30, 31, 36, 39, 40, 42, 255}, QColor()},
        {{1, 5, 10, 11, 15, 17, 20, 22, 25, 28, 35, 37, 41}, red},
        {{12, 16, 18, 21, 23}, green},
        {{13, 14, 33, 34}, grey},
        {{27, 32, 38}, yellow},
    };
    // Each code is checked on its own, and the code is put into the failure message.
    for (const auto& [codes, colour] : table)
        for (int code : codes)
            EXPECT_EQ(TEventsModel::RowColor(code), colour) << code;
}

// Every rule of the filter dialog: what it shows, what it enables, what it
// refuses and what it stores.
class FilterGui : public GuiTestBase {
protected:
    // Each test starts from the default filter and may change it before Make builds the form.
    TEventFilterData data = TEventFilterData::Default();

    std::unique_ptr<TEventFilterForm> Make()
    {
        // The form is built from the fixture's data and shown, so that enabled states are checked
        // on a visible dialog.
        auto f = std::make_unique<TEventFilterForm>(data, 0);
        f->show();
        return f;
    }
};

TEST_F(FilterGui, ShowsTheSettingsAndEnablesThePickers)
{
    // Period 5 with begin ticked. The begin date and time editors receive the two halves of Begin:
    // 4 March 2026 and 05:06:07.
    data.Period = 5;
    data.BeginUsed = true;
    data.Begin = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7);
    data.Card = 0x00010002;
    data.Device = 3;
    // Code 13 is off, so list item 13 is unticked while item 12 stays ticked.
    data.Events[13] = false;
    auto f = Make();
    EXPECT_EQ(f->windowTitle(), "Фильтр");
    auto* list = Find<QListWidget>(f.get(), "lbEvents");
    // The 38 items do not map one to one onto codes: item 29 already stands for code 32, and the
    // last item, 37, stands for code 41.
    ASSERT_EQ(list->count(), 38);
    EXPECT_EQ(list->item(29)->text(), TAppData::EventName(32));
    EXPECT_EQ(list->item(37)->text(), TAppData::EventName(41));
    EXPECT_EQ(list->item(13)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(12)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QDateEdit>(f.get(), "dtpBeginDate")->date(), QDate(2026, 3, 4));
    EXPECT_EQ(Find<QTimeEdit>(f.get(), "dtpBeginTime")->time(), QTime(5, 6, 7));
    // The card is shown as CardNumToStr renders it with 0 as its second argument.
    EXPECT_EQ(Find<QLineEdit>(f.get(), "edCard")->text(), TAppData::CardNumToStr(0x00010002, 0));
    EXPECT_EQ(Find<QComboBox>(f.get(), "cbDevice")->currentIndex(), 3);

    auto* period = Find<QComboBox>(f.get(), "cbPeriod");
    auto* begin = Find<QCheckBox>(f.get(), "cbBegin");
    auto* end = Find<QCheckBox>(f.get(), "cbEnd");
    EXPECT_TRUE(begin->isEnabled());
    EXPECT_TRUE(Find<QDateEdit>(f.get(), "dtpBeginDate")->isEnabled());
    // Begin is ticked, so its pickers are enabled. End is not ticked, so its pickers stay off
    // until its box is ticked.
    EXPECT_FALSE(Find<QDateEdit>(f.get(), "dtpEndDate")->isEnabled());
    end->setChecked(true);
    EXPECT_TRUE(Find<QTimeEdit>(f.get(), "dtpEndTime")->isEnabled());
    // Period index 1 disables both boxes and every picker, whether ticked or not.
    period->setCurrentIndex(1);
    EXPECT_FALSE(begin->isEnabled());
    EXPECT_FALSE(end->isEnabled());
    EXPECT_FALSE(Find<QDateEdit>(f.get(), "dtpBeginDate")->isEnabled());
    EXPECT_FALSE(Find<QTimeEdit>(f.get(), "dtpEndTime")->isEnabled());

    // Reset: period, card, device and events; the boxes stay.
    Find<QPushButton>(f.get(), "butReset")->click();
    EXPECT_EQ(period->currentIndex(), 0);
    EXPECT_TRUE(Find<QLineEdit>(f.get(), "edCard")->text().isEmpty());
    EXPECT_EQ(Find<QComboBox>(f.get(), "cbDevice")->currentIndex(), 0);
    EXPECT_EQ(list->item(13)->checkState(), Qt::Checked);
    EXPECT_TRUE(begin->isChecked());
}

TEST_F(FilterGui, RefusesInOrderAndStoresWhatItShows)
{
    struct Case {
        const char* name;
        std::function<void(TEventFilterForm*)> set;
        const char* message;  // nullptr = accepted
        const char* focus;
    };
    // Puts the period on 5, where the boxes are enabled, then sets both boxes and all four
    // pickers.
    const auto pickers = [](TEventFilterForm* f, bool b, QDateTime bt, bool e, QDateTime et) {
        f->findChild<QComboBox*>("cbPeriod")->setCurrentIndex(5);
        f->findChild<QCheckBox*>("cbBegin")->setChecked(b);
        f->findChild<QCheckBox*>("cbEnd")->setChecked(e);
        f->findChild<QDateEdit*>("dtpBeginDate")->setDate(bt.date());
        f->findChild<QTimeEdit*>("dtpBeginTime")->setTime(bt.time());
        f->findChild<QDateEdit*>("dtpEndDate")->setDate(et.date());
        f->findChild<QTimeEdit*>("dtpEndTime")->setTime(et.time());
    };
    // t2 is one second after t1.
    const QDateTime t1(QDate(2026, 5, 1), QTime(8, 0, 0)), t2(QDate(2026, 5, 1), QTime(8, 0, 1));
    // Each case changes one thing on a fresh form. A message means OK must be refused with exactly
    // that text, and focus names the widget that must then hold the focus. An end time equal to
    // the begin is refused just as an earlier one is. 70000 is above 65535, the most that 16 bits
    // hold. An end alone is accepted.
    const std::vector<Case> cases = {
        {"no box", [&](TEventFilterForm* f) { pickers(f, false, t1, false, t2); },
         "Не указано начало и окончание диапазона!", nullptr},
        {"end equals begin", [&](TEventFilterForm* f) { pickers(f, true, t1, true, t1); },
         "Конечная дата и время меньше или равна начальной!", nullptr},
        {"end before begin", [&](TEventFilterForm* f) { pickers(f, true, t2, true, t1); },
         "Конечная дата и время меньше или равна начальной!", nullptr},
        {"only an end", [&](TEventFilterForm* f) { pickers(f, false, t2, true, t1); }, nullptr, nullptr},
        {"bad card", [](TEventFilterForm* f) { f->findChild<QLineEdit*>("edCard")->setText("12x"); },
         "Неверно указан номер карты!", "edCard"},
        {"card too big", [](TEventFilterForm* f) { f->findChild<QLineEdit*>("edCard")->setText("1,70000"); },
         "Неверно указан номер карты!", "edCard"},
        {"no event", [](TEventFilterForm* f) { f->findChild<QPushButton*>("butClearAll")->click(); },
         "Не выбрано ни одного события!", "lbEvents"},
        {"card and device",
         [](TEventFilterForm* f) {
             f->findChild<QLineEdit*>("edCard")->setText("1,2");
             f->findChild<QComboBox*>("cbDevice")->setCurrentIndex(2);
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        // The history is cleared so that the size check below counts only this case's box.
        TMessageBox::ClearHistory();
        auto f = Make();
        // QApplication::focusWidget reports focus only inside the active window, so the form is
        // made active before its focus is checked.
        QApplication::setActiveWindow(f.get());
        c.set(f.get());
        Find<QPushButton>(f.get(), "butOk")->click();
        if (c.message) {
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, QString::fromUtf8(c.message));
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
            EXPECT_EQ(TMessageBox::Last().Caption, "Конфигуратор VARTEK Easy");
            // 0 is QDialog::Rejected: a refused OK leaves the form open and without an accepted
            // result.
            EXPECT_EQ(f->result(), 0);
            EXPECT_TRUE(f->isVisible());
            if (c.focus) {
                EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                          QString::fromLatin1(c.focus));
            }
        } else {
            EXPECT_TRUE(TMessageBox::History().empty());
            EXPECT_EQ(f->result(), QDialog::Accepted);
        }
    }
}

TEST_F(FilterGui, AcceptStoresEveryField)
{
    data.Events[30] = false;  // a code without a list item keeps its flag
    auto f = Make();
    // Period 5 with only the end box ticked. The begin date is still set and is expected to be
    // stored.
    Find<QComboBox>(f.get(), "cbPeriod")->setCurrentIndex(5);
    Find<QCheckBox>(f.get(), "cbEnd")->setChecked(true);
    Find<QDateEdit>(f.get(), "dtpEndDate")->setDate(QDate(2026, 6, 2));
    Find<QTimeEdit>(f.get(), "dtpEndTime")->setTime(QTime(13, 14, 15));
    Find<QDateEdit>(f.get(), "dtpBeginDate")->setDate(QDate(2026, 6, 1));
    // Blanks alone count as no card. They are not refused and are stored as 0.
    Find<QLineEdit>(f.get(), "edCard")->setText("  ");
    Find<QComboBox>(f.get(), "cbDevice")->setCurrentIndex(4);
    // Item 36 is code 40, so code 40 is stored as off while code 41 stays on.
    Find<QListWidget>(f.get(), "lbEvents")->item(36)->setCheckState(Qt::Unchecked);  // code 40
    Find<QPushButton>(f.get(), "butOk")->click();
    ASSERT_EQ(f->result(), QDialog::Accepted);
    // Data() returns what OK stored from the form.
    const TEventFilterData& d = f->Data();
    EXPECT_EQ(d.Period, 5);
    EXPECT_FALSE(d.BeginUsed);
    EXPECT_TRUE(d.EndUsed);
    EXPECT_DOUBLE_EQ(d.End, EncodeDate(2026, 6, 2) + EncodeTime(13, 14, 15));
    EXPECT_DOUBLE_EQ(d.Begin, EncodeDate(2026, 6, 1));  // stored although unticked
    EXPECT_EQ(d.Card, 0);
    EXPECT_EQ(d.Device, 4);
    EXPECT_FALSE(d.Events[40]);
    EXPECT_FALSE(d.Events[30]);
    EXPECT_TRUE(d.Events[41]);
}

// The report shows the rows as the grid does: filtered, in the grid's order.
TEST_F(EventsGui, ReportPreviewGetsTheGridsRows)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.1");
    // 120 filled events, then five of code 38. Only those five pass the filter set below.
    h.ctl->FillJournal(60000, 120, 0);
    for (int i = 0; i < 5; ++i)
        h.ctl->AddEvent(38, 0, 1);
    auto data = MakeData();
    auto form = Open(h, *data);
    ASSERT_TRUE(h.RunUntil(
        form->Op()->Conn(), [&] { return Idle(*form); }, 200));
    // Ticks only the item whose text is event 38's name, so the match does not depend on item
    // positions.
    TModal::SetNextHandler([](QDialog* dlg) {
        auto* list = dlg->findChild<QListWidget*>("lbEvents");
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(list->item(i)->text() == TAppData::EventName(38) ? Qt::Checked
                                                                                          : Qt::Unchecked);
        dlg->findChild<QPushButton*>("butOk")->click();
        return dlg->result();
    });
    form->FilterClick();
    ASSERT_EQ(form->Model()->rowCount(), 5);
    int pages = -1, rows = -1;
    QString controller;
    // The preview is answered without being shown. updatePreview lays out the pages so that
    // pageCount is known, and returning Rejected closes the preview.
    TModal::SetNextHandler([&](QDialog* dlg) {
        auto* preview = qobject_cast<TReportPreview*>(dlg);
        if (preview) {
            preview->PreviewWidget()->updatePreview();
            pages = preview->PreviewWidget()->pageCount();
        }
        return int(QDialog::Rejected);
    });
    Find<QPushButton>(form.get(), "butPrint")->click();
    // The last modal dialog opened by the print button is the report preview.
    EXPECT_EQ(TModal::Opened().back(), "ReportPreview");
    EXPECT_EQ(pages, 1);
    // ReportTable supplies the rows and the controller name that the report is built from.
    const TReportTable t = form->ReportTable();
    rows = int(t.Rows.size());
    controller = t.Controller;
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(controller, "Контроллер");
    // Row by row, the report follows the filtered grid. Column 1 holds the event name, and column
    // 0 holds the date of the grid's visible row i as formatted by EventReportDateTime.
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(t.Rows[size_t(i)][1], TAppData::EventName(38));
        EXPECT_EQ(t.Rows[size_t(i)][0], EventReportDateTime(form->Op()->Events().Visible(i).EV_DATETIME));
    }
}
