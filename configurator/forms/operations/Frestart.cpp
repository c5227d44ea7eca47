/*
 * Lets the user pick one of four restart types and sends it to TRestartOp with Execute. The
 * operation's StateChanged drives ApplyControlRule. That method keeps the inputs usable only while
 * the operation is idle and shows the status label otherwise. Status text comes straight from
 * StatusChanged, because BindOperation is given no widgets. Closing goes through EndOperation.
 */
#include "Frestart.h"

#include "Dmappdata.h"
#include "Uopdialog.h"
#include "ui_Frestart.h"

#include <QRadioButton>

TRestartForm::TRestartForm(TAppData& data, const TVartekRec& rec, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RestartForm>()),
      FOp(std::make_unique<TRestartOp>(rec, data.LinkSettings()))
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->edController->setText(rec.Name);
    ui->rbType0->setChecked(true);
    // Sets the idle layout before any signal arrives.
    ApplyControlRule(TRestartOp::Idle);

    BindOperation(this, *FOp, {});
    connect(FOp.get(), &TVartekOperation::StatusChanged, ui->lblInfo, &QLabel::setText);
    connect(FOp.get(), &TRestartOp::StateChanged, this, &TRestartForm::ApplyControlRule);
    connect(ui->butOk, &QPushButton::clicked, this, [this] { FOp->Execute(RestartType()); });
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRestartForm::~TRestartForm() = default;

int TRestartForm::RestartType() const
{
    const QRadioButton* buttons[] = {ui->rbType0, ui->rbType1, ui->rbType2, ui->rbType3};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked())
            return i;
    // With no button checked, type 0 is returned.
    return 0;
}

void TRestartForm::ApplyControlRule(int state)
{
    bool idle = state == TRestartOp::Idle;
    ui->lblController->setEnabled(idle);
    ui->edController->setEnabled(idle);
    ui->rbType->setEnabled(idle);
    ui->butOk->setEnabled(idle);
    // The label shows only while a run is under way.
    ui->lblInfo->setVisible(!idle);
}

void TRestartForm::done(int result)
{
    // "Отмена" at any time: nothing further is sent.
    if (EndOperation(*FOp))
        QDialog::done(result);
}
