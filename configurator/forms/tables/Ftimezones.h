// The 64 weekly time zones of the configuration.
#pragma once

#include "Ugridform.h"

class TTimeZonesModel;

class TTimeZonesForm : public TGridForm {
    Q_OBJECT
public:
    TTimeZonesForm(TAppData& data, QWidget* parent = nullptr);

    void EditRow(int row) override;
    void ToggleCheck(int row) override;
    void SelectAll(bool value) override;
    // Clears the ticked rows after a question.
    void ChangeSelected() override;

private:
    TTimeZonesModel* FModel = nullptr;
};
