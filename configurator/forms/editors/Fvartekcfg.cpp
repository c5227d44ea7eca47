/*
 * Edits the controller parameter record. The numeric fields map directly to spin boxes. The
 * per-reader checkboxes and sensor contact lists are packed into three bytes: ReaderPresence bits
 * 0-3; InputsButtons bits 0-3 for sensors and 4-7 for exit buttons; InputTypes bits 0-3 for
 * sensors, 6 for power and 7 for tamper. Before storing, StoreControls asks whether to resize the
 * card store when the card total has changed, and choosing Cancel there stops the apply.
 */
#include "Fvartekcfg.h"

#include "Dmappdata.h"
#include "Umessagebox.h"
#include "ui_Fvartekcfg.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

namespace {
// Index 0 stands for a clear bit, index 1 for a set bit.
QStringList Contact()
{
    return {QCoreApplication::translate("Fvartekcfg", "Н/Р"), QCoreApplication::translate("Fvartekcfg", "Н/З")};
}

uint8_t Bit(bool on, int bit)
{
    // Example: Bit(true, 6) gives 0x40.
    return on ? uint8_t(1u << bit) : uint8_t(0);
}
}  // namespace

TVartekCfgForm::TVartekCfgForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("VartekCfgForm"),
                       QCoreApplication::translate("Fvartekcfg", "Конфигуратор VARTEK Easy - Параметры контроллера"),
                       QCoreApplication::translate("Fvartekcfg", "  Параметры контроллера")),
      ui(std::make_unique<Ui::TVartekCfgForm>())
{
    ui->setupUi(Body());
    edFacility = ui->edFacility;
    edPinDigits = ui->edPinDigits;
    edDuressOffs = ui->edDuressOffs;
    edFCFirst = ui->edFCFirst;
    edFCCount = ui->edFCCount;
    edCNFirst = ui->edCNFirst;
    edCNCount = ui->edCNCount;
    edBroadcast = ui->edBroadcast;
    edTotalCards = ui->edTotalCards;
    edTotalEvents = ui->edTotalEvents;
    cbRdrPres = {ui->cbRdrPres1, ui->cbRdrPres2, ui->cbRdrPres3, ui->cbRdrPres4};
    cbExitPB = {ui->cbExitPB1, ui->cbExitPB2, ui->cbExitPB3, ui->cbExitPB4};
    cbInputPres = {ui->cbInputPres1, ui->cbInputPres2, ui->cbInputPres3, ui->cbInputPres4};
    cbInputType = {ui->cbInputType1, ui->cbInputType2, ui->cbInputType3, ui->cbInputType4};
    cbInputPwr = ui->cbInputPwr;
    cbInputTamper = ui->cbInputTamper;
    for (QComboBox* c : {cbInputType[0], cbInputType[1], cbInputType[2], cbInputType[3], cbInputPwr, cbInputTamper}) {
        c->addItems(Contact());
        Watch(c);
    }
    for (int i = 0; i < 4; ++i) {
        Watch(cbRdrPres[size_t(i)]);
        Watch(cbExitPB[size_t(i)]);
        Watch(cbInputPres[size_t(i)]);
    }
    for (QSpinBox* s : {edFacility, edPinDigits, edDuressOffs, edFCFirst, edFCCount, edCNFirst, edCNCount, edBroadcast,
                        edTotalCards, edTotalEvents})
        Watch(s);
}

TVartekCfgForm::~TVartekCfgForm() = default;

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
    // The prompt appears only when the card total differs from the stored one.
    if (edTotalCards->value() != data.Cfg.TotalCards) {
        auto answer = TMessageBox::Question(this, Caption(),
                                            tr("В параметрах контроллера было изменено количество карт.\n"
                                               "Изменить размер базы данных карточек?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // On Cancel nothing is stored and the form stays in editing.
        if (answer == QMessageBox::Cancel)
            return false;
        // With No the new total is still stored, but the card store is not resized.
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
    // All eight bits of InputsButtons are rewritten from the checkboxes.
    c.InputsButtons = inputs;
    c.InputTypes = types;
    c.TotalCards = uint16_t(edTotalCards->value());
    c.TotalEvents = uint16_t(edTotalEvents->value());
    // Changed is set on every successful apply, even when no value differs.
    c.Changed = true;
    data.Modified = true;
    emit dataChanged();
    return true;
}
