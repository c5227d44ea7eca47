/*
 * Shows the controller's date and time next to the computer's and sets the controller clock on
 * request. TVartekTimeOp fills both time edits through its signals and enables the sync button
 * through SyncEnabledChanged; the form itself only calls Sync. The operation starts on the first
 * show, and closing passes through EndOperation.
 */
#include "Fvartektime.h"

#include "Dmappdata.h"
#include "Uopdialog.h"
#include "ui_Fvartektime.h"

TVartekTimeForm::TVartekTimeForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekTimeForm>()),
      FOp(std::make_unique<TVartekTimeOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->lblInfo->hide();
    // Disabled until the operation reports that syncing is possible.
    ui->butSync->setEnabled(false);
    ui->edController->setText(rec.Name);

    BindOperation(this, *FOp, {ui->lblInfo});
    connect(FOp.get(), &TVartekTimeOp::SyncEnabledChanged, ui->butSync, &QWidget::setEnabled);
    connect(FOp.get(), &TVartekTimeOp::ControllerTime, ui->edVartekDateTime, &QLineEdit::setText);
    connect(FOp.get(), &TVartekTimeOp::ComputerTimeShown, ui->edPCDateTime, &QLineEdit::setText);
    connect(ui->butSync, &QPushButton::clicked, this, [this] { FOp->Sync(); });
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekTimeForm::~TVartekTimeForm() = default;

void TVartekTimeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Cleared before Start, so no old time shows before the first reading.
    ui->edVartekDateTime->clear();
    FOp->Start();
}

void TVartekTimeForm::done(int result)
{
    if (EndOperation(*FOp))
        QDialog::done(result);
}
