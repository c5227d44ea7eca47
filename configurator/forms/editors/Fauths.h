// The four authorization slots: the level of each and its code. Codes are
// masked unless the operator asks to see them.
#pragma once

#include "Ufixededitor.h"

#include <array>
#include <memory>

namespace Ui {
class TAuthForm;
}

class TAuthForm : public TFixedEditorForm {
    Q_OBJECT
public:
    TAuthForm(TAppData& data, QWidget* parent = nullptr);
    ~TAuthForm() override;

protected:
    void FillControls() override;
    bool StoreControls() override;
    void RefreshControls() override;

private:
    void ShowCodes(bool show);

    std::unique_ptr<Ui::TAuthForm> ui;

    std::array<QComboBox*, 4> cbStat{};
    std::array<QLineEdit*, 4> edAuthCode{};
    std::array<QLineEdit*, 4> edAck{};
    QCheckBox* cbShowCodes = nullptr;
};
