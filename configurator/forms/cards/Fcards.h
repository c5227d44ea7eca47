// The card window: the grid of card cells, the two search fields and the
// commands that open the cell editor, toggle marks and start the extended
// search.
#pragma once

#include "Ueditorform.h"

#include <memory>

class QModelIndex;
class QTableView;
class TCardsFindForm;
class TCardsModel;
namespace Ui {
class TCardsForm;
}

class TCardsForm : public TEditorForm {
    Q_OBJECT
public:
    TCardsForm(TAppData& data, QWidget* parent = nullptr);
    ~TCardsForm() override;

    void ReloadEditor() override;
    void FocusGrid() override;
    bool SupportsSelection() const override { return true; }
    void SelectAll(bool value) override;
    // The bulk change of the ticked cells ("Изменить выбранное").
    void ChangeSelected() override;
    bool SupportsCardCommands() const override { return true; }

    QTableView* Grid() const;
    TCardsModel* Model() const { return FModel; }
    // The extended search, kept from start-up to exit.
    TCardsFindForm* FindForm() const { return FFindForm.get(); }

    // The cell editor for the current row; its result is written back.
    void EditCell();
    void ToggleMark();
    void ExtSearch();

signals:
    // A cell was written: the main window updates its actions.
    void cardsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RowChanged(int index);
    void CellNumChanged(const QString& text);
    void CardNumChanged(const QString& text);
    void GridClicked(const QModelIndex& index);
    void ShowCurrentRow();

    std::unique_ptr<Ui::TCardsForm> ui;
    TCardsModel* FModel = nullptr;
    std::unique_ptr<TCardsFindForm> FFindForm;
    // Set while a search field moves the current row, so that the row change
    // does not rewrite the field being typed in.
    bool FLocating = false;
    bool FSyncing = false;
};
