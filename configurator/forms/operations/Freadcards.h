// Enrolment of cards presented at a reader of a controller.
#pragma once

#include "Ureadcardsop.h"

#include <QDialog>

#include <memory>

class TAppData;
namespace Ui {
class ReadCardsForm;
}

class TReadCardsForm : public QDialog {
    Q_OBJECT
public:
    TReadCardsForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TReadCardsForm() override;

    TReadCardsOp* Op() { return FOp.get(); }
    // The close query: while saved reader modes are being sent back the
    // dialog stays; the operation closes it when the delay is over.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AskReader();
    void EditOptions();

    std::unique_ptr<Ui::ReadCardsForm> ui;
    std::unique_ptr<TReadCardsOp> FOp;
    bool FStarted = false;
};
