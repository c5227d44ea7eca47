#include "Fauths.h"

#include "Dmappdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int kInactive = 255;
constexpr int kCodeSize = 8;

const QStringList kLevels = {
    QStringLiteral("Не активна"),     QStringLiteral("Пользователь"), QStringLiteral("Опытный пользователь"),
    QStringLiteral("Администратор"), QStringLiteral("Контроллер"),
};

int LevelToIndex(int level)
{
    if (level == kInactive)
        return 0;
    if (level >= 0 && level <= 3)
        return level + 1;
    return -1; // a level this editor does not know: nothing chosen, kept on apply
}
} // namespace

TAuthForm::TAuthForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("AuthForm"),
                       QStringLiteral("Конфигуратор VARTEK Easy - Параметры авторизации"),
                       QStringLiteral("  Параметры авторизации"))
{
    QWidget* body = Body();
    auto* root = new QVBoxLayout(body);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Номер:"), body), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Статус:"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Код авторизации:"), body), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Подтверждение:"), body), 0, 3);
    for (int i = 0; i < 4; ++i) {
        auto* num = new QLineEdit(QString::number(i + 1), body);
        num->setObjectName(QStringLiteral("edNum%1").arg(i + 1));
        num->setReadOnly(true);
        num->setMaximumWidth(50);
        cbStat[size_t(i)] = MakeCombo(body, QStringLiteral("cbStat%1").arg(i + 1), kLevels);
        edAuthCode[size_t(i)] = new QLineEdit(body);
        edAuthCode[size_t(i)]->setObjectName(QStringLiteral("edAuthCode%1").arg(i + 1));
        edAck[size_t(i)] = new QLineEdit(body);
        edAck[size_t(i)]->setObjectName(QStringLiteral("edAck%1").arg(i + 1));
        for (QLineEdit* e : {edAuthCode[size_t(i)], edAck[size_t(i)]}) {
            e->setMaxLength(kCodeSize);
            e->setEchoMode(QLineEdit::Password);
            Watch(e);
        }
        Watch(cbStat[size_t(i)]);
        grid->addWidget(num, i + 1, 0);
        grid->addWidget(cbStat[size_t(i)], i + 1, 1);
        grid->addWidget(edAuthCode[size_t(i)], i + 1, 2);
        grid->addWidget(edAck[size_t(i)], i + 1, 3);
    }
    root->addLayout(grid);
    // Codes stay masked unless the operator asks; the choice is not a value.
    cbShowCodes = new QCheckBox(QStringLiteral("Показать коды"), body);
    cbShowCodes->setObjectName(QStringLiteral("cbShowCodes"));
    connect(cbShowCodes, &QCheckBox::toggled, this, &TAuthForm::ShowCodes);
    root->addWidget(cbShowCodes);
    root->addStretch(1);
}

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
        edAck[i]->setText(a.Code);
    }
    // Every load hides the codes again.
    cbShowCodes->setChecked(false);
}

void TAuthForm::RefreshControls()
{
    for (size_t i = 0; i < 4; ++i) {
        const bool active = cbStat[i]->currentIndex() != 0;
        edAuthCode[i]->setEnabled(active);
        edAck[i]->setEnabled(active);
    }
}

bool TAuthForm::StoreControls()
{
    for (size_t i = 0; i < 4; ++i) {
        if (cbStat[i]->currentIndex() == 0)
            continue;
        if (edAuthCode[i]->text().isEmpty())
            return Fail(edAuthCode[i], QStringLiteral("Не указан код авторизации!"));
        if (edAuthCode[i]->text() != edAck[i]->text())
            return Fail(edAuthCode[i], QStringLiteral("Не совпадают код авторизации и подтверждение!"));
    }
    bool any = false;
    for (size_t i = 0; i < 4; ++i) {
        TVrkAuthRec& a = Data().Auths[i];
        const int index = cbStat[i]->currentIndex();
        const int level = index < 0 ? a.Level : index == 0 ? kInactive : index - 1;
        const QString code = edAuthCode[i]->text();
        if (level != a.Level || code != a.Code) {
            a.Level = level;
            a.Code = code;
            a.Changed = true;
            any = true;
        }
    }
    if (any)
        Data().Modified = true;
    return true;
}
