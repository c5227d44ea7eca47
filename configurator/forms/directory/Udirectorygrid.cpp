/*
 * Binds a table view to a data-module table so that the view's current row and the table's cursor
 * follow each other. One shared syncing flag, captured by every lambda, stops a move on one side
 * from echoing back to the other. The flag is also raised between each about-to and done signal
 * pair of the table, so the moves the view makes by itself during inserts, removals, resets and
 * reorders do not reach the cursor. Every connection uses the view as its context object, so it
 * ends when the view is destroyed.
 */
#include "Udirectorygrid.h"

#include "Udatatable.h"
#include "Ugridmodels.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <memory>

void BindDirectoryGrid(QTableView* view, QAbstractItemModel* model, TDataTable& table, bool selectCurrent)
{
    view->setModel(model);
    FitGridColumns(view);
    // Held by shared_ptr so that the flag outlives this call and is the same flag in every lambda.
    auto syncing = std::make_shared<bool>(false);
    // The guard becomes null once the view is destroyed, and follow then does nothing.
    QPointer<QTableView> guard(view);
    auto follow = [guard, model, syncing, selectCurrent](int row) {
        if (!guard || *syncing || !guard->selectionModel())
            return;
        *syncing = true;
        // An out-of-range row, such as -1 for an empty table, leaves the view as it was.
        if (row >= 0 && row < model->rowCount()) {
            // NoUpdate moves only the current index and leaves the operator's selection alone.
            QItemSelectionModel::SelectionFlags flags =
                selectCurrent ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                              : QItemSelectionModel::NoUpdate;
            guard->selectionModel()->setCurrentIndex(model->index(row, 0), flags);
        }
        *syncing = false;
    };
    // While the table changes shape the view's current index moves on its
    // own; the table's cursor is only told of moves the operator makes.
    auto hold = [syncing] { *syncing = true; };
    auto release = [syncing] { *syncing = false; };
    QObject::connect(&table, &TDataTable::aboutToInsert, view, hold);
    QObject::connect(&table, &TDataTable::inserted, view, release);
    QObject::connect(&table, &TDataTable::aboutToRemove, view, hold);
    QObject::connect(&table, &TDataTable::removed, view, release);
    QObject::connect(&table, &TDataTable::aboutToReset, view, hold);
    QObject::connect(&table, &TDataTable::resetDone, view, release);
    QObject::connect(&table, &TDataTable::aboutToReorder, view, hold);
    QObject::connect(&table, &TDataTable::reordered, view, release);
    QObject::connect(&table, &TDataTable::currentChanged, view, follow);
    // The selection model exists once setModel has run. The flag is set around MoveTo, so the
    // table's currentChanged echo returns at once in follow.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [&table, syncing](const QModelIndex& current) {
                         if (*syncing || !current.isValid())
                             return;
                         *syncing = true;
                         table.MoveTo(current.row());
                         *syncing = false;
                     });
    // The view starts on the table's current row.
    follow(table.CurrentIndex());
}
