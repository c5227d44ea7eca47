// The journal filter: period, custom start and end, card, device and the
// event codes to keep. Edits a copy; the caller takes Data() on ok.
#pragma once

#include "Ueventstable.h"

#include <QDialog>

#include <memory>

namespace Ui {
class EventFilterForm;
}

class TEventFilterForm : public QDialog {
    Q_OBJECT
public:
    TEventFilterForm(const TEventFilterData& data, int cardDisplayType, QWidget* parent = nullptr);
    ~TEventFilterForm() override;

    const TEventFilterData& Data() const { return FData; }
    // Event code of each list item, in list order.
    static std::vector<int> ListedCodes();

private:
    void UpdateControls();
    void ResetClick();
    void CheckAll(bool on);
    void OkClick();

    std::unique_ptr<Ui::EventFilterForm> ui;
    TEventFilterData FData;
};
