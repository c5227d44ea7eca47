#include "Fvartekupload.h"

#include "ui_Fvartekupload.h"

#include "Utransferform.h"

TVartekUploadForm::TVartekUploadForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekUploadForm>()), FOp(std::make_unique<TVartekUploadOp>(rec))
{
    ui->setupUi(this);
    ui->lblInfo->setVisible(false);
    ui->edController->setText(rec.Name);
    BindTransferOp(this, *FOp, data, ui->lblInfo, ui->lblProgress, ui->barProgress);
    connect(ui->butCancel, &QPushButton::clicked, this, &TVartekUploadForm::reject);
}

TVartekUploadForm::~TVartekUploadForm() = default;

void TVartekUploadForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    FOp->Start();
}

void TVartekUploadForm::reject()
{
    if (CancelTransfer(*FOp))
        QDialog::reject();
}
