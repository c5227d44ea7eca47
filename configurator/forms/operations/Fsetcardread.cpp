/*
 * A yes/no dialog with a reader list. Yes accepts, No rejects, and Reader returns the list's
 * current index.
 */
#include "Fsetcardread.h"

#include "ui_Fsetcardread.h"

TSetCardReadForm::TSetCardReadForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SetCardReadForm>())
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->butYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->butNo, &QPushButton::clicked, this, &QDialog::reject);
}

TSetCardReadForm::~TSetCardReadForm() = default;

int TSetCardReadForm::Reader() const
{
    return ui->cbReader->currentIndex();
}

void TSetCardReadForm::showEvent(QShowEvent* event)
{
    // Reset before each show, so a reused dialog always offers the first reader.
    ui->cbReader->setCurrentIndex(0);
    QDialog::showEvent(event);
}
