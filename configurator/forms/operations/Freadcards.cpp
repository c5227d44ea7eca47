/*
 * Runs card enrolment at a controller's reader through TReadCardsOp. The operation starts on the
 * first show and asks which reader to use through ReaderQuestion. The form answers that question
 * with a modal reader choice. It also edits the enrolment options in a modal dialog and writes the
 * result straight into the reference that Options() returns.
 */
#include "Freadcards.h"

#include "Dmappdata.h"
#include "Faddcardopt.h"
#include "Fsetcardread.h"
#include "Uopdialog.h"
#include "ui_Freadcards.h"

TReadCardsForm::TReadCardsForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReadCardsForm>()),
      FOp(std::make_unique<TReadCardsOp>(data, rec, data.LinkSettings()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->lblInfo->hide();
    ui->edController->setText(rec.Name);

    BindOperation(this, *FOp, {ui->lblInfo});
    // Enter opens the enrolment options.
    ui->butOptions->setDefault(true);
    connect(FOp.get(), &TReadCardsOp::ReaderQuestion, this, &TReadCardsForm::AskReader);
    connect(ui->butOptions, &QPushButton::clicked, this, &TReadCardsForm::EditOptions);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TReadCardsForm::~TReadCardsForm() = default;

void TReadCardsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Start is called once only, however often the dialog is shown.
    if (FStarted)
        return;
    FStarted = true;
    FOp->Start();
}

void TReadCardsForm::AskReader()
{
    // Shown from within the tick, whose timer is stopped until it returns.
    TSetCardReadForm dlg(this);
    int answer = TModal::Exec(&dlg);
    // Declining the question sends NoReader instead of a reader index.
    FOp->AnswerReader(answer == QDialog::Accepted ? dlg.Reader() : TReadCardsOp::NoReader);
}

void TReadCardsForm::EditOptions()
{
    TAddCardOptForm dlg(this);
    dlg.SetOptions(FOp->Options());
    if (TModal::Exec(&dlg) == QDialog::Accepted)
        FOp->Options() = dlg.Options();
}

void TReadCardsForm::done(int result)
{
    // Cancelling puts the saved modes back before the run ends.
    if (EndOperation(*FOp))
        QDialog::done(result);
}
