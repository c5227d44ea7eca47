/*
 * Asks how to upload a configuration: in full or only the changes, and with or without the network
 * settings. The caller reads Full and WithoutNetSettings after the dialog is accepted.
 */
#include "Fvartekuploadtype.h"

#include "ui_Fvartekuploadtype.h"

TVartekUploadTypeForm::TVartekUploadTypeForm(const TVartekRec& rec, bool hasChanges, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekUploadTypeForm>()), FHasChanges(hasChanges)
{
    ui->setupUi(this);
    ui->edController->setText(rec.Name);
    connect(ui->butOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekUploadTypeForm::~TVartekUploadTypeForm() = default;

void TVartekUploadTypeForm::showEvent(QShowEvent* event)
{
    // Each show resets the choice to a full upload with the network settings included.
    ui->rbFull->setChecked(true);
    ui->rbPartial->setChecked(false);
    ui->cbWithoutNetSettings->setChecked(false);
    // The partial option can be chosen only when the image has changes.
    ui->rbPartial->setEnabled(FHasChanges);
    QDialog::showEvent(event);
}

bool TVartekUploadTypeForm::Full() const
{
    return ui->rbFull->isChecked();
}

bool TVartekUploadTypeForm::WithoutNetSettings() const
{
    return ui->cbWithoutNetSettings->isChecked();
}
