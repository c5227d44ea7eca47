#include "Fnetcfg.h"

#include "Addrtext.h"
#include "Dmappdata.h"
#include "ui_Fnetcfg.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <exception>
#include <optional>

namespace {
constexpr uint32_t kNone = 0;
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// The address as the controller gets it, or nothing when it is not one.
std::optional<uint32_t> ParseIp(const QString& text)
{
    // Any std::exception thrown by StrToIp turns into an empty result.
    try {
        return StrToIp(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool AddressOk(const QString& text, bool noneAllowed)
{
    auto ip = ParseIp(text);
    return ip && *ip != kBroadcast && (noneAllowed || *ip != kNone);
}
}  // namespace

TNetCfgForm::TNetCfgForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("NetCfgForm"),
                       QCoreApplication::translate("Fnetcfg", "Конфигуратор VARTEK Easy - Сетевые настройки"),
                       QCoreApplication::translate("Fnetcfg", "  Сетевые настройки")),
      ui(std::make_unique<Ui::TNetCfgForm>())
{
    ui->setupUi(Body());
    edIP = ui->edIP;
    edSubNet = ui->edSubNet;
    edGateway = ui->edGateway;
    edIpPort = ui->edIpPort;
    edSerialAddr = ui->edSerialAddr;
    cbAuth = ui->cbAuth;
    cbIpFilter = ui->cbIpFilter;
    edAddr = {ui->edAddr1, ui->edAddr2, ui->edAddr3, ui->edAddr4, ui->edAddr5, ui->edAddr6, ui->edAddr7, ui->edAddr8};
    butClearAll = ui->butClearAll;
    connect(butClearAll, &QPushButton::clicked, this, &TNetCfgForm::ClearAll);
    for (QLineEdit* e : {edIP, edSubNet, edGateway})
        Watch(e);
    for (QLineEdit* e : edAddr)
        Watch(e);
    Watch(edIpPort);
    Watch(edSerialAddr);
    Watch(cbAuth);
    Watch(cbIpFilter);
}

TNetCfgForm::~TNetCfgForm() = default;

void TNetCfgForm::FillControls()
{
    const TVrkNetRec& n = Data().Net;
    edIP->setText(n.IpAddr);
    edSubNet->setText(n.SubnetMask);
    edGateway->setText(n.Gateway);
    edIpPort->setValue(n.UdpPort);
    edSerialAddr->setValue(n.SerialAddr);
    // Bit 0 is the authorization flag, bit 1 the IP filter flag.
    cbAuth->setChecked(n.NetFlags & 1);
    cbIpFilter->setChecked(n.NetFlags & 2);
    // Data().IpList.Addr must hold at least eight entries, one per field.
    for (size_t i = 0; i < edAddr.size(); ++i)
        edAddr[i]->setText(Data().IpList.Addr[i]);
}

void TNetCfgForm::ClearAll()
{
    for (QLineEdit* e : edAddr)
        e->setText(QStringLiteral("0.0.0.0"));
    // A change even when every field already read 0.0.0.0.
    ValueChanged();
}

bool TNetCfgForm::StoreControls()
{
    // The controller address and the mask may not be 0.0.0.0.
    if (!AddressOk(edIP->text(), false))
        return Fail(edIP, tr("Неверно указан IP-адрес контроллера!"));
    if (!AddressOk(edSubNet->text(), false))
        return Fail(edSubNet, tr("Неверно указана маска подсети!"));
    if (!AddressOk(edGateway->text(), true))
        return Fail(edGateway, tr("Неверно указан IP-адрес шлюза!"));
    for (QLineEdit* e : edAddr)
        if (!AddressOk(e->text(), true))
            return Fail(e, tr("Неверно указан IP-адрес!"));

    TAppData& data = Data();
    TVrkNetRec& n = data.Net;
    // Bits other than the two shown are kept as they came.
    const uint8_t flags =
        uint8_t((n.NetFlags & ~3u) | (cbAuth->isChecked() ? 1u : 0u) | (cbIpFilter->isChecked() ? 2u : 0u));
    bool changed = false;
    // Addresses are compared as typed text, not as parsed values.
    if (n.IpAddr != edIP->text() || n.SubnetMask != edSubNet->text() || n.UdpPort != edIpPort->value() ||
        n.SerialAddr != edSerialAddr->value() || n.NetFlags != flags || n.Gateway != edGateway->text()) {
        n.IpAddr = edIP->text();
        n.SubnetMask = edSubNet->text();
        n.UdpPort = edIpPort->value();
        n.SerialAddr = edSerialAddr->value();
        n.NetFlags = flags;
        n.Gateway = edGateway->text();
        n.Changed = true;
        changed = true;
    }
    bool listChanged = false;
    // Once an entry differs, the || skips the remaining comparisons.
    for (size_t i = 0; i < edAddr.size(); ++i)
        listChanged = listChanged || data.IpList.Addr[i] != edAddr[i]->text();
    if (listChanged) {
        for (size_t i = 0; i < edAddr.size(); ++i)
            data.IpList.Addr[i] = edAddr[i]->text();
        data.IpList.Changed = true;
        changed = true;
    }
    if (changed) {
        data.Modified = true;
        emit dataChanged();
    }
    return true;
}
