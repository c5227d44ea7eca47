/*
 * Shows the card table cdsCards in a grid and keeps the grid, the table's current row and the two
 * search fields in step. Table moves reach RowChanged, which sets the grid's current index under
 * FSyncing and rewrites the cell number field unless FLocating is set by a search field. Grid
 * moves go back to the table through MoveTo. Edits go through the cell editor dialog and marks
 * through ToggleMark, and both write whole rows back with Post or PostAt.
 */
#include "Fcards.h"

#include "Dmappdata.h"
#include "Fcardedit.h"
#include "Fcardsfind.h"
#include "Fmulticards.h"
#include "Ucardcontrols.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"
#include "ui_Fcards.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>

using namespace CardControls;

TCardsForm::TCardsForm(TAppData& data, QWidget* parent)
    : TEditorForm(data, parent), ui(std::make_unique<Ui::TCardsForm>())
{
    ui->setupUi(this);
    FModel = new TCardsModel(data, this);
    QTableView* grid = ui->dbgCards;
    grid->setModel(FModel);
    // Cells are never edited in place; changes go through the editor dialog and the mark toggle.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is fixed at the font height plus 4 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setHighlightSections(false);
    FitGridColumns(grid);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The current row stays highlighted when the grid loses the focus.
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(pal);
    // The filter turns Enter and Space on the grid into editing and marking.
    grid->installEventFilter(this);

    connect(&data.cdsCards, &TDataTable::currentChanged, this, &TCardsForm::RowChanged);
    // After a reset, the table's current row is shown again as if it had just been moved to.
    connect(&data.cdsCards, &TDataTable::resetDone, this, [this] { RowChanged(Data().cdsCards.CurrentIndex()); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // FSyncing is set while RowChanged moves the grid, so that move is not sent back to the
        // table.
        if (!FSyncing && current.isValid())
            Data().cdsCards.MoveTo(current.row());
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            EditCell();
    });
    connect(grid, &QAbstractItemView::clicked, this, &TCardsForm::GridClicked);
    connect(ui->edCellNum, &QLineEdit::textChanged, this, &TCardsForm::CellNumChanged);
    connect(ui->edCardNum, &QLineEdit::textChanged, this, &TCardsForm::CardNumChanged);
    // Enter in either search field opens the editor for the row the search moved to.
    connect(ui->edCellNum, &QLineEdit::returnPressed, this, &TCardsForm::EditCell);
    connect(ui->edCardNum, &QLineEdit::returnPressed, this, &TCardsForm::EditCell);
    connect(ui->butExtSearch, &QPushButton::clicked, this, &TCardsForm::ExtSearch);

    // A window of its own, not a child: the card window disables itself
    // during a walk and must not take the search window with it.
    FFindForm = std::make_unique<TCardsFindForm>(data);
    // While the find form reports busy, the grid and the tool panel are disabled.
    connect(FFindForm.get(), &TCardsFindForm::busyChanged, this, [this](bool busy) {
        ui->dbgCards->setEnabled(!busy);
        ui->panTools->setEnabled(!busy);
    });

    ShowCurrentRow();
}

TCardsForm::~TCardsForm() = default;

QTableView* TCardsForm::Grid() const
{
    return ui->dbgCards;
}

void TCardsForm::ReloadEditor()
{
    ShowCurrentRow();
}

void TCardsForm::FocusGrid()
{
    ui->dbgCards->setFocus();
}

void TCardsForm::SelectAll(bool value)
{
    Data().CheckAllCards(value);
}

void TCardsForm::ChangeSelected()
{
    // The bulk dialog works on the ticked rows, so it is not opened when none is ticked.
    if (!Data().AnyCardChecked()) {
        TMessageBox::Critical(window(), MessageCaption(), tr("Не выбрано ни одной карты!"));
        return;
    }
    TMultiCardsForm::Execute(Data(), window());  // on ok: ChangeSelectedCards
    FocusGrid();
}

void TCardsForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    ui->dbgCards->setFocus();
}

void TCardsForm::ShowCurrentRow()
{
    RowChanged(Data().cdsCards.CurrentIndex());
}

void TCardsForm::RowChanged(int index)
{
    const TCardsTable& t = Data().cdsCards;
    // Nothing is shown while the table has its controls disabled.
    if (t.ControlsDisabled())
        return;
    {
        // The grid follows the table.
        FSyncing = true;
        QModelIndex cur = ui->dbgCards->currentIndex();
        if (index >= 0 && index < FModel->rowCount() && cur.row() != index) {
            // The grid keeps its current column, or uses column 1 when it has no current index.
            // Nothing moves when the grid is already on the row or the index is out of range.
            int col = cur.isValid() ? cur.column() : 1;
            ui->dbgCards->setCurrentIndex(FModel->index(index, col));
            ui->dbgCards->scrollTo(FModel->index(index, col));
        }
        FSyncing = false;
    }
    if (FLocating)
        return;
    // Signals are blocked so the new text does not run CellNumChanged and locate again.
    QSignalBlocker block(ui->edCellNum);
    if (index < 0 || t.IsEmpty()) {
        ui->edCellNum->clear();
        ui->lblCellsTotal->clear();
    } else {
        ui->edCellNum->setText(QString::number(t.At(index).CELL_NUM));
        ui->lblCellsTotal->setText(tr("из ") + QString::number(t.RecordCount()));
    }
    // A row move always clears an earlier error mark on the cell field.
    SetFieldValid(ui->edCellNum, true);
}

void TCardsForm::CellNumChanged(const QString& text)
{
    TCardsTable& t = Data().cdsCards;
    FLocating = true;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    const int count = t.RecordCount();
    // The field is marked valid only for 1..count, but any number moves the row. With 500 cells,
    // 900 goes to cell 500 and 0 goes to cell 1; text that is not a number moves nothing.
    const bool valid = ok && n >= 1 && n <= count;
    if (ok && count > 0) {
        const int cell = std::clamp(n, 1, count);
        t.Locate([cell](const TCardRow& r) { return r.CELL_NUM == cell; });
    }
    FLocating = false;
    SetFieldValid(ui->edCellNum, valid);
}

void TCardsForm::CardNumChanged(const QString& text)
{
    TCardsTable& t = Data().cdsCards;
    FLocating = true;
    const int32_t card = TAppData::StrToCardNum(text);
    bool found = false;
    // An unparsable number (-1) searches nothing and marks the field as an error unless it is
    // empty.
    if (card != -1) {
        found = t.Locate([card](const TCardRow& r) { return r.CARD_NUM == card; });
        // The cell field then shows the current row's cell, with its signals blocked so it does
        // not search again.
        if (t.CurrentIndex() >= 0) {
            QSignalBlocker block(ui->edCellNum);
            ui->edCellNum->setText(QString::number(t.Current().CELL_NUM));
            SetFieldValid(ui->edCellNum, true);
        }
    }
    FLocating = false;
    // An empty field is never marked as an error.
    SetFieldValid(ui->edCardNum, text.trimmed().isEmpty() || found);
}

void TCardsForm::GridClicked(const QModelIndex& index)
{
    if (index.isValid() && index.column() == 0)
        ToggleMark();
}

bool TCardsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->dbgCards && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier other than the keypad one leaves the key to the base class, so keypad Enter
        // still opens the editor but Ctrl+Enter does not.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return TEditorForm::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        // Returning true keeps the grid from also handling the key.
        case Qt::Key_Enter: EditCell(); return true;
        case Qt::Key_Space: ToggleMark(); return true;
        default: break;
        }
    }
    return TEditorForm::eventFilter(watched, event);
}

void TCardsForm::ToggleMark()
{
    TCardsTable& t = Data().cdsCards;
    if (t.CurrentIndex() < 0)
        return;
    // The row is changed on a copy and posted whole.
    TCardRow row = t.Current();
    row.IS_CHECKED = !row.IS_CHECKED;
    t.Post(std::move(row));  // a refused post leaves the row as it was
}

void TCardsForm::EditCell()
{
    TAppData& data = Data();
    TCardsTable& t = data.cdsCards;
    if (t.CurrentIndex() < 0)
        return;
    const TCardRow& cur = t.Current();
    TCardEditValues in;
    in.CellNum = cur.CELL_NUM;
    in.Flags = uint8_t(cur.FLAGS);
    in.CardNum = cur.CARD_NUM;
    in.Activate = cur.ACTIVATE;
    in.Deactivate = cur.DEACTIVATE;
    in.Pin = uint16_t(cur.PIN);
    // The table row's values are narrowed to the dialog's byte and word fields.
    for (int r = 0; r < 4; ++r)
        in.Tzr[size_t(r)] = uint8_t(cur.Tzr(r));
    in.UseLimit = uint8_t(cur.USE_LIMIT);
    in.HolderName = cur.CardHolderName;

    // The bookmark is taken before the dialog runs so that the same cell can be found afterwards.
    const auto cell = t.GetBookmark();

    TCardEditForm dlg(data, this);
    dlg.SetValues(in);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return;
    // The cell is found again: the table may have changed while the dialog
    // was open (a new configuration read meanwhile).
    if (!t.GotoBookmark(cell)) {
        TMessageBox::Critical(this, windowTitle(), tr("Не могу записать изменения!"));
        return;
    }
    const int at = t.CurrentIndex();
    const TCardEditValues& out = dlg.Values();
    // The holder name is stored for every accepted dialog, whether the cell changed or not.
    data.UpdateCardholder(out.Flags, out.CardNum, out.HolderName);
    TCardRow row = t.At(at);
    // FLAGS is taken even without a change, and in that case it equals the input value.
    row.FLAGS = out.Flags;
    if (dlg.Changed()) {
        row.CARD_NUM = out.CardNum;
        row.ACTIVATE = out.Activate;
        row.DEACTIVATE = out.Deactivate;
        row.PIN = out.Pin;
        for (int r = 0; r < 4; ++r)
            row.SetTzr(r, out.Tzr[size_t(r)]);
        row.USE_LIMIT = out.UseLimit;
        // IS_CHANGED marks the row, and Modified is set only when the post succeeds; cardsChanged
        // is emitted either way.
        row.IS_CHANGED = true;
        if (t.PostAt(at, std::move(row)))
            data.Modified = true;
        else
            TMessageBox::Critical(this, windowTitle(), tr("Не могу записать изменения!"));
        emit cardsChanged();
    } else {
        // Only the holder name may have changed, and names live in the
        // cardholder list, not in the configuration.
        t.PostAt(at, std::move(row));
    }
}

void TCardsForm::ExtSearch()
{
    // The same find form object, created in the constructor, is run each time.
    TModal::Exec(FFindForm.get());
    ui->dbgCards->setFocus();
}
