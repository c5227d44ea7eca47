// One event link: when this event comes from this source, do this action on
// this device. The lists follow each other's choices.
#pragma once

#include "Ugridform.h"

#include <memory>

namespace Ui {
class TLinkEditForm;
}

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

struct TLinkValues {
    int EvCode = 255;
    int EvSource = 0;
    int Action = 0;
    int Device = 0;
    int Data = 0;
    int Filter = 0;
};

class TLinkEditForm : public TTableDialog {
    Q_OBJECT
public:
    explicit TLinkEditForm(QWidget* parent = nullptr);
    ~TLinkEditForm() override;

    // Input: the link's number as shown (1-based) and its stored values.
    void SetValues(int linkNumber, const TLinkValues& values);
    const TLinkValues& Values() const { return FOut; }
    bool Changed() const { return FChanged; }

    // Source type of an event code: 0..3 as listed, 4 for the relay events
    // (no item in the list), -1 for codes no source gives.
    static int SourceTypeOf(int evCode);

protected:
    bool Accept() override;

private:
    std::unique_ptr<Ui::TLinkEditForm> ui;
    void FillSources();
    void FillEvents();
    void FillParameter();
    void UpdateEnabled();
    int SelectedAction() const;  // ACTION code, 255 for none
    int SelectedEvent() const;   // event code, -1 for none

    QLineEdit* edLinkNum = nullptr;
    QCheckBox* cbActive = nullptr;
    QLabel* lblSrcType = nullptr;
    QComboBox* cbSrcType = nullptr;
    QLabel* lblSource = nullptr;
    QComboBox* cbSource = nullptr;
    QLabel* lblEvent = nullptr;
    QComboBox* cbEvent = nullptr;
    QLabel* lblAction = nullptr;
    QComboBox* cbAction = nullptr;
    QLabel* lblTarget = nullptr;
    QComboBox* cbTarget = nullptr;
    QLabel* lblParam = nullptr;
    QSpinBox* edParam = nullptr;
    QComboBox* cbParam = nullptr;
    QLabel* lblFilter = nullptr;
    QComboBox* cbFilter = nullptr;

    TLinkValues FIn;
    TLinkValues FOut;
    bool FChanged = false;
    bool FFilling = false;
};
