// The card window, the cell editor, the series and bulk-change dialogs and
// the extended search, driven through their controls.
#include "Faddcards.h"
#include "Fcardedit.h"
#include "Fcards.h"
#include "Fcardsfind.h"
#include "Fmain.h"
#include "Fmulticards.h"
#include "GuiTestBase.h"
#include "Ugridmodels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

// Readable failures for texts.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The background of lost cards and of a field holding invalid text; both are compared exactly.
const QColor kRed(255, 224, 224);

// A date with no time part. Tests add whole days or fractions of a day to it.
TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

class CardsTest : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
        // A fresh table of 1000 cells, all free (flags 0, card number 0). Display type 0 shows
        // card numbers as plain decimals, so 111 is shown as "111".
        Data->NewConfig(1000, 1000);
        Data->SetCardDisplayType(0);
        Data->cdsCards.First();
    }

    void TearDown() override
    {
        // The form holds a reference to the data module, so the form is destroyed first.
        Form.reset();
        Data.reset();
        GuiTestBase::TearDown();
    }

    // Writes cell n (1-based) as given and leaves the cursor where it was.
    void SetCell(int cell, int flags, int32_t card, const QString& name = QString(), bool changed = false)
    {
        // Copies the row, changes it and posts it back by index, so the table's cursor never
        // moves. A name is stored only when one is given, and the lookup is refreshed so that the
        // grid shows it.
        TCardsTable& t = Data->cdsCards;
        TCardRow r = t.At(cell - 1);
        r.FLAGS = int16_t(flags);
        r.CARD_NUM = card;
        r.IS_CHANGED = changed;
        ASSERT_TRUE(t.PostAt(cell - 1, r));
        if (!name.isEmpty()) {
            Data->StoreCardholder(card, name);
            Data->RefreshCardholderLookup();
        }
    }

    // Converts the 1-based cell number to the table's 0-based row.
    const TCardRow& Cell(int cell) const { return Data->cdsCards.At(cell - 1); }
    int CurrentCell() const { return Data->cdsCards.Current().CELL_NUM; }

    // The form is shown and sized so that visualRect and simulated clicks land on real rows.
    TCardsForm& MakeForm()
    {
        Form = std::make_unique<TCardsForm>(*Data);
        Form->resize(700, 400);
        Form->show();
        return *Form;
    }

    template <class T>
    T* W(const QString& name)
    {
        return Find<T>(Form.get(), name);
    }

    static bool Red(const QLineEdit* e) { return e->palette().color(QPalette::Base) == kRed; }

    // Runs the cell editor on the current row with a script.
    void EditWith(std::function<void(QDialog*)> script)
    {
        // Scripts only the next dialog; GuiTestBase's TearDown fails if it was never opened.
        TModal::SetNextHandler([script](QDialog* d) {
            script(d);
            return d->result();
        });
        Form->EditCell();
    }

    static void Accept(QDialog* d) { Find<QPushButton>(d, "butOk")->click(); }

    // A scripted dialog is shown but not modal: make it the active window so
    // that the focus a check gives is seen.
    static void Activate(QDialog* d)
    {
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    }

    std::unique_ptr<TAppData> Data;
    std::unique_ptr<TCardsForm> Form;
};

// ---- The card window ----------------------------------------------------------

TEST_F(CardsTest, GridShowsColumnsColoursAndBoldChangedRows)
{
    SetCell(1, 1 | 2, 111, "Иванов", true);  // active, changed
    SetCell(2, 1, 222);                      // inactive
    SetCell(3, 1 | 2 | 8, 333);              // lost
    SetCell(4, 1 | 8, 444);                  // lost but not active: still the lost colour
    MakeForm();
    TCardsModel* m = Form->Model();
    // Five columns: the mark, the cell, the card number, the status and the holder.
    ASSERT_EQ(m->columnCount(), 5);
    QStringList titles;
    for (int c = 0; c < 5; ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"", "Ячейка", "Номер карты", "Статус", "Владелец"}));
    EXPECT_EQ(Form->Grid()->columnWidth(2), 100);
    // The header shows its titles: as tall as a line of text at least.
    QHeaderView* header = Form->Grid()->horizontalHeader();
    EXPECT_FALSE(header->isHidden());
    EXPECT_GE(header->sizeHint().height(), header->fontMetrics().height());

    auto text = [&](int row, int col) { return m->data(m->index(row, col)).toString(); };
    auto bg = [&](int row) { return m->data(m->index(row, 1), Qt::BackgroundRole); };
    // Row 0 is cell 1. Flags 1|2 read as active, 1 alone as inactive, and bit 8 as lost whether or
    // not bit 2 is set.
    EXPECT_EQ(text(0, 1), "1");
    EXPECT_EQ(text(0, 2), "111");
    EXPECT_EQ(text(0, 3), "Активна");
    EXPECT_EQ(text(0, 4), "Иванов");
    EXPECT_EQ(text(1, 3), "Неактивна");
    EXPECT_EQ(text(2, 3), "Потеряна/украдена");
    EXPECT_EQ(text(3, 3), "Потеряна/украдена");
    EXPECT_EQ(text(4, 2), "");  // a free cell shows no number
    // Active rows have no background, inactive rows are grey 240, lost rows are red, and free rows
    // are grey 224.
    EXPECT_FALSE(bg(0).isValid());
    EXPECT_EQ(bg(1).value<QColor>(), QColor(240, 240, 240));
    EXPECT_EQ(bg(2).value<QColor>(), kRed);
    EXPECT_EQ(bg(3).value<QColor>(), kRed);
    EXPECT_EQ(bg(4).value<QColor>(), QColor(224, 224, 224));
    // The bold font comes from IS_CHANGED, which only cell 1 carries.
    EXPECT_TRUE(m->data(m->index(0, 2), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(1, 2), Qt::FontRole).isValid());

    // Card numbers follow the display format without a refresh of the table.
    Data->SetCardDisplayType(1);
    // Display type 1 splits the number into a high and a low half: 111 = 0 × 65536 + 111 gives
    // "000,00111".
    EXPECT_EQ(text(0, 2), "000,00111");
}

TEST_F(CardsTest, CellNumberFieldColoursAndMoves)
{
    MakeForm();
    auto* ed = W<QLineEdit>("edCellNum");
    EXPECT_EQ(ed->text(), "1");
    EXPECT_EQ(W<QLabel>("lblCellsTotal")->text(), "из 1000");
    struct TCase {
        const char* Text;
        bool Valid;
        int Cell;  // where the table stands afterwards
    };
    // A valid number moves the cursor and keeps the field white. A number out of 1..1000 turns red
    // but still clamps the cursor to the nearer end: "0" and "-3" go to cell 1, "1001" goes to
    // 1000. Text that is not an integer turns red and leaves the cursor where it was.
    const TCase cases[] = {
        {"5", true, 5},      {"1000", true, 1000},       {"0", false, 1}, {"1001", false, 1000},
        {"7", true, 7},      {"abc", false, 7},          {"", false, 7},  {"-3", false, 1},
        {"  12 ", true, 12}, {"99999999999", false, 12},  // beyond an integer: not a number
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        ed->setText(c.Text);
        EXPECT_EQ(CurrentCell(), c.Cell);
        EXPECT_EQ(Red(ed), !c.Valid);
        EXPECT_EQ(ed->text(), QString(c.Text)) << "the field being typed in is not rewritten";
        EXPECT_EQ(Form->Grid()->currentIndex().row(), c.Cell - 1);
    }
    // Any other move of the row shows the cell and takes the colour back.
    ed->setText("abc");
    // Row 41 is cell 42. A move from elsewhere rewrites the field and drops the red.
    Data->cdsCards.MoveTo(41);
    EXPECT_EQ(ed->text(), "42");
    EXPECT_FALSE(Red(ed));
}

TEST_F(CardsTest, CardNumberFieldLocatesExactNumbers)
{
    SetCell(1, 3, 500);
    SetCell(2, 3, 501);
    // 786432 + 34567 = 820999, written "12,34567" in the high,low notation.
    SetCell(3, 3, 65536 * 12 + 34567);
    MakeForm();
    auto* ed = W<QLineEdit>("edCardNum");
    auto* cell = W<QLineEdit>("edCellNum");
    struct TCase {
        const char* Text;
        bool Red;
        int Cell;
    };
    // "0" finds cell 4, the first free cell. "12,70000" is refused because its low half exceeds
    // 65535. "$1F4" is hex for 500, which is on cell 1.
    const TCase cases[] = {
        {"501", false, 2},      {"0", false, 4},  // free cells carry card number 0
        {"50", true, 4},                          // no prefix search: not found, no move
        {"12,34567", false, 3}, {"xyz", true, 3},
        {"12,70000", true, 3},  {"  ", false, 3},  // empty: 0 is looked for, the field stays white
        {"$1F4", false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        cell->setText("abc");  // red, to see that a search takes the colour back
        ed->setText(c.Text);
        // Blank text is looked up as 0 and lands on cell 4. For that case the table's Cell value
        // is not used.
        if (QString(c.Text).trimmed().isEmpty())
            EXPECT_EQ(CurrentCell(), 4);
        else
            EXPECT_EQ(CurrentCell(), c.Cell);
        EXPECT_EQ(Red(ed), c.Red);
        EXPECT_EQ(ed->text(), QString(c.Text));
        // -1 means the text does not parse; only a parsed number rewrites the cell field and
        // clears its red.
        if (TAppData::StrToCardNum(c.Text) != -1) {
            EXPECT_EQ(cell->text(), QString::number(CurrentCell()));
            EXPECT_FALSE(Red(cell));
        }
    }
}

TEST_F(CardsTest, SpaceAndFirstColumnClickToggleMarks)
{
    MakeForm();
    QTableView* grid = Form->Grid();
    Data->cdsCards.MoveTo(2);
    // The table's row 2 is cell 3.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(Cell(3).IS_CHECKED);
    EXPECT_EQ(Form->Model()->data(Form->Model()->index(2, 0)).toString(), "+");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(Cell(3).IS_CHECKED);

    const QRect first = grid->visualRect(Form->Model()->index(4, 0));
    // A click in column 0 moves the cursor and toggles the mark there; a click in another column
    // only moves the cursor.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(CurrentCell(), 5);
    EXPECT_TRUE(Cell(5).IS_CHECKED);
    const QRect other = grid->visualRect(Form->Model()->index(5, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
    EXPECT_EQ(CurrentCell(), 6);
    EXPECT_FALSE(Cell(6).IS_CHECKED);
    EXPECT_FALSE(Data->Modified) << "marks are no edit";
    EXPECT_FALSE(Cell(5).IS_CHANGED);
}

TEST_F(CardsTest, EnterDoubleClickAndSearchFieldsOpenTheCellEditor)
{
    // Every route below must open the editor on cell 3 and show its holder. The script rejects the
    // dialog, so nothing is written.
    SetCell(3, 3, 77, "Петров");
    MakeForm();
    QTableView* grid = Form->Grid();
    Data->cdsCards.MoveTo(2);
    QStringList seen;
    auto look = [&](QDialog* d) {
        seen << Find<QLabel>(d, "lblCellNum")->text() + "|" + Find<QLineEdit>(d, "edUserName")->text();
        return int(QDialog::Rejected);
    };
    TModal::SetNextHandler(look);
    QTest::keyClick(grid, Qt::Key_Return);
    TModal::SetNextHandler(look);
    const QPoint at = grid->visualRect(Form->Model()->index(2, 3)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    // The single click before it has already made cell 3 current.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    TModal::SetNextHandler(look);
    QTest::keyClick(W<QLineEdit>("edCellNum"), Qt::Key_Enter);
    TModal::SetNextHandler(look);
    QTest::keyClick(W<QLineEdit>("edCardNum"), Qt::Key_Return);
    EXPECT_EQ(seen, QStringList(4, "Ячейка номер 3:|Петров"));
    // The seam records all four dialogs under one object name.
    EXPECT_EQ(TModal::Opened(), QStringList(4, "CardEditForm"));
}

TEST_F(CardsTest, ExtendedSearchButtonShowsTheKeptWindow)
{
    MakeForm();
    // The search window is kept by the card form and reopened by the button; its criteria survive
    // being closed.
    TCardsFindForm* find = Form->FindForm();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->objectName(), "CardsFindForm");
    TModal::SetNextHandler([&](QDialog* d) {
        EXPECT_EQ(d, find);
        Find<QComboBox>(d, "cbUseLimit")->setCurrentIndex(2);
        return int(QDialog::Rejected);
    });
    W<QPushButton>("butExtSearch")->click();
    EXPECT_EQ(Find<QComboBox>(find, "cbUseLimit")->currentIndex(), 2) << "criteria persist";
}

// ---- The cell editor ----------------------------------------------------------

TEST_F(CardsTest, EditorShowsTheCellAndEnablesByItsChecks)
{
    TCardsTable& t = Data->cdsCards;
    TCardRow r = t.At(9);
    // Row 9 is cell 10. Bit 4 reads back as the APB check. Bit 8 without bit 2 reads back as
    // "Неактивна".
    r.FLAGS = 1 | 4 | 8;  // lost flag without the active one
    r.CARD_NUM = 1234;
    r.ACTIVATE = Day(2026, 3, 1);
    r.PIN = 4321;
    // Zones are shown one higher than stored: 254 shows "Всегда", 5 shows "6", and TZR2, left at
    // the free cell's value, shows "Никогда".
    r.TZR1 = 254;
    r.TZR3 = 5;
    r.USE_LIMIT = 7;
    t.PostAt(9, r);
    t.MoveTo(9);
    MakeForm();
    EditWith([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Редактирование");
        EXPECT_EQ(Find<QLabel>(d, "lblCellNum")->text(), "Ячейка номер 10:");
        EXPECT_TRUE(Find<QCheckBox>(d, "cbCellUsed")->isChecked());
        EXPECT_EQ(Find<QLineEdit>(d, "edCardNum")->text(), "1234");
        EXPECT_EQ(Find<QComboBox>(d, "cbCardStatus")->currentText(), "Неактивна");
        EXPECT_TRUE(Find<QCheckBox>(d, "cbCheckAPB")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, "cbGuest")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(d, "cbActivate")->isChecked());
        EXPECT_EQ(Find<QDateEdit>(d, "edActivate")->date(), QDate(2026, 3, 1));
        EXPECT_FALSE(Find<QCheckBox>(d, "cbDeactivate")->isChecked());
        // An unused deactivation date shows today and stays disabled.
        EXPECT_EQ(Find<QDateEdit>(d, "edDeactivate")->date(), QDate::currentDate());
        EXPECT_FALSE(Find<QDateEdit>(d, "edDeactivate")->isEnabled());
        EXPECT_EQ(Find<QLineEdit>(d, "edPIN")->text(), "4321");
        EXPECT_EQ(Find<QComboBox>(d, "cbTzRdr1")->currentText(), "Всегда");
        EXPECT_EQ(Find<QComboBox>(d, "cbTzRdr2")->currentText(), "Никогда");
        EXPECT_EQ(Find<QComboBox>(d, "cbTzRdr3")->currentText(), "6");
        // "Любая" belongs only to the search window's zone lists, not to the editor.
        EXPECT_EQ(Find<QComboBox>(d, "cbTzRdr1")->findText("Любая"), -1);
        EXPECT_TRUE(Find<QCheckBox>(d, "cbUseLimit")->isChecked());
        EXPECT_EQ(Find<QSpinBox>(d, "edUseLimit")->value(), 7);
        EXPECT_TRUE(Find<QSpinBox>(d, "edUseLimit")->isEnabled());

        Find<QCheckBox>(d, "cbUseLimit")->click();
        EXPECT_FALSE(Find<QSpinBox>(d, "edUseLimit")->isEnabled());
        Find<QCheckBox>(d, "cbDeactivate")->click();
        EXPECT_TRUE(Find<QDateEdit>(d, "edDeactivate")->isEnabled());
        // Unchecking "used" disables every field but OK. Checking it again restores each field by
        // its own check box, so edUseLimit stays disabled.
        Find<QCheckBox>(d, "cbCellUsed")->click();
        for (const char* name : {"edCardNum", "cbCardStatus", "edUserName", "cbCheckAPB", "cbGuest", "cbActivate",
                                 "edActivate", "edDeactivate", "edPIN", "cbTzRdr4", "cbUseLimit", "edUseLimit"})
            EXPECT_FALSE(Find<QWidget>(d, name)->isEnabled()) << name;
        EXPECT_TRUE(Find<QPushButton>(d, "butOk")->isEnabled());
        Find<QCheckBox>(d, "cbCellUsed")->click();
        EXPECT_TRUE(Find<QDateEdit>(d, "edActivate")->isEnabled());
        EXPECT_FALSE(Find<QSpinBox>(d, "edUseLimit")->isEnabled());

        // Typing a card number shows its holder (none here).
        Find<QLineEdit>(d, "edUserName")->setText("Кто-то");
        // Typing a number rewrites the holder field from the lookup; 99 has no holder.
        Find<QLineEdit>(d, "edCardNum")->setText("99");
        EXPECT_EQ(Find<QLineEdit>(d, "edUserName")->text(), "");
        Find<QPushButton>(d, "butCancel")->click();
    });
    EXPECT_EQ(Cell(10).CARD_NUM, 1234) << "cancel writes nothing";
}

TEST_F(CardsTest, EditorChecksInTheirOrder)
{
    struct TCase {
        const char* Name;
        const char* Card;
        bool Dates;  // both dates used, deactivation before activation
        const char* Pin;
        const char* Message;  // nullptr = accepted
        const char* Focus;
    };
    // The checks run as card empty, card format, dates, PIN range. Each refused case also carries
    // the later errors, so only the first one reported shows the order.
    const TCase cases[] = {
        {"empty card first", "  ", true, "x", "Не указан номер карточки!", "edCardNum"},
        {"bad card before dates", "12,70000", true, "x", "Неверно указан номер карточки!", "edCardNum"},
        {"dates before PIN", "5", true, "70000", "Дата деактивации меньше даты активации!", "edDeactivate"},
        {"PIN too large", "5", false, "65536", "Неверно указан ПИН (значение вне диапазона 0...65535)!", "edPIN"},
        {"PIN negative", "5", false, "-1", "Неверно указан ПИН (значение вне диапазона 0...65535)!", "edPIN"},
        {"PIN letters", "5", false, "12a", "Неверно указан ПИН (значение вне диапазона 0...65535)!", "edPIN"},
        {"PIN top", "5", false, "65535", nullptr, nullptr},
        {"empty PIN is 0", "5", false, "", nullptr, nullptr},  // over the 65535 just stored
    };
    MakeForm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared on every pass, because each refused case expects exactly one box.
        TMessageBox::ClearHistory();
        // Every case edits cell 1; the accepted cases overwrite its PIN in turn.
        Data->cdsCards.MoveTo(0);
        bool accepted = false;
        EditWith([&](QDialog* d) {
            Activate(d);
            Find<QCheckBox>(d, "cbCellUsed")->setChecked(true);
            Find<QLineEdit>(d, "edCardNum")->setText(c.Card);
            Find<QCheckBox>(d, "cbActivate")->setChecked(c.Dates);
            Find<QCheckBox>(d, "cbDeactivate")->setChecked(c.Dates);
            Find<QDateEdit>(d, "edActivate")->setDate(QDate(2026, 5, 2));
            Find<QDateEdit>(d, "edDeactivate")->setDate(QDate(2026, 5, 1));
            Find<QLineEdit>(d, "edPIN")->setText(c.Pin);
            Accept(d);
            // The result is read right after OK; a refused OK leaves the dialog open and not
            // accepted.
            accepted = d->result() == QDialog::Accepted;
            if (c.Message) {
                EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
                EXPECT_EQ(d->focusWidget(), Find<QWidget>(d, c.Focus));
                // The script closes a refused dialog itself so that EditWith can return.
                Find<QPushButton>(d, "butCancel")->click();
            }
        });
        if (c.Message) {
            EXPECT_FALSE(accepted);
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, c.Message);
            EXPECT_EQ(TMessageBox::Last().Caption, "Редактирование");
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
        } else {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(TMessageBox::History().empty());
            // The last case proves that an empty PIN stores 0 over the 65535 stored by the case
            // before it.
            EXPECT_EQ(Cell(1).PIN, QString(c.Pin).isEmpty() ? 0 : QString(c.Pin).toInt());
        }
    }
    // A free cell passes without any check.
    TMessageBox::ClearHistory();
    // Cell 2 is given flags 3, then freed in the editor. A freed cell skips every check, the bad
    // PIN included, and its flags become 0.
    TCardRow r = Data->cdsCards.At(1);
    r.FLAGS = 3;
    Data->cdsCards.PostAt(1, r);
    Data->cdsCards.MoveTo(1);
    EditWith([](QDialog* d) {
        Find<QCheckBox>(d, "cbCellUsed")->setChecked(false);
        Find<QLineEdit>(d, "edCardNum")->setText("");
        Find<QLineEdit>(d, "edPIN")->setText("bad");
        Accept(d);
    });
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_EQ(Cell(2).FLAGS, 0);
}

TEST_F(CardsTest, EditorWritesAllValuesOfAChangedCell)
{
    MakeForm();
    // Row 4 is cell 5, which is free. Clicking "used" makes it used, and status index 1 plus guest
    // gives 1|2|16.
    Data->cdsCards.MoveTo(4);
    int changes = 0;
    // Counts cardsChanged; one write must emit it exactly once.
    QObject::connect(Form.get(), &TCardsForm::cardsChanged, [&] { ++changes; });
    EditWith([](QDialog* d) {
        Find<QCheckBox>(d, "cbCellUsed")->click();
        Find<QLineEdit>(d, "edCardNum")->setText("12,34567");
        Find<QComboBox>(d, "cbCardStatus")->setCurrentIndex(1);
        Find<QCheckBox>(d, "cbGuest")->setChecked(true);
        Find<QCheckBox>(d, "cbDeactivate")->click();
        Find<QDateEdit>(d, "edDeactivate")->setDate(QDate(2027, 1, 31));
        Find<QLineEdit>(d, "edPIN")->setText("0999");
        Find<QComboBox>(d, "cbTzRdr2")->setCurrentIndex(Find<QComboBox>(d, "cbTzRdr2")->findText("64"));
        Find<QCheckBox>(d, "cbUseLimit")->click();
        Find<QSpinBox>(d, "edUseLimit")->setValue(0);
        Find<QLineEdit>(d, "edUserName")->setText("Сидорова");
        Accept(d);
    });
    const TCardRow& r = Cell(5);
    EXPECT_EQ(r.FLAGS, 1 | 2 | 16);
    EXPECT_EQ(r.CARD_NUM, 12 * 65536 + 34567);
    // The unchecked activation stores 0. "0999" parses as 999, and zone text "64" is stored as 63.
    EXPECT_EQ(r.ACTIVATE, 0);
    EXPECT_EQ(r.DEACTIVATE, Day(2027, 1, 31));
    EXPECT_EQ(r.PIN, 999);
    // Reader 1 was never touched and keeps the free cell's 255.
    EXPECT_EQ(r.TZR1, 255);
    EXPECT_EQ(r.TZR2, 63);
    EXPECT_EQ(r.USE_LIMIT, 0);
    EXPECT_TRUE(r.IS_CHANGED);
    EXPECT_TRUE(Data->Modified);
    EXPECT_EQ(r.CardHolderName, "Сидорова");
    EXPECT_EQ(Data->GetCardholderName(12 * 65536 + 34567), "Сидорова");
    EXPECT_EQ(changes, 1);
}

// The configuration replaced while the cell's editor was open: the change
// has no cell to go to and the operator is told so.
TEST_F(CardsTest, AChangeToACellThatWentAwayIsReported)
{
    MakeForm();
    Data->cdsCards.MoveTo(4);
    EditWith([this](QDialog* d) {
        Find<QLineEdit>(d, "edCardNum")->setText("12,34567");
        // The table is replaced while the dialog is open, so OK finds no row to write. A box is
        // shown, Modified stays false and the new cell 5 keeps card number 0.
        Data->NewConfig(1000, 1000);
        Accept(d);
    });
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу записать изменения!");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    EXPECT_FALSE(Data->Modified);
    EXPECT_EQ(Cell(5).CARD_NUM, 0);
}

TEST_F(CardsTest, LostStolenStoresBitsZeroOneAndThree)
{
    SetCell(1, 1 | 2 | 4, 10);
    MakeForm();
    EditWith([](QDialog* d) {
        // Status index 2 adds bit 8 and keeps the other bits: 1|2|4 becomes 1|2|4|8.
        Find<QComboBox>(d, "cbCardStatus")->setCurrentIndex(2);
        Accept(d);
    });
    EXPECT_EQ(Cell(1).FLAGS, 1 | 2 | 4 | 8);
    EXPECT_EQ(Form->Model()->data(Form->Model()->index(0, 3)).toString(), "Потеряна/украдена");

    // Bit 3 without bit 1: the editor shows "Неактивна", and taking the values
    // drops the lost flag, which counts as a change.
    SetCell(2, 1 | 8, 20);
    Data->cdsCards.MoveTo(1);
    // Reset so that the change seen next comes from this write alone.
    Data->Modified = false;
    EditWith([](QDialog* d) {
        EXPECT_EQ(Find<QComboBox>(d, "cbCardStatus")->currentIndex(), 0);
        Accept(d);
    });
    // 1|8 becomes 1; dropping the lost bit is the only change.
    EXPECT_EQ(Cell(2).FLAGS, 1);
    EXPECT_TRUE(Cell(2).IS_CHANGED);
    EXPECT_TRUE(Data->Modified);
}

TEST_F(CardsTest, NameOnlyChangeStaysOutOfTheConfiguration)
{
    SetCell(1, 3, 10, "Старое имя");
    MakeForm();
    EditWith([](QDialog* d) {
        Find<QLineEdit>(d, "edUserName")->setText("Новое имя");
        Accept(d);
    });
    // A new holder for the same card goes to the holder store only, so the cell is not marked
    // changed and nothing needs saving.
    EXPECT_FALSE(Cell(1).IS_CHANGED);
    EXPECT_FALSE(Data->Modified);
    EXPECT_EQ(Data->GetCardholderName(10), "Новое имя");
    EXPECT_EQ(Form->Model()->data(Form->Model()->index(0, 4)).toString(), "Новое имя");
}

TEST_F(CardsTest, CellEditedToFreeLosesItsHolder)
{
    SetCell(1, 3, 10, "Иванов");
    MakeForm();
    EditWith([](QDialog* d) {
        Find<QCheckBox>(d, "cbCellUsed")->click();
        Accept(d);
    });
    // A freed cell gets flags 0, card 0 and 255 for its zones and limit, and the holder of card 10
    // is removed (FindKey -1).
    const TCardRow& r = Cell(1);
    EXPECT_EQ(r.FLAGS, 0);
    EXPECT_EQ(r.CARD_NUM, 0);
    EXPECT_EQ(r.TZR1, 255);
    EXPECT_EQ(r.USE_LIMIT, 255);
    EXPECT_TRUE(r.IS_CHANGED);
    EXPECT_TRUE(Data->Modified);
    EXPECT_EQ(Data->cdsUsers.FindKey(10), -1);
    EXPECT_EQ(r.CardHolderName, "");
}

TEST_F(CardsTest, ChangedCardNumberMovesTheHolder)
{
    SetCell(1, 3, 10, "Иванов");
    Data->StoreCardholder(20, "Петров");  // a holder of the new number already known
    MakeForm();
    EditWith([](QDialog* d) {
        // An unknown number, 30, empties the name field; a known number, 20, shows its holder.
        Find<QLineEdit>(d, "edCardNum")->setText("30");
        EXPECT_EQ(Find<QLineEdit>(d, "edUserName")->text(), "");
        Find<QLineEdit>(d, "edCardNum")->setText("20");
        EXPECT_EQ(Find<QLineEdit>(d, "edUserName")->text(), "Петров");
        Find<QLineEdit>(d, "edUserName")->setText("Петров П.");
        Accept(d);
    });
    EXPECT_EQ(Cell(1).CARD_NUM, 20);
    // The holder of the old number 10 is removed. The edited name replaces the one already known
    // for 20.
    EXPECT_EQ(Data->cdsUsers.FindKey(10), -1);
    EXPECT_EQ(Data->GetCardholderName(20), "Петров П.");
    EXPECT_EQ(Cell(1).CardHolderName, "Петров П.");
    EXPECT_TRUE(Cell(1).IS_CHANGED);
}

// ---- Series dialog ------------------------------------------------------------

TEST_F(CardsTest, SeriesDialogChecksAndAddsCardsFromTheCurrentRow)
{
    SetCell(3, 3, 7);
    SetCell(5, 3, 8);
    // Cells 3 and 5 are taken, and the cursor is on cell 2.
    Data->cdsCards.MoveTo(1);  // cell 2
    // Built only to read its name and title; Execute makes its own dialog.
    TAddCardsForm probe(*Data);
    EXPECT_EQ(probe.objectName(), "AddCardsForm");
    EXPECT_EQ(probe.windowTitle(), "Добавление карточек");

    struct TCase {
        const char* Card;
        bool Dates;
        const char* Message;
        const char* Focus;
    };
    // Refused cases: an empty number, a number too large for the card format, and reversed dates.
    const TCase refused[] = {
        {"", true, "Не указан номер карточки!", "edCardNum"},
        {"0x1FFFFFFFF", true, "Неверно указан номер карточки!", "edCardNum"},
        {"100", true, "Дата деактивации меньше даты активации!", "edDeactivate"},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.Message);
        TMessageBox::ClearHistory();
        TModal::SetNextHandler([&](QDialog* d) {
            Activate(d);
            Find<QLineEdit>(d, "edCardNum")->setText(c.Card);
            Find<QCheckBox>(d, "cbActivate")->setChecked(c.Dates);
            Find<QCheckBox>(d, "cbDeactivate")->setChecked(c.Dates);
            Find<QDateEdit>(d, "edActivate")->setDate(QDate(2026, 5, 2));
            Find<QDateEdit>(d, "edDeactivate")->setDate(QDate(2026, 5, 1));
            Accept(d);
            EXPECT_EQ(d->focusWidget(), Find<QWidget>(d, c.Focus));
            return d->result();
        });
        // A refused OK leaves the dialog open, so the handler returns a result that is not
        // Accepted and Execute reports false.
        EXPECT_FALSE(TAddCardsForm::Execute(*Data, nullptr));
        ASSERT_EQ(TMessageBox::History().size(), 1u);
        EXPECT_EQ(TMessageBox::Last().Text, c.Message);
        EXPECT_EQ(TMessageBox::Last().Caption, "Добавление карточек");
    }
    EXPECT_FALSE(Data->Modified);

    TModal::SetNextHandler([](QDialog* d) {
        EXPECT_EQ(Find<QLineEdit>(d, "edCardNum")->text(), "");
        EXPECT_EQ(Find<QSpinBox>(d, "edCardCount")->value(), 1);
        EXPECT_EQ(Find<QSpinBox>(d, "edCardCount")->maximum(), 20000);
        EXPECT_EQ(Find<QComboBox>(d, "cbTzRdr4")->currentText(), "Никогда");
        EXPECT_EQ(Find<QDateEdit>(d, "edActivate")->date(), QDate::currentDate());
        EXPECT_FALSE(Find<QDateEdit>(d, "edActivate")->isEnabled());
        EXPECT_FALSE(Find<QSpinBox>(d, "edUseLimit")->isEnabled());
        // Series from 100 with count 3, APB on, activation 2026-06-01, reader 1 always (stored
        // 254) and a use limit of 12.
        Find<QLineEdit>(d, "edCardNum")->setText("100");
        Find<QSpinBox>(d, "edCardCount")->setValue(3);
        Find<QCheckBox>(d, "cbCheckAPB")->setChecked(true);
        Find<QCheckBox>(d, "cbActivate")->setChecked(true);
        EXPECT_TRUE(Find<QDateEdit>(d, "edActivate")->isEnabled());
        Find<QDateEdit>(d, "edActivate")->setDate(QDate(2026, 6, 1));
        auto* tz = Find<QComboBox>(d, "cbTzRdr1");
        tz->setCurrentIndex(tz->findText("Всегда"));
        Find<QCheckBox>(d, "cbUseLimit")->setChecked(true);
        Find<QSpinBox>(d, "edUseLimit")->setValue(12);
        Accept(d);
        return d->result();
    });
    ASSERT_TRUE(TAddCardsForm::Execute(*Data, nullptr));
    // Cells 2, 4 and 6: the occupied cells 3 and 5 are passed by.
    EXPECT_EQ(Cell(2).CARD_NUM, 100);
    EXPECT_EQ(Cell(3).CARD_NUM, 7);
    EXPECT_EQ(Cell(4).CARD_NUM, 101);
    EXPECT_EQ(Cell(6).CARD_NUM, 102);
    EXPECT_EQ(Cell(1).FLAGS, 0) << "cells before the current row stay free";
    for (int c : {2, 4, 6}) {
        SCOPED_TRACE(c);
        // 1|2|4 means used, active and APB. Reader 2 keeps 255 and deactivation stays 0.
        EXPECT_EQ(Cell(c).FLAGS, 1 | 2 | 4);
        EXPECT_EQ(Cell(c).ACTIVATE, Day(2026, 6, 1));
        EXPECT_EQ(Cell(c).DEACTIVATE, 0);
        EXPECT_EQ(Cell(c).TZR1, 254);
        EXPECT_EQ(Cell(c).TZR2, 255);
        EXPECT_EQ(Cell(c).USE_LIMIT, 12);
        EXPECT_TRUE(Cell(c).IS_CHANGED);
    }
    // The cursor ends on the last cell written.
    EXPECT_EQ(CurrentCell(), 6);
    EXPECT_TRUE(Data->Modified);
}

// ---- Bulk-change dialog -------------------------------------------------------

TEST_F(CardsTest, BulkChangeDialogEnablingFollowsTheOperations)
{
    TMultiCardsForm dlg(*Data);
    dlg.show();
    EXPECT_EQ(dlg.objectName(), "MultiCardsForm");
    // Zone combos start at "Никогда".
    EXPECT_EQ(Find<QComboBox>(&dlg, "cbTzRdr2")->currentText(), "Никогда");
    auto* busy = Find<QComboBox>(&dlg, "cbOpCellBusy");
    auto* opAct = Find<QComboBox>(&dlg, "cbOpActivate");
    auto* opTz = Find<QComboBox>(&dlg, "cbOpTzRdr3");
    EXPECT_TRUE(opAct->isEnabled());
    EXPECT_FALSE(Find<QDateEdit>(&dlg, "edActivate")->isEnabled());
    opAct->setCurrentIndex(1);  // clear
    EXPECT_FALSE(Find<QDateEdit>(&dlg, "edActivate")->isEnabled());
    opAct->setCurrentIndex(2);  // set
    EXPECT_TRUE(Find<QDateEdit>(&dlg, "edActivate")->isEnabled());
    opTz->setCurrentIndex(1);
    EXPECT_TRUE(Find<QComboBox>(&dlg, "cbTzRdr3")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(&dlg, "cbTzRdr4")->isEnabled());
    // Index 1 is "Очистить", which disables every other operation.
    busy->setCurrentIndex(1);
    for (const char* name : {"cbOpCardStat", "cbCardStat", "cbOpCheckAPB", "cbOpGuest", "cbOpActivate", "edActivate",
                             "cbOpDeactivate", "cbOpTzRdr3", "cbTzRdr3", "cbOpUseLimit", "edUseLimit"})
        EXPECT_FALSE(Find<QWidget>(&dlg, name)->isEnabled()) << name;
    // Back to index 0, each control is enabled by its own operation again; edActivate is enabled
    // because the activation operation is still "set".
    busy->setCurrentIndex(0);
    EXPECT_TRUE(Find<QDateEdit>(&dlg, "edActivate")->isEnabled());
}

TEST_F(CardsTest, BulkChangeDialogRulesAndResult)
{
    // Cells 1, 2 and 4 are checked, but cell 4 is free and is skipped. Cell 3 is used but not
    // checked.
    SetCell(1, 1 | 2, 11, "Первый");
    SetCell(2, 1 | 2 | 4, 12, "Второй");
    SetCell(3, 1, 13, "Третий");
    for (int c : {1, 2, 4}) {  // cell 4 is free: left alone
        TCardRow r = Cell(c);
        r.IS_CHECKED = true;
        Data->cdsCards.PostAt(c - 1, r);
    }

    // Everything "Без изменений": refused, the dialog stays.
    TModal::SetNextHandler([](QDialog* d) {
        Activate(d);
        Accept(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(TMessageBox::Last().Text, "Не указаны операции изменения данных!");
        EXPECT_EQ(TMessageBox::Last().Caption, "Изменить выбранное");
        // Dates both set and contradicting.
        Find<QComboBox>(d, "cbOpActivate")->setCurrentIndex(2);
        Find<QComboBox>(d, "cbOpDeactivate")->setCurrentIndex(2);
        Find<QDateEdit>(d, "edActivate")->setDate(QDate(2026, 5, 2));
        Find<QDateEdit>(d, "edDeactivate")->setDate(QDate(2026, 5, 1));
        Accept(d);
        EXPECT_EQ(TMessageBox::Last().Text, "Дата деактивации меньше даты активации!");
        EXPECT_EQ(d->focusWidget(), Find<QWidget>(d, "edDeactivate"));
        // Clearing one of them leaves nothing to contradict.
        Find<QComboBox>(d, "cbOpActivate")->setCurrentIndex(1);
        // Operation 1 with status 2 makes the cells lost, APB operation 1 clears bit 4, guest
        // operation 2 sets bit 16, zone text "3" is stored as 2 and the limit becomes 9. Both
        // cells end as 1|2|8|16.
        Find<QComboBox>(d, "cbOpCardStat")->setCurrentIndex(1);
        Find<QComboBox>(d, "cbCardStat")->setCurrentIndex(2);
        Find<QComboBox>(d, "cbOpCheckAPB")->setCurrentIndex(1);
        Find<QComboBox>(d, "cbOpGuest")->setCurrentIndex(2);
        Find<QComboBox>(d, "cbOpTzRdr2")->setCurrentIndex(1);
        Find<QComboBox>(d, "cbTzRdr2")->setCurrentIndex(Find<QComboBox>(d, "cbTzRdr2")->findText("3"));
        Find<QComboBox>(d, "cbOpUseLimit")->setCurrentIndex(2);
        Find<QSpinBox>(d, "edUseLimit")->setValue(9);
        Accept(d);
        return d->result();
    });
    ASSERT_TRUE(TMultiCardsForm::Execute(*Data, nullptr));
    // The two refusals each showed a box; the accepted run showed none.
    EXPECT_EQ(TMessageBox::History().size(), 2u);
    EXPECT_EQ(Cell(1).FLAGS, 1 | 2 | 8 | 16);
    EXPECT_EQ(Cell(2).FLAGS, 1 | 2 | 8 | 16);
    EXPECT_EQ(Cell(3).FLAGS, 1) << "not checked";
    EXPECT_EQ(Cell(4).FLAGS, 0) << "free";
    EXPECT_EQ(Cell(1).DEACTIVATE, Day(2026, 5, 1));
    EXPECT_EQ(Cell(1).ACTIVATE, 0);
    EXPECT_EQ(Cell(2).TZR2, 2);
    EXPECT_EQ(Cell(2).TZR1, 255);
    EXPECT_EQ(Cell(2).USE_LIMIT, 9);
    EXPECT_TRUE(Cell(1).IS_CHANGED);
    EXPECT_FALSE(Cell(3).IS_CHANGED);
    EXPECT_FALSE(Cell(4).IS_CHANGED);
    // Holders stay unless their removal is asked for.
    EXPECT_EQ(Data->GetCardholderName(11), "Первый");

    // Only "Удалить Ф.И.О. владельца": accepted; names go, cells count as changed.
    TMessageBox::ClearHistory();
    Data->ClearChanges();
    TModal::SetNextHandler([](QDialog* d) {
        // Each Execute builds a fresh dialog, so nothing carries over from the last run.
        EXPECT_EQ(Find<QComboBox>(d, "cbOpUseLimit")->currentIndex(), 0) << "a new dialog starts unchanged";
        Find<QCheckBox>(d, "cbDelCardHolders")->setChecked(true);
        Accept(d);
        return d->result();
    });
    ASSERT_TRUE(TMultiCardsForm::Execute(*Data, nullptr));
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_EQ(Data->GetCardholderName(11), "");
    EXPECT_EQ(Data->GetCardholderName(12), "");
    EXPECT_EQ(Data->GetCardholderName(13), "Третий");
    EXPECT_EQ(Cell(1).FLAGS, 1 | 2 | 8 | 16) << "values untouched";
    EXPECT_TRUE(Cell(1).IS_CHANGED);
    EXPECT_TRUE(Data->Modified);

    // "Очистить" needs nothing else and frees the cells.
    TModal::SetNextHandler([](QDialog* d) {
        Find<QComboBox>(d, "cbOpCellBusy")->setCurrentIndex(1);
        Accept(d);
        return d->result();
    });
    ASSERT_TRUE(TMultiCardsForm::Execute(*Data, nullptr));
    EXPECT_EQ(Cell(1).FLAGS, 0);
    EXPECT_EQ(Cell(2).CARD_NUM, 0);
    // Cell 3 is not checked and keeps flag 1.
    EXPECT_EQ(Cell(3).FLAGS, 1);
}

// ---- Extended search ----------------------------------------------------------

class CardsFindTest : public CardsTest {
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        MakeForm();
        Dlg = Form->FindForm();
        // The lambda reads NowValue on every call, so changing NowValue in the middle of a test
        // moves the search's clock.
        Dlg->SetClock([this] { return NowValue; });
        Dlg->show();
    }

    void TearDown() override
    {
        Dlg->hide();
        CardsTest::TearDown();
    }

    QComboBox* Combo(const char* name) { return Find<QComboBox>(Dlg, name); }

    // Cells matching the criteria now shown.
    std::vector<int> Matching()
    {
        std::vector<int> out;
        for (int i = 0; i < Data->cdsCards.RecordCount(); ++i)
            if (Dlg->Matches(Data->cdsCards.At(i)))
                out.push_back(i + 1);
        return out;
    }

    TCardsFindForm* Dlg = nullptr;
    // Today plus half a day: noon of 2026-06-15, since whole units here are days.
    TDateTime NowValue = Day(2026, 6, 15) + 0.5;
};

TEST_F(CardsFindTest, CriteriaSelectTheirCells)
{
    // SetCell writes the flags, the card and the holder; the dates, the reader-1 zone and the
    // limit are overwritten after it.
    auto set = [&](int cell, int flags, int32_t card, TDateTime act, TDateTime deact, int tz1, int limit,
                   const QString& name) {
        SetCell(cell, flags, card, name);
        TCardRow r = Cell(cell);
        r.ACTIVATE = act;
        r.DEACTIVATE = deact;
        r.TZR1 = int16_t(tz1);
        r.USE_LIMIT = int16_t(limit);
        Data->cdsCards.PostAt(cell - 1, r);
    };
    const TDateTime today = Day(2026, 6, 15);
    set(1, 1 | 2, 1, 0, 0, 254, 255, "Иванов Иван");
    set(2, 1, 2, 0, today, 3, 0, "иваненко");              // inactive; expires today
    set(3, 1 | 2 | 8, 3, today + 1, 0, 255, 5, "Петров");  // lost; not yet valid
    set(4, 1 | 2 | 4 | 16, 4, today - 10, today + 1, 3, 254, "");
    for (int c = 5; c <= 1000; ++c)
        ASSERT_EQ(Cell(c).FLAGS, 0);

    // With default criteria only the four used cells match.
    EXPECT_EQ(Matching(), (std::vector<int>{1, 2, 3, 4}));
    struct TCase {
        const char* Combo;
        int Index;
        std::vector<int> Cells;
    };
    // Status 1 finds cell 2, 2 finds cells 1 and 4, 3 finds lost cell 3. The activation criterion
    // at noon: cell 2 expired at midnight, and cell 3 starts tomorrow. Use limit 1 finds 255, 2
    // finds 5 and 254, 3 finds 0.
    const TCase cases[] = {
        {"cbCardStat", 1, {2}},    {"cbCardStat", 2, {1, 4}},    {"cbCardStat", 3, {3}},
        {"cbCheckAPB", 1, {4}},    {"cbCheckAPB", 2, {1, 2, 3}}, {"cbUserType", 1, {1, 2, 3}},
        {"cbUserType", 2, {4}},    {"cbActivation", 1, {1, 4}},  // the card expiring today is not valid any more
        {"cbActivation", 2, {2}},  {"cbActivation", 3, {3}},     {"cbUseLimit", 1, {1}},
        {"cbUseLimit", 2, {3, 4}}, {"cbUseLimit", 3, {2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Combo) + " " + std::to_string(c.Index));
        Combo(c.Combo)->setCurrentIndex(c.Index);
        EXPECT_EQ(Matching(), c.Cells);
        Combo(c.Combo)->setCurrentIndex(0);
    }
    auto* tz = Combo("cbTzRdr1");
    EXPECT_EQ(tz->itemText(0), "Любая");
    // Text "4" matches a stored TZR1 of 3, as on cells 2 and 4.
    tz->setCurrentIndex(tz->findText("4"));
    EXPECT_EQ(Matching(), (std::vector<int>{2, 4}));
    tz->setCurrentIndex(0);

    auto* name = Find<QLineEdit>(Dlg, "edUserName");
    // "иван" matches both "Иванов Иван" and "иваненко"; "ван", found only inside names, matches
    // none.
    name->setText("иван");
    EXPECT_EQ(Matching(), (std::vector<int>{1, 2})) << "case-blind, from the start of the name";
    name->setText("ван");
    EXPECT_TRUE(Matching().empty());
    name->clear();

    // At the very start of the deactivation day the card has already expired.
    NowValue = today;
    Combo("cbActivation")->setCurrentIndex(2);
    EXPECT_EQ(Matching(), (std::vector<int>{}));
    // 1e-6 of a day is about 0.09 s past midnight, which is enough to put cell 2 among the expired
    // cards.
    NowValue = today + 1e-6;
    EXPECT_EQ(Matching(), (std::vector<int>{2}));
    Combo("cbActivation")->setCurrentIndex(0);

    // "Свободна" ignores every other criterion and disables them.
    Combo("cbCardStat")->setCurrentIndex(2);
    // "Свободна" is chosen while status 2 is still set; all 996 free cells, 5 to 1000, match
    // anyway.
    Combo("cbCellStat")->setCurrentIndex(1);
    auto free = Matching();
    EXPECT_EQ(free.size(), 996u);
    EXPECT_EQ(free.front(), 5);
    for (const char* n : {"cbCardStat", "edUserName", "cbCheckAPB", "cbUserType", "cbActivation", "cbTzRdr4",
                          "cbUseLimit", "butCheck", "butUncheck"})
        EXPECT_FALSE(Find<QWidget>(Dlg, n)->isEnabled()) << n;
    EXPECT_TRUE(Find<QWidget>(Dlg, "butFind")->isEnabled());
    Combo("cbCellStat")->setCurrentIndex(0);
    EXPECT_TRUE(Find<QWidget>(Dlg, "butCheck")->isEnabled());
}

TEST_F(CardsFindTest, FindWalksOnAsksAtTheEndAndFinishesAtTheStart)
{
    SetCell(10, 1 | 2 | 4, 1);
    SetCell(20, 1 | 2 | 4, 2);
    SetCell(30, 1 | 2, 3);
    // Row 14 is cell 15. Changing a criterion takes the current cell as the start cell.
    Data->cdsCards.MoveTo(14);                // cell 15
    Combo("cbCheckAPB")->setCurrentIndex(1);  // sets the start cell to 15
    EXPECT_EQ(Dlg->StartCell(), 15);
    auto* find = Find<QPushButton>(Dlg, "butFind");

    // Cells 10 and 20 carry APB, cell 30 does not. The first search goes forward from 15 to 20.
    find->click();
    EXPECT_EQ(CurrentCell(), 20);
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_EQ(W<QLineEdit>("edCellNum")->text(), "20") << "the card window follows";

    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    // Nothing after 20 matches, so the end is reached and the question asked. "Yes" wraps around
    // to cell 10.
    find->click();
    EXPECT_EQ(CurrentCell(), 10);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Достигнут конец списка. Продолжить поиск сначала?");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
    EXPECT_EQ(TMessageBox::Last().Caption, "Расширенный поиск");

    // From 10 no match comes before the start cell, so the search stops on 15 and says it is done.
    find->click();  // on to the start cell: done
    EXPECT_EQ(CurrentCell(), 15);
    EXPECT_EQ(TMessageBox::Last().Text, "Поиск закончен.");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Information);
    EXPECT_TRUE(Form->Grid()->isEnabled());
    EXPECT_FALSE(Dlg->Busy());

    // No match at all: to the end, the question, "No" stops on the last row.
    TMessageBox::ClearHistory();
    // Use-limit index 3 matches no cell here.
    Combo("cbUseLimit")->setCurrentIndex(3);
    TMessageBox::SetNextAnswer(QMessageBox::No);
    find->click();
    // The walk went from 15 to the last cell, and "No" leaves it there after the single question.
    EXPECT_EQ(CurrentCell(), 1000);
    ASSERT_EQ(TMessageBox::History().size(), 1u);

    // And with "Yes" it ends where it began.
    TMessageBox::ClearHistory();
    Data->cdsCards.MoveTo(499);
    // The index is changed twice because only a change of index makes cell 500 the new start.
    Combo("cbUseLimit")->setCurrentIndex(2);
    Combo("cbUseLimit")->setCurrentIndex(3);
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    // With "Yes" the walk wraps to cell 1 and runs up to 500, so two boxes are shown.
    find->click();
    EXPECT_EQ(CurrentCell(), 500);
    ASSERT_EQ(TMessageBox::History().size(), 2u);
    EXPECT_EQ(TMessageBox::History()[0].Text, "Достигнут конец списка. Продолжить поиск сначала?");
    EXPECT_EQ(TMessageBox::History()[1].Text, "Поиск закончен.");
}

TEST_F(CardsFindTest, FindFinishesWhenItsStartCellIsGone)
{
    Data->NewConfig(2000, 30000);
    Data->cdsCards.MoveTo(1499);
    Combo("cbUseLimit")->setCurrentIndex(3);  // no cell matches
    EXPECT_EQ(Dlg->StartCell(), 1500);
    // The start cell, 1500, no longer exists after shrinking to 1000 cells. The walk from cell 10
    // wraps once and still finishes where it began; the queued "No" is never asked.
    Data->ResizeCells(1000);
    Data->cdsCards.MoveTo(9);
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    TMessageBox::SetNextAnswer(QMessageBox::No);  // a second lap would stop here
    Find<QPushButton>(Dlg, "butFind")->click();
    ASSERT_EQ(TMessageBox::History().size(), 2u);
    EXPECT_EQ(TMessageBox::Last().Text, "Поиск закончен.");
    EXPECT_EQ(CurrentCell(), 10);
}

TEST_F(CardsFindTest, CheckAndUncheckCountAndReport)
{
    // Cells 2 and 4 are guests (bit 16), cell 6 is not. Cell 4 is already marked, and the cursor
    // is on cell 7.
    SetCell(2, 1 | 2 | 16, 1);
    SetCell(4, 1 | 2 | 16, 2);
    SetCell(6, 1 | 2, 3);
    TCardRow r = Cell(4);
    r.IS_CHECKED = true;  // already marked: counted as well
    Data->cdsCards.PostAt(3, r);
    Data->cdsCards.MoveTo(6);
    std::vector<int> states;
    bool gridEnabled = false;
    bool criteriaEnabled = false;
    // Records each change of progress state. During state 1 it notes whether the grid or the
    // criteria were ever enabled.
    Data->OnProgress = [&](QObject*, int state, bool&, int) {
        if (states.empty() || states.back() != state)
            states.push_back(state);
        if (state == 1) {
            gridEnabled |= Form->Grid()->isEnabled();
            criteriaEnabled |= Combo("cbUserType")->isEnabled() || Find<QWidget>(Dlg, "butFind")->isEnabled();
        }
    };
    Combo("cbUserType")->setCurrentIndex(2);

    Find<QPushButton>(Dlg, "butCheck")->click();
    // Both guest cells are counted, the one already marked included.
    EXPECT_EQ(TMessageBox::Last().Text, "Выбрано 2 ячеек.");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Information);
    EXPECT_EQ(TMessageBox::Last().Caption, "Расширенный поиск");
    EXPECT_TRUE(Cell(2).IS_CHECKED);
    EXPECT_TRUE(Cell(4).IS_CHECKED);
    EXPECT_FALSE(Cell(6).IS_CHECKED);
    EXPECT_EQ(CurrentCell(), 7) << "the current row is restored";
    // The walk reports state 0, then state 1 for its steps, then state 2.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(gridEnabled) << "the card window is disabled during the walk";
    EXPECT_FALSE(criteriaEnabled);
    EXPECT_TRUE(Form->Grid()->isEnabled());
    EXPECT_TRUE(Combo("cbUserType")->isEnabled());
    EXPECT_FALSE(Data->Modified);

    Find<QPushButton>(Dlg, "butUncheck")->click();
    EXPECT_EQ(TMessageBox::Last().Text, "Снята отметка с 2 ячеек.");
    EXPECT_FALSE(Cell(2).IS_CHECKED);
    EXPECT_FALSE(Cell(4).IS_CHECKED);

    // When nothing matches, checking and unchecking each show their own message.
    Combo("cbUseLimit")->setCurrentIndex(3);
    Find<QPushButton>(Dlg, "butCheck")->click();
    EXPECT_EQ(TMessageBox::Last().Text, "Не выбрано ни одной ячейки!");
    Find<QPushButton>(Dlg, "butUncheck")->click();
    EXPECT_EQ(TMessageBox::Last().Text, "Не снята отметка ни с одной ячейки!");
}

TEST_F(CardsFindTest, ClosingTheWindowStopsTheWalkSilently)
{
    SetCell(2, 3, 1);
    int steps = 0;
    Data->OnProgress = [&](QObject*, int state, bool&, int) {
        // The window is rejected on the 50th step. The count staying at 50 shows that no step ran
        // after it, and cell 2 was marked before the stop.
        if (state == 1 && ++steps == 50)
            Dlg->reject();
    };
    Find<QPushButton>(Dlg, "butCheck")->click();
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_EQ(steps, 50);
    EXPECT_TRUE(Cell(2).IS_CHECKED);
    EXPECT_FALSE(Dlg->Busy());
    EXPECT_TRUE(Form->Grid()->isEnabled());
}

}  // namespace

namespace {

// A full table: the grid, the search fields and a mark walk stay quick.
TEST_F(CardsTest, FullTableOfTwentyThousandCells)
{
    // 20000 cells; cell 19999 gets card 424242.
    Data->NewConfig(20000, 30000);
    ASSERT_EQ(Data->cdsCards.RecordCount(), 20000);
    SetCell(19999, 3, 424242, "Последний");
    MakeForm();
    // Grabbing the viewport paints it, which makes the model produce data for the visible rows.
    Form->Grid()->viewport()->grab();  // paints the visible rows
    W<QLineEdit>("edCardNum")->setText("424242");
    EXPECT_EQ(CurrentCell(), 19999);
    EXPECT_EQ(W<QLineEdit>("edCellNum")->text(), "19999");
    Form->Grid()->viewport()->grab();
    // The cell field jumps to the last row, index 19999.
    W<QLineEdit>("edCellNum")->setText("20000");
    EXPECT_EQ(Form->Grid()->currentIndex().row(), 19999);
    EXPECT_EQ(W<QLabel>("lblCellsTotal")->text(), "из 20000");

    TCardsFindForm* find = Form->FindForm();
    find->show();
    // With default criteria the walk over the whole table marks only used cell 19999, then puts
    // the cursor back on cell 20000.
    Find<QPushButton>(find, "butCheck")->click();
    EXPECT_EQ(TMessageBox::Last().Text, "Выбрано 1 ячеек.");
    EXPECT_TRUE(Cell(19999).IS_CHECKED);
    EXPECT_EQ(CurrentCell(), 20000);
    find->hide();
}

}  // namespace

// ---- The main window's card commands ---------------------------------------------

namespace {

TEST_F(CardsTest, MainWindowCommandsRunTheSeriesAndBulkDialogs)
{
    TMainForm main(*Data);
    main.show();
    auto* add = Find<QAction>(&main, "actEditAdd");
    auto* change = Find<QAction>(&main, "actEditChangeSelected");
    auto* cards = Find<TCardsForm>(&main, "CardsForm");
    ASSERT_TRUE(add && change && cards);
    ASSERT_TRUE(add->isEnabled());

    // Row 9 is cell 10. A series of 500 with count 2 fills cells 10 and 11 with flags 3.
    Data->cdsCards.MoveTo(9);
    TModal::SetNextHandler([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "AddCardsForm");
        Find<QLineEdit>(d, "edCardNum")->setText("500");
        Find<QSpinBox>(d, "edCardCount")->setValue(2);
        Accept(d);
        return d->result();
    });
    add->trigger();
    EXPECT_EQ(Cell(10).CARD_NUM, 500);
    EXPECT_EQ(Cell(11).CARD_NUM, 501);
    EXPECT_EQ(Cell(11).FLAGS, 3);

    // With nothing checked the command shows a box and opens no dialog; Opened still lists only
    // the series dialog.
    change->trigger();  // nothing checked: refused before the dialog
    EXPECT_EQ(TMessageBox::Last().Text, "Не выбрано ни одной карты!");
    EXPECT_EQ(TModal::Opened(), QStringList({"AddCardsForm"}));

    // Checks every cell, free ones included. Status operation 1 with status 0 makes cells 10 and
    // 11 inactive (flag 1); free cell 12 stays 0.
    Data->CheckAllCards(true);
    TModal::SetNextHandler([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "MultiCardsForm");
        Find<QComboBox>(d, "cbOpCardStat")->setCurrentIndex(1);
        Find<QComboBox>(d, "cbCardStat")->setCurrentIndex(0);
        Accept(d);
        return d->result();
    });
    change->trigger();
    EXPECT_EQ(Cell(10).FLAGS, 1);
    EXPECT_EQ(Cell(11).FLAGS, 1);
    EXPECT_EQ(Cell(12).FLAGS, 0);
}

}  // namespace
