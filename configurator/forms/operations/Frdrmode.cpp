/*
 * Shows the current mode of four readers in read-only edits and lets the user pick new modes in
 * four matching lists. The pairs sit at the same index 0..3 in FLists and FModes. The operation
 * reports modes through CurrentModes and switches the inputs on and off through
 * ControlsEnabledChanged; the form itself only sends the four chosen list indices with SetModes.
 * The run starts on the first show, and the dialog closes only when EndOperation allows it.
 */
#include "Frdrmode.h"

#include "Dmappdata.h"
#include "Uopdialog.h"
#include "ui_Frdrmode.h"

TRdrModeForm::TRdrModeForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RdrModeForm>()),
      FOp(std::make_unique<TRdrModeOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FLists = {ui->cbRdrMode1, ui->cbRdrMode2, ui->cbRdrMode3, ui->cbRdrMode4};
    FModes = {ui->edRdrMode1, ui->edRdrMode2, ui->edRdrMode3, ui->edRdrMode4};
    ui->lblInfo->hide();
    // The lists and the set button stay disabled until the operation enables them.
    EnableControls(false);
    ui->edController->setText(rec.Name);

    BindOperation(this, *FOp, {ui->lblInfo});
    connect(FOp.get(), &TRdrModeOp::ControlsEnabledChanged, this, &TRdrModeForm::EnableControls);
    connect(FOp.get(), &TRdrModeOp::CurrentModes, this, [this](const QStringList& names) {
        // names.value(i) yields an empty string past the end of the list, so a list of two names
        // clears the third and fourth edits.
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
    // Runs once only: a second show neither clears the fields nor starts the operation again.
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
    if (EndOperation(*FOp))
        QDialog::done(result);
}
