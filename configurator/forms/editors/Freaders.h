// The four readers of the configuration: type, door program, options, door
// timings and the areas on both sides.
#pragma once

#include "Ufixededitor.h"

#include <array>
#include <memory>

namespace Ui {
class TReadersForm;
}

class QTabWidget;

class TReadersForm : public TFixedEditorForm {
    Q_OBJECT
public:
    TReadersForm(TAppData& data, QWidget* parent = nullptr);
    ~TReadersForm() override;

protected:
    void FillControls() override;
    bool StoreControls() override;

private:
    // The controls of one reader's tab, taken from ui in the constructor.
    struct TReaderControls {
        QComboBox* Type = nullptr;
        QComboBox* Prog = nullptr;
        QListWidget* Flags = nullptr;
        QSpinBox* TOHold = nullptr;
        QSpinBox* LockerTime = nullptr;
        QSpinBox* LockerDelay = nullptr;
        QSpinBox* AreaExit = nullptr;
        QSpinBox* AreaEnter = nullptr;
    };

    void SetupReader(int n);
    void ProgramChanged(int reader);
    bool CheckPair(int first);

    std::unique_ptr<Ui::TReadersForm> ui;
    QTabWidget* FPages = nullptr;
    // Entry i belongs to reader i + 1.
    std::array<TReaderControls, 4> FRdr;
    // True while ProgramChanged sets the partner's list, so the partner's handler returns without
    // copying back.
    bool FPairing = false;
};
