// The journal grid's model: the rows of the events table as shown (filtered),
// coloured by event code. Rows are served from the table on demand, so a
// journal of 65536 events costs nothing until it is scrolled.
#pragma once

#include "Ueventstable.h"

#include <QAbstractTableModel>
#include <QColor>

class TEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colDateTime, colMessage, colDevice, colCard, colUser, colData, colCount };

    explicit TEventsModel(TEventsTable& table, QObject* parent = nullptr);

    // Background of a row by event code; invalid = the window colour.
    static QColor RowColor(int code);
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TEventsTable& FTable;
};
