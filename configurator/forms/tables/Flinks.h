// The 100 event links of the configuration.
#pragma once

#include "Ugridform.h"

class TLinksModel;

class TLinksForm : public TGridForm {
    Q_OBJECT
public:
    TLinksForm(TAppData& data, QWidget* parent = nullptr);

    void EditRow(int row) override;
    void ToggleCheck(int row) override;
    void SelectAll(bool value) override;
    // Clears the ticked rows after a question.
    void ChangeSelected() override;

private:
    TLinksModel* FModel = nullptr;
};
