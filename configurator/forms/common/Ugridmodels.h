// Grid adapters: one table model per data-module table, exposing the grid's
// columns, the "+" of the selection mark, the row colour and the bold font of
// changed rows.
#pragma once

#include "Dmappdata.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

namespace GridRole {
enum : int {
    Bold = Qt::UserRole + 1,  // bool: the row is drawn bold
    FieldName,                // header: the table field behind the column
    // header: the column's width in pixels (a size hint would also set the
    // header's height, and a width alone folds the header away)
    Width,
    // header: QStringList, the fixed texts the column shows (names from the
    // vocabulary); the column is made wide enough for the widest
    Texts,
};
}

class QTableView;

// Sets each column of the grid to its width, widened where its header or
// the widest of its fixed texts (in the bold font of changed rows) would
// not fit.
void FitGridColumns(QTableView* grid);

template <class Row>
struct TGridColumn {
    QString Field;
    QString Title;
    int Width = 0;  // pixels; 0 = the view decides
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<QVariant(const Row&)> Value;
    // Optional: the tooltip of a cell.
    std::function<QVariant(const Row&)> ToolTip = {};
};

template <class Row>
class TTableModel : public QAbstractTableModel {
public:
    struct TStyle {
        // Background of a row; an invalid QVariant = the window colour.
        std::function<QVariant(const Row&)> Background;
        std::function<bool(const Row&)> Bold;
    };

    TTableModel(TRowTable<Row>& table, std::vector<TGridColumn<Row>> columns, TStyle style, QObject* parent = nullptr)
        : QAbstractTableModel(parent), FTable(table), FColumns(std::move(columns)), FStyle(std::move(style))
    {
        connect(&table, &TDataTable::aboutToReset, this, [this] { beginResetModel(); });
        connect(&table, &TDataTable::resetDone, this, [this] { endResetModel(); });
        connect(&table, &TDataTable::aboutToInsert, this, [this](int i) { beginInsertRows({}, i, i); });
        connect(&table, &TDataTable::inserted, this, [this](int) { endInsertRows(); });
        connect(&table, &TDataTable::aboutToRemove, this, [this](int i) { beginRemoveRows({}, i, i); });
        connect(&table, &TDataTable::removed, this, [this](int) { endRemoveRows(); });
        connect(&table, &TDataTable::aboutToReorder, this, [this] { emit layoutAboutToBeChanged(); });
        connect(&table, &TDataTable::reordered, this, [this] { emit layoutChanged(); });
        connect(&table, &TDataTable::rowChanged, this,
                [this](int i) { emit dataChanged(index(i, 0), index(i, columnCount() - 1)); });
        connect(&table, &TDataTable::allRowsChanged, this, [this] {
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        });
    }

    TRowTable<Row>& Table() const { return FTable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : FTable.RecordCount();
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= FTable.RecordCount() || index.column() >= columnCount())
            return {};
        const Row& row = FTable.At(index.row());
        const TGridColumn<Row>& col = FColumns[size_t(index.column())];
        switch (role) {
        case Qt::DisplayRole: return col.Value(row);
        case Qt::TextAlignmentRole: return QVariant::fromValue(col.Align);
        case Qt::ToolTipRole: return col.ToolTip ? col.ToolTip(row) : QVariant();
        case Qt::BackgroundRole: return FStyle.Background ? FStyle.Background(row) : QVariant();
        case Qt::FontRole:
            if (IsBold(row)) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case GridRole::Bold: return IsBold(row);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return QAbstractTableModel::headerData(section, orientation, role);
        const TGridColumn<Row>& col = FColumns[size_t(section)];
        switch (role) {
        case Qt::DisplayRole: return col.Title;
        case GridRole::Width: return col.Width > 0 ? QVariant(col.Width) : QVariant();
        case GridRole::FieldName: return col.Field;
        case GridRole::Texts: return FTexts[size_t(section)];
        default: return {};
        }
    }

    void SetColumnTexts(const QString& field, QStringList texts)
    {
        if (const int c = FieldColumn(field); c >= 0)
            FTexts[size_t(c)] = std::move(texts);
    }

    // Column of a field, -1 when the grid does not show it.
    int FieldColumn(const QString& field) const
    {
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Field == field)
                return static_cast<int>(i);
        return -1;
    }

private:
    bool IsBold(const Row& row) const { return FStyle.Bold && FStyle.Bold(row); }

    TRowTable<Row>& FTable;
    std::vector<TGridColumn<Row>> FColumns;
    std::vector<QStringList> FTexts = std::vector<QStringList>(FColumns.size());
    TStyle FStyle;
};

class TCardsModel : public TTableModel<TCardRow> {
public:
    explicit TCardsModel(TAppData& data, QObject* parent = nullptr);
};

class THolidaysModel : public TTableModel<THolidayRow> {
public:
    explicit THolidaysModel(TAppData& data, QObject* parent = nullptr);
};

class TTimeZonesModel : public TTableModel<TTimeZoneRow> {
public:
    explicit TTimeZonesModel(TAppData& data, QObject* parent = nullptr);
};

class TLinksModel : public TTableModel<TLinkRow> {
public:
    explicit TLinksModel(TAppData& data, QObject* parent = nullptr);
};

class TUsersModel : public TTableModel<TUserRow> {
public:
    explicit TUsersModel(TAppData& data, QObject* parent = nullptr);
};

class TVartekModel : public TTableModel<TVartekRow> {
public:
    explicit TVartekModel(TAppData& data, QObject* parent = nullptr);
};
