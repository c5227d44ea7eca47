#include "Fvartekdownload.h"

#include "ui_Fvartekdownload.h"

#include "Utransferform.h"

TVartekDownloadForm::TVartekDownloadForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekDownloadForm>()), FOp(std::make_unique<TVartekDownloadOp>(rec))
{
    ui->setupUi(this);
    ui->lblInfo->setVisible(false);
    ui->edController->setText(rec.Name);
    BindTransferOp(this, *FOp, data, ui->lblInfo, ui->lblProgress, ui->barProgress);
    connect(ui->butCancel, &QPushButton::clicked, this, &TVartekDownloadForm::reject);
}

TVartekDownloadForm::~TVartekDownloadForm() = default;

void TVartekDownloadForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    FOp->Start();
}

void TVartekDownloadForm::reject()
{
    if (CancelTransfer(*FOp))
        QDialog::reject();
}
