/*
 * Runs TVartekUploadOp for one controller, using the image, the full flag and the network-settings
 * flag that the caller set beforehand. The operation starts on the first show and drives the info
 * label and both progress widgets. Closing passes through EndOperation.
 */
#include "Fvartekupload.h"

#include "ui_Fvartekupload.h"

#include "Dmappdata.h"
#include "Uopdialog.h"

TVartekUploadForm::TVartekUploadForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekUploadForm>()),
      FOp(std::make_unique<TVartekUploadOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    ui->lblInfo->setVisible(false);
    ui->edController->setText(rec.Name);
    BindOperation(this, *FOp, {ui->lblInfo, ui->barProgress, ui->lblProgress});
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekUploadForm::~TVartekUploadForm() = default;

void TVartekUploadForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Start is called once only, however often the dialog is shown.
    FOp->Start();
}

void TVartekUploadForm::done(int result)
{
    if (EndOperation(*FOp))
        QDialog::done(result);
}
