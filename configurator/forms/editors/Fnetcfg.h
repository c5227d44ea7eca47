// The controller's network settings and its list of allowed IP addresses.
#pragma once

#include "Ufixededitor.h"

#include <array>
#include <memory>

namespace Ui {
class TNetCfgForm;
}

// A fixed editor for the network record and the eight-entry address list; it keeps the base
// RefreshControls.
class TNetCfgForm : public TFixedEditorForm {
    Q_OBJECT
public:
    TNetCfgForm(TAppData& data, QWidget* parent = nullptr);
    ~TNetCfgForm() override;

protected:
    void FillControls() override;
    bool StoreControls() override;

private:
    // Runs when butClearAll is clicked.
    void ClearAll();

    std::unique_ptr<Ui::TNetCfgForm> ui;

    QLineEdit* edIP = nullptr;
    QLineEdit* edSubNet = nullptr;
    QLineEdit* edGateway = nullptr;
    QSpinBox* edIpPort = nullptr;
    QSpinBox* edSerialAddr = nullptr;
    QCheckBox* cbAuth = nullptr;
    QCheckBox* cbIpFilter = nullptr;
    // Entry i is shown from and stored to IpList.Addr[i].
    std::array<QLineEdit*, 8> edAddr{};
    QPushButton* butClearAll = nullptr;
};
