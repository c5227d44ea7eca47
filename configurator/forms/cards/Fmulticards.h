// The bulk-change dialog: what ChangeSelectedCards does to every checked
// occupied cell.
#pragma once

#include "Dmappdata.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TMultiCardsForm;
}

class TMultiCardsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiCardsForm(TAppData& data, QWidget* parent = nullptr);
    ~TMultiCardsForm() override;

    // Valid after the dialog closed with ok.
    const TCardChangeParams& Params() const { return FParams; }

    // Shows the dialog and, on ok, changes the checked cards; true when it
    // was accepted.
    static bool Execute(TAppData& data, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabling();
    void Accept();

    TAppData& FData;
    std::unique_ptr<Ui::TMultiCardsForm> ui;
    TCardChangeParams FParams;
};
