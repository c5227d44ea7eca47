#include "Freadcards.h"

#include "Dmappdata.h"
#include "Faddcardopt.h"
#include "Fsetcardread.h"
#include "Uopdialog.h"
#include "ui_Freadcards.h"

TReadCardsForm::TReadCardsForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReadCardsForm>()),
      FOp(std::make_unique<TReadCardsOp>(data, rec, data.LocalPort(), data.TimerInterval()))
{
    ui->setupUi(this);
    FOp->Conn().SetReplyPaced(data.ReplyPaced());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->lblInfo->hide();
    ui->edController->setText(rec.Name);

    connect(FOp.get(), &TCtlOperation::Status, this,
            [this](const QString& text, bool visible) { ShowStatus(ui->lblInfo, text, visible); });
    connect(FOp.get(), &TCtlOperation::Message, this,
            [this](const QString& text, TOpIcon icon) { ShowOpMessage(this, windowTitle(), text, icon); });
    connect(FOp.get(), &TCtlOperation::Finished, this, [this](bool ok) { done(ok ? Accepted : Rejected); });
    connect(FOp.get(), &TReadCardsOp::ReaderQuestion, this, &TReadCardsForm::AskReader);
    connect(ui->butOptions, &QPushButton::clicked, this, &TReadCardsForm::EditOptions);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TReadCardsForm::~TReadCardsForm() = default;

void TReadCardsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
    if (!FOp->CloseQuery())
        return;
    FOp->CloseLink();
    QDialog::done(result);
}
