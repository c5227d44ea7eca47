#include "Fappconfig.h"

#include "ui_Fappconfig.h"

#include "Dmappdata.h"
#include "Umessagebox.h"

#include <QGuiApplication>
#include <QScreen>

TAppConfigForm::TAppConfigForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(new Ui::TAppConfigForm)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->butOk, &QPushButton::clicked, this, &TAppConfigForm::butOkClick);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->butCardholdersPath, &QToolButton::clicked, this, &TAppConfigForm::butCardholdersPathClick);
    connect(ui->butControllersPath, &QToolButton::clicked, this, &TAppConfigForm::butControllersPathClick);
    FormShow();
    // Centred on the screen, not on the main window.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAppConfigForm::~TAppConfigForm() = default;

void TAppConfigForm::FormShow()
{
    ui->cbCardDisplayType->setCurrentIndex(FData.CardDisplayType());
    ui->edTimerInterval->setValue(FData.TimerInterval());
    ui->edLocalPort->setValue(FData.LocalPort());
    ui->edCardholdersPath->setText(FData.CardholdersPath());
    ui->edControllersPath->setText(FData.ControllersPath());
    ui->edDefCellCount->setValue(FData.DefCellCount());
    ui->edDefEventCount->setValue(FData.DefEventCount());
}

void TAppConfigForm::butOkClick()
{
    FData.SetCardDisplayType(ui->cbCardDisplayType->currentIndex());
    FData.SetDefCellCount(ui->edDefCellCount->value());
    FData.SetDefEventCount(ui->edDefEventCount->value());
    FData.SetTimerInterval(ui->edTimerInterval->value());
    FData.ChangeCardholdersPath(ui->edCardholdersPath->text());
    FData.ChangeControllersPath(ui->edControllersPath->text());
    FData.SetLocalPort(ui->edLocalPort->value());
    accept();
}

void TAppConfigForm::butCardholdersPathClick()
{
    // OpenDialog1
    QString name = TFileDialog::GetOpenFileName(this, QStringLiteral("Открыть"), ui->edCardholdersPath->text(),
                                                QStringLiteral("Файлы CSV (*.csv)"), QStringLiteral("csv"));
    if (!name.isEmpty())
        ui->edCardholdersPath->setText(name);
}

void TAppConfigForm::butControllersPathClick()
{
    // OpenDialog2
    QString name = TFileDialog::GetOpenFileName(this, QStringLiteral("Открыть"), ui->edControllersPath->text(),
                                                QStringLiteral("Файлы DAT (*.dat)"), QStringLiteral("dat"));
    if (!name.isEmpty())
        ui->edControllersPath->setText(name);
}
