// The fixed yearly holidays the operator may add at once.
#pragma once

#include "Ugridform.h"

#include <memory>

namespace Ui {
class TAddHolidaysForm;
}

#include <array>

class QListWidget;

class TAddHolidaysForm : public TTableDialog {
    Q_OBJECT
public:
    static constexpr int ItemCount = 8;

    explicit TAddHolidaysForm(QWidget* parent = nullptr);
    ~TAddHolidaysForm() override;
    // Item i (0..7) of the list is ticked.
    bool Selected(int item) const;

    // A date of the fixed holidays: the list item it belongs to, day and month.
    struct TFixedDate {
        int Item;
        int Day;
        int Month;
    };
    static const std::array<TFixedDate, 12>& Dates();

protected:
    bool Accept() override;

private:
    std::unique_ptr<Ui::TAddHolidaysForm> ui;
    void CheckAll(bool on);
    QListWidget* clbHolidays = nullptr;
};
