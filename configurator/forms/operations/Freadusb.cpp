/*
 * Enrols cards whose numbers a desktop reader types into the edit and ends with Enter. The event
 * filter turns Enter into CardEntered. CardEntered decodes the text with UsbCardNumber, enrols the
 * card through TAppData with the current options and shows the outcome. A one-shot timer then puts
 * the reader prompt back in the info label. The options start from EnrolTemplate and can be
 * changed between cards.
 */
#include "Freadusb.h"

#include "Faddcardopt.h"
#include "Umessagebox.h"
#include "Ureadcardsop.h"
#include "ui_Freadusb.h"

#include <QKeyEvent>

TReadUSBForm::TReadUSBForm(TAppData& data, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReadUSBForm>()), FData(data), FOptions(EnrolTemplate())
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Enter ends a card and must not press the dialog's default button.
    ui->butOptions->setAutoDefault(false);
    ui->butCancel->setAutoDefault(false);
    FTimer2.setObjectName(QStringLiteral("Timer2"));
    FTimer2.setSingleShot(true);
    // One-shot with PromptMs, so each start shows the prompt once, that long after the last
    // message.
    FTimer2.setInterval(TReadCardsOp::PromptMs);
    connect(&FTimer2, &QTimer::timeout, this, &TReadUSBForm::PromptTimeout);
    ui->edCardNum->installEventFilter(this);
    connect(ui->butOptions, &QPushButton::clicked, this, &TReadUSBForm::EditOptions);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TReadUSBForm::~TReadUSBForm() = default;

void TReadUSBForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every show, not only the first, clears the edit and the message and restarts the prompt
    // timer.
    ui->edCardNum->clear();
    ui->lblInfo->clear();
    FTimer2.start();
    ui->edCardNum->setFocus();
}

bool TReadUSBForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edCardNum && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CardEntered();
            // Returning true consumes the key, so neither the edit nor the dialog sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TReadUSBForm::PromptTimeout()
{
    // Stops the timer as well, because this is a public method that can also be called directly,
    // not only on a timeout.
    FTimer2.stop();
    SetInfo(tr("Поднесите карточку к считывателю..."));
}

void TReadUSBForm::CardEntered()
{
    TUsbCard card = UsbCardNumber(ui->edCardNum->text(), FData.Cfg);
    if (card.Status == TUsbCard::ReadError) {
        SetInfo(tr("Ошибка при считывании карты!"));
        FTimer2.start();
    } else if (card.Status == TUsbCard::WrongFacility) {
        SetInfo(tr("Считана карта с неверным общим кодом!"));
        FTimer2.start();
    }
    // The edit is cleared whatever the status, so the next card starts from an empty field.
    ui->edCardNum->clear();
    if (card.Number == 0)
        return;
    FOptions.CardNum = card.Number;
    int result = FData.EnrolCard(FOptions);
    SetInfo(EnrolResultText(FData, result, FOptions.CardNum));
    FTimer2.start();
}

void TReadUSBForm::EditOptions()
{
    TAddCardOptForm dlg(this);
    dlg.SetOptions(FOptions);
    if (TModal::Exec(&dlg) == QDialog::Accepted)
        FOptions = dlg.Options();
    // Focus goes back to the edit so that the next card's keystrokes land there.
    ui->edCardNum->setFocus();
}

void TReadUSBForm::SetInfo(const QString& text)
{
    ui->lblInfo->setText(text);
}
