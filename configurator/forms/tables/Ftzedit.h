// One time zone: four intervals, each a start and end time, the weekdays and
// the holiday types it holds on.
#pragma once

#include "Ugridform.h"

#include <memory>

namespace Ui {
class TTzEditForm;
}

#include <array>

class QCheckBox;
class QLineEdit;

class TTzEditForm : public TTableDialog {
    Q_OBJECT
public:
    explicit TTzEditForm(QWidget* parent = nullptr);
    ~TTzEditForm() override;

    // Input: the zone's number (0-based) and its four interval texts.
    void SetValues(int num, const std::array<QString, 4>& intervals);
    const std::array<QString, 4>& Intervals() const { return FOut; }
    bool Changed() const { return FChanged; }

protected:
    bool Accept() override;

private:
    std::unique_ptr<Ui::TTzEditForm> ui;
    struct TIntervalControls {
        QLineEdit* Start = nullptr;
        QLineEdit* End = nullptr;
        std::array<QCheckBox*, 7> Days{};
        QCheckBox* T1 = nullptr;
        QCheckBox* T2 = nullptr;
    };
    void ClearAll();

    QLineEdit* edNum = nullptr;
    std::array<TIntervalControls, 4> FInt;
    std::array<QString, 4> FIn;
    std::array<QString, 4> FOut;
    bool FChanged = false;
};
