// What an operator waits for in the configurator's windows, on the offscreen
// platform with the real windows: a 20000-cell file opened through File >
// Open until the card grid is painted; a journal of 65536 events filtered
// in the journal window until its grid is painted, and the filtered rows
// paginated for the report; one page-down in every grid. Wall time, median
// of several runs, against the goal of each row. Prints one table; not a
// test.
//
//   gui_bench [--runs N]
#include "Datetime.h"
#include "Dmappdata.h"
#include "Feventfilter.h"
#include "Fmain.h"
#include "Fvartekevents.h"
#include "Ueditorform.h"
#include "Ueventsmodel.h"
#include "Ueventsreporttable.h"
#include "Umessagebox.h"
#include "Varteklistitem.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The row count the card grid must show after File > Open; the first row's title calls this 20000
// cells.
constexpr int kCells = VRK_MAX_CELLS;
constexpr int kEvents = 65536;
constexpr int kAccessGranted = 0;  // the event code the first filter keeps

// Counts the paint events a widget receives.
class TPaintWatch : public QObject {
public:
    // Watches are put on viewports, where the paints arrive; Qt drops the filter when the watch is
    // destroyed.
    explicit TPaintWatch(QWidget* w) { w->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Count;
        // Returning false lets every paint through; the filter only counts.
        return false;
    }
};

// Reset by Measure at the start of each row and reported in its note.
int Forced = 0;  // paints the event loop left undone

// Lets the pending updates through; paints the grid by force when they did
// not reach it.
void PaintGrid(QTableView* grid, TPaintWatch& watch)
{
    // Compares the count around processEvents: when no paint came, repaint() paints the viewport
    // synchronously, so the timer never stops before a paint.
    const int before = watch.Count;
    QApplication::processEvents();
    if (watch.Count == before) {
        grid->viewport()->repaint();
        ++Forced;
    }
}

// The offscreen platform's complaint about every dialog shown would break
// up the table.
QtMessageHandler DefaultHandler = nullptr;

// Drops only messages containing "propagateSizeHints" and hands the rest to the handler that was
// installed before, which main saves in DefaultHandler.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    if (DefaultHandler)
        DefaultHandler(type, context, text);
}

// Sorts a copy. An even count averages the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives
// 2.5; for 7 runs it is the 4th smallest.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the table: median, fastest and slowest run in ms, the goal in ms, and Note for
// forced paints or the last error text.
struct TRow {
    std::string What;
    double Ms = 0;
    double Min = 0;
    double Max = 0;
    double GoalMs = 0;
    bool Failed = false;  // the action did not do what it should
    std::string Note;
};

// Every printed row is kept; main derives the summary and the exit status from them.
std::vector<TRow> Rows;

// Runs setup (untimed), then the timed action, runs times; the action
// returns an error text when it did not do what it should.
void Measure(const std::string& what, double goalMs, int runs, const std::function<void()>& setup,
             const std::function<std::string(QElapsedTimer&)>& action)
{
    // The timer is handed to the action so it can restart it, as the filter rows do at the
    // dialog's ok; setup time is never counted.
    std::vector<double> ms;
    std::string check;
    Forced = 0;
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer t;
        t.start();
        std::string err = action(t);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Only the last non-empty error is kept; any error marks the row failed.
        if (!err.empty())
            check = err;
    }
    // min_element and max_element need at least one run; main never lets runs drop below 1.
    TRow r{what, Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
           goalMs, !check.empty(), check};
    if (Forced > 0)
        r.Note += " (" + std::to_string(Forced) + " of " + std::to_string(runs) + " paints forced)";
    // met or MISSED compares the median with the goal; each row is flushed at once so it appears
    // before slower rows finish.
    std::printf("| %-52s | %9.1f | %9.1f | %9.1f | %6.0f | %-6s |%s\n", r.What.c_str(), r.Ms, r.Min, r.Max, r.GoalMs,
                r.Ms <= r.GoalMs ? "met" : "MISSED", r.Note.c_str());
    std::fflush(stdout);
    Rows.push_back(r);
}

// A busy configuration: 9 cells in 10 in use with a holder each, every
// holiday, time zone and link defined.
void FillConfig(TAppData& data)
{
    // The tables are turned into a config, each record is written there, and ConfigToTables
    // carries the result back to the tables.
    data.NewConfig(kCells, VRK_MAX_EVENTS);
    auto c = std::make_unique<TVrkConfig>();
    data.TablesToConfig(*c);
    static const char* const surnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов",
                                           "Васильев", "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов"};
    static const char* const names[] = {"Иван", "Пётр", "Олег", "Сергей", "Андрей", "Алексей", "Дмитрий"};
    for (int i = 0; i < c->CellCount; ++i) {
        TVrkCellRec& cell = c->Cells[size_t(i)];
        // Every cell with i % 10 == 9 stays empty: 9 of 10 cells are used.
        if (i % 10 == 9)
            continue;
        // Bit 1 is set in every used cell; 8 goes on each 53rd cell that is not a 17th, 2 on the
        // rest, and 4 on each 7th: i = 0 gives 5, i = 14 gives 7, i = 53 gives 9.
        cell.Flags = uint8_t(i % 17 == 0 ? 1 : i % 53 == 0 ? (1 | 8) : (1 | 2)) | uint8_t(i % 7 == 0 ? 4 : 0);
        // Card numbers step by 3; MakeJournal uses the same formula, so journal cards can match
        // holders.
        cell.CardNum = 0x00A10000 + i * 3;
        cell.Activate = EncodeDate(2026, 1 + i % 12, 1 + i % 28);
        // Cells whose index is a multiple of 3 get Deactivate 0.
        cell.Deactivate = i % 3 ? EncodeDate(2028, 12, 31) : 0;
        cell.Pin = uint16_t(i % 1000);
        cell.Tzr = {uint8_t(TZ_ALWAYS), uint8_t(1 + i % 64), uint8_t(i % 5 ? TZ_NEVER : 2), uint8_t(TZ_NEVER)};
        // Use limit 20 on every 11th cell, 255 elsewhere.
        cell.UseLimit = uint8_t(i % 11 ? 255 : 20);
        // Surname by i % 12, given name by block of 12, and i + 1 appended: i = 13 takes surname
        // 1, name 1 and the number 14.
        data.StoreCardholder(cell.CardNum, QString::fromUtf8(surnames[i % 12]) + QLatin1Char(' ') +
                                               QString::fromUtf8(names[(i / 12) % 7]) + QLatin1Char(' ') +
                                               QString::number(i + 1));
    }
    for (int i = 0; i < VRK_HOLIDAYS; ++i) {
        c->Holidays[size_t(i)].Flags = uint8_t(1 | (i % 3 ? 0 : 2));
        c->Holidays[size_t(i)].Date = EncodeDate(2026, 1 + i % 12, 1 + i % 28);
    }
    for (int i = 0; i < VRK_TIMEZONES; ++i)
        for (int n = 0; n < VRK_INTERVALS; ++n)
            c->TimeZones[size_t(i)].Intervals[size_t(n)] = {uint8_t(6 + n * 3), uint8_t(i % 60), uint8_t(8 + n * 3),
                                                            uint8_t(30), uint8_t(0x1F), uint8_t(n % 2 ? 1 : 0)};
    // Every link slot is filled, codes cycling over 0 to 41, sources and devices over 0 to 3.
    for (int i = 0; i < VRK_LINKS; ++i) {
        TVrkLinkRec& l = c->Links[size_t(i)];
        l.EvCode = i % 42;
        l.EvSource = i % 4;
        l.Action = 1 + i % 3;
        l.Device = i % 4;
        l.Data = 5;
        l.Filter = 0;
    }
    data.ConfigToTables(*c);
    data.RefreshCardholderLookup();
}

// A journal over the last 60 days, newest now: every other event an
// access granted, the rest spread over every code the filter knows.
std::vector<TVartekEvent> MakeJournal(int count)
{
    // step is 60/count days, so the oldest event lies 60 days back and the newest one step before
    // now; with 65536 events a step is about 79 s.
    std::vector<TVartekEvent> out(static_cast<size_t>(count));
    const TDateTime now = Now();
    const double step = 60.0 / count;
    // Codes a controller reports (the filter dialog lists them all).
    const std::vector<int> codes = TEventFilterForm::ListedCodes();
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        // A fixed seed and a linear congruential step make the journal the same on every run;
        // code, device, cell and data use different bit slices of seed.
        seed = seed * 1103515245u + 12345u;
        TVartekEvent& e = out[size_t(i)];
        e.Sn = i + 1;
        e.EvDateTime = now - (count - i) * step;
        // Odd indices always get access granted; even ones draw from the listed codes, which may
        // include it as well, so main counts the granted rows instead of assuming half.
        e.EvCode = i % 2 ? kAccessGranted : codes[(seed >> 16) % codes.size()];
        e.Device = int((seed >> 8) % 4);
        const int cell = int((seed >> 4) % kCells);
        // Card-carrying codes hold a card number from FillConfig's formula, e.g. cell 100 gives
        // 0x00A1012C; the other codes hold 0, 1 or 2.
        e.EvData = EventCarriesCard(e.EvCode, 1) ? uint32_t(0x00A10000 + cell * 3) : (seed >> 20) % 3;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A value below 1 becomes 1; --runs without a value, or any other argument, prints usage
        // and exits with 2.
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: gui_bench [--runs N]\n");
            return 2;
        }
    }
    // A platform already set is kept; only an empty variable becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Installed before QApplication exists, so its startup messages are filtered too.
    DefaultHandler = qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TMessageBox::SetTestMode(true);

    // Settings and side files in a throw-away folder.
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    TAppData data(nullptr, dir.path());
    FillConfig(data);
    const QString vrk = dir.filePath("big.vrk");
    if (!data.SaveToFile(vrk)) {
        std::fprintf(stderr, "gui_bench: cannot write %s\n", qPrintable(vrk));
        return 1;
    }
    // The heading's in-use count: table rows whose FLAGS has bit 1 set.
    int used = 0;
    for (int i = 0; i < data.cdsCards.RecordCount(); ++i)
        used += data.cdsCards.At(i).FLAGS & 1;

    TMainForm form(data);
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    // Found by object name; without it the bench stops with status 1.
    auto* cards = form.findChild<QTableView*>(QStringLiteral("dbgCards"));
    if (!cards) {
        std::fprintf(stderr, "gui_bench: no card grid\n");
        return 1;
    }
    TPaintWatch cardsPaint(cards->viewport());

    std::printf("offscreen platform, %d runs a row; main window %dx%d, card grid %dx%d; %d cells, %d in use "
                "with a holder each\n\n",
                runs, form.width(), form.height(), cards->viewport()->width(), cards->viewport()->height(), kCells,
                used);
    std::printf("| %-52s | %9s | %9s | %9s | %6s | %-6s |\n", "what the operator waits for", "median ms", "min ms",
                "max ms", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(8, '-').c_str(),
                std::string(8, '-').c_str());
    std::fflush(stdout);

    // ---- 1. File > Open of the 20000-cell file until the card grid is painted.
    Measure(
        "open 20000-cell .vrk until the card grid is painted", 300, runs,
        [&] {
            // Each run starts from an empty configuration with Modified cleared, and the next file
            // dialog is primed to return the saved file.
            data.NewConfig(kCells, VRK_MAX_EVENTS);
            data.Modified = false;
            QApplication::processEvents();
            TFileDialog::SetNextFileName(vrk);
        },
        [&](QElapsedTimer&) -> std::string {
            form.actFileOpen->trigger();
            PaintGrid(cards, cardsPaint);
            const QAbstractItemModel* m = cards->model();
            // The open counts only when every cell row is there and the first row's holder name
            // came back from the file.
            if (m->rowCount() != kCells || data.cdsCards.At(0).CardHolderName.isEmpty())
                return " (file not loaded)";
            return {};
        });

    // ---- 2. The journal window with 65536 events.
    TVartekRec rec{1, QStringLiteral("Проходная"), VartekConType::Udp, QStringLiteral("127.0.0.1"), 2000, QString()};
    TVartekEventsForm journal(data, rec, nullptr);
    // Nothing is read: no timer, loopback only, and the reading is cancelled
    // at once; the table is filled here instead.
    journal.Op()->Conn().SetTimerInterval(0);
    journal.Op()->Conn().SetLocalAddress("127.0.0.1");
    // 43000 plus 8 per value of pid % 1000: pid 12345 gives 43000 + 345 x 8 = 45760.
    journal.Op()->Conn().SetBasePort(43000 + int(QCoreApplication::applicationPid() % 1000) * 8);
    journal.resize(1100, 700);
    journal.show();
    journal.Op()->Cancel();
    QApplication::processEvents();
    for (const TVartekEvent& e : MakeJournal(kEvents))
        journal.Op()->Events().Append(e);
    QApplication::processEvents();
    auto* events = journal.findChild<QTableView*>(QStringLiteral("dbgEvents"));
    TPaintWatch eventsPaint(events->viewport());
    // Nothing is timed unless all rows reached the model and the grid is enabled.
    if (journal.Model()->rowCount() != kEvents || !events->isEnabled()) {
        std::fprintf(stderr, "gui_bench: the journal holds %d rows\n", journal.Model()->rowCount());
        return 1;
    }

    // The filter dialog is driven as the operator would; the clock starts
    // at its ok.
    auto resetFilter = [&] {
        // SetNextHandler answers the next modal dialog, which FilterClick opens, so each handler
        // is set before its FilterClick; this one resets the filter, making it the setup of the
        // filter rows.
        TModal::SetNextHandler([](QDialog* dlg) {
            dlg->findChild<QPushButton*>(QStringLiteral("butReset"))->click();
            dlg->findChild<QPushButton*>(QStringLiteral("butOk"))->click();
            return dlg->result();
        });
        journal.FilterClick();
        QApplication::processEvents();
    };
    int granted = 0;
    // Counted over the stored events, not the model, whose row count the filter changes.
    for (int i = 0; i < journal.Op()->Events().RecordCount(); ++i)
        granted += journal.Op()->Events().Row(i).EV_CODE == kAccessGranted;
    Measure(
        "journal 65536: filter \"access granted\" until painted", 100, runs, resetFilter,
        [&](QElapsedTimer& t) -> std::string {
            TModal::SetNextHandler([&](QDialog* dlg) {
                auto* list = dlg->findChild<QListWidget*>(QStringLiteral("lbEvents"));
                for (int i = 0; i < list->count(); ++i)
                    list->item(i)->setCheckState(
                        list->item(i)->text() == TAppData::EventName(kAccessGranted) ? Qt::Checked : Qt::Unchecked);
                // The clock restarts after the list is ticked, so only the ok and what follows are
                // timed.
                t.restart();
                dlg->findChild<QPushButton*>(QStringLiteral("butOk"))->click();
                return dlg->result();
            });
            journal.FilterClick();
            PaintGrid(events, eventsPaint);
            return journal.Model()->rowCount() == granted ? std::string() : " (wrong rows)";
        });
    Measure(
        "journal 65536: filter \"last 24 hours\" until painted", 100, runs, resetFilter,
        [&](QElapsedTimer& t) -> std::string {
            TModal::SetNextHandler([&](QDialog* dlg) {
                // The check accepts any count above 0 and below the full journal.
                dlg->findChild<QComboBox*>(QStringLiteral("cbPeriod"))->setCurrentIndex(3);
                t.restart();
                dlg->findChild<QPushButton*>(QStringLiteral("butOk"))->click();
                return dlg->result();
            });
            journal.FilterClick();
            PaintGrid(events, eventsPaint);
            const int n = journal.Model()->rowCount();
            return n > 0 && n < kEvents ? std::string() : " (wrong rows)";
        });

    // The report of the rows the grid shows (the "access granted" filter).
    resetFilter();
    TModal::SetNextHandler([](QDialog* dlg) {
        auto* list = dlg->findChild<QListWidget*>(QStringLiteral("lbEvents"));
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(list->item(i)->text() == TAppData::EventName(kAccessGranted) ? Qt::Checked
                                                                                                   : Qt::Unchecked);
        dlg->findChild<QPushButton*>(QStringLiteral("butOk"))->click();
        return dlg->result();
    });
    // This filter is applied once, untimed, so the report row measures only building the report
    // and counting its pages.
    journal.FilterClick();
    QApplication::processEvents();
    int pages = 0;
    Measure(
        "journal: report pages of the " + std::to_string(granted) + " filtered rows", 100, runs, [] {},
        [&](QElapsedTimer&) -> std::string {
            // Built anew on each run from ReportTable(); the row fails unless more than one A4
            // landscape page results.
            TEventsReport report(journal.ReportTable());
            pages = report.PageCount(TEventsReport::A4Landscape());
            return pages > 1 ? std::string() : " (no pages)";
        });

    // ---- 3. One page-down in each grid, from its first row.
    auto pageDown = [&](const std::string& what, QTableView* grid) {
        // One watch per call on the viewport; it is removed when the call returns.
        TPaintWatch watch(grid->viewport());
        int from = -1;
        Measure(
            "page-down: " + what, 100, runs,
            [&] {
                grid->setFocus();
                // Row 0 of the current column, or column 0 when there is no current index and
                // column() is -1.
                grid->setCurrentIndex(grid->model()->index(0, std::max(grid->currentIndex().column(), 0)));
                grid->scrollToTop();
                QApplication::processEvents();
                from = grid->currentIndex().row();
            },
            [&](QElapsedTimer&) -> std::string {
                QTest::keyClick(grid, Qt::Key_PageDown);
                PaintGrid(grid, watch);
                // Counts only when the current row moved below the row recorded in setup.
                return grid->currentIndex().row() > from ? std::string() : " (did not move)";
            });
    };
    // Back to every row for the journal.
    resetFilter();
    pageDown("journal, 65536 rows", events);
    journal.hide();

    form.activateWindow();
    // The card editor is shown before its grid's page-down is measured.
    form.actEditCards->trigger();
    QApplication::processEvents();
    pageDown("cards, 20000 rows", cards);
    const struct {
        QAction* Action;
        const char* Grid;
        const char* What;
    } tables[] = {
        {form.actEditHolidays, "dbgHolidays", "holidays, 32 rows"},
        {form.actEditTimeZones, "dbgTimeZones", "time zones, 64 rows"},
        {form.actEditLinks, "dbgLinks", "links, 100 rows"},
    };
    for (const auto& t : tables) {
        t.Action->trigger();
        QApplication::processEvents();
        auto* grid = form.findChild<QTableView*>(QString::fromLatin1(t.Grid));
        // A missing or hidden grid gets a printed line and no measurement, so it adds nothing to
        // Rows.
        if (!grid || !grid->isVisible()) {
            std::printf("| %-52s | no grid %s\n", t.What, t.Grid);
            continue;
        }
        pageDown(t.What, grid);
    }

    std::printf("\nwall time of each run; the clock stops once the grid has been painted (forced when the "
                "event loop did not paint it). Report: %d pages, A4 landscape.\n",
                pages);
    // Goals affect only the summary line; the exit status is 1 only when an action reported an
    // error.
    const bool allMet = std::all_of(Rows.begin(), Rows.end(), [](const TRow& r) { return r.Ms <= r.GoalMs; });
    const bool allOk = std::all_of(Rows.begin(), Rows.end(), [](const TRow& r) { return !r.Failed; });
    std::printf("%s\n", allMet ? "every goal met" : "goals missed");
    return allOk ? 0 : 1;
}
