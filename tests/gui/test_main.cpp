// The main window: enabling of every action, the close query, the File
// commands with their dialogs, the title, the selection commands, the
// settings dialog and the About box.
#include "GuiTestBase.h"

#include "Fabout.h"
#include "Fappconfig.h"
#include "Fcards.h"
#include "Fmain.h"
#include "Uappsetup.h"
#include "Ueditorform.h"
#include "Ulanguage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Tests the main window through GoogleTest. The MainWindow fixture builds a fresh data module and
// a shown main form for every test, and destroys both afterwards. Tests drive the window by
// triggering its actions and clicking its buttons by object name. Dialogs never block: each test
// queues the answer for the next message box, the name the next file dialog returns, or a handler
// that works a modal dialog in place of the user. The tests then check the recorded messages, the
// data module's state and the title. One test starts the built program as a separate process to
// check its command-line options.
const QString kTitle = QStringLiteral("Конфигуратор контроллера VARTEK Easy");
// Each text is compared with the recorded message box text character for character, line break
// included, so any change of wording in the window must be made here as well.
const QString kAskSave = QStringLiteral("Конфигурация контроллера была изменена.\nСохранить изменения?");
const QString kAskExit = QStringLiteral("Завершить приложение?");
const QString kEditingText =
    QStringLiteral("Вы выполняете редактирование данных.\nСохраните изменения или отмените их.");

// Fixture shared by every TEST_F below; Data and Form live only for the length of one test.
class MainWindow : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        // Close tests make Form->close() succeed; without this, closing the only window would end
        // the application's event loop in the middle of the test run.
        qApp->setQuitOnLastWindowClosed(false);
        Data = MakeData();
        // The form is built on the data module, which must exist first and must outlive it.
        Form = std::make_unique<TMainForm>(*Data);
        // Shown so that visibility, docking and geometry checks see a real, laid-out window.
        Form->show();
    }

    void TearDown() override
    {
        // The form goes before the data module it was built on, the reverse of the order in SetUp.
        Form.reset();
        Data.reset();
        GuiTestBase::TearDown();
    }

    // Looks the action up by object name under the form; it returns null when no such action
    // exists.
    QAction* Action(const QString& name) { return Find<QAction>(Form.get(), name); }

    // Fails the test when the action is missing or disabled. QAction::trigger does nothing on a
    // disabled action, so without this a test could pass without running the command.
    void Trigger(const QString& name)
    {
        QAction* a = Action(name);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << name.toStdString() << " is disabled";
        a->trigger();
    }

    // A change to the configuration as an editor makes it.
    void ChangeCard(int card)
    {
        // Row 0 of the card table is copied, changed and posted back; PostAt must succeed, or the
        // test stops here.
        TCardRow row = Data->cdsCards.At(0);
        row.FLAGS = 1;
        row.CARD_NUM = card;
        ASSERT_TRUE(Data->cdsCards.PostAt(0, row));
        // Posting a row does not mark the configuration here, so Modified is set by hand as an
        // editor would set it.
        Data->Modified = true;
        Data->SetEditState(false);  // the editor has applied its change
    }

    // Every file a test writes goes under the fixture's directory Dir, so nothing is left outside
    // it.
    QString Path(const QString& name) const { return Dir.filePath(name); }

    // Owned here; reset in TearDown after Form.
    std::unique_ptr<TAppData> Data;
    std::unique_ptr<TMainForm> Form;
};

// ---- Enabling of the actions ------------------------------------------------------

enum TState { Free, FreeReaders, FreeHolidays, Busy, Editing };

// Checks every action's enabled state in five window states. The action table is the reference:
// each row gives one action's expected state for the columns Free, FreeReaders, FreeHolidays, Busy
// and Editing.
TEST_F(MainWindow, EveryActionIsEnabledByTheStateAndTheDockedEditor)
{
    // Columns: free with the cards docked, free with the readers docked,
    // free with the holidays docked, busy (cards docked), editing (cards docked).
    const std::map<QString, std::array<bool, 5>> table = {
        {"actFileNew", {true, true, true, false, false}},
        {"actFileOpen", {true, true, true, false, false}},
        {"actFileSave", {false, false, false, false, false}},  // no file name
        {"actFileSaveAs", {true, true, true, false, false}},
        {"actFileExit", {true, true, true, true, true}},
        {"actEditCards", {true, true, true, false, false}},
        {"actEditReaders", {true, true, true, false, false}},
        {"actEditCfg", {true, true, true, false, false}},
        {"actEditHolidays", {true, true, true, false, false}},
        {"actEditTimeZones", {true, true, true, false, false}},
        {"actEditLinks", {true, true, true, false, false}},
        {"actEditAuth", {true, true, true, false, false}},
        {"actEditNetCfg", {true, true, true, false, false}},
        {"actEditSelectAll", {true, false, true, false, false}},
        {"actEditUnselectAll", {true, false, true, false, false}},
        {"actEditChangeSelected", {true, false, true, false, false}},
        {"actEditAdd", {true, false, false, false, false}},
        {"actEditReadUSB", {true, false, false, false, false}},
        {"actCommRecvCfg", {true, true, true, false, false}},
        {"actCommSendCfg", {true, true, true, false, false}},
        {"actCommRecvEvents", {true, true, true, false, false}},
        {"actCommSyncTime", {true, true, true, false, false}},
        {"actCommRdrMode", {true, true, true, false, false}},
        {"actCommRestart", {true, true, true, false, false}},
        {"actCommReadCard", {true, false, false, false, false}},
        {"actCommUpgrade", {true, true, true, true, true}},
        {"actOptionsSettings", {true, true, true, false, false}},
        {"actHelpAbout", {true, true, true, true, true}},
    };
    // The table holds 28 entries, and the form must have exactly that many actions named "act…".
    // An action added to the form without a row here makes this check fail.
    EXPECT_EQ(Form->findChildren<QAction*>(QRegularExpression("^act")).size(), int(table.size()));

    // The progress bar is shown only while the data module runs a long operation (Busy).
    auto* progress = Find<QProgressBar>(Form.get(), "ProgressBar1");
    const char* names[] = {"free", "free, readers", "free, holidays", "busy", "editing"};
    for (int state = Free; state <= Editing; ++state) {
        SCOPED_TRACE(names[state]);
        // Each pass starts with the cards editor docked, whatever the previous pass left docked.
        Form->Dock(Form->CardsForm);
        // FreeReaders and FreeHolidays switch the docked editor by triggering its action, which
        // works because the window is free at this point.
        if (state == FreeReaders)
            Trigger("actEditReaders");
        if (state == FreeHolidays)
            Trigger("actEditHolidays");
        // BeginProgress puts the window in the Busy column; EndProgress below takes it out again.
        if (state == Busy)
            Data->BeginProgress();
        if (state == Editing)
            Data->SetEditState(true);
        for (const auto& [name, enabled] : table)
            EXPECT_EQ(Action(name)->isEnabled(), enabled[size_t(state)]) << name.toStdString();
        EXPECT_EQ(progress->isVisible(), state == Busy);
        // While busy, the docked editor itself is disabled as well as the actions.
        EXPECT_EQ(Form->DockedEditor()->isEnabled(), state != Busy);
        // Back to free.
        if (state == Busy) {
            // A step of 40 shows as 40 on the bar; ending the operation resets the bar to 0 and
            // hides it.
            Data->StepProgress(40);
            EXPECT_EQ(progress->value(), 40);
            Data->EndProgress();
            EXPECT_EQ(progress->value(), 0);
        }
        if (state == Editing)
            Data->SetEditState(false);
        // After the busy or editing state ends, the window is back to free: New is on again, the
        // editor is enabled and the bar is hidden.
        EXPECT_TRUE(Action("actFileNew")->isEnabled());
        EXPECT_TRUE(Form->DockedEditor()->isEnabled());
        EXPECT_FALSE(progress->isVisible());
    }
}

// The program's options answer on the terminal without a window.
TEST(Program, HelpAndVersionAnswerAndOtherOptionsAreRefused)
{
    // One run of the program: the option given, the expected exit code, and texts that must appear
    // on each stream. An empty text is contained in any output, so an empty entry checks nothing
    // for that stream.
    struct TCase {
        const char* option;
        int code;
        const char* out;  // on standard output
        const char* err;  // on standard error
        // The default locale is Russian. The second --help case runs under C.UTF-8 and expects the
        // English usage text "[file]".
        const char* locale = "ru_RU.UTF-8";
    };
    const TCase cases[] = {
        {"--help", 0, "[файл]", ""},
        {"--help", 0, "[file]", "", "C.UTF-8"},
        {"--version", 0, "VartekCfg", ""},
        {"--bogus", 1, "", "bogus"},
    };
    // XDG_CONFIG_HOME points at this empty directory, so no stored language choice overrides the
    // locale set per case.
    QTemporaryDir config;  // no stored language choice
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.locale);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start without a display.
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("LC_ALL", c.locale);
        e.insert("XDG_CONFIG_HOME", config.path());
        p.setProcessEnvironment(e);
        p.start(VARTEK_CFG_EXE, {c.option});
        // Waits up to 20 seconds; a program that hangs fails the test instead of blocking the run.
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), c.code);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        // The "does not exist" text belongs to a failed file open (see the open tests below), so
        // this checks that no option is taken for a file name to load.
        EXPECT_FALSE((out + err).contains(QStringLiteral("не существует")));
    }
}

// Captions of the navigation column stay wrapped whatever the state of
// their actions (a long operation disables and enables them).
TEST_F(MainWindow, NavigationCaptionsStayWrapped)
{
    // The navigation button's caption is expected to hold a line break, for example in the button
    // for actEditCfg.
    auto* button = Find<QToolButton>(Form.get(), "butEditCfg");
    const QString wrapped = button->text();
    ASSERT_TRUE(wrapped.contains('\n')) << wrapped.toStdString();
    QAction* action = Action("actEditCfg");
    // Turning the action off and on makes the tool button take the action's text again; the
    // caption must keep its line break through that.
    action->setEnabled(false);
    action->setEnabled(true);
    EXPECT_EQ(button->text(), wrapped);
    // The authentication button's caption is wrapped onto exactly two lines.
    EXPECT_EQ(Find<QToolButton>(Form.get(), "butEditAuth")->text().count('\n'), 1);
}

// A hovered navigation button keeps its white caption on a dark ground.
TEST_F(MainWindow, HoveredNavigationButtonStaysReadable)
{
    auto* button = Find<QToolButton>(Form.get(), "butEditCfg");
    // Setting WA_UnderMouse makes the button paint its hover look without moving a real mouse; the
    // attribute is cleared again right after the grab.
    button->setAttribute(Qt::WA_UnderMouse, true);
    const QImage shot = button->grab().toImage();
    button->setAttribute(Qt::WA_UnderMouse, false);
    ASSERT_FALSE(shot.isNull());
    // The ground beside the caption's first line, inside the button's frame.
    const QColor ground = shot.pixelColor(4, shot.height() / 2);
    // A grey level below 160 (of 255) counts as dark, so white text on it stays readable.
    EXPECT_LT(qGray(ground.rgb()), 160) << ground.name().toStdString();
}

// The frame's centre must lie within 2 pixels of the centre of the screen's available area on each
// axis.
TEST_F(MainWindow, StartsInTheMiddleOfItsScreen)
{
    ASSERT_NE(Form->screen(), nullptr);
    const QPoint middle = Form->screen()->availableGeometry().center();
    const QPoint centre = Form->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - middle.x()), 2) << centre.x() << " vs " << middle.x();
    EXPECT_LE(std::abs(centre.y() - middle.y()), 2) << centre.y() << " vs " << middle.y();
}

// Each of the seven navigation buttons must carry its matching action, have a fixed size of 96 by
// 65, and dock its own editor into panDock in place of the previous one.
TEST_F(MainWindow, NavigationButtonsDockTheirEditor)
{
    const std::pair<const char*, const char*> buttons[] = {
        {"butEditCards", "CardsForm"},       {"butEditReaders", "ReadersForm"},     {"butEditCfg", "VartekCfgForm"},
        {"butEditHolidays", "HolidaysForm"}, {"butEditTimeZones", "TimeZonesForm"}, {"butEditLinks", "LinksForm"},
        {"butEditAuth", "AuthForm"},
    };
    auto* panNav = Find<QWidget>(Form.get(), "panNav");
    auto* panDock = Find<QWidget>(Form.get(), "panDock");
    // The navigation column holds exactly these seven buttons; the network settings have no button
    // and are reached only through their action.
    EXPECT_EQ(panNav->findChildren<QToolButton*>().size(), 7);
    EXPECT_EQ(Form->DockedEditor(), Form->CardsForm);  // docked when first shown
    for (const auto& [button, editor] : buttons) {
        auto* b = Find<QToolButton>(panNav, button);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->defaultAction(), nullptr);
        // The action name is derived from the button name: "butEditCards".mid(3) is "EditCards",
        // which gives "actEditCards".
        EXPECT_EQ(b->defaultAction()->objectName(), QStringLiteral("act") + QString(button).mid(3));
        EXPECT_EQ(b->size(), QSize(96, 65));
        b->click();
        ASSERT_NE(Form->DockedEditor(), nullptr);
        EXPECT_EQ(Form->DockedEditor()->objectName(), editor);
        EXPECT_TRUE(Form->DockedEditor()->isVisible());
        EXPECT_EQ(Form->DockedEditor()->parentWidget(), panDock);
        // Exactly one editor is visible in the dock area.
        int visible = 0;
        // Only direct children of panDock are counted, so widgets nested inside an editor are not
        // mistaken for docked editors.
        for (auto* e : panDock->findChildren<TEditorForm*>(QString(), Qt::FindDirectChildrenOnly))
            visible += e->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, 1);
    }
    Trigger("actEditNetCfg");
    EXPECT_EQ(Form->DockedEditor()->objectName(), "NetCfgForm");
    // While editing no other editor can be chosen.
    Data->SetEditState(true);
    Find<QToolButton>(panNav, "butEditCards")->click();
    EXPECT_EQ(Form->DockedEditor()->objectName(), "NetCfgForm");
}

// The grids' columns hold their longest fixed texts, bold as a changed row
// shows them, and their headers.
TEST_F(MainWindow, GridColumnsHoldTheirLongestFixedTexts)
{
    // One grid column and a fixed text it must show in full, bold and with its header, as
    // FitsColumn checks.
    struct Case {
        const char* grid;
        const char* field;
        const char* text;
    };
    const Case cases[] = {
        {"dbgHolidays", "DateName", "23 сентября 2027 года"},
        {"dbgHolidays", "Persist", "Однократный"},
        {"dbgLinks", "EvCodeName", "Введена карта с чужим общим кодом"},
        {"dbgLinks", "EvCodeName", "Отказ дост.: карта потеряна/украдена"},
        {"dbgLinks", "EvSrcName", "Временная зона 64"},
        {"dbgLinks", "ActionName", "Переместить всех абонентов"},
        {"dbgLinks", "DevName", "Целевое устройство"},
        {"dbgCards", "CellStatus", "Потеряна/украдена"},
    };
    for (const Case& c : cases) {
        auto* grid = Find<QTableView>(Form.get(), c.grid);
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(FitsColumn(grid, c.field, QString::fromUtf8(c.text))) << c.grid;
    }
}

// At the window's design size every fixed editor shows all its controls
// without scrolling, on every page.
TEST_F(MainWindow, FixedEditorsFitTheWindowAtItsDesignSize)
{
    // 800 by 578 is the window size the editors' layouts are checked against.
    Form->resize(800, 578);
    for (const char* action : {"actEditReaders", "actEditCfg", "actEditAuth", "actEditNetCfg"}) {
        Trigger(action);
        QWidget* editor = Form->DockedEditor();
        ASSERT_NE(editor, nullptr);
        auto* scroll = Find<QScrollArea>(editor, "scrollBox");
        ASSERT_NE(scroll, nullptr) << action;
        auto* pages = editor->findChild<QTabWidget*>();
        // An editor without a tab widget is checked once, as a single page.
        for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
            if (pages)
                pages->setCurrentIndex(page);
            // Lets the layout settle after a page change, so the scroll bar ranges are current.
            QCoreApplication::processEvents();
            // A maximum of 0 means there is nothing to scroll: the page fits.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << action << " page " << page;
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << action << " page " << page;
        }
        // Lists inside the editor must show all their rows without a scroll bar.
        for (auto* list : editor->findChildren<QListWidget*>())
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << list->objectName().toStdString();
    }
}

// ---- Close query -----------------------------------------------------------------------

TEST_F(MainWindow, CloseIsRefusedWhileEditing)
{
    Data->SetEditState(true);
    // close() returns false when the close event is refused, and the window stays shown.
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    // Exactly one message: the editing warning, with no further question after it.
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, kEditingText);
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    EXPECT_EQ(TMessageBox::Last().Caption, TMessageBox::AppTitle());
}

TEST_F(MainWindow, CloseAsksToExitWhenNothingChanged)
{
    ASSERT_FALSE(Data->Modified);
    // No to "exit?" keeps the window open. Yes to a second close then closes it, and the history
    // then holds both questions.
    TMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(TMessageBox::Last().Text, kAskExit);
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
    EXPECT_EQ(TMessageBox::Last().Offered, QMessageBox::Yes | QMessageBox::No);

    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(TMessageBox::History().size(), 2u);
}

TEST_F(MainWindow, CloseWithChanges)
{
    // One path through closing with unsaved changes. HasFile says whether a file name is already
    // set; Save is the answer to the save question. ChosenFile and Exit matter only when no file
    // name is set and the answer is Yes.
    struct TCase {
        const char* Name;
        bool HasFile;
        QMessageBox::StandardButton Save;  // answer to "save changes?"
        QString ChosenFile;                // save dialog; empty = cancelled
        QMessageBox::StandardButton Exit;  // answer to "exit?" after a cancelled dialog
        bool Closes;
        bool Saved;
    };
    // A path inside directories that do not exist, so saving there fails and the window stays
    // open.
    const QString badDir = Path("missing/dir/x.vrk");
    const TCase cases[] = {
        {"no: close unsaved", true, QMessageBox::No, {}, QMessageBox::NoButton, true, false},
        {"yes, with a file", true, QMessageBox::Yes, {}, QMessageBox::NoButton, true, true},
        {"yes, chosen name", false, QMessageBox::Yes, "chosen.vrk", QMessageBox::NoButton, true, true},
        {"yes, save fails", false, QMessageBox::Yes, badDir, QMessageBox::NoButton, false, false},
        {"yes, cancelled, exit", false, QMessageBox::Yes, {}, QMessageBox::Yes, true, false},
        {"yes, cancelled, stay", false, QMessageBox::Yes, {}, QMessageBox::No, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the queued answers and the recorded messages, so History().front() below is this
        // case's first message.
        ClearSeams();
        // A case that closed the window leaves it hidden; the next case shows it again.
        Form->show();
        Data->NewConfig(1000, 1000);
        Data->FileName.clear();
        // The case's index in the array (0 to 5) goes into the file name, so a file saved by one
        // case cannot satisfy the exists check of another.
        QString target = Path(QStringLiteral("close-%1.vrk").arg(&c - cases));
        if (c.HasFile)
            Data->FileName = target;
        ChangeCard(777);
        TMessageBox::SetNextAnswer(c.Save);
        if (!c.HasFile && c.Save == QMessageBox::Yes) {
            if (!c.ChosenFile.isEmpty())
                target = c.ChosenFile.startsWith('/') ? c.ChosenFile : Path(c.ChosenFile);
            // An empty name stands for a cancelled save dialog.
            TFileDialog::SetNextFileName(c.ChosenFile.isEmpty() ? QString() : target);
        }
        // Queued after the save answer, so the second message box, "exit?", gets it.
        if (c.Exit != QMessageBox::NoButton)
            TMessageBox::SetNextAnswer(c.Exit);

        EXPECT_EQ(Form->close(), c.Closes);
        // The first question asked is always the save question, since every case has a change.
        EXPECT_EQ(TMessageBox::History().front().Text, kAskSave);
        EXPECT_EQ(QFileInfo::exists(target), c.Saved);
        // The configuration counts as unchanged only once a save succeeded.
        EXPECT_EQ(Data->Modified, !c.Saved);
        if (c.Exit != QMessageBox::NoButton) {
            EXPECT_EQ(TMessageBox::Last().Text, kAskExit);
        }
    }
}

TEST_F(MainWindow, SessionEndClosesWithoutQuestions)
{
    ChangeCard(5);
    Data->SetEditState(true);
    // After an end-of-session request, closing skips both the editing refusal and the save
    // question, and the change is left unsaved.
    Form->QueryEndSession();
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_TRUE(Data->Modified);  // not saved
}

// ---- File commands --------------------------------------------------------------------

TEST_F(MainWindow, NewOnAModifiedConfigurationWhoseSaveDialogIsCancelledDoesNothing)
{
    ChangeCard(4242);
    // Yes leads to the save dialog. No file name is queued, so the dialog is cancelled and the new
    // configuration is not made.
    TMessageBox::SetNextAnswer(QMessageBox::Yes);  // save: the dialog is cancelled
    Trigger("actFileNew");
    EXPECT_EQ(TMessageBox::Last().Text, kAskSave);
    // Exactly one file dialog was opened: the save dialog.
    EXPECT_EQ(TFileDialog::Captions().size(), 1);
    EXPECT_EQ(Data->cdsCards.At(0).CARD_NUM, 4242);
    EXPECT_TRUE(Data->Modified);
    EXPECT_TRUE(Data->FileName.isEmpty());

    // Answered No, the new configuration replaces the changed one.
    TMessageBox::SetNextAnswer(QMessageBox::No);
    Trigger("actFileNew");
    // A fresh configuration has 20000 card rows, and row 0 is unflagged.
    EXPECT_EQ(Data->cdsCards.At(0).FLAGS, 0);
    EXPECT_EQ(Data->cdsCards.RecordCount(), 20000);
    EXPECT_FALSE(Data->Modified);
}

// Each table editor tells the main window of a change at once, as the card
// window does: Save follows without switching editors.
TEST_F(MainWindow, SaveFollowsAChangeInEveryTableEditor)
{
    QAction* save = Action("actFileSave");
    // Save As first gives the configuration a file name, since Save stays off without one.
    TFileDialog::SetNextFileName(Path("tables.vrk"));
    Trigger("actFileSaveAs");
    ASSERT_FALSE(save->isEnabled());
    // Generic over the table types: it marks row 0 changed and the configuration modified, as a
    // table editor's edit does.
    auto change = [&](auto& table) {
        auto row = table.At(0);
        row.IS_CHANGED = true;
        ASSERT_TRUE(table.PostAt(0, row));
        Data->Modified = true;
    };
    struct TCase {
        const char* action;
        std::function<void()> edit;
    };
    const TCase cases[] = {
        {"actEditHolidays", [&] { change(Data->cdsHolidays); }},
        {"actEditTimeZones", [&] { change(Data->cdsTimeZones); }},
        {"actEditLinks", [&] { change(Data->cdsLinks); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.action);
        Trigger(c.action);
        ASSERT_FALSE(save->isEnabled());
        c.edit();
        // Lets any queued change notification reach the window before Save is checked.
        QCoreApplication::processEvents();
        ASSERT_TRUE(save->isEnabled());
        // Saving clears Modified, so the next case starts with Save off again.
        Trigger("actFileSave");
    }
}

TEST_F(MainWindow, NewOnAnUnchangedConfigurationAsksNothing)
{
    Data->FileName = Path("old.vrk");
    Trigger("actFileNew");
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_TRUE(Data->FileName.isEmpty());
    EXPECT_EQ(Form->windowTitle(), kTitle);
}

TEST_F(MainWindow, SaveIsEnabledOnlyWithAFileNameAndChanges)
{
    QAction* save = Action("actFileSave");
    EXPECT_FALSE(save->isEnabled());
    ChangeCard(1);
    // A change alone does not enable Save while there is no file name.
    EXPECT_FALSE(save->isEnabled()) << "no file name yet";

    const QString file = Path("office.vrk");
    TFileDialog::SetNextFileName(file);
    Trigger("actFileSaveAs");
    EXPECT_EQ(Data->FileName, file);
    EXPECT_FALSE(Data->Modified);
    EXPECT_FALSE(save->isEnabled()) << "nothing changed since";

    ChangeCard(2);
    EXPECT_TRUE(save->isEnabled());
    Trigger("actFileSave");
    // The one file dialog counted is the one Save As opened; Save with a known name opens none.
    EXPECT_TRUE(TFileDialog::Captions().size() == 1) << "Save with a file name asks for none";
    EXPECT_FALSE(Data->Modified);
    EXPECT_FALSE(save->isEnabled());

    // The saved file holds the last change.
    auto other = MakeData();
    ASSERT_TRUE(other->LoadFromFile(file));
    EXPECT_EQ(other->cdsCards.At(0).CARD_NUM, 2);
}

TEST_F(MainWindow, TitleWithAndWithoutAFile)
{
    EXPECT_EQ(Form->windowTitle(), kTitle);
    // A name with Cyrillic letters and a space; the title shows the file name after " - ", not the
    // whole path.
    const QString file = Path("Офис 1.vrk");
    TFileDialog::SetNextFileName(file);
    Trigger("actFileSaveAs");
    EXPECT_EQ(Form->windowTitle(), kTitle + " - Офис 1.vrk");

    // New drops the file name, which turns the title back to the plain one.
    Trigger("actFileNew");
    EXPECT_EQ(Form->windowTitle(), kTitle);

    TFileDialog::SetNextFileName(file);
    Trigger("actFileOpen");
    EXPECT_EQ(Data->FileName, file);
    EXPECT_EQ(Form->windowTitle(), kTitle + " - Офис 1.vrk");
}

TEST_F(MainWindow, CancelledFileDialogsChangeNothingAndSayNothing)
{
    ChangeCard(9);
    // No file name is queued, so the dialog returns nothing (cancelled).
    Trigger("actFileSaveAs");    // cancelled
    Form->actFileSaveExecute();  // no file name: asks, cancelled
    // Two dialogs were opened, both cancelled, and no message was shown for either.
    EXPECT_EQ(TFileDialog::Captions().size(), 2);
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_TRUE(Data->Modified);
    EXPECT_TRUE(Data->FileName.isEmpty());
}

TEST_F(MainWindow, AFailedOpenLeavesTitleFileNameAndConfigurationAsTheyWere)
{
    const QString good = Path("good.vrk");
    TFileDialog::SetNextFileName(good);
    // The file is saved holding card 31337; the change after it (31338) stays unsaved.
    ChangeCard(31337);
    Trigger("actFileSaveAs");
    ChangeCard(31338);  // unsaved change on top
    const QString title = Form->windowTitle();

    const QString missing = Path("missing.vrk");
    const QString damaged = Path("damaged.vrk");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a configuration file");
    }
    const std::pair<QString, QString> cases[] = {
        {missing, "Файл " + missing + " не существует."},
        {damaged, "Неверный формат файла!"},
    };
    for (const auto& [file, text] : cases) {
        SCOPED_TRACE(file.toStdString());
        ClearSeams();
        // No to the save question keeps the unsaved change and lets the open go on to fail.
        TMessageBox::SetNextAnswer(QMessageBox::No);  // keep the unsaved change
        TFileDialog::SetNextFileName(file);
        Trigger("actFileOpen");
        // Two messages: the save question, then the error for the file that could not be opened.
        ASSERT_EQ(TMessageBox::History().size(), 2u);
        EXPECT_EQ(TMessageBox::Last().Text, text);
        EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
        EXPECT_EQ(TMessageBox::Last().Caption, TMessageBox::AppTitle());
        EXPECT_EQ(Form->windowTitle(), title);
        EXPECT_EQ(Data->FileName, good);
        EXPECT_EQ(Data->cdsCards.At(0).CARD_NUM, 31338);
        EXPECT_TRUE(Data->Modified);
        // File name and change are both kept, so Save stays on.
        EXPECT_TRUE(Action("actFileSave")->isEnabled());
    }
}

TEST_F(MainWindow, OpenReloadsTheDockedEditor)
{
    // A card window, so that the card and selection commands apply to it.
    struct TCountingEditor : TCardsForm {
        using TCardsForm::TCardsForm;
        void ReloadEditor() override { ++Reloads; }
        void FocusGrid() override { ++Focused; }
        int Reloads = 0;
        int Focused = 0;
    };
    auto* editor = new TCountingEditor(*Data, Form.get());
    editor->setObjectName("CardsForm");
    // The original cards editor is hidden and another editor docked before the swap, so docking
    // the counting editor replaces a different editor.
    Form->CardsForm->hide();
    Form->Dock(Form->ReadersForm);
    Form->CardsForm = editor;
    Form->Dock(editor);

    const QString file = Path("a.vrk");
    TFileDialog::SetNextFileName(file);
    Trigger("actFileSaveAs");
    // Save As does not reload the editor; Open and New each reload it once.
    EXPECT_EQ(editor->Reloads, 0);
    TFileDialog::SetNextFileName(file);
    Trigger("actFileOpen");
    EXPECT_EQ(editor->Reloads, 1);
    Trigger("actFileNew");
    EXPECT_EQ(editor->Reloads, 2);

    // A bulk command puts the focus on the grid afterwards; with nothing
    // checked it only says so.
    Trigger("actEditChangeSelected");
    EXPECT_EQ(editor->Focused, 0);
    // Select All checks every card, so Change Selected now goes ahead and then focuses the grid.
    Trigger("actEditSelectAll");
    Trigger("actEditChangeSelected");
    EXPECT_EQ(editor->Focused, 1);
    // Adding a card also ends by focusing the grid.
    Trigger("actEditAdd");
    EXPECT_EQ(editor->Focused, 2);
}

TEST_F(MainWindow, AConfigurationFromAControllerHasNoFileAndAWrittenOneNoChangeMarks)
{
    const QString file = Path("office.vrk");
    TFileDialog::SetNextFileName(file);
    Trigger("actFileSaveAs");
    ChangeCard(555);
    TCardRow row = Data->cdsCards.At(0);
    row.IS_CHANGED = true;
    ASSERT_TRUE(Data->cdsCards.PostAt(0, row));

    // Written into a controller: every change mark goes, the file stays.
    Form->ConfigSent();
    EXPECT_FALSE(Data->cdsCards.At(0).IS_CHANGED);
    EXPECT_EQ(Data->FileName, file);

    // Read from a controller: no file, so Save is off and the title plain.
    auto config = std::make_unique<TVrkConfig>();
    // The current tables are copied into a controller configuration; one card number is then
    // changed in it to show that the received data replaces the tables.
    Data->TablesToConfig(*config);
    config->Cells[0].CardNum = 777;
    // Loading a configuration read from a controller clears the file name.
    Form->ConfigReceived(*config);
    EXPECT_EQ(Data->cdsCards.At(0).CARD_NUM, 777);
    EXPECT_TRUE(Data->FileName.isEmpty());
    EXPECT_EQ(Form->windowTitle(), kTitle);
    EXPECT_FALSE(Action("actFileSave")->isEnabled());
}

// ---- Selection commands ---------------------------------------------------------------

TEST_F(MainWindow, SelectAllAndUnselectAllWorkOnTheDockedTable)
{
    // Select All on the docked cards ticks the cards only, and ticking does not mark the
    // configuration as modified.
    Trigger("actEditSelectAll");
    EXPECT_TRUE(Data->AnyCardChecked());
    EXPECT_FALSE(Data->AnyLinkChecked());
    EXPECT_FALSE(Data->Modified);
    Trigger("actEditLinks");
    Trigger("actEditSelectAll");
    EXPECT_TRUE(Data->AnyLinkChecked());
    // Unselect All on the docked links clears only the links; the cards ticked earlier stay
    // ticked.
    Trigger("actEditUnselectAll");
    EXPECT_FALSE(Data->AnyLinkChecked());
    EXPECT_TRUE(Data->AnyCardChecked());
    Trigger("actEditTimeZones");
    Trigger("actEditSelectAll");
    EXPECT_TRUE(Data->AnyTimeZoneChecked());
    Trigger("actEditHolidays");
    Trigger("actEditSelectAll");
    EXPECT_TRUE(Data->AnyHolidayChecked());
}

// The Edit commands follow the docked editor: the selection commands work on
// the ticks of the grid it shows and on no other table, and are off with the
// editors that have no ticks; the card commands are on with the cards alone.
TEST_F(MainWindow, EachEditorAnswersTheSelectionCommandsForItsOwnRowsOnly)
{
    // Member pointers to one table's "any ticked?" test and its "tick all" setter, so all four
    // tables can be handled in one loop.
    struct TTicks {
        bool (TAppData::*Any)() const;
        void (TAppData::*CheckAll)(bool);
    };
    const TTicks tables[] = {
        {&TAppData::AnyCardChecked, &TAppData::CheckAllCards},
        {&TAppData::AnyHolidayChecked, &TAppData::CheckAllHolidays},
        {&TAppData::AnyTimeZoneChecked, &TAppData::CheckAllTimeZones},
        {&TAppData::AnyLinkChecked, &TAppData::CheckAllLinks},
    };
    struct TCase {
        const char* Open;
        const char* Form;
        // Points into tables; null for editors whose grid has no ticks.
        const TTicks* Ticks;  // none: the selection commands are off
        bool CardCommands;
    };
    const TCase cases[] = {
        {"actEditCards", "CardsForm", &tables[0], true},
        {"actEditReaders", "ReadersForm", nullptr, false},
        {"actEditCfg", "VartekCfgForm", nullptr, false},
        {"actEditHolidays", "HolidaysForm", &tables[1], false},
        {"actEditTimeZones", "TimeZonesForm", &tables[2], false},
        {"actEditLinks", "LinksForm", &tables[3], false},
        {"actEditAuth", "AuthForm", nullptr, false},
        {"actEditNetCfg", "NetCfgForm", nullptr, false},
    };
    // Sets every row of all four tables to the same tick value.
    auto tickAll = [&](bool value) {
        for (const TTicks& t : tables)
            (Data.get()->*t.CheckAll)(value);
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Form);
        Trigger(c.Open);
        ASSERT_EQ(Form->DockedEditor()->objectName(), c.Form);
        for (const char* name : {"actEditSelectAll", "actEditUnselectAll", "actEditChangeSelected"})
            EXPECT_EQ(Action(name)->isEnabled(), c.Ticks != nullptr) << name;
        for (const char* name : {"actEditAdd", "actEditReadUSB", "actCommReadCard"})
            EXPECT_EQ(Action(name)->isEnabled(), c.CardCommands) << name;
        if (c.Ticks == nullptr)
            continue;
        // All four tables start unticked; after Select All only the docked table has ticks (the
        // pointers are compared by address).
        tickAll(false);
        Trigger("actEditSelectAll");
        for (const TTicks& t : tables)
            EXPECT_EQ((Data.get()->*t.Any)(), &t == c.Ticks) << "table " << &t - tables;
        // All four tables start ticked; after Unselect All only the docked table is clear.
        tickAll(true);
        Trigger("actEditUnselectAll");
        for (const TTicks& t : tables)
            EXPECT_EQ((Data.get()->*t.Any)(), &t != c.Ticks) << "table " << &t - tables;
        tickAll(false);
    }
    // Ticking and unticking never mark the configuration as modified.
    EXPECT_FALSE(Data->Modified);
}

TEST_F(MainWindow, ChangeSelectedWithNothingCheckedSaysSoWithTheEditorsCaption)
{
    const std::pair<const char*, const char*> cases[] = {
        {"actEditCards", "Не выбрано ни одной карты!"},
        {"actEditHolidays", "Не выбрано ни одного праздника!"},
        {"actEditLinks", "Не выбрано ни одной связи событий!"},
        {"actEditTimeZones", "Не выбрано ни одной временной зоны!"},
    };
    for (const auto& [editor, text] : cases) {
        SCOPED_TRACE(editor);
        ClearSeams();
        Trigger(editor);
        // The editor gets a caption unique to the case, which shows that the message takes its
        // caption from the docked editor's title.
        Form->DockedEditor()->setWindowTitle(QStringLiteral("Заголовок %1").arg(editor));
        Trigger("actEditChangeSelected");
        ASSERT_EQ(TMessageBox::History().size(), 1u);
        EXPECT_EQ(TMessageBox::Last().Text, QString::fromUtf8(text));
        EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
        EXPECT_EQ(TMessageBox::Last().Caption, QStringLiteral("Заголовок %1").arg(editor));
    }
}

TEST_F(MainWindow, ChangeSelectedClearsCheckedLinksAndTimeZonesOnlyOnYes)
{
    struct TCase {
        const char* Editor;
        const char* Question;
    };
    const TCase cases[] = {
        {"actEditLinks", "Очистить выбранные связи событий?"},
        {"actEditTimeZones", "Очистить выбранные временные зоны?"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Editor);
        // Each case starts from a fresh configuration.
        Data->NewConfig(1000, 1000);
        // One defined row, checked.
        if (QString(c.Editor) == "actEditLinks") {
            TLinkRow r = Data->cdsLinks.At(0);
            r.EV_CODE = 1;
            r.IS_CHECKED = true;
            ASSERT_TRUE(Data->cdsLinks.PostAt(0, r));
        } else {
            TTimeZoneRow r = Data->cdsTimeZones.At(0);
            r.INT1 = "8,0,18,0,0,0";
            r.IS_CHECKED = true;
            ASSERT_TRUE(Data->cdsTimeZones.PostAt(0, r));
        }
        // Tells whether row 0 still holds its definition: an event code other than 255 for a link,
        // a non-empty first interval name for a time zone.
        auto defined = [&] {
            return QString(c.Editor) == "actEditLinks" ? Data->cdsLinks.At(0).EV_CODE != 255
                                                       : !Data->cdsTimeZones.At(0).Int1Name.isEmpty();
        };
        Trigger(c.Editor);
        // No comes first and must keep the row; Yes then clears it.
        for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            ClearSeams();
            TMessageBox::SetNextAnswer(answer);
            Trigger("actEditChangeSelected");
            EXPECT_EQ(TMessageBox::Last().Text, QString::fromUtf8(c.Question));
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
            EXPECT_EQ(defined(), answer == QMessageBox::No);
        }
        // Clearing rows leaves the configuration marked as modified.
        EXPECT_TRUE(Data->Modified);
    }
}

// ---- Program settings and About ------------------------------------------------------------

TEST_F(MainWindow, SettingsDialogStoresEveryValueAndShowsCardNumbersAnew)
{
    // Card 0x00A1B2C3 is set first; before holds its number as shown under the stored display
    // type.
    ChangeCard(0x00A1B2C3);
    const QString before = Data->cdsCards.At(0).CardNum;
    const QString holders = Path("holders.csv");
    {
        QFile f(holders);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A semicolon-separated list with a header row and one holder for that card number.
        f.write("CARD_NUM;FIO;CARD_TYPE;\r\n" + QByteArray::number(0x00A1B2C3) + ";\"Holder\";1;\r\n");
    }
    // The handler runs in place of the dialog's modal loop; its return value stands for the
    // dialog's result.
    TModal::SetNextHandler([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), "AppConfigForm");
        EXPECT_EQ(d->windowTitle(), "Конфигурация приложения");
        // The stored values the dialog must open with: display type 1, timer 55, port 2018, reply
        // wait 550, silence 60, paced replies on.
        EXPECT_EQ(Find<QComboBox>(d, "cbCardDisplayType")->currentIndex(), 1);
        EXPECT_EQ(Find<QSpinBox>(d, "edTimerInterval")->value(), 55);
        EXPECT_EQ(Find<QSpinBox>(d, "edLocalPort")->value(), 2018);
        EXPECT_EQ(Find<QSpinBox>(d, "edReplyWait")->value(), 550);
        EXPECT_EQ(Find<QSpinBox>(d, "edSilenceLimit")->value(), 60);
        EXPECT_TRUE(Find<QCheckBox>(d, "cbReplyPaced")->isChecked());
        Find<QCheckBox>(d, "cbReplyPaced")->setChecked(false);
        EXPECT_FALSE(Find<QSpinBox>(d, "edDefCellCount")->isVisible());
        Find<QComboBox>(d, "cbCardDisplayType")->setCurrentIndex(0);
        // 5000 is beyond the spin box's range and is clamped to its maximum, which is stored as
        // 1100.
        Find<QSpinBox>(d, "edTimerInterval")->setValue(5000);  // held to its range
        Find<QSpinBox>(d, "edLocalPort")->setValue(3000);
        Find<QSpinBox>(d, "edReplyWait")->setValue(1650);
        Find<QSpinBox>(d, "edSilenceLimit")->setValue(120);
        EXPECT_EQ(Find<QLineEdit>(d, "edSearchAddress")->text(), Data->SearchAddress());
        EXPECT_EQ(Find<QSpinBox>(d, "edSearchPort")->value(), Data->SearchPort());
        // The surrounding spaces are trimmed before storing, as the read-back below shows.
        Find<QLineEdit>(d, "edSearchAddress")->setText(" 127.0.0.9 ");
        Find<QSpinBox>(d, "edSearchPort")->setValue(23200);
        // The "..." button chooses the file.
        TFileDialog::SetNextFileName(holders);
        Find<QToolButton>(d, "butCardholdersPath")->click();
        EXPECT_EQ(Find<QLineEdit>(d, "edCardholdersPath")->text(), holders);
        Find<QPushButton>(d, "butOk")->click();
        // OK accepted the dialog, so the result passed back is the accepted one.
        return d->result();
    });
    Trigger("actOptionsSettings");
    EXPECT_EQ(Data->CardDisplayType(), 0);
    EXPECT_EQ(Data->TimerInterval(), 1100);
    EXPECT_EQ(Data->LocalPort(), 3000);
    EXPECT_EQ(Data->ReplyWait(), 1650);
    EXPECT_FALSE(Data->ReplyPaced());
    EXPECT_EQ(Data->CardholdersPath(), holders);
    // The card number is shown again under display type 0, so its text differs from before.
    EXPECT_EQ(Data->cdsCards.At(0).CardNum, TAppData::CardNumToStr(0x00A1B2C3, 0));
    EXPECT_NE(Data->cdsCards.At(0).CardNum, before);
    // The holder name comes from the list file chosen in the dialog.
    EXPECT_EQ(Data->cdsCards.At(0).CardHolderName, "Holder");
    // Stored at once, not only at exit.
    auto other = MakeData();
    EXPECT_EQ(other->LocalPort(), 3000);
    EXPECT_EQ(other->TimerInterval(), 1100);
    EXPECT_EQ(other->ReplyWait(), 1650);
    EXPECT_EQ(other->SilenceLimit(), 120);
    // The silence limit of 120 seconds reaches the link settings as 120 × 1000 = 120000
    // milliseconds.
    EXPECT_EQ(other->LinkSettings().SilenceLimitMs, 120000);
    EXPECT_FALSE(other->ReplyPaced());
    EXPECT_EQ(other->SearchAddress(), "127.0.0.9");
    EXPECT_EQ(other->SearchPort(), 23200);

    // Cancel stores nothing; a search address that is none is refused.
    TModal::SetNextHandler([&](QDialog* d) {
        Find<QSpinBox>(d, "edLocalPort")->setValue(4000);
        TMessageBox::ClearHistory();
        // An out-of-range address, an empty one and a host name are each refused with one message,
        // and the dialog stays open with result 0.
        for (const char* bad : {"300.1.1.1", "", "loopback"}) {
            Find<QLineEdit>(d, "edSearchAddress")->setText(bad);
            Find<QPushButton>(d, "butOk")->click();
            EXPECT_EQ(TMessageBox::Last().Text, "Неверный адрес поиска контроллеров!") << bad;
            EXPECT_EQ(d->result(), 0) << bad;
        }
        // Exactly three messages: one for each refused address.
        EXPECT_EQ(TMessageBox::History().size(), 3u);
        Find<QPushButton>(d, "butCancel")->click();
        return d->result();
    });
    Trigger("actOptionsSettings");
    // Cancel drops the port change to 4000 and the refused address; the values stored before
    // remain.
    EXPECT_EQ(Data->LocalPort(), 3000);
    EXPECT_EQ(Data->SearchAddress(), "127.0.0.9");
}

TEST_F(MainWindow, AboutShowsTheBuildsVersion)
{
    TModal::SetNextHandler([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), "AboutForm");
        EXPECT_EQ(d->windowTitle(), "О Программе");
        EXPECT_EQ(Find<QLabel>(d, "lblTitle")->text(), kTitle);
        // The label adds the build's version to the "Версия" prefix.
        EXPECT_EQ(Find<QLabel>(d, "lblVersion")->text(), QStringLiteral("Версия " VARTEK_VERSION));
        Find<QPushButton>(d, "butClose")->click();
        return d->result();
    });
    Trigger("actHelpAbout");
    // With an empty version, the line falls back to "Версия 1.0".
    EXPECT_EQ(TAboutForm::VersionLine(""), "Версия 1.0");
    // The About box was the only modal dialog opened.
    EXPECT_EQ(TModal::Opened(), QStringList{"AboutForm"});
}

TEST_F(MainWindow, ErrorsOfTheDataModuleAreShownAsMessages)
{
    // A save into directories that do not exist fails; the data module's error is shown through
    // the window as a critical message.
    Data->SaveToFile(Path("no/such/dir/x.vrk"));
    ASSERT_FALSE(TMessageBox::History().empty());
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу сохранить данные в файл \"" + Path("no/such/dir/x.vrk") + "\"!");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
}

TEST_F(MainWindow, SideFileErrorsAtStartUpReachTheOperator)
{
    // A folder where the cardholder list should be cannot be read.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("cardholders.csv"));
    std::vector<QString> shown;
    // The hook receives the data module's errors while no window shows them, with the application
    // title as caption.
    TAppData::DefaultErrorMessage = [&](const QString& caption, const QString& text) {
        EXPECT_EQ(caption, TMessageBox::AppTitle());
        shown.push_back(text);
    };
    {
        auto data = MakeData();
        // Building the data module produces exactly one error, naming the list file.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "Не могу загрузить список владельцев карт!\nИмя файла: " + Path("cardholders.csv"));
        // Once a window shows the module's messages, they go there.
        TMainForm form(*data);
        data->LoadFromFile(Path("none.vrk"));
        // Once the window exists, the failed load reaches TMessageBox and not the hook, so the
        // hook still holds only one message.
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(TMessageBox::Last().Text, "Файл " + Path("none.vrk") + " не существует.");
        // The directory is removed so it does not affect the rest of the test.
        QDir(Dir.path()).rmdir("cardholders.csv");
    }
    // The hook is cleared so later tests get the normal error path.
    TAppData::DefaultErrorMessage = nullptr;
}

// ---- Application set-up ---------------------------------------------------------------------

TEST_F(MainWindow, StandardButtonsSpeakRussianAndActionsHavePictures)
{
    // The locale here is English (main.cpp); the settings window's choice wins.
    const QLocale locale;
    StoreLanguageChoice(TLanguageChoice::Russian);
    SetupApplication(*qApp);
    QLocale::setDefault(locale);

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The '&' marking the keyboard accelerator is removed before comparing texts.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Отмена");

    // Pictures come from the fallback theme where the desktop has none.
    TMainForm form(*Data);
    for (const char* name :
         {"actFileNew", "actFileOpen", "actFileSave", "actEditCards", "actEditReaders", "actEditCfg", "actEditHolidays",
          "actEditTimeZones", "actEditLinks", "actEditAuth", "actCommRecvCfg", "actCommSendCfg", "actCommRecvEvents",
          "actCommSyncTime", "actCommRdrMode", "actCommRestart", "actCommReadCard"})
        EXPECT_FALSE(Find<QAction>(&form, name)->icon().isNull()) << name;
    // The application also gets a window icon during setup.
    EXPECT_FALSE(qApp->windowIcon().isNull());
    // Windows name the installed desktop entry (its icon and name on Wayland).
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(VARTEK_APP_ID));
}

TEST_F(MainWindow, ActionsCarryTheirCaptionsCategoriesAndShortcuts)
{
    struct TCase {
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Shortcut;
    };
    const TCase cases[] = {
        {"actFileNew", "File", "Создать...", "Ctrl+N"},
        {"actFileOpen", "File", "Открыть...", "Ctrl+O"},
        {"actFileSave", "File", "Сохранить", "Ctrl+S"},
        {"actFileExit", "File", "Выход", "Alt+F4"},
        {"actEditSelectAll", "Edit", "Выделить все", "Ctrl+A"},
        {"actEditUnselectAll", "Edit", "Очистить все", "Ctrl+Shift+A"},
        {"actEditNetCfg", "Edit", "Сетевые настройки", ""},
        {"actCommUpgrade", "Comm", "Обновить прошивку контроллера...", ""},
        {"actOptionsSettings", "Options", "Конфигурация программы...", ""},
        {"actHelpAbout", "Help", "О Программе...", ""},
    };
    for (const TCase& c : cases) {
        QAction* a = Action(c.Name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(a->property("category").toString(), c.Category);
        // PortableText gives the same shortcut text on every platform, for example "Ctrl+Shift+A".
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), c.Shortcut);
    }
    // The menu: five menus, the File menu in its order.
    auto* file = Find<QMenu>(Form.get(), "mnuFile");
    QStringList items;
    for (QAction* a : file->actions())
        items << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(items, QStringList({"actFileNew", "actFileOpen", "actFileSave", "actFileSaveAs", "-", "actFileExit"}));
    // The menu bar has five menus.
    EXPECT_EQ(Find<QMenuBar>(Form.get(), "MainMenu1")->actions().size(), 5);
}

}  // namespace
