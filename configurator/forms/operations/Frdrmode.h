// The reader modes dialog: the current mode of the four readers and the
// target modes to set.
#pragma once

#include "Urdrmodeop.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class TAppData;
namespace Ui {
class RdrModeForm;
}

class TRdrModeForm : public QDialog {
    Q_OBJECT
public:
    TRdrModeForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TRdrModeForm() override;

    TRdrModeOp* Op() { return FOp.get(); }
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableControls(bool on);

    std::unique_ptr<Ui::RdrModeForm> ui;
    std::unique_ptr<TRdrModeOp> FOp;
    std::array<QComboBox*, 4> FLists{};
    std::array<QLineEdit*, 4> FModes{};
    bool FStarted = false;
};
