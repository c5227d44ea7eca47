/*
 * Supplies the shared frame of the table views and their dialogs. TGridForm stacks a caption band
 * over a read-only, single-row-selection QTableView. It turns a double-click or Enter into EditRow
 * and a press on column 0 or Space into ToggleCheck, and after SetModel it keeps the grid's
 * current row and the table's current row in step. TTableDialog puts a band, a body widget and
 * OK/Cancel buttons around a derived dialog and closes it only when the virtual Accept agrees.
 * DateToDays and DaysToDate convert between dates and day counts from a fixed day zero.
 */
#include "Ugridform.h"

#include "Dmappdata.h"
#include "Udatatable.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QAbstractTableModel>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
QLabel* MakeBand(QWidget* parent, const QString& text, const QString& name)
{
    auto* band = new QLabel(text, parent);
    band->setObjectName(name);
    band->setStyleSheet(QStringLiteral("background-color: #808080; color: white; font-weight: bold; padding: 4px;"));
    band->setMinimumHeight(24);
    return band;
}

const QDate kDayZero(1899, 12, 30);
}  // namespace

double DateToDays(const QDate& date)
{
    // An invalid date counts as 0, which DaysToDate turns back into an invalid date; the day after
    // day zero gives 1.
    return date.isValid() ? double(kDayZero.daysTo(date)) : 0.0;
}

QDate DaysToDate(double days)
{
    // Counts that are not finite, not above zero, or above 3000000 give an invalid date; a
    // fraction is dropped, so 1.75 gives the same day as 1.
    if (!std::isfinite(days) || days <= 0 || days > 3000000)
        return {};
    return kDayZero.addDays(qint64(std::floor(days)));
}

TGridForm::TGridForm(TAppData& data, QWidget* parent, const QString& formName, const QString& caption,
                     const QString& band, const QString& gridName)
    : TEditorForm(data, parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FLayout->addWidget(MakeBand(this, band, QStringLiteral("panCaption")));
    FGrid = new QTableView(this);
    FGrid->setObjectName(gridName);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->setVisible(false);
    FGrid->verticalHeader()->setDefaultSectionSize(20);
    // The filter catches Enter, Return and Space before the view handles them.
    FGrid->installEventFilter(this);
    FLayout->addWidget(FGrid, 1);
    connect(FGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            EditRow(index.row());
    });
    // Only a press on the tick column toggles, and it acts on the press rather than on a completed
    // click.
    connect(FGrid, &QTableView::pressed, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() == 0)
            ToggleCheck(index.row());
    });
}

void TGridForm::SetModel(QAbstractTableModel* model, TDataTable& table)
{
    // Every change of the table is a change of the configuration; told once
    // the change (and the modified flag set after it) is complete.
    for (auto sig : {&TDataTable::inserted, &TDataTable::removed, &TDataTable::rowChanged})
        connect(&table, sig, this, &TEditorForm::dataChanged, Qt::QueuedConnection);
    for (auto sig : {&TDataTable::allRowsChanged, &TDataTable::reordered})
        connect(&table, sig, this, &TEditorForm::dataChanged, Qt::QueuedConnection);
    FGrid->setModel(model);
    // The tick column is narrower than a header section may be by default.
    FGrid->horizontalHeader()->setMinimumSectionSize(16);
    FitGridColumns(FGrid);
    // Each direction moves only when the rows differ, so an update made by one side does not echo
    // back and forth.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, &table,
            [&table](const QModelIndex& current) {
                if (current.isValid() && current.row() != table.CurrentIndex())
                    table.MoveTo(current.row());
            });
    connect(&table, &TDataTable::currentChanged, FGrid, [this, model](int row) {
        if (row >= 0 && row < model->rowCount() && row != CurrentRow())
            FGrid->setCurrentIndex(model->index(row, std::max(FGrid->currentIndex().column(), 1)));
    });
    // A table with no current row (-1) starts the grid on row 0.
    if (model->rowCount() > 0)
        FGrid->setCurrentIndex(model->index(std::max(table.CurrentIndex(), 0), 1));
}

int TGridForm::CurrentRow() const
{
    const QModelIndex index = FGrid->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TGridForm::FocusGrid()
{
    FGrid->setFocus();
}

void TGridForm::ReloadEditor()
{
    // The model follows its table; a replaced configuration starts on the first row.
    if (FGrid->model() && FGrid->model()->rowCount() > 0 && !FGrid->currentIndex().isValid())
        FGrid->setCurrentIndex(FGrid->model()->index(0, 1));
}

void TGridForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    if (FFocusOnShow)
        FocusGrid();
}

bool TGridForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter or Return edits and Space ticks, but only when a row is current; the key is then
    // consumed, and any other key goes to TEditorForm.
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = CurrentRow();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0) {
            EditRow(row);
            return true;
        }
        if (key->key() == Qt::Key_Space && row >= 0) {
            ToggleCheck(row);
            return true;
        }
    }
    return TEditorForm::eventFilter(watched, event);
}

void TGridForm::WriteFailed()
{
    TMessageBox::Critical(this, windowTitle(), tr("Не могу записать изменения!"));
}

void TGridForm::ClearTicked(bool anyTicked, const QString& noneText, const QString& question, void (TAppData::*clear)())
{
    if (!anyTicked) {
        TMessageBox::Critical(window(), MessageCaption(), noneText);
        return;
    }
    // The clear runs only on Yes, with the member pointer called on the form's data module.
    if (TMessageBox::Question(window(), MessageCaption(), question) == QMessageBox::Yes)
        (Data().*clear)();
    FocusGrid();
}

TTableDialog::TTableDialog(QWidget* parent, const QString& formName, const QString& caption, const QString& header,
                           const QString& okText)
    : QDialog(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(MakeBand(this, header, QStringLiteral("panHeader")));
    FBody = new QWidget(this);
    FBody->setObjectName(QStringLiteral("panBody"));
    root->addWidget(FBody, 1);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(8, 4, 8, 8);
    tools->addStretch(1);
    FOk = new QPushButton(okText.isEmpty() ? tr("Принять") : okText, this);
    FOk->setObjectName(QStringLiteral("butOk"));
    FOk->setDefault(true);
    auto* cancel = new QPushButton(QCoreApplication::translate("Ugridform", "Отмена"), this);
    cancel->setObjectName(QStringLiteral("butCancel"));
    tools->addWidget(FOk);
    tools->addWidget(cancel);
    root->addLayout(tools);
    // The dialog closes only when Accept returns true; a false result keeps it open with the
    // operator's input intact.
    connect(FOk, &QPushButton::clicked, this, [this] {
        if (Accept())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TTableDialog::Fail(QWidget* focus, const QString& text)
{
    TMessageBox::Critical(this, windowTitle(), text);
    if (focus)
        focus->setFocus();
    // Always false, so an Accept can end with return Fail(...).
    return false;
}
