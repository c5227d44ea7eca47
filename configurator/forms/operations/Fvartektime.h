// The clock dialog: the controller's date and time next to the computer's,
// and setting the controller clock from the computer.
#pragma once

#include "Uvartektimeop.h"

#include <QDialog>

#include <memory>

class TAppData;
namespace Ui {
class VartekTimeForm;
}

class TVartekTimeForm : public QDialog {
    Q_OBJECT
public:
    TVartekTimeForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TVartekTimeForm() override;

    TVartekTimeOp* Op() { return FOp.get(); }
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::VartekTimeForm> ui;
    std::unique_ptr<TVartekTimeOp> FOp;
    bool FStarted = false;
};
