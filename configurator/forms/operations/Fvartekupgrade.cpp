/*
 * Loads a firmware file into a controller through TVartekUpgradeOp. The operation starts on the
 * first show and reports its state. ApplyState lets the user choose a file and start the upgrade
 * only while the state is Connected. Upgrade loads the chosen file, asks for confirmation and only
 * then begins the transfer. Progress goes to the widgets handed to BindOperation, and closing
 * passes through EndOperation.
 */
#include "Fvartekupgrade.h"

#include "Dmappdata.h"
#include "Uopdialog.h"
#include "ui_Fvartekupgrade.h"

TVartekUpgradeForm::TVartekUpgradeForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::VartekUpgradeForm>()),
      FOp(std::make_unique<TVartekUpgradeOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->edController->setText(rec.Name);
    // Begins with the file controls locked, as in the idle state, before the operation has run.
    ApplyState(TVartekUpgradeOp::Idle);

    BindOperation(this, *FOp, {ui->lblInfo, ui->barProgress, ui->lblProgress, TMessageBox::AppTitle()});
    connect(FOp.get(), &TVartekUpgradeOp::StateChanged, this, &TVartekUpgradeForm::ApplyState);
    connect(ui->butFileName, &QPushButton::clicked, this, &TVartekUpgradeForm::ChooseFile);
    connect(ui->butUpgrade, &QPushButton::clicked, this, &TVartekUpgradeForm::Upgrade);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekUpgradeForm::~TVartekUpgradeForm() = default;

void TVartekUpgradeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    FOp->Start();
}

void TVartekUpgradeForm::ApplyState(int state)
{
    bool connected = state == TVartekUpgradeOp::Connected;
    ui->lblFileName->setEnabled(connected);
    ui->edFileName->setEnabled(connected);
    ui->butFileName->setEnabled(connected);
    ui->butUpgrade->setEnabled(connected);
    // The info label is hidden only in the idle state.
    ui->lblInfo->setVisible(state != TVartekUpgradeOp::Idle);
}

void TVartekUpgradeForm::ChooseFile()
{
    // Opens at the name already typed. A cancelled dialog returns an empty name and leaves the
    // edit as it was.
    QString name = TFileDialog::GetOpenFileName(this, windowTitle(), ui->edFileName->text(),
                                                tr("Файл прошивки (*.bin)"), QStringLiteral("bin"));
    if (!name.isEmpty())
        ui->edFileName->setText(name);
}

void TVartekUpgradeForm::Upgrade()
{
    // The image is loaded before the question, so a file that fails to load never reaches the
    // confirmation.
    if (!FOp->LoadImage(ui->edFileName->text()))
        return;
    auto answer =
        TMessageBox::Question(this, TMessageBox::AppTitle(),
                              tr("Будет выполнена загрузка, верификация прошивки и рестарт контроллера со сбросом "
                                 "конфигурации.\nПродолжить?"));
    // Any answer but Yes leaves the loaded image unsent.
    if (answer != QMessageBox::Yes)
        return;
    FOp->BeginTransfer();
}

void TVartekUpgradeForm::done(int result)
{
    if (EndOperation(*FOp))
        QDialog::done(result);
}
