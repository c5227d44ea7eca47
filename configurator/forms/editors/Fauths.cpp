/*
 * Edits the four authorization slots, each with a level list, a code field and a confirmation
 * field. FillControls maps each stored level to a list index through LevelToIndex and puts the
 * code into both fields. RefreshControls enables the two code fields only for slots not at index
 * 0. StoreControls checks every active slot before it writes anything, then writes back only the
 * slots that differ, marking each of them and the data module as changed.
 */
#include "Fauths.h"

#include "Dmappdata.h"
#include "ui_Fauths.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {
// Stored level of a switched-off slot, shown as list index 0.
constexpr int kInactive = 255;
constexpr int kCodeSize = 8;

QStringList Levels()
{
    return {
        QCoreApplication::translate("Fauths", "Не активна"),
        QCoreApplication::translate("Fauths", "Пользователь"),
        QCoreApplication::translate("Fauths", "Опытный пользователь"),
        QCoreApplication::translate("Fauths", "Администратор"),
        QCoreApplication::translate("Fauths", "Контроллер"),
    };
}

// Examples: level 2 gives index 3, level 255 gives 0, level 7 gives -1.
int LevelToIndex(int level)
{
    if (level == kInactive)
        return 0;
    if (level >= 0 && level <= 3)
        return level + 1;
    return -1;  // a level this editor does not know: nothing chosen, kept on apply
}
}  // namespace

TAuthForm::TAuthForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("AuthForm"),
                       QCoreApplication::translate("Fauths", "Конфигуратор VARTEK Easy - Параметры авторизации"),
                       QCoreApplication::translate("Fauths", "  Параметры авторизации")),
      ui(std::make_unique<Ui::TAuthForm>())
{
    ui->setupUi(Body());
    cbStat = {ui->cbStat1, ui->cbStat2, ui->cbStat3, ui->cbStat4};
    edAuthCode = {ui->edAuthCode1, ui->edAuthCode2, ui->edAuthCode3, ui->edAuthCode4};
    edAck = {ui->edAck1, ui->edAck2, ui->edAck3, ui->edAck4};
    for (size_t i = 0; i < 4; ++i) {
        cbStat[i]->addItems(Levels());
        Watch(cbStat[i]);
        for (QLineEdit* e : {edAuthCode[i], edAck[i]}) {
            e->setMaxLength(kCodeSize);
            e->setEchoMode(QLineEdit::Password);
            e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
            Watch(e);
        }
    }
    // Codes stay masked unless the operator asks; the choice is not a value.
    cbShowCodes = ui->cbShowCodes;
    connect(cbShowCodes, &QCheckBox::toggled, this, &TAuthForm::ShowCodes);
}

TAuthForm::~TAuthForm() = default;

void TAuthForm::ShowCodes(bool show)
{
    for (int i = 0; i < 4; ++i) {
        edAuthCode[size_t(i)]->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        edAck[size_t(i)]->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    }
}

void TAuthForm::FillControls()
{
    for (size_t i = 0; i < 4; ++i) {
        const TVrkAuthRec& a = Data().Auths[i];
        cbStat[i]->setCurrentIndex(LevelToIndex(a.Level));
        edAuthCode[i]->setText(a.Code);
        // The confirmation gets the stored code too, so an untouched slot passes the match check
        // on apply.
        edAck[i]->setText(a.Code);
    }
    // Every load hides the codes again.
    cbShowCodes->setChecked(false);
}

void TAuthForm::RefreshControls()
{
    for (size_t i = 0; i < 4; ++i) {
        // Index -1 (an unknown level) counts as active here and in StoreControls.
        const bool active = cbStat[i]->currentIndex() != 0;
        edAuthCode[i]->setEnabled(active);
        edAck[i]->setEnabled(active);
    }
}

bool TAuthForm::StoreControls()
{
    // All checks run before the first write, so a failed apply leaves Data untouched.
    for (size_t i = 0; i < 4; ++i) {
        if (cbStat[i]->currentIndex() == 0)
            continue;
        if (edAuthCode[i]->text().isEmpty())
            return Fail(edAuthCode[i], tr("Не указан код авторизации!"));
        if (edAuthCode[i]->text() != edAck[i]->text())
            return Fail(edAuthCode[i], tr("Не совпадают код авторизации и подтверждение!"));
    }
    bool any = false;
    for (size_t i = 0; i < 4; ++i) {
        TVrkAuthRec& a = Data().Auths[i];
        const int index = cbStat[i]->currentIndex();
        // Index -1 keeps the stored level, index 0 gives 255, and any other index gives index - 1,
        // e.g. index 4 gives level 3.
        const int level = index < 0 ? a.Level : index == 0 ? kInactive : index - 1;
        const QString code = edAuthCode[i]->text();
        // An inactive slot still stores its code text when that text differs.
        if (level != a.Level || code != a.Code) {
            a.Level = level;
            a.Code = code;
            a.Changed = true;
            any = true;
        }
    }
    // dataChanged is emitted only when at least one slot differed.
    if (any) {
        Data().Modified = true;
        emit dataChanged();
    }
    return true;
}
