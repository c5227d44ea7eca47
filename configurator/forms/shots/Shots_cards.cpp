// Screenshots of the card window and its dialogs.
#include "Ushots.h"

#include "Datetime.h"
#include "Dmappdata.h"
#include "Ulanguage.h"
#include "Faddcards.h"
#include "Fcardedit.h"
#include "Fcards.h"
#include "Fcardsfind.h"
#include "Fmain.h"
#include "Fmulticards.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// Cells are numbered from 1 and rows from 0, so cell N edits row N-1 and posts it back. A zero
// card number is replaced by one built from the cell, e.g. cell 7 gets 0x00A1B307.
void SetFlags(TAppData& data, int cell, int flags, bool changed)
{
    TCardRow r = data.cdsCards.At(cell - 1);
    r.FLAGS = int16_t(flags);
    r.IS_CHANGED = changed;
    if (r.CARD_NUM == 0)
        r.CARD_NUM = 0x00A1B300 + cell;
    data.cdsCards.PostAt(cell - 1, r);
}
}  // namespace

// The grid docked in the main window: active, inactive, lost and free
// cells, two of them changed (bold), one marked.
QWidget* Shot_CardsForm(TShotContext& ctx)
{
    TAppData& d = ctx.Data;
    // Cells 1 to 5 already hold the sample cards and keep their numbers; cell 6 is not touched,
    // and cells 7 to 9 get generated numbers.
    SetFlags(d, 1, 1 | 2, false);
    SetFlags(d, 2, 1 | 2, true);
    SetFlags(d, 3, 1 | 2 | 4, false);
    SetFlags(d, 4, 1, true);           // inactive, changed
    SetFlags(d, 5, 1 | 16, false);     // inactive visitor
    SetFlags(d, 7, 1 | 2 | 8, true);   // lost, changed
    SetFlags(d, 8, 1 | 2 | 8, false);  // lost
    SetFlags(d, 9, 1 | 2, false);
    d.cdsCards.MoveTo(2);
    // Without a docked cards form the focus step is skipped; the main window is returned either
    // way.
    if (auto* cards = ctx.MainForm.findChild<TCardsForm*>(QStringLiteral("CardsForm")))
        cards->FocusGrid();
    return &ctx.MainForm;
}

QWidget* Shot_CardEditForm(TShotContext& ctx)
{
    // The editor is filled from row 2, which Shot_CardsForm also edits when it runs first; the PIN
    // and the use limit are fixed sample values, not taken from the row.
    const TCardRow& r = ctx.Data.cdsCards.At(2);
    TCardEditValues v;
    v.CellNum = r.CELL_NUM;
    v.Flags = uint8_t(r.FLAGS);
    v.CardNum = r.CARD_NUM;
    v.Activate = r.ACTIVATE;
    v.Deactivate = r.DEACTIVATE;
    v.Pin = 1234;
    // The four time-zone slots are copied through Tzr(i), each narrowed to a byte.
    for (int i = 0; i < 4; ++i)
        v.Tzr[size_t(i)] = uint8_t(r.Tzr(i));
    v.UseLimit = 20;
    v.HolderName = r.CardHolderName;
    auto* dlg = new TCardEditForm(ctx.Data, &ctx.MainForm);
    dlg->SetValues(v);
    return dlg;
}

QWidget* Shot_AddCardsForm(TShotContext& ctx)
{
    return new TAddCardsForm(ctx.Data, &ctx.MainForm);
}

QWidget* Shot_MultiCardsForm(TShotContext& ctx)
{
    return new TMultiCardsForm(ctx.Data, &ctx.MainForm);
}

QWidget* Shot_CardsFindForm(TShotContext& ctx)
{
    auto* dlg = new TCardsFindForm(ctx.Data, &ctx.MainForm);
    // Index 2 of the status list and a name prefix in the interface language make the dialog show
    // a filled-in search.
    dlg->findChild<QComboBox*>(QStringLiteral("cbCardStat"))->setCurrentIndex(2);
    dlg->findChild<QLineEdit*>(QStringLiteral("edUserName"))
        ->setText(InterfaceIsRussian() ? QStringLiteral("Ив") : QStringLiteral("Jo"));
    return dlg;
}
