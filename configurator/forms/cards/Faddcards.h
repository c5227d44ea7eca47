// The series dialog: a first card number, a count and what every new cell
// gets; AddCards fills free cells with them from the current row on.
#pragma once

#include "Dmappdata.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TAddCardsForm;
}

class TAddCardsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddCardsForm(TAppData& data, QWidget* parent = nullptr);
    ~TAddCardsForm() override;

    // Valid after the dialog closed with ok.
    const TCardOptions& Options() const { return FOptions; }

    // Shows the dialog and, on ok, adds the cards; true when it was accepted.
    static bool Execute(TAppData& data, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabling();
    void Accept();

    TAppData& FData;
    std::unique_ptr<Ui::TAddCardsForm> ui;
    TCardOptions FOptions;
};
