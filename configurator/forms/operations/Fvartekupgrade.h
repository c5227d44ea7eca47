// The firmware upgrade dialog: file choice, confirmation, progress of the
// transfer and of the verification, and the restart.
#pragma once

#include "Uvartekupgradeop.h"

#include <QDialog>

#include <memory>

class TAppData;
namespace Ui {
class VartekUpgradeForm;
}

class TVartekUpgradeForm : public QDialog {
    Q_OBJECT
public:
    TVartekUpgradeForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TVartekUpgradeForm() override;

    TVartekUpgradeOp* Op() { return FOp.get(); }
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyState(int state);
    void ChooseFile();
    void Upgrade();

    std::unique_ptr<Ui::VartekUpgradeForm> ui;
    std::unique_ptr<TVartekUpgradeOp> FOp;
    bool FStarted = false;
};
