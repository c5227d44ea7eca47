// One holiday: enabled or not, its date, every year or once, type 1 or 2.
#pragma once

#include "Ugridform.h"

#include <memory>

namespace Ui {
class THolidayEditForm;
}

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;

class THolidayEditForm : public TTableDialog {
    Q_OBJECT
public:
    explicit THolidayEditForm(QWidget* parent = nullptr);
    ~THolidayEditForm() override;

    // Input: the holiday's number (0-based), flags and date.
    void SetValues(int num, int flags, double date);
    int Flags() const { return FFlags; }
    double Date() const { return FDate; }
    bool Changed() const { return FChanged; }

protected:
    bool Accept() override;

private:
    std::unique_ptr<Ui::THolidayEditForm> ui;
    void UpdateEnabled();

    QLabel* lblHoliday = nullptr;
    QCheckBox* cbEnabled = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtpDate = nullptr;
    QLabel* lblPersist = nullptr;
    QComboBox* cbPersist = nullptr;
    QLabel* lblType = nullptr;
    QComboBox* cbType = nullptr;
    int FInFlags = 0;
    double FInDate = 0;
    int FFlags = 0;
    double FDate = 0;
    bool FChanged = false;
};
