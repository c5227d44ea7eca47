// One change for every ticked holiday: disable them, or set how often they
// come and their type.
#pragma once

#include "Ugridform.h"

#include <memory>

namespace Ui {
class TMultiHolidaysForm;
}

class QComboBox;
class QLabel;

class TMultiHolidaysForm : public TTableDialog {
    Q_OBJECT
public:
    explicit TMultiHolidaysForm(QWidget* parent = nullptr);
    ~TMultiHolidaysForm() override;
    // Shows the dialog; on ok true with its three positions.
    static bool Execute(QWidget* parent, bool& clear, int& persistMode, int& typeMode);

    // The three positions: status (1 = disable), action and type (0 = no
    // change, 1 = yearly / type 1, 2 = once / type 2).
    bool Clear() const;
    int PersistMode() const;
    int TypeMode() const;

protected:
    bool Accept() override;

private:
    std::unique_ptr<Ui::TMultiHolidaysForm> ui;
    void UpdateEnabled();

    QComboBox* cbStatus = nullptr;
    QLabel* lblPersist = nullptr;
    QComboBox* cbPersist = nullptr;
    QLabel* lblType = nullptr;
    QComboBox* cbType = nullptr;
};
