// The cell editor: one card cell of cdsCards in a dialog. It never writes to
// the tables; the card window fills its inputs from the current row and
// writes back what it returns.
#pragma once

#include "Datetime.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TAppData;
namespace Ui {
class TCardEditForm;
}

struct TCardEditValues {
    int CellNum = 0;
    uint8_t Flags = 0;
    int32_t CardNum = 0;
    TDateTime Activate = 0;
    TDateTime Deactivate = 0;
    uint16_t Pin = 0;
    std::array<uint8_t, 4> Tzr{255, 255, 255, 255};
    uint8_t UseLimit = 255;
    QString HolderName;

    // Every value but the holder name.
    bool SameCell(const TCardEditValues& o) const;
};

class TCardEditForm : public QDialog {
    Q_OBJECT
public:
    TCardEditForm(TAppData& data, QWidget* parent = nullptr);
    ~TCardEditForm() override;

    // Inputs; the outputs start equal to them and Changed() false.
    void SetValues(const TCardEditValues& values);
    const TCardEditValues& Values() const { return FValues; }
    // Some value other than the holder name differs from its input.
    bool Changed() const { return FChanged; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabling();
    void CardNumChanged(const QString& text);
    void Accept();
    bool Fail(const QString& text, QWidget* focus);

    TAppData& FData;
    std::unique_ptr<Ui::TCardEditForm> ui;
    TCardEditValues FInput;
    TCardEditValues FValues;
    bool FChanged = false;
};
