/*
 * Moves the current row of the card table to the next row that meets the shown criteria, or sets
 * or clears the IS_CHECKED mark of every matching row. Matches holds the criteria test. Find walks
 * the cursor forward from the current row, and Check walks all rows by index. Both walks keep the
 * window responsive with processEvents. FBusy, set through SetBusy, blocks a second walk and
 * disables the inputs, while FStop, set by done, ends a walk when the window closes. FStartCell
 * marks where a Find round began, so the walk can tell when it has come all the way round.
 */
#include "Fcardsfind.h"

#include "Ucardcontrols.h"
#include "Umessagebox.h"
#include "ui_Fcardsfind.h"

#include <QCoreApplication>

using namespace CardControls;

TCardsFindForm::TCardsFindForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TCardsFindForm>()), FClock(&Now)
{
    ui->setupUi(this);
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4}) {
        FillTz(c, true);
        c->setCurrentIndex(0);
    }
    // Every criterion change goes through CriterionChanged, so a new search round begins at the
    // row that is current at that moment.
    for (QComboBox* c : {ui->cbCellStat, ui->cbCardStat, ui->cbCheckAPB, ui->cbUserType, ui->cbActivation, ui->cbTzRdr1,
                         ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4, ui->cbUseLimit}) {
        c->setCurrentIndex(0);
        connect(c, &QComboBox::currentIndexChanged, this, &TCardsFindForm::CriterionChanged);
    }
    connect(ui->edUserName, &QLineEdit::textChanged, this, &TCardsFindForm::CriterionChanged);
    connect(ui->butFind, &QPushButton::clicked, this, &TCardsFindForm::Find);
    connect(ui->butCheck, &QPushButton::clicked, this, [this] { Check(true); });
    connect(ui->butUncheck, &QPushButton::clicked, this, [this] { Check(false); });
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the inputs for the first state, before the first show.
    UpdateEnabling();
}

TCardsFindForm::~TCardsFindForm() = default;

int TCardsFindForm::CurrentCell() const
{
    // 0 stands for no current row, which is also the case with an empty table.
    return FData.cdsCards.CurrentIndex() >= 0 ? FData.cdsCards.Current().CELL_NUM : 0;
}

void TCardsFindForm::showEvent(QShowEvent* event)
{
    // done leaves FStop true after a close, and without clearing it here the next Find would stop
    // after its first step. The start cell is taken again from the row current at each show.
    FBusy = false;
    FStop = false;
    FStartCell = CurrentCell();
    UpdateEnabling();
    QDialog::showEvent(event);
}

void TCardsFindForm::done(int result)
{
    // Closing the window ends a walk that is under way.
    FStop = true;
    QDialog::done(result);
}

void TCardsFindForm::CriterionChanged()
{
    // With a new criterion the walk goes once through all rows again, ending back at this row.
    FStartCell = CurrentCell();
    UpdateEnabling();
}

void TCardsFindForm::UpdateEnabling()
{
    // The other criteria and the marking buttons are enabled only with the first cell-status
    // choice. During a walk they are all disabled, along with the cell-status list and the Find
    // button.
    const bool criteria = ui->cbCellStat->currentIndex() == 0 && !FBusy;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->cbCardStat, ui->edUserName, ui->cbCheckAPB, ui->cbUserType,
                                                      ui->cbActivation, ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3,
                                                      ui->cbTzRdr4, ui->cbUseLimit, ui->butCheck, ui->butUncheck})
        w->setEnabled(criteria);
    ui->cbCellStat->setEnabled(!FBusy);
    ui->butFind->setEnabled(!FBusy);
}

void TCardsFindForm::SetBusy(bool busy)
{
    FBusy = busy;
    UpdateEnabling();
    emit busyChanged(busy);
}

// A criterion at index 0 lets every row pass; for the others the test returns false at the first
// criterion the row fails. Cell-status index 1 accepts exactly the rows with bit 1 of FLAGS clear
// and skips every other test, while any other index rejects those rows first.
bool TCardsFindForm::Matches(const TCardRow& r) const
{
    const int flags = r.FLAGS;
    if (ui->cbCellStat->currentIndex() == 1)
        return !(flags & 1);
    if (!(flags & 1))
        return false;
    switch (ui->cbCardStat->currentIndex()) {
    case 1:
        if (flags & 2)
            return false;
        break;
    case 2:
        // For index 2, FLAGS 3 gives 3 & 10 = 2 and passes, while FLAGS 11 gives 10 and fails.
        // Index 3 needs both bits, so 11 passes.
        if ((flags & (2 | 8)) != 2)
            return false;
        break;
    case 3:
        if ((flags & (2 | 8)) != (2 | 8))
            return false;
        break;
    default: break;
    }
    const QString name = ui->edUserName->text();
    // Case-insensitive prefix match: "iva" matches a holder name "Ivanov" but not "Sivak". An
    // empty field tests nothing.
    if (!name.isEmpty() && !r.CardHolderName.toUpper().startsWith(name.toUpper()))
        return false;
    switch (ui->cbCheckAPB->currentIndex()) {
    case 1:
        if (!(flags & 4))
            return false;
        break;
    case 2:
        if (flags & 4)
            return false;
        break;
    default: break;
    }
    switch (ui->cbUserType->currentIndex()) {
    case 1:
        if (flags & 16)
            return false;
        break;
    case 2:
        if (!(flags & 16))
            return false;
        break;
    default: break;
    }
    if (ui->cbActivation->currentIndex() > 0) {
        // Stored dates are the starts of their days: a card has expired from
        // the first moment of its deactivation date.
        const TDateTime now = FClock();
        // A zero date counts as not set: ACTIVATE 0 never makes a card not yet valid, and
        // DEACTIVATE 0 never makes it expired. A card that is before its activation is never also
        // counted as expired.
        const bool notYet = r.ACTIVATE != 0 && now < r.ACTIVATE;
        const bool expired = !notYet && r.DEACTIVATE != 0 && now > r.DEACTIVATE;
        switch (ui->cbActivation->currentIndex()) {
        case 1:
            if (notYet || expired)
                return false;
            break;
        case 2:
            if (!expired)
                return false;
            break;
        case 3:
            if (!notYet)
                return false;
            break;
        default: break;
        }
    }
    const QComboBox* tz[4] = {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4};
    for (int i = 0; i < 4; ++i) {
        // A list with nothing selected falls back to TZ_ANY and so tests nothing. The lists are
        // compared with r.Tzr(i) for readers 0 to 3, in list order.
        int v = TzValue(tz[i], TZ_ANY);
        if (v != TZ_ANY && v != r.Tzr(i))
            return false;
    }
    switch (ui->cbUseLimit->currentIndex()) {
    case 1:
        // The three choices split USE_LIMIT into 255, 1 to 254, and 0, so no row passes two of
        // them.
        if (r.USE_LIMIT != 255)
            return false;
        break;
    case 2:
        if (r.USE_LIMIT < 1 || r.USE_LIMIT > 254)
            return false;
        break;
    case 3:
        if (r.USE_LIMIT != 0)
            return false;
        break;
    default: break;
    }
    return true;
}

// Does nothing during a walk, on an empty table, or without a current row. Each call stops at the
// next match and leaves the cursor there. FStartCell stays as it is, so repeated calls step from
// match to match until the walk comes back to the start row.
void TCardsFindForm::Find()
{
    TCardsTable& t = FData.cdsCards;
    if (FBusy || t.IsEmpty() || t.CurrentIndex() < 0)
        return;
    // A start cell the table no longer holds would let the walk go round
    // for ever.
    if (t.IndexOf([this](const TCardRow& r) { return r.CELL_NUM == FStartCell; }) < 0)
        FStartCell = CurrentCell();
    SetBusy(true);
    t.DisableControls();
    for (;;) {
        // Next comes before any test, so the row current at the call is never tested, and a
        // repeated Find moves on past the last match.
        t.Next();
        if (FStop)
            break;
        // At the end the user chooses whether to wrap round to the first row; any answer but Yes
        // ends the walk where it is.
        if (t.Eof()) {
            if (TMessageBox::Question(this, windowTitle(), tr("Достигнут конец списка. Продолжить поиск сначала?")) !=
                QMessageBox::Yes)
                break;
            t.First();
        }
        // Coming back to the start cell ends the round, and the start row itself is reached only
        // after every other row has been tested.
        if (t.Current().CELL_NUM == FStartCell) {
            TMessageBox::Information(this, windowTitle(), tr("Поиск закончен."));
            break;
        }
        if (Matches(t.Current()))
            break;
        // Lets the Cancel button and the closing of the window run; done then sets FStop, which
        // the test below catches.
        QCoreApplication::processEvents();
        if (FData.Terminated || FStop)
            break;
    }
    // Every exit from the loop is a break, so controls are always re-enabled here.
    t.EnableControls();
    SetBusy(false);
}

// Works on rows by index rather than by moving the cursor, then returns to the bookmarked row, so
// the current row stays where it was. Only rows whose mark differs are posted, but count includes
// every matching row, including those already marked.
void TCardsFindForm::Check(bool value)
{
    TCardsTable& t = FData.cdsCards;
    if (FBusy)
        return;
    SetBusy(true);
    FData.BeginProgress();
    const auto mark = t.GetBookmark();
    const int rows = t.RecordCount();
    int count = 0;
    bool stopped = false;
    t.DisableControls();
    for (int i = 0; i < rows; ++i) {
        const TCardRow& row = t.At(i);
        if (Matches(row)) {
            if (row.IS_CHECKED != value) {
                // The row is copied, changed, and posted back at its index.
                TCardRow changed = row;
                changed.IS_CHECKED = value;
                t.PostAt(i, std::move(changed));
            }
            ++count;
        }
        // Progress in percent after each row: with 400 rows, index 199 gives 200 * 100 / 400 = 50.
        // An empty table skips the loop, so rows is never used as a zero divisor.
        FData.StepProgress((i + 1) * 100 / rows);
        QCoreApplication::processEvents();
        if (FData.Terminated || FStop) {
            stopped = true;
            break;
        }
    }
    t.GotoBookmark(mark);
    t.EnableControls();
    SetBusy(false);
    FData.EndProgress();
    // A stopped run shows no count message.
    if (stopped)
        return;
    QString text;
    if (value)
        text = count ? tr("Выбрано %1 ячеек.").arg(count) : tr("Не выбрано ни одной ячейки!");
    else
        text = count ? tr("Снята отметка с %1 ячеек.").arg(count) : tr("Не снята отметка ни с одной ячейки!");
    TMessageBox::Information(this, windowTitle(), text);
}
