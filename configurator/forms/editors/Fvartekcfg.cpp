#include "Fvartekcfg.h"

#include "Dmappdata.h"
#include "Umessagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QStringList kContact = {QStringLiteral("Н/Р"), QStringLiteral("Н/З")};

uint8_t Bit(bool on, int bit)
{
    return on ? uint8_t(1u << bit) : uint8_t(0);
}
} // namespace

TVartekCfgForm::TVartekCfgForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("VartekCfgForm"),
                       QStringLiteral("Конфигуратор VARTEK Easy - Параметры контроллера"),
                       QStringLiteral("  Параметры контроллера"))
{
    QWidget* body = Body();
    auto* root = new QHBoxLayout(body);

    auto* left = new QFormLayout;
    edFacility = MakeSpin(body, QStringLiteral("edFacility"), 0, 65535);
    edPinDigits = MakeSpin(body, QStringLiteral("edPinDigits"), 3, 5);
    edDuressOffs = MakeSpin(body, QStringLiteral("edDuressOffs"), 1, 10);
    edFCFirst = MakeSpin(body, QStringLiteral("edFCFirst"), 0, 31);
    edFCCount = MakeSpin(body, QStringLiteral("edFCCount"), 0, 16);
    edCNFirst = MakeSpin(body, QStringLiteral("edCNFirst"), 0, 31);
    edCNCount = MakeSpin(body, QStringLiteral("edCNCount"), 0, 32);
    edBroadcast = MakeSpin(body, QStringLiteral("edBroadcast"), 0, 15);
    edTotalCards = MakeSpin(body, QStringLiteral("edTotalCards"), VRK_MIN_CELLS, VRK_MAX_CELLS, 1000);
    edTotalEvents = MakeSpin(body, QStringLiteral("edTotalEvents"), 1000, VRK_MAX_EVENTS, 1000);
    left->addRow(QStringLiteral("Общий код:"), edFacility);
    left->addRow(QStringLiteral("Количество цифр ПИН:"), edPinDigits);
    left->addRow(QStringLiteral("Смещение кода \"Доступ под принуждением\":"), edDuressOffs);
    left->addRow(QStringLiteral("Первый бит общего кода:"), edFCFirst);
    left->addRow(QStringLiteral("Количество бит общего кода:"), edFCCount);
    left->addRow(QStringLiteral("Первый бит номера карты:"), edCNFirst);
    left->addRow(QStringLiteral("Количество бит номера карты:"), edCNCount);
    left->addRow(QStringLiteral("Количество попыток широковещательной\nрассылки о местонахождении абонента:"),
                 edBroadcast);
    auto* lblTotalCards = new QLabel(QStringLiteral("Количество карт:"), body);
    auto* lblTotalEvents = new QLabel(QStringLiteral("Количество событий:"), body);
    left->addRow(lblTotalCards, edTotalCards);
    left->addRow(lblTotalEvents, edTotalEvents);
    for (QWidget* w : {static_cast<QWidget*>(lblTotalCards), static_cast<QWidget*>(edTotalCards),
                       static_cast<QWidget*>(lblTotalEvents), static_cast<QWidget*>(edTotalEvents)})
        w->setVisible(false);
    root->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* presence = new QGroupBox(QStringLiteral(" Наличие считывателей и кнопок \"Выход\": "), body);
    presence->setObjectName(QStringLiteral("gbPresence"));
    auto* pg = new QGridLayout(presence);
    for (int i = 0; i < 4; ++i) {
        cbRdrPres[size_t(i)] = new QCheckBox(QStringLiteral("Считыватель %1").arg(i + 1), presence);
        cbRdrPres[size_t(i)]->setObjectName(QStringLiteral("cbRdrPres%1").arg(i + 1));
        cbExitPB[size_t(i)] = new QCheckBox(QStringLiteral("Кнопка %1").arg(i + 1), presence);
        cbExitPB[size_t(i)]->setObjectName(QStringLiteral("cbExitPB%1").arg(i + 1));
        pg->addWidget(cbRdrPres[size_t(i)], i, 0);
        pg->addWidget(cbExitPB[size_t(i)], i, 1);
        Watch(cbRdrPres[size_t(i)]);
        Watch(cbExitPB[size_t(i)]);
    }
    right->addWidget(presence);

    auto* sensors = new QGroupBox(QStringLiteral(" Конфигурация датчиков: "), body);
    sensors->setObjectName(QStringLiteral("gbSensors"));
    auto* sg = new QGridLayout(sensors);
    for (int i = 0; i < 4; ++i) {
        cbInputPres[size_t(i)] = new QCheckBox(QStringLiteral("Датчик %1").arg(i + 1), sensors);
        cbInputPres[size_t(i)]->setObjectName(QStringLiteral("cbInputPres%1").arg(i + 1));
        cbInputType[size_t(i)] = MakeCombo(sensors, QStringLiteral("cbInputType%1").arg(i + 1), kContact);
        sg->addWidget(cbInputPres[size_t(i)], i, 0);
        sg->addWidget(cbInputType[size_t(i)], i, 1);
        Watch(cbInputPres[size_t(i)]);
        Watch(cbInputType[size_t(i)]);
    }
    cbInputPwr = MakeCombo(sensors, QStringLiteral("cbInputPwr"), kContact);
    cbInputTamper = MakeCombo(sensors, QStringLiteral("cbInputTamper"), kContact);
    sg->addWidget(new QLabel(QStringLiteral("Датчик перехода на\nрезервное питание:"), sensors), 4, 0);
    sg->addWidget(cbInputPwr, 4, 1);
    sg->addWidget(new QLabel(QStringLiteral("Датчик вскрытия корпуса:"), sensors), 5, 0);
    sg->addWidget(cbInputTamper, 5, 1);
    Watch(cbInputPwr);
    Watch(cbInputTamper);
    right->addWidget(sensors);
    right->addStretch(1);
    root->addLayout(right);
    root->addStretch(1);

    for (QSpinBox* s : {edFacility, edPinDigits, edDuressOffs, edFCFirst, edFCCount, edCNFirst, edCNCount,
                        edBroadcast, edTotalCards, edTotalEvents})
        Watch(s);
}

void TVartekCfgForm::FillControls()
{
    const TVrkCfgRec& c = Data().Cfg;
    edFacility->setValue(c.Facility);
    edPinDigits->setValue(c.PinDigits);
    edDuressOffs->setValue(c.DuressOffset);
    edFCFirst->setValue(c.FacilityFirstBit);
    edFCCount->setValue(c.FacilityBitCount);
    edCNFirst->setValue(c.CardFirstBit);
    edCNCount->setValue(c.CardBitCount);
    edBroadcast->setValue(c.BroadcastCount);
    edTotalCards->setValue(c.TotalCards);
    edTotalEvents->setValue(c.TotalEvents);
    for (int i = 0; i < 4; ++i) {
        cbRdrPres[size_t(i)]->setChecked((c.ReaderPresence >> i) & 1);
        cbInputPres[size_t(i)]->setChecked((c.InputsButtons >> i) & 1);
        cbExitPB[size_t(i)]->setChecked((c.InputsButtons >> (i + 4)) & 1);
        cbInputType[size_t(i)]->setCurrentIndex((c.InputTypes >> i) & 1);
    }
    cbInputPwr->setCurrentIndex((c.InputTypes >> 6) & 1);
    cbInputTamper->setCurrentIndex((c.InputTypes >> 7) & 1);
}

void TVartekCfgForm::RefreshControls()
{
    for (int i = 0; i < 4; ++i)
        cbInputType[size_t(i)]->setEnabled(cbInputPres[size_t(i)]->isChecked());
}

bool TVartekCfgForm::StoreControls()
{
    TAppData& data = Data();
    if (edTotalCards->value() != data.Cfg.TotalCards) {
        auto answer = TMessageBox::Question(
            this, Caption(),
            QStringLiteral("В параметрах контроллера было изменено количество карт.\n"
                           "Изменить размер базы данных карточек?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes)
            data.ResizeCells(edTotalCards->value());
    }
    TVrkCfgRec& c = data.Cfg;
    c.Facility = uint16_t(edFacility->value());
    c.PinDigits = uint8_t(edPinDigits->value());
    c.DuressOffset = uint8_t(edDuressOffs->value());
    c.FacilityFirstBit = uint8_t(edFCFirst->value());
    c.FacilityBitCount = uint8_t(edFCCount->value());
    c.CardFirstBit = uint8_t(edCNFirst->value());
    c.CardBitCount = uint8_t(edCNCount->value());
    c.BroadcastCount = uint8_t(edBroadcast->value());
    uint8_t presence = 0, inputs = 0;
    // Bits 4 and 5 of the sensor types mean nothing here; they are kept.
    uint8_t types = uint8_t(c.InputTypes & 0x30);
    for (int i = 0; i < 4; ++i) {
        presence |= Bit(cbRdrPres[size_t(i)]->isChecked(), i);
        inputs |= Bit(cbInputPres[size_t(i)]->isChecked(), i);
        inputs |= Bit(cbExitPB[size_t(i)]->isChecked(), i + 4);
        types |= Bit(cbInputType[size_t(i)]->currentIndex() == 1, i);
    }
    types |= Bit(cbInputPwr->currentIndex() == 1, 6);
    types |= Bit(cbInputTamper->currentIndex() == 1, 7);
    // Bits 4..7 of the reader presence are not readers; they are kept.
    c.ReaderPresence = uint8_t((c.ReaderPresence & 0xF0) | presence);
    c.InputsButtons = inputs;
    c.InputTypes = types;
    c.TotalCards = uint16_t(edTotalCards->value());
    c.TotalEvents = uint16_t(edTotalEvents->value());
    c.Changed = true;
    data.Modified = true;
    return true;
}
