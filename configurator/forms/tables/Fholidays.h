// The 32 holidays of the configuration.
#pragma once

#include "Ugridform.h"

class THolidaysModel;

class THolidaysForm : public TGridForm {
    Q_OBJECT
public:
    THolidaysForm(TAppData& data, QWidget* parent = nullptr);

    void EditRow(int row) override;
    void ToggleCheck(int row) override;
    void SelectAll(bool value) override;
    // The bulk change of the ticked holidays ("Изменить выбранное").
    void ChangeSelected() override;
    // "Добавить ежегодные праздники".
    void AddYearlyHolidays();

private:
    THolidaysModel* FModel = nullptr;
};
