// What the main window expects of a docked editor: it edits the data
// module's configuration, re-reads it when the configuration is replaced and
// puts the focus on its grid after a bulk command.
#pragma once

#include <QString>
#include <QWidget>

class TAppData;

class TEditorForm : public QWidget {
    Q_OBJECT
public:
    TEditorForm(TAppData& data, QWidget* parent = nullptr) : QWidget(parent), FData(data) {}

    TAppData& Data() const { return FData; }
    // Re-read the values from the data module, forget pending edits.
    virtual void ReloadEditor() {}
    // After a bulk command of the main window.
    virtual void FocusGrid() {}

private:
    TAppData& FData;
};
