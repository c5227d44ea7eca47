// A grid over a data-module table: the view's current row and the table's
// cursor follow each other, columns take their design widths.
#pragma once

class QAbstractItemModel;
class QTableView;
class TDataTable;

// selectCurrent: a cursor move also selects its row (single-selection
// grids); otherwise the selection is left to the operator.
void BindDirectoryGrid(QTableView* view, QAbstractItemModel* model, TDataTable& table, bool selectCurrent = false);
