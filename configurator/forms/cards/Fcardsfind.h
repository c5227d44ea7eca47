// The extended search over cdsCards. It lives from start-up to exit so that
// its criteria stay between uses; it moves the current row of the table
// (the card window follows) and sets or clears the selection marks.
#pragma once

#include "Dmappdata.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TCardsFindForm;
}

class TCardsFindForm : public QDialog {
    Q_OBJECT
public:
    explicit TCardsFindForm(TAppData& data, QWidget* parent = nullptr);
    ~TCardsFindForm() override;

    // Whether a row meets the criteria now shown.
    bool Matches(const TCardRow& row) const;
    bool Busy() const { return FBusy; }
    int StartCell() const { return FStartCell; }

    // The clock of the validity test; tests set their own.
    void SetClock(std::function<TDateTime()> clock) { FClock = std::move(clock); }

    void Find();
    // Sets (or clears) the mark of every matching row.
    void Check(bool value);

signals:
    // A walk begins (true) or ends (false); the card window disables itself.
    void busyChanged(bool busy);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void SetBusy(bool busy);
    void UpdateEnabling();
    void CriterionChanged();
    int CurrentCell() const;

    TAppData& FData;
    std::unique_ptr<Ui::TCardsFindForm> ui;
    std::function<TDateTime()> FClock;
    int FStartCell = 0;
    bool FBusy = false;
    bool FStop = false;
};
