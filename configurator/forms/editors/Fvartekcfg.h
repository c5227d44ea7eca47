// The controller parameters: codes, card data layout, capacities, which
// readers, exit buttons and sensors are fitted and how the sensors switch.
#pragma once

#include "Ufixededitor.h"

#include <array>
#include <memory>

namespace Ui {
class TVartekCfgForm;
}

// A fixed editor for the controller parameters; RefreshControls enables each sensor's contact list
// only while that sensor is marked fitted.
class TVartekCfgForm : public TFixedEditorForm {
    Q_OBJECT
public:
    TVartekCfgForm(TAppData& data, QWidget* parent = nullptr);
    ~TVartekCfgForm() override;

protected:
    void FillControls() override;
    bool StoreControls() override;
    void RefreshControls() override;

private:
    std::unique_ptr<Ui::TVartekCfgForm> ui;
    QSpinBox* edFacility = nullptr;
    QSpinBox* edPinDigits = nullptr;
    QSpinBox* edDuressOffs = nullptr;
    QSpinBox* edFCFirst = nullptr;
    QSpinBox* edFCCount = nullptr;
    QSpinBox* edCNFirst = nullptr;
    QSpinBox* edCNCount = nullptr;
    QSpinBox* edBroadcast = nullptr;
    QSpinBox* edTotalCards = nullptr;
    QSpinBox* edTotalEvents = nullptr;
    // Box i is bit i of ReaderPresence.
    std::array<QCheckBox*, 4> cbRdrPres{};
    // Box i is bit i + 4 of InputsButtons.
    std::array<QCheckBox*, 4> cbExitPB{};
    // Box i is bit i of InputsButtons.
    std::array<QCheckBox*, 4> cbInputPres{};
    // List i is bit i of InputTypes.
    std::array<QComboBox*, 4> cbInputType{};
    // Bit 6 of InputTypes.
    QComboBox* cbInputPwr = nullptr;
    // Bit 7 of InputTypes.
    QComboBox* cbInputTamper = nullptr;
};
