// The windows in English: captions, menus and column headers replaced by
// their translations, and no Russian text left on them.
#include "GuiTestBase.h"

#include "Fcardedit.h"
#include "Fappconfig.h"
#include "Fcards.h"
#include "Fmain.h"
#include "Frestart.h"
#include "Fvartekevents.h"
#include "OpsHarness.h"
#include "Ulanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

namespace {

class EnglishWindows : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        SetInterfaceLanguage(false);
        Data = MakeData();
    }
    void TearDown() override
    {
        // Data is released before the language is set back, and the language is restored because
        // the other suites here, such as the enrolment and journal tests, check Russian texts.
        Data.reset();
        SetInterfaceLanguage(true);
        GuiTestBase::TearDown();
    }

    // Every text the window shows: its title, labels, buttons, group
    // titles, combo items, menus and actions, column headers.
    static QStringList ShownTexts(QWidget* w)
    {
        // findChildren searches recursively, so texts of nested widgets, menus and actions are
        // gathered too. Empty strings are kept but can never match the Cyrillic pattern.
        QStringList texts{w->windowTitle()};
        for (auto* l : w->findChildren<QLabel*>())
            texts << l->text();
        for (auto* b : w->findChildren<QAbstractButton*>())
            texts << b->text();
        for (auto* g : w->findChildren<QGroupBox*>())
            texts << g->title();
        for (auto* c : w->findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        for (auto* m : w->findChildren<QMenu*>())
            texts << m->title();
        for (auto* a : w->findChildren<QAction*>())
            texts << a->text();
        // Tables without a model are skipped. For the rest only the horizontal header labels are
        // read, never cell data.
        for (auto* t : w->findChildren<QTableView*>())
            if (QAbstractItemModel* m = t->model())
                for (int c = 0; c < m->columnCount(); ++c)
                    texts << m->headerData(c, Qt::Horizontal).toString();
        return texts;
    }

    static ::testing::AssertionResult NoRussian(QWidget* w)
    {
        // Ё and ё lie outside the Unicode range from А to я, so they are listed on their own.
        // Being static, the pattern is compiled once for all calls.
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
        // The first text with a Cyrillic letter fails the check, and the failure names the widget
        // and the text. "Русский" is the one Russian text that is let through.
        for (const QString& t : ShownTexts(w))
            if (t.contains(cyrillic) && t != QStringLiteral("Русский"))
                return ::testing::AssertionFailure()
                       << w->objectName().toStdString() << " shows \"" << t.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }

    static QStringList Headers(QTableView* grid)
    {
        // Reads the horizontal header labels of the grid's model in column order. The grid must
        // have a model.
        QStringList h;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            h << grid->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }

    // Owned by the fixture: made in SetUp after the language switch and reset in TearDown before
    // the switch back.
    std::unique_ptr<TAppData> Data;
};

}  // namespace

TEST_F(EnglishWindows, MainWindowAndItsMenus)
{
    TMainForm form(*Data);
    form.UpdateTitle();
    // UpdateTitle is called first, so the title checked is the one it sets.
    EXPECT_EQ(form.windowTitle(), "VARTEK Easy controller configurator");
    QStringList menus;
    // A menu bar's actions are its top-level menus in bar order, so comparing whole lists checks
    // the order as well as the captions.
    for (QAction* a : form.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Controller", "Settings", "?"}));
    struct TCase {
        const char* Action;
        const char* Text;
    };
    const TCase cases[] = {
        {"actFileOpen", "Open..."},
        {"actEditCards", "Cards"},
        {"actEditTimeZones", "Time zones"},
        {"actEditHolidays", "Holidays"},
        {"actCommRecvEvents", "Download controller event log..."},
        {"actCommRdrMode", "Set reader modes..."},
        {"actOptionsSettings", "Program settings..."},
    };
    // Each action is looked up by object name, and the name is streamed into the failure message
    // so that a mismatch says which action failed.
    for (const TCase& c : cases)
        EXPECT_EQ(Find<QAction>(&form, c.Action)->text(), c.Text) << c.Action;
    EXPECT_TRUE(NoRussian(&form));
}

TEST_F(EnglishWindows, CardsAndTheCardEditor)
{
    TCardsForm cards(*Data);
    // Only the presence of the card number column is checked. On failure all the headers are
    // printed, joined by '|'.
    const QStringList headers = Headers(Find<QTableView>(&cards, "dbgCards"));
    EXPECT_TRUE(headers.contains("Card number")) << headers.join('|').toStdString();
    EXPECT_TRUE(NoRussian(&cards));

    TCardEditForm edit(*Data);
    EXPECT_EQ(edit.windowTitle(), "Edit");
    EXPECT_EQ(Find<QLabel>(&edit, "lblText1")->text(), "Card number:");
    EXPECT_EQ(Find<QLabel>(&edit, "lblText2")->text(), "Card status:");
    EXPECT_EQ(Find<QAbstractButton>(&edit, "cbCheckAPB")->text(), "Anti-passback");
    EXPECT_EQ(Find<QAbstractButton>(&edit, "butOk")->text(), "OK");
    EXPECT_TRUE(NoRussian(&edit));
}

TEST_F(EnglishWindows, JournalAndRestartDialog)
{
    // The journal and restart forms both take a controller record. A UDP one on loopback, with a
    // port from OpsFreeUdpPort, is used to build them.
    const TVartekRec rec{
        1, QStringLiteral("Gate"), VartekConType::Udp, QStringLiteral("127.0.0.1"), OpsFreeUdpPort(), QString()};
    TVartekEventsForm journal(*Data, rec);
    EXPECT_EQ(journal.windowTitle(), "Event log");
    // Compared as a whole list, so the count and the order of the six columns are checked too.
    EXPECT_EQ(Headers(Find<QTableView>(&journal, "dbgEvents")),
              (QStringList{"Date and time", "Event", "Device", "Card", "Cardholder", "Data"}));
    EXPECT_EQ(Find<QAbstractButton>(&journal, "butFilter")->text(), "Set filter");
    EXPECT_TRUE(NoRussian(&journal));

    TRestartForm restart(*Data, rec);
    EXPECT_EQ(restart.windowTitle(), "Restart");
    EXPECT_EQ(Find<QAbstractButton>(&restart, "butOk")->text(), "Run");
    EXPECT_TRUE(NoRussian(&restart));
}

TEST_F(EnglishWindows, SettingsWindowStoresTheLanguageForTheNextStart)
{
    {
        // Each form lives in its own block, so it is destroyed before the stored choice is read.
        TAppConfigForm form(*Data);
        auto* box = Find<QComboBox>(&form, "cbLanguage");
        EXPECT_EQ(Find<QLabel>(&form, "lblLanguage")->text(), "Interface language:");
        EXPECT_EQ(Find<QLabel>(&form, "lblLanguageNote")->text(),
                  "The language changes at the next start of the program.");
        // ASSERT stops the test here if the list does not have exactly three entries, because
        // index 2 is used below.
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(0), "System default");
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_TRUE(NoRussian(&form));
        // Index 2 is the entry that the check after the block expects to be stored as English.
        box->setCurrentIndex(2);
        Find<QPushButton>(&form, "butOk")->click();
    }
    EXPECT_EQ(StoredLanguageChoice(), TLanguageChoice::English);
    {
        TAppConfigForm form(*Data);
        auto* box = Find<QComboBox>(&form, "cbLanguage");
        // The reopened form shows the stored choice, index 2, rather than the default 0.
        EXPECT_EQ(box->currentIndex(), 2);
        box->setCurrentIndex(1);
        // Cancel leaves the stored choice as it was, even though the box was moved to index 1.
        Find<QPushButton>(&form, "butCancel")->click();
    }
    EXPECT_EQ(StoredLanguageChoice(), TLanguageChoice::English);
    // The open windows keep their language until the next start.
    EXPECT_FALSE(InterfaceIsRussian());
}
