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
    // "Добавить ежегодные праздники".
    void AddYearlyHolidays();
    // The bulk change of the ticked holidays (the caller has made sure that
    // some are ticked).
    void ChangeSelected();

private:
    THolidaysModel* FModel = nullptr;
};
