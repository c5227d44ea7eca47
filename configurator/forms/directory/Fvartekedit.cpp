/*
 * Entry editor that copies the caller's public fields into its widgets on each show. On OK it
 * checks the widgets in a fixed order and copies them back only when every check passes, then
 * accepts; Cancel rejects and leaves the fields untouched. Which address and port ranges apply
 * depends on the chosen connection type. Both code fields share one proxy style that masks typed
 * characters with '*'.
 */
#include "Fvartekedit.h"

#include "ui_Fvartekedit.h"

#include "Addrtext.h"
#include "Sysutils.h"
#include "Umessagebox.h"

#include <QProxyStyle>

namespace {

constexpr int kConSerial = 1;

// value changes only on success, so a failed parse leaves the caller's value as it was.
bool ParseInt(const QString& text, int& value)
{
    int32_t v = 0;
    if (!TryStrToInt(text.toStdString(), v))
        return false;
    value = v;
    return true;
}

// Codes are masked with asterisks whatever the platform's bullet.
class TAsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, result);
    }
};

}  // namespace

TVartekEditForm::TVartekEditForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TVartekEditForm>())
{
    ui->setupUi(this);
    // One style serves both edits; parented to the form, it is deleted together with the form.
    auto* masked = new TAsteriskStyle;
    masked->setParent(this);
    ui->edAuthCode->setStyle(masked);
    ui->edAuthCode2->setStyle(masked);
    connect(ui->butOk, &QPushButton::clicked, this, &TVartekEditForm::butOkClick);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekEditForm::~TVartekEditForm() = default;

void TVartekEditForm::showEvent(QShowEvent* event)
{
    ui->edName->setText(VartekName);
    // ConType is 1-based and the combo index 0-based. An out-of-range value, such as 0, leaves no
    // selection, which Validate then rejects.
    ui->cbConType->setCurrentIndex(ConType >= 1 && ConType <= ui->cbConType->count() ? ConType - 1 : -1);
    ui->edAddr->setText(Addr);
    ui->edPort->setText(QString::number(Port));
    ui->edAuthCode->setText(AuthCode);
    // An unchanged code passes the confirmation.
    ui->edAuthCode2->setText(AuthCode);
    ui->edName->setFocus();
    QDialog::showEvent(event);
}

void TVartekEditForm::Fail(QWidget* control, const QString& text)
{
    TMessageBox::Critical(this, windowTitle(), text);
    control->setFocus();
}

bool TVartekEditForm::Validate()
{
    const QString name = ui->edName->text();
    if (name.isEmpty()) {
        Fail(ui->edName, tr("Не указано наименование контроллера!"));
        return false;
    }
    const int index = ui->cbConType->currentIndex();
    if (index < 0) {
        Fail(ui->cbConType, tr("Не указан тип подключения!"));
        return false;
    }
    const QString addr = ui->edAddr->text();
    int port = 0;
    // Parsed once before the branches; each branch checks portOk against its own range.
    bool portOk = ParseInt(ui->edPort->text(), port);
    // Serial: the address is a bus number from 0 to 32 and the port a number from 1 to 16. For
    // example, "33" or port 17 is rejected.
    if (index + 1 == kConSerial) {
        int bus = 0;
        if (!ParseInt(addr, bus) || bus < 0 || bus > 32) {
            Fail(ui->edAddr, tr("Неверно указан адрес контроллера!\n"
                                "Адрес должен быть в диапазоне от 0 до 32."));
            return false;
        }
        if (!portOk || port < 1 || port > 16) {
            Fail(ui->edPort, tr("Неверно указан номер коммуникационного порта!\n"
                                "Номер порта должен быть в диапазоне от 1 до 16."));
            return false;
        }
    } else {
        bool ipOk = true;
        // StrToIp may throw on malformed text. An exception, a zero result or a result with all
        // bits set all count as an invalid address.
        try {
            uint32_t ip = StrToIp(addr.toStdString());
            ipOk = ip != 0 && ip != 0xFFFFFFFFu;
        } catch (const std::exception&) {
            ipOk = false;
        }
        if (!ipOk) {
            Fail(ui->edAddr, tr("Неверно указан IP-адрес контроллера!"));
            return false;
        }
        if (!portOk || port < 1000 || port > 65535) {
            Fail(ui->edPort, tr("Неверно указан номер сетевого порта!\n"
                                "Номер порта должен быть в диапазоне от 1000 до 65535."));
            return false;
        }
    }
    // Runs for both connection types, after the address and port checks.
    if (ui->edAuthCode->text() != ui->edAuthCode2->text()) {
        Fail(ui->edAuthCode, tr("Код авторизации и подтверждение не совпадают!"));
        return false;
    }
    // The fields are written only here, once every check has passed.
    VartekName = name;
    ConType = index + 1;
    Addr = addr;
    Port = port;
    AuthCode = ui->edAuthCode->text();
    return true;
}

void TVartekEditForm::butOkClick()
{
    if (Validate())
        accept();
}
