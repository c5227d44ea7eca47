// The editors of the fixed parts of a configuration (readers, controller
// parameters, authorization slots, network settings). Unlike the table views
// they hold the values in their controls until the operator applies or
// cancels; the main window is told when editing begins and ends.
#pragma once

#include "Ueditorform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

class TFixedEditorForm : public TEditorForm {
    Q_OBJECT
public:
    TFixedEditorForm(TAppData& data, QWidget* parent, const QString& formName, const QString& caption,
                     const QString& band);

    void ReloadEditor() override;
    bool Editing() const { return FEditing; }

    // What the two buttons do.
    void Apply();
    void Cancel();

protected:
    // Fill every control from the data module.
    virtual void FillControls() = 0;
    // Check and store; false when a check failed (the editor stays in editing).
    virtual bool StoreControls() = 0;
    // Editor-specific enabling.
    virtual void RefreshControls() {}

    // The widget the editor puts its controls on (inside the scroll area).
    QWidget* Body() const { return FBody; }
    QString Caption() const { return windowTitle(); }

    // Every value control reports its changes through these.
    void Watch(QSpinBox* w);
    void Watch(QComboBox* w);
    void Watch(QCheckBox* w);
    void Watch(QLineEdit* w);
    void Watch(QListWidget* w);
    void ValueChanged();

    // Error message with the editor's caption; the field gets the focus.
    bool Fail(QWidget* focus, const QString& text);
    bool Loading() const { return FLoading; }

    void showEvent(QShowEvent* event) override;

private:
    void Load();
    void SetEditing(bool editing);
    void Refresh();

    QWidget* FBody = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    bool FEditing = false;
    bool FLoading = false;
};
