/*
 * Runs TVartekDownloadOp for one controller. The operation starts on the first show and drives the
 * info label, progress bar and progress label handed to BindOperation. Cancel and every other
 * close pass through EndOperation, which decides whether the dialog may close.
 */
#include "Fvartekdownload.h"

#include "ui_Fvartekdownload.h"

#include "Dmappdata.h"
#include "Uopdialog.h"

TVartekDownloadForm::TVartekDownloadForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekDownloadForm>()),
      FOp(std::make_unique<TVartekDownloadOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    ui->lblInfo->setVisible(false);
    ui->edController->setText(rec.Name);
    BindOperation(this, *FOp, {ui->lblInfo, ui->barProgress, ui->lblProgress});
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekDownloadForm::~TVartekDownloadForm() = default;

void TVartekDownloadForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Start is called once only, however often the dialog is shown.
    FOp->Start();
}

void TVartekDownloadForm::done(int result)
{
    if (EndOperation(*FOp))
        QDialog::done(result);
}
