/*
 * Reads a controller's journal with TVartekEventsOp into its TEventsTable and shows it in a grid
 * through TEventsModel. The table's reset and insert signals keep the model, the controls and the
 * event count in step as rows arrive. While the operation is not idle, the grid and the buttons
 * are locked. Filtering, printing and CSV export all work on the same table. Every way of leaving
 * the dialog cancels the operation.
 */
#include "Fvartekevents.h"

#include "Feventfilter.h"
#include "Ueventsmodel.h"
#include "Ueventsreporttable.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"
#include "Uopdialog.h"
#include "Ureportpreview.h"
#include "ui_Fvartekevents.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QHeaderView>

TVartekEventsForm::TVartekEventsForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekEventsForm>()), FData(data), FRec(rec),
      FOp(std::make_unique<TVartekEventsOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("VartekEventsForm"));
    FOp->Events().SetCardDisplayType(data.CardDisplayType());

    // The model is parented to the dialog, but the destructor deletes it explicitly after the grid
    // has let go of it.
    FModel = new TEventsModel(FOp->Events(), this);
    QTableView* grid = ui->dbgEvents;
    grid->setModel(FModel);
    // Fixed row heights keep a journal of 65536 rows smooth to scroll.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one font line plus 4 pixels high: a 16-pixel font gives 20-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    FitGridColumns(grid);

    connect(FOp.get(), &TVartekEventsOp::StateChanged, this, &TVartekEventsForm::UpdateControls);
    // The journal stays open after the reading: its end closes nothing.
    TOpWidgets widgets{nullptr, ui->pbProgress};
    widgets.CloseOnEnd = false;
    BindOperation(this, *FOp, widgets);
    // The info label takes its status text from this connection, because the widget set passes no
    // label.
    connect(FOp.get(), &TVartekOperation::StatusChanged, ui->lblInfo, &QLabel::setText);
    connect(&FOp->Events(), &TEventsTable::resetDone, this, &TVartekEventsForm::UpdateControls);
    // Each inserted row refreshes the count, so the count grows while the journal is read.
    connect(&FOp->Events(), &TEventsTable::inserted, this, &TVartekEventsForm::UpdateCount);
    connect(ui->butFilter, &QPushButton::clicked, this, &TVartekEventsForm::FilterClick);
    connect(ui->butPrint, &QPushButton::clicked, this, &TVartekEventsForm::PrintClick);
    connect(ui->butExportCsv, &QPushButton::clicked, this, &TVartekEventsForm::ExportCsvClick);
    connect(ui->butClose, &QPushButton::clicked, this, &QDialog::reject);
    ui->lblHeader->setText(QCoreApplication::translate("Fvartekevents", "    Журнал событий контроллера - ") +
                           FRec.Name);
    UpdateControls();
}

TVartekEventsForm::~TVartekEventsForm()
{
    // Cancelling first stops the reading before the model and the grid are taken down.
    FOp->Cancel();
    // The grid would read the journal once more while the dialog hides,
    // after the operation that owns it is gone.
    ui->dbgEvents->setModel(nullptr);
    delete FModel;
    FModel = nullptr;
}

void TVartekEventsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Holder names as the cardholder list has them now.
    QHash<int32_t, QString> users;
    users.reserve(FData.cdsUsers.RecordCount());
    for (int i = 0; i < FData.cdsUsers.RecordCount(); ++i) {
        const TUserRow& u = FData.cdsUsers.At(i);
        if (!users.contains(u.CARD_NUM))
            users.insert(u.CARD_NUM, u.FIO);
    }
    FOp->Events().SetUsers(users);
    ui->lblHeader->setText(tr("    Журнал событий контроллера - ") + FRec.Name);
    FOp->Start();
    // Reads the status text right after Start rather than waiting for the next StatusChanged.
    ui->lblInfo->setText(FOp->StatusText());
    // FStarted is now true, so this call can lock the controls for the run.
    UpdateControls();
}

void TVartekEventsForm::closeEvent(QCloseEvent* event)
{
    // Closing the window cancels the run, as done does.
    FOp->Cancel();
    QDialog::closeEvent(event);
}

void TVartekEventsForm::done(int result)
{
    FOp->Cancel();
    // Closes at once, without going through EndOperation.
    QDialog::done(result);
}

void TVartekEventsForm::UpdateControls()
{
    const auto state = FOp->State();
    // Before the first show FStarted is false, so the controls are enabled whatever the state.
    const bool reading = FStarted && state != TVartekEventsOp::Idle;
    ui->dbgEvents->setEnabled(!reading);
    ui->butFilter->setEnabled(!reading);
    // Print and export also need at least one visible row, so a filter that hides every event
    // disables them.
    const bool rows = FOp->Events().VisibleCount() > 0;
    ui->butPrint->setEnabled(!reading && rows);
    ui->butExportCsv->setEnabled(!reading && rows);
    ui->lblInfo->setVisible(reading);
    // The progress bar appears only in the Fetching state.
    ui->pbProgress->setVisible(state == TVartekEventsOp::Fetching);
    UpdateCount();
}

void TVartekEventsForm::UpdateCount()
{
    const TEventsTable& events = FOp->Events();
    // With a filter on, the label reads for example "shown 12 of 300"; otherwise it shows only the
    // total.
    ui->lblCount->setText(
        events.Filtered()
            ? tr("Показано событий: %1 из %2 (фильтр включен)").arg(events.VisibleCount()).arg(events.RecordCount())
            : tr("Событий: %1").arg(events.RecordCount()));
}

void TVartekEventsForm::FilterClick()
{
    TEventFilterForm dlg(FFilter, FData.CardDisplayType(), this);
    // A cancelled filter dialog keeps the old filter.
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return;
    FFilter = dlg.Data();
    FOp->Events().ApplyFilter(FFilter);
    // Refreshes the controls, because the filter may have changed the visible row count.
    UpdateControls();
}

TReportTable TVartekEventsForm::ReportTable() const
{
    return EventsReportTable(FOp->Events(), FRec.Name);
}

void TVartekEventsForm::PrintClick()
{
    TEventsReport report(ReportTable());
    TReportPreview preview(report, this);
    // The callbacks parent their dialogs to the preview. Capturing the preview by reference holds,
    // because the preview lives until Exec returns.
    preview.AskFileName = [&preview](const QString& caption, const QString& name, const QString& filter,
                                     const QString& suffix) {
        return TFileDialog::GetSaveFileName(&preview, caption, name, filter, suffix);
    };
    preview.ShowError = [&preview](const QString& text) {
        TMessageBox::Critical(&preview, TMessageBox::AppTitle(), text);
    };
    preview.ShowInfo = [&preview](const QString& text) {
        TMessageBox::Information(&preview, TMessageBox::AppTitle(), text);
    };
    TModal::Exec(&preview);
}

void TVartekEventsForm::ExportCsvClick()
{
    const QString path = TFileDialog::GetSaveFileName(this, tr("Экспорт в CSV"), QString(), tr("Файлы CSV (*.csv)"),
                                                      QStringLiteral("csv"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    // On failure, the error text that the exporter filled is shown.
    if (!ExportEventsCsv(FOp->Events(), path, error))
        TMessageBox::Critical(this, TMessageBox::AppTitle(), error);
}
