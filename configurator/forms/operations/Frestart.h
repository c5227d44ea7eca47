// The restart dialog: the restart type, then connect, restart and wait for
// the controller to fall silent.
#pragma once

#include "Urestartop.h"

#include <QDialog>

#include <memory>

class TAppData;
namespace Ui {
class RestartForm;
}

class TRestartForm : public QDialog {
    Q_OBJECT
public:
    TRestartForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TRestartForm() override;

    TRestartOp* Op() { return FOp.get(); }
    // Index of the chosen restart type (0..3).
    int RestartType() const;
    void done(int result) override;

private:
    void ApplyControlRule(int state);

    std::unique_ptr<Ui::RestartForm> ui;
    std::unique_ptr<TRestartOp> FOp;
};
