// What the main window expects of a docked editor: it edits the data
// module's configuration, re-reads it when the configuration is replaced,
// puts the focus on its grid after a bulk command and says which of the Edit
// commands apply to it.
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

    // Whether the editor has rows to tick, and so answers "Выделить все",
    // "Очистить все" and "Изменить выбранное...".
    virtual bool SupportsSelection() const { return false; }
    // Ticks or unticks every row.
    virtual void SelectAll(bool /*value*/) {}
    // The bulk change (or clearing) of the ticked rows with its dialog or
    // question; with nothing ticked only says so.
    virtual void ChangeSelected() {}
    // Whether the card commands (a series of cards, cards from the USB reader
    // or from a controller's reader) work on what the editor shows.
    virtual bool SupportsCardCommands() const { return false; }

signals:
    // The configuration was changed through this editor: the main window
    // enables what depends on it ("Сохранить").
    void dataChanged();

protected:
    // Caption of the editor's messages: its title, else the application's.
    QString MessageCaption() const;

private:
    TAppData& FData;
};
