#include "Fnetcfg.h"

#include "Dmappdata.h"
#include "Vartekconv.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace {
constexpr uint32_t kNone = 0;
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// The address as the controller gets it, or nothing when it is not one.
std::optional<uint32_t> ParseIp(const QString& text)
{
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
} // namespace

TNetCfgForm::TNetCfgForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("NetCfgForm"),
                       QStringLiteral("Конфигуратор VARTEK Easy - Сетевые настройки"),
                       QStringLiteral("  Сетевые настройки"))
{
    QWidget* body = Body();
    auto* root = new QVBoxLayout(body);
    auto* form = new QFormLayout;
    auto makeEdit = [body](const QString& name) {
        auto* e = new QLineEdit(body);
        e->setObjectName(name);
        return e;
    };
    edIP = makeEdit(QStringLiteral("edIP"));
    edSubNet = makeEdit(QStringLiteral("edSubNet"));
    edGateway = makeEdit(QStringLiteral("edGateway"));
    edIpPort = MakeSpin(body, QStringLiteral("edIpPort"), 1, 65535);
    edSerialAddr = MakeSpin(body, QStringLiteral("edSerialAddr"), 1, 32);
    form->addRow(QStringLiteral("IP-адрес:"), edIP);
    form->addRow(QStringLiteral("Маска подсети:"), edSubNet);
    form->addRow(QStringLiteral("Сетевой шлюз:"), edGateway);
    form->addRow(QStringLiteral("Номер сетевого порта:"), edIpPort);
    form->addRow(QStringLiteral("Адрес при обмене по RS-232:"), edSerialAddr);
    root->addLayout(form);
    cbAuth = new QCheckBox(QStringLiteral("Авторизация при обмене по сети"), body);
    cbAuth->setObjectName(QStringLiteral("cbAuth"));
    cbIpFilter = new QCheckBox(QStringLiteral("Фильтрация IP-адресов по списку разрешенных"), body);
    cbIpFilter->setObjectName(QStringLiteral("cbIpFilter"));
    root->addWidget(cbAuth);
    root->addWidget(cbIpFilter);

    auto* group = new QGroupBox(QStringLiteral(" Список разрешенных IP-адресов: "), body);
    group->setObjectName(QStringLiteral("gbIpList"));
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 8; ++i) {
        edAddr[size_t(i)] = new QLineEdit(group);
        edAddr[size_t(i)]->setObjectName(QStringLiteral("edAddr%1").arg(i + 1));
        grid->addWidget(new QLabel(QStringLiteral("Адрес %1:").arg(i + 1), group), i % 4, (i / 4) * 2);
        grid->addWidget(edAddr[size_t(i)], i % 4, (i / 4) * 2 + 1);
        Watch(edAddr[size_t(i)]);
    }
    butClearAll = new QPushButton(QStringLiteral("Очистить все"), group);
    butClearAll->setObjectName(QStringLiteral("butClearAll"));
    grid->addWidget(butClearAll, 4, 3, Qt::AlignRight);
    connect(butClearAll, &QPushButton::clicked, this, &TNetCfgForm::ClearAll);
    root->addWidget(group);
    root->addStretch(1);

    for (QLineEdit* e : {edIP, edSubNet, edGateway})
        Watch(e);
    Watch(edIpPort);
    Watch(edSerialAddr);
    Watch(cbAuth);
    Watch(cbIpFilter);
}

void TNetCfgForm::FillControls()
{
    const TVrkNetRec& n = Data().Net;
    edIP->setText(n.IpAddr);
    edSubNet->setText(n.SubnetMask);
    edGateway->setText(n.Gateway);
    edIpPort->setValue(n.UdpPort);
    edSerialAddr->setValue(n.SerialAddr);
    cbAuth->setChecked(n.NetFlags & 1);
    cbIpFilter->setChecked(n.NetFlags & 2);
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
    if (!AddressOk(edIP->text(), false))
        return Fail(edIP, QStringLiteral("Неверно указан IP-адрес контроллера!"));
    if (!AddressOk(edSubNet->text(), false))
        return Fail(edSubNet, QStringLiteral("Неверно указана маска подсети!"));
    if (!AddressOk(edGateway->text(), true))
        return Fail(edGateway, QStringLiteral("Неверно указан IP-адрес шлюза!"));
    for (QLineEdit* e : edAddr)
        if (!AddressOk(e->text(), true))
            return Fail(e, QStringLiteral("Неверно указан IP-адрес!"));

    TAppData& data = Data();
    TVrkNetRec& n = data.Net;
    // Bits other than the two shown are kept as they came.
    const uint8_t flags = uint8_t((n.NetFlags & ~3u) | (cbAuth->isChecked() ? 1u : 0u)
                                  | (cbIpFilter->isChecked() ? 2u : 0u));
    bool changed = false;
    if (n.IpAddr != edIP->text() || n.SubnetMask != edSubNet->text() || n.UdpPort != edIpPort->value()
        || n.SerialAddr != edSerialAddr->value() || n.NetFlags != flags || n.Gateway != edGateway->text()) {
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
    for (size_t i = 0; i < edAddr.size(); ++i)
        listChanged = listChanged || data.IpList.Addr[i] != edAddr[i]->text();
    if (listChanged) {
        for (size_t i = 0; i < edAddr.size(); ++i)
            data.IpList.Addr[i] = edAddr[i]->text();
        data.IpList.Changed = true;
        changed = true;
    }
    if (changed)
        data.Modified = true;
    return true;
}
