/*
 * Sizes each grid column from the model's header roles. The width given in the model is raised to
 * fit the widest fixed text in bold, the font of changed rows, plus padding, and then to the
 * header's own size hint.
 */
#include "Ugridmodels.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

void FitGridColumns(QTableView* grid)
{
    QAbstractItemModel* model = grid->model();
    QHeaderView* header = grid->horizontalHeader();
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The item delegate's margins on either side, and the grid line.
    const int pad = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 4;
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = model->headerData(c, Qt::Horizontal, GridRole::Width).toInt();
        const QStringList texts = model->headerData(c, Qt::Horizontal, GridRole::Texts).toStringList();
        if (width <= 0 && texts.isEmpty())
            continue;  // the view's default
        for (const QString& t : texts)
            width = std::max(width, fm.horizontalAdvance(t) + pad);
        // A header title that is wider than every fixed text still fits.
        width = std::max(width, header->sectionSizeHint(c));
        grid->setColumnWidth(c, width);
    }
}
