// What the holiday, time-zone and link views share: a header strip, a grid
// with whole-row selection over a data-module table, the keys and mouse
// clicks that tick rows or open the row editor, and the frame of their
// small dialogs.
#pragma once

#include "Ueditorform.h"

#include <QDialog>
#include <QString>

class QAbstractTableModel;
class TDataTable;
class QPushButton;
class QTableView;
class QVBoxLayout;

class TGridForm : public TEditorForm {
    Q_OBJECT
public:
    TGridForm(TAppData& data, QWidget* parent, const QString& formName, const QString& caption, const QString& band,
              const QString& gridName);

    QTableView* Grid() const { return FGrid; }
    void FocusGrid() override;
    void ReloadEditor() override;

    // The row the operator stands on, -1 when none.
    int CurrentRow() const;
    // Opens the editor of a row; ticks or unticks one.
    virtual void EditRow(int row) = 0;
    virtual void ToggleCheck(int row) = 0;

    // Every row of these views can be ticked.
    bool SupportsSelection() const override { return true; }

protected:
    // Called by the derived view once its model exists; the grid's row and
    // the table's current row follow each other.
    void SetModel(QAbstractTableModel* model, TDataTable& table);
    QVBoxLayout* Layout() const { return FLayout; }
    // "Не могу записать изменения!" with the view's caption.
    void WriteFailed();
    // "Изменить выбранное..." of a view whose bulk change is clearing: refused
    // with noneText when nothing is ticked, else asks question and clears on
    // Yes; the grid gets the focus back either way.
    void ClearTicked(bool anyTicked, const QString& noneText, const QString& question, void (TAppData::*clear)());
    // Whether the grid takes the focus when the view is shown.
    void SetFocusOnShow(bool on) { FFocusOnShow = on; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QTableView* FGrid = nullptr;
    QVBoxLayout* FLayout = nullptr;
    bool FFocusOnShow = false;
};

// A dialog of these views: caption, header band, a body for the controls and
// the two buttons at the bottom (butOk with its own text, butCancel).
class TTableDialog : public QDialog {
    Q_OBJECT
public:
    TTableDialog(QWidget* parent, const QString& formName, const QString& caption, const QString& header,
                 const QString& okText = QString());  // empty: "Принять"

protected:
    QWidget* Body() const { return FBody; }
    QPushButton* OkButton() const { return FOk; }
    // Error message with the dialog's caption; the control gets the focus.
    bool Fail(QWidget* focus, const QString& text);
    // What "Принять" does; accept() when it returns true.
    virtual bool Accept() { return true; }

private:
    QWidget* FBody = nullptr;
    QPushButton* FOk = nullptr;
};

// Day counts of the date fields (0 = 30.12.1899) and calendar dates.
class QDate;
double DateToDays(const QDate& date);
QDate DaysToDate(double days);
