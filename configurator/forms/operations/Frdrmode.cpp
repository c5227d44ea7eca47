#include "Frdrmode.h"

#include "Dmappdata.h"
#include "Uopdialog.h"
#include "ui_Frdrmode.h"

TRdrModeForm::TRdrModeForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RdrModeForm>()),
      FOp(std::make_unique<TRdrModeOp>(rec, data.LocalPort(), data.TimerInterval()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FLists = {ui->cbRdrMode1, ui->cbRdrMode2, ui->cbRdrMode3, ui->cbRdrMode4};
    FModes = {ui->edRdrMode1, ui->edRdrMode2, ui->edRdrMode3, ui->edRdrMode4};
    ui->lblInfo->hide();
    EnableControls(false);
    ui->edController->setText(rec.Name);

    connect(FOp.get(), &TCtlOperation::Status, this,
            [this](const QString& text, bool visible) { ShowStatus(ui->lblInfo, text, visible); });
    connect(FOp.get(), &TCtlOperation::Message, this,
            [this](const QString& text, TOpIcon icon) { ShowOpMessage(this, windowTitle(), text, icon); });
    connect(FOp.get(), &TCtlOperation::Finished, this, [this](bool ok) { done(ok ? Accepted : Rejected); });
    connect(FOp.get(), &TRdrModeOp::ControlsEnabledChanged, this, &TRdrModeForm::EnableControls);
    connect(FOp.get(), &TRdrModeOp::CurrentModes, this, [this](const QStringList& names) {
        for (int i = 0; i < 4; ++i)
            FModes[i]->setText(names.value(i));
    });
    connect(ui->butSetMode, &QPushButton::clicked, this, [this] {
        FOp->SetModes({FLists[0]->currentIndex(), FLists[1]->currentIndex(), FLists[2]->currentIndex(),
                       FLists[3]->currentIndex()});
    });
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRdrModeForm::~TRdrModeForm() = default;

void TRdrModeForm::EnableControls(bool on)
{
    for (QComboBox* list : FLists)
        list->setEnabled(on);
    ui->butSetMode->setEnabled(on);
}

void TRdrModeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    for (int i = 0; i < 4; ++i) {
        FModes[i]->clear();
        FLists[i]->setCurrentIndex(0);
    }
    FOp->Start();
}

void TRdrModeForm::done(int result)
{
    FOp->CloseLink();
    QDialog::done(result);
}
