/*
 * Builds the main window around a data module. It creates the actions, the menus and every editor,
 * docks one editor at a time into a panel, and runs the file, editor and controller commands. The
 * data module reports progress, edit state and errors through callbacks that the window installs,
 * and a busy or editing state then disables most actions through UpdateActions. Controller
 * commands first pick a controller in the shared communication dialog, then run a modal dialog for
 * the operation. Closing checks for editing and unsaved changes unless the session is ending.
 */
#include "Fmain.h"

#include "ui_Fmain.h"

#include "Dmappdata.h"
#include "Fabout.h"
#include "Faddcards.h"
#include "Fappconfig.h"
#include "Fcards.h"
#include "Fcomm.h"
#include "Fvartekevents.h"
#include "Frdrmode.h"
#include "Freadcards.h"
#include "Freadusb.h"
#include "Frestart.h"
#include "Fvartektime.h"
#include "Fvartekupgrade.h"
#include "Fvartekdownload.h"
#include "Fvartekupload.h"
#include "Fvartekuploadtype.h"
#include "Ueditorfactory.h"
#include "Ueditorform.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QProgressBar>
#include <QSessionManager>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QString VrkFilter()
{
    return QCoreApplication::translate("Fmain", "Конфигурация контроллера (*.vrk)");
}
QString AskSaveText()
{
    return QCoreApplication::translate("Fmain", "Конфигурация контроллера была изменена.\nСохранить изменения?");
}
QString AskExitText()
{
    return QCoreApplication::translate("Fmain", "Завершить приложение?");
}

// Caption split into lines that fit a navigation button.
QString WrapCaption(const QString& text, const QFontMetrics& fm, int width)
{
    // Wraps greedily: words are added to a line while it fits the width, and a word that would
    // overflow starts a new line. The first word of a line is kept even when it alone is wider
    // than the width. Two words that together exceed 90 pixels give two lines, while one long word
    // stays whole.
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

TMainForm::TMainForm(TAppData& data, QWidget* parent) : QMainWindow(parent), FData(data), ui(new Ui::TMainForm)
{
    ui->setupUi(this);
    // Messages of the data module go through the window layer from now on.
    FData.OnErrorMessage = [this](const QString& caption, const QString& text) { ShowDataError(caption, text); };

    CreateActions();
    CreateMenu();

    auto* dockLayout = new QVBoxLayout(ui->panDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(0);

    // All eight editors exist from the start with the dock panel as their parent; switching only
    // docks another one.
    CardsForm = CreateEditorForm(QStringLiteral("CardsForm"), FData, ui->panDock);
    ReadersForm = CreateEditorForm(QStringLiteral("ReadersForm"), FData, ui->panDock);
    VartekCfgForm = CreateEditorForm(QStringLiteral("VartekCfgForm"), FData, ui->panDock);
    HolidaysForm = CreateEditorForm(QStringLiteral("HolidaysForm"), FData, ui->panDock);
    TimeZonesForm = CreateEditorForm(QStringLiteral("TimeZonesForm"), FData, ui->panDock);
    LinksForm = CreateEditorForm(QStringLiteral("LinksForm"), FData, ui->panDock);
    AuthForm = CreateEditorForm(QStringLiteral("AuthForm"), FData, ui->panDock);
    NetCfgForm = CreateEditorForm(QStringLiteral("NetCfgForm"), FData, ui->panDock);
    // Only the cards editor is connected to cardsChanged, and the cast picks it out by type.
    if (auto* cards = qobject_cast<TCardsForm*>(CardsForm))
        connect(cards, &TCardsForm::cardsChanged, this, &TMainForm::UpdateActions);
    // Every editor refreshes the actions when its data changes and starts hidden until Dock shows
    // it.
    for (TEditorForm* e :
         {CardsForm, ReadersForm, VartekCfgForm, HolidaysForm, TimeZonesForm, LinksForm, AuthForm, NetCfgForm}) {
        connect(e, &TEditorForm::dataChanged, this, &TMainForm::UpdateActions);
        e->hide();
    }
    // A single communication dialog lives as long as the window and is reused by every controller
    // command.
    CommForm = new TCommForm(FData, this);

    // Navigation column: the picture and caption of each editor action.
    const std::pair<QToolButton*, QAction*> nav[] = {
        {ui->butEditCards, actEditCards},
        {ui->butEditReaders, actEditReaders},
        {ui->butEditCfg, actEditCfg},
        {ui->butEditHolidays, actEditHolidays},
        {ui->butEditTimeZones, actEditTimeZones},
        {ui->butEditLinks, actEditLinks},
        {ui->butEditAuth, actEditAuth},
    };
    // Seven editors get a navigation button; the network settings editor is reached from the Edit
    // menu only. All buttons share this palette, with white captions and a separate colour when
    // disabled.
    QPalette navPalette = ui->panNav->palette();
    navPalette.setColor(QPalette::ButtonText, Qt::white);
    navPalette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xc8, 0xc8, 0xc8));
    // A hovered button is drawn in the button colour: a darker grey than the
    // column keeps its white caption readable.
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window})
        navPalette.setColor(role, QColor(0x60, 0x60, 0x60));
    navPalette.setColor(QPalette::Light, QColor(0x90, 0x90, 0x90));
    navPalette.setColor(QPalette::Midlight, QColor(0x78, 0x78, 0x78));
    for (const auto& [button, action] : nav) {
        button->setPalette(navPalette);
        button->setFixedSize(96, 65);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefaultAction(action);
        // The button takes the action's text again on every change of the
        // action (enabled or not): the wrapped caption is put back after it.
        const QString caption = WrapCaption(action->text(), button->fontMetrics(), 90);
        // The caption is wrapped to 90 pixels, leaving a margin inside the 96-pixel button, and
        // the tooltip keeps the unwrapped text.
        button->setText(caption);
        connect(action, &QAction::changed, button, [button, caption] {
            if (button->text() != caption)
                button->setText(caption);
        });
        button->setToolTip(action->text());
    }

    // When the session manager asks for data to be saved, the flag set here lets the following
    // close pass without any question.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });

    // The bar counts in percent and is shown only while the data module is busy.
    ui->ProgressBar1->setRange(0, 100);
    ui->ProgressBar1->setValue(0);
    UpdateTitle();
    UpdateActions();
}

TMainForm::~TMainForm()
{
    // In main the data module outlives the window, so the callbacks that capture this are cleared
    // before the window is gone.
    FData.OnProgress = nullptr;
    FData.OnEditState = nullptr;
    FData.OnErrorMessage = nullptr;
}

// ---- Actions -----------------------------------------------------------------

void TMainForm::CreateActions()
{
    // Each row of the table holds the member to store the action in, the object name, the category
    // property, the caption to translate, the theme icon, the shortcut and the slot it triggers.
    struct TDef {
        QAction* TMainForm::*Member;
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Icon;  // freedesktop name, empty = no picture
        QKeySequence Shortcut;
        void (TMainForm::*Handler)();
    };
    const TDef defs[] = {
        {&TMainForm::actFileNew, "actFileNew", "File", QT_TR_NOOP("Создать..."), "document-new",
         QKeySequence(QStringLiteral("Ctrl+N")), &TMainForm::actFileNewExecute},
        {&TMainForm::actFileOpen, "actFileOpen", "File", QT_TR_NOOP("Открыть..."), "document-open",
         QKeySequence(QStringLiteral("Ctrl+O")), &TMainForm::actFileOpenExecute},
        {&TMainForm::actFileSave, "actFileSave", "File", QT_TR_NOOP("Сохранить"), "document-save",
         QKeySequence(QStringLiteral("Ctrl+S")), &TMainForm::actFileSaveExecute},
        {&TMainForm::actFileSaveAs, "actFileSaveAs", "File", QT_TR_NOOP("Сохранить как..."), "", QKeySequence(),
         &TMainForm::actFileSaveAsExecute},
        {&TMainForm::actFileExit, "actFileExit", "File", QT_TR_NOOP("Выход"), "",
         QKeySequence(QStringLiteral("Alt+F4")), &TMainForm::actFileExitExecute},
        {&TMainForm::actEditCards, "actEditCards", "Edit", QT_TR_NOOP("Карточки"), "x-office-address-book",
         QKeySequence(), &TMainForm::actEditCardsExecute},
        {&TMainForm::actEditReaders, "actEditReaders", "Edit", QT_TR_NOOP("Считыватели"), "network-wireless",
         QKeySequence(), &TMainForm::actEditReadersExecute},
        {&TMainForm::actEditCfg, "actEditCfg", "Edit", QT_TR_NOOP("Параметры контроллера"), "preferences-system",
         QKeySequence(), &TMainForm::actEditCfgExecute},
        {&TMainForm::actEditHolidays, "actEditHolidays", "Edit", QT_TR_NOOP("Праздники"), "x-office-calendar",
         QKeySequence(), &TMainForm::actEditHolidaysExecute},
        {&TMainForm::actEditTimeZones, "actEditTimeZones", "Edit", QT_TR_NOOP("Временные зоны"), "x-office-spreadsheet",
         QKeySequence(), &TMainForm::actEditTimeZonesExecute},
        {&TMainForm::actEditLinks, "actEditLinks", "Edit", QT_TR_NOOP("Связи событий"), "go-jump", QKeySequence(),
         &TMainForm::actEditLinksExecute},
        {&TMainForm::actEditAuth, "actEditAuth", "Edit", QT_TR_NOOP("Параметры авторизации"), "system-lock-screen",
         QKeySequence(), &TMainForm::actEditAuthExecute},
        {&TMainForm::actEditNetCfg, "actEditNetCfg", "Edit", QT_TR_NOOP("Сетевые настройки"), "", QKeySequence(),
         &TMainForm::actEditNetCfgExecute},
        {&TMainForm::actEditSelectAll, "actEditSelectAll", "Edit", QT_TR_NOOP("Выделить все"), "",
         QKeySequence(QStringLiteral("Ctrl+A")), &TMainForm::actEditSelectAllExecute},
        {&TMainForm::actEditUnselectAll, "actEditUnselectAll", "Edit", QT_TR_NOOP("Очистить все"), "",
         QKeySequence(QStringLiteral("Shift+Ctrl+A")), &TMainForm::actEditUnselectAllExecute},
        {&TMainForm::actEditChangeSelected, "actEditChangeSelected", "Edit", QT_TR_NOOP("Изменить выбранное..."), "",
         QKeySequence(), &TMainForm::actEditChangeSelectedExecute},
        {&TMainForm::actEditAdd, "actEditAdd", "Edit", QT_TR_NOOP("Добавить карточки..."), "", QKeySequence(),
         &TMainForm::actEditAddExecute},
        {&TMainForm::actEditReadUSB, "actEditReadUSB", "Edit", QT_TR_NOOP("Ввести карточки с USB считывателя..."), "",
         QKeySequence(), &TMainForm::actEditReadUSBExecute},
        {&TMainForm::actCommRecvCfg, "actCommRecvCfg", "Comm", QT_TR_NOOP("Получить конфигурацию из контроллера..."),
         "network-receive", QKeySequence(), &TMainForm::actCommRecvCfgExecute},
        {&TMainForm::actCommSendCfg, "actCommSendCfg", "Comm", QT_TR_NOOP("Передать конфигурацию в контроллер..."),
         "network-transmit", QKeySequence(), &TMainForm::actCommSendCfgExecute},
        {&TMainForm::actCommRecvEvents, "actCommRecvEvents", "Comm",
         QT_TR_NOOP("Получить события из журнала контроллера..."), "text-x-generic", QKeySequence(),
         &TMainForm::actCommRecvEventsExecute},
        {&TMainForm::actCommSyncTime, "actCommSyncTime", "Comm", QT_TR_NOOP("Установить время контроллера..."),
         "appointment-new", QKeySequence(), &TMainForm::actCommSyncTimeExecute},
        {&TMainForm::actCommRdrMode, "actCommRdrMode", "Comm", QT_TR_NOOP("Установить режимы считывателей..."),
         "network-wireless", QKeySequence(), &TMainForm::actCommRdrModeExecute},
        {&TMainForm::actCommRestart, "actCommRestart", "Comm", QT_TR_NOOP("Рестартовать контроллер..."), "view-refresh",
         QKeySequence(), &TMainForm::actCommRestartExecute},
        {&TMainForm::actCommReadCard, "actCommReadCard", "Comm", QT_TR_NOOP("Вводить карточки со считывателя..."),
         "x-office-address-book", QKeySequence(), &TMainForm::actCommReadCardExecute},
        {&TMainForm::actCommUpgrade, "actCommUpgrade", "Comm", QT_TR_NOOP("Обновить прошивку контроллера..."), "",
         QKeySequence(), &TMainForm::actCommUpgradeExecute},
        {&TMainForm::actOptionsSettings, "actOptionsSettings", "Options", QT_TR_NOOP("Конфигурация программы..."), "",
         QKeySequence(), &TMainForm::actOptionsSettingsExecute},
        {&TMainForm::actHelpAbout, "actHelpAbout", "Help", QT_TR_NOOP("О Программе..."), "", QKeySequence(),
         &TMainForm::actHelpAboutExecute},
    };
    for (const TDef& d : defs) {
        // The captions are only marked with QT_TR_NOOP in the table; they are translated here, in
        // the main window's context.
        auto* a = new QAction(tr(d.Caption), this);
        a->setObjectName(QLatin1String(d.Name));
        a->setProperty("category", QLatin1String(d.Category));
        if (*d.Icon)
            a->setIcon(QIcon::fromTheme(QLatin1String(d.Icon)));
        if (!d.Shortcut.isEmpty())
            a->setShortcut(d.Shortcut);
        connect(a, &QAction::triggered, this, d.Handler);
        // The action is stored through the pointer to member, so each action field is set before
        // CreateMenu and UpdateActions use it.
        this->*d.Member = a;
        addAction(a);  // shortcuts work while the menu is closed
    }
}

void TMainForm::CreateMenu()
{
    // The menus themselves come from the form file and only their items are added here, so
    // CreateActions must run first.
    QMenu* file = ui->mnuFile;
    file->addActions({actFileNew, actFileOpen, actFileSave, actFileSaveAs});
    file->addSeparator();
    file->addAction(actFileExit);

    QMenu* edit = ui->mnuEdit;
    edit->addActions({actEditCards, actEditReaders, actEditCfg, actEditHolidays, actEditTimeZones, actEditLinks,
                      actEditAuth, actEditNetCfg});
    edit->addSeparator();
    edit->addActions({actEditSelectAll, actEditUnselectAll, actEditChangeSelected});
    edit->addSeparator();
    edit->addActions({actEditAdd, actEditReadUSB});

    QMenu* comm = ui->mnuComm;
    comm->addActions({actCommRecvCfg, actCommSendCfg});
    comm->addSeparator();
    comm->addAction(actCommRecvEvents);
    comm->addSeparator();
    comm->addActions({actCommSyncTime, actCommRdrMode, actCommRestart});
    comm->addSeparator();
    comm->addAction(actCommReadCard);
    comm->addSeparator();
    comm->addAction(actCommUpgrade);

    ui->mnuOptions->addAction(actOptionsSettings);
    ui->mnuHelp->addAction(actHelpAbout);
}

void TMainForm::UpdateActions()
{
    // Free means no data module operation is running and no editor is editing; the file, editor
    // and controller commands need it.
    const bool free = !FBusy && !FEditing;
    for (QAction* a :
         {actFileNew, actFileOpen, actFileSaveAs, actEditCards, actEditReaders, actEditCfg, actEditHolidays,
          actEditTimeZones, actEditLinks, actEditAuth, actEditNetCfg, actCommRecvCfg, actCommSendCfg, actCommSyncTime,
          actCommRdrMode, actCommRecvEvents, actCommRestart, actOptionsSettings})
        a->setEnabled(free);
    // Save is enabled only when there is both a file name and unsaved changes.
    actFileSave->setEnabled(free && FData.HasFileName() && FData.Modified);
    // Selection commands follow the docked editor, and with none docked they stay disabled.
    const bool table = FDocked != nullptr && FDocked->SupportsSelection();
    for (QAction* a : {actEditSelectAll, actEditUnselectAll, actEditChangeSelected})
        a->setEnabled(free && table);
    const bool cards = FDocked != nullptr && FDocked->SupportsCardCommands();
    for (QAction* a : {actEditAdd, actEditReadUSB, actCommReadCard})
        a->setEnabled(free && cards);
    // These three stay enabled in every state, busy or editing included.
    for (QAction* a : {actFileExit, actHelpAbout, actCommUpgrade})
        a->setEnabled(true);
    ui->ProgressBar1->setVisible(FBusy);
}

// ---- Window title, show, dock ----------------------------------------------------

QString TMainForm::TitleFor(const QString& fileName)
{
    // Only the file's name is added, not its folder; an empty name gives the bare title.
    QString title = tr("Конфигуратор контроллера VARTEK Easy");
    if (!fileName.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(fileName).fileName();
    return title;
}

void TMainForm::UpdateTitle()
{
    setWindowTitle(TitleFor(FData.FileName));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show the program itself causes counts. A show from the window system, such as
    // a restore, is spontaneous and skipped, so centering and installing the callbacks happen
    // once.
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        CenterOnScreen();
        FormShow();
    }
}

void TMainForm::CenterOnScreen()
{
    // The frame is centred with its title bar included; with no screen the window keeps its place.
    const QScreen* where = screen();
    if (!where)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

void TMainForm::FormShow()
{
    // The progress and edit-state callbacks are installed only once the window is shown; the flag
    // OnProgress passes by reference is left untouched.
    FData.OnProgress = [this](QObject*, int state, bool&, int percent) { DataProgress(state, percent); };
    FData.OnEditState = [this](QObject*, bool editing) { DataEditState(editing); };
    // The cards editor is the one docked at start.
    Dock(CardsForm);
    UpdateActions();
}

void TMainForm::Dock(TEditorForm* editor)
{
    // Docking a null editor, or the one already docked, changes nothing.
    if (editor == nullptr || editor == FDocked)
        return;
    auto* layout = ui->panDock->layout();
    if (FDocked != nullptr) {
        FDocked->hide();
        // The previous editor is hidden and taken out of the layout, but it keeps existing for the
        // next switch.
        layout->removeWidget(FDocked);
    }
    FDocked = editor;
    // The panel's layout keeps the editor filling it when it is resized.
    editor->setParent(ui->panDock);
    // The geometry is set at once so the editor has the panel's size before the layout next
    // arranges it.
    editor->setGeometry(0, 0, ui->panDock->width(), ui->panDock->height());
    layout->addWidget(editor);
    editor->show();
}

void TMainForm::ReloadDockedEditor()
{
    if (FDocked != nullptr)
        FDocked->ReloadEditor();
}

void TMainForm::RepaintDockedEditor()
{
    if (FDocked != nullptr)
        FDocked->repaint();
}

void TMainForm::FocusDockedGrid()
{
    if (FDocked != nullptr)
        FDocked->FocusGrid();
}

// ---- Data module events --------------------------------------------------------

void TMainForm::DataProgress(int state, int percent)
{
    // State 0 starts an operation, 1 reports percent and 2 ends it; any other state is ignored.
    // While busy, the docked editor is disabled along with the actions, and the bar returns to
    // zero at both ends.
    switch (state) {
    case 0:
        FBusy = true;
        UpdateActions();
        if (FDocked != nullptr)
            FDocked->setEnabled(false);
        ui->ProgressBar1->setValue(0);
        break;
    case 1: ui->ProgressBar1->setValue(percent); break;
    case 2:
        FBusy = false;
        UpdateActions();
        if (FDocked != nullptr)
            FDocked->setEnabled(true);
        ui->ProgressBar1->setValue(0);
        break;
    default: break;
    }
}

void TMainForm::DataEditState(bool editing)
{
    FEditing = editing;
    UpdateActions();
}

void TMainForm::ShowDataError(const QString& caption, const QString& text)
{
    // Before the window is visible the message box gets no parent.
    TMessageBox::Critical(isVisible() ? this : nullptr, caption, text);
}

// ---- File commands ---------------------------------------------------------------

QString TMainForm::OpenDialog1()
{
    // Open starts in the current file's folder and Save As starts at the file itself; without a
    // file name both start at the dialog's default.
    QString dir = FData.HasFileName() ? QFileInfo(FData.FileName).absolutePath() : QString();
    return TFileDialog::GetOpenFileName(this, tr("Открыть"), dir, VrkFilter(), QStringLiteral("vrk"));
}

QString TMainForm::SaveDialog1()
{
    QString dir = FData.HasFileName() ? FData.FileName : QString();
    return TFileDialog::GetSaveFileName(this, tr("Сохранить как"), dir, VrkFilter(), QStringLiteral("vrk"));
}

// Returns false when the save dialog is cancelled or SaveToFile reports failure, so callers can
// stop.
bool TMainForm::SaveConfig()
{
    if (FData.HasFileName())
        return FData.SaveToFile(FData.FileName);
    QString name = SaveDialog1();
    if (name.isEmpty())
        return false;
    return FData.SaveToFile(name);
}

bool TMainForm::AskToSave()
{
    // Unchanged data, or any answer other than Yes, lets the caller go on, discarding the changes
    // in the latter case; only a failed or cancelled save stops it.
    if (!FData.Modified)
        return true;
    if (TMessageBox::Question(this, TMessageBox::AppTitle(), AskSaveText()) != QMessageBox::Yes)
        return true;
    return SaveConfig();
}

void TMainForm::actFileNewExecute()
{
    if (!AskToSave())
        return;
    FData.NewConfig(20000, 30000);
    // After a new configuration the actions, title and docked editor are refreshed from the data
    // module.
    UpdateActions();
    UpdateTitle();
    ReloadDockedEditor();
}

void TMainForm::actFileOpenExecute()
{
    if (!AskToSave())
        return;
    QString name = OpenDialog1();
    if (name.isEmpty())
        return;
    OpenFile(name);
}

// main also calls this for a file given on the command line. It asks nothing about unsaved
// changes; actFileOpenExecute does that before calling it.
void TMainForm::OpenFile(const QString& name)
{
    RepaintDockedEditor();
    // The title and actions are refreshed from whatever the data module holds after the load.
    FData.LoadFromFile(name);
    UpdateActions();
    UpdateTitle();
    ReloadDockedEditor();
}

void TMainForm::actFileSaveExecute()
{
    // With a file name the configuration is saved in place; otherwise this acts like Save As, and
    // a cancelled dialog changes nothing.
    if (FData.HasFileName()) {
        FData.SaveToFile(FData.FileName);
    } else {
        QString name = SaveDialog1();
        if (name.isEmpty())
            return;
        RepaintDockedEditor();
        FData.SaveToFile(name);
    }
    UpdateActions();
    UpdateTitle();
}

void TMainForm::actFileSaveAsExecute()
{
    QString name = SaveDialog1();
    if (name.isEmpty())
        return;
    RepaintDockedEditor();
    FData.SaveToFile(name);
    UpdateActions();
    UpdateTitle();
}

void TMainForm::actFileExitExecute()
{
    // Exit goes through close, so closeEvent asks the same questions as closing the window does.
    close();
}

// ---- Close query -----------------------------------------------------------------

void TMainForm::QueryEndSession()
{
    // Once this is set, every later close query returns true at once, so the session can end
    // without dialogs.
    FShuttingDown = true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // An ignored event keeps the window, and with it the program, running.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// For example, with modified data, Yes to saving, no file name and a cancelled save dialog, the
// exit question follows, and Yes there closes without saving. No to saving closes at once without
// asking about exit, and a failed save keeps the window open. Editing blocks the close unless the
// session is ending.
bool TMainForm::FormCloseQuery()
{
    const QString title = TMessageBox::AppTitle();
    if (FShuttingDown)
        return true;
    if (FEditing) {
        TMessageBox::Critical(this, title,
                              tr("Вы выполняете редактирование данных.\nСохраните изменения или отмените их."));
        return false;
    }
    if (!FData.Modified)
        return TMessageBox::Question(this, title, AskExitText()) == QMessageBox::Yes;
    if (TMessageBox::Question(this, title, AskSaveText()) != QMessageBox::Yes)
        return true;
    if (FData.HasFileName())
        return FData.SaveToFile(FData.FileName);
    QString name = SaveDialog1();
    if (!name.isEmpty())
        return FData.SaveToFile(name);
    return TMessageBox::Question(this, title, AskExitText()) == QMessageBox::Yes;
}

// ---- Editors -----------------------------------------------------------------------

void TMainForm::actEditCardsExecute()
{
    // Each editor command docks its editor and then refreshes the actions, since the selection and
    // card commands depend on the docked editor.
    Dock(CardsForm);
    UpdateActions();
}

void TMainForm::actEditReadersExecute()
{
    Dock(ReadersForm);
    UpdateActions();
}

void TMainForm::actEditCfgExecute()
{
    Dock(VartekCfgForm);
    UpdateActions();
}

void TMainForm::actEditHolidaysExecute()
{
    Dock(HolidaysForm);
    UpdateActions();
}

void TMainForm::actEditTimeZonesExecute()
{
    Dock(TimeZonesForm);
    UpdateActions();
}

void TMainForm::actEditLinksExecute()
{
    Dock(LinksForm);
    UpdateActions();
}

void TMainForm::actEditAuthExecute()
{
    Dock(AuthForm);
    UpdateActions();
}

void TMainForm::actEditNetCfgExecute()
{
    Dock(NetCfgForm);
    UpdateActions();
}

// ---- Selection commands -------------------------------------------------------------

void TMainForm::SelectAll(bool value)
{
    if (FDocked != nullptr)
        FDocked->SelectAll(value);
}

void TMainForm::actEditSelectAllExecute()
{
    SelectAll(true);
}

void TMainForm::actEditUnselectAllExecute()
{
    SelectAll(false);
}

void TMainForm::actEditChangeSelectedExecute()
{
    if (FDocked != nullptr)
        FDocked->ChangeSelected();
    UpdateActions();
}

void TMainForm::actEditAddExecute()
{
    // The cards editor gets the focus whichever editor is docked; this command is enabled only
    // while the docked one supports card commands.
    TAddCardsForm::Execute(FData, this);  // on ok: AddCards
    CardsForm->FocusGrid();
    UpdateActions();
}

void TMainForm::actEditReadUSBExecute()
{
    {
        // The dialog lives in its own block so it is destroyed before the docked editor reloads.
        TReadUSBForm dlg(FData, this);
        TModal::Exec(&dlg);
    }
    // Cards were added one by one while the dialog was open.
    ReloadDockedEditor();
    UpdateActions();
}

// ---- Controller commands ----------------------------------------------------------------

bool TMainForm::ChooseController(TVartekRec& rec)
{
    // The shared dialog's chosen record is copied out only when the dialog is accepted; on cancel
    // rec stays as the caller made it.
    if (TModal::Exec(CommForm) != QDialog::Accepted)
        return false;
    rec = CommForm->VartekRec;
    return true;
}

void TMainForm::ConfigReceived(TVrkConfig& config)
{
    FData.LoadConfig(config);
    UpdateActions();
    UpdateTitle();
    ReloadDockedEditor();
}

// After an accepted upload the data module's change marks are cleared and the editor reloads to
// show the cleared state.
void TMainForm::ConfigSent()
{
    FData.ClearChanges();
    UpdateActions();
    ReloadDockedEditor();
}

void TMainForm::actCommRecvCfgExecute()
{
    TVartekRec rec;
    if (!ChooseController(rec))
        return;
    TVartekDownloadForm dlg(FData, rec, this);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return;
    // Loading the received image may throw; the error is then shown, and the refresh steps in
    // ConfigReceived are skipped.
    try {
        ConfigReceived(dlg.Image());
    } catch (const std::exception& e) {
        TMessageBox::Critical(this, TMessageBox::AppTitle(), QString::fromUtf8(e.what()));
    }
}

void TMainForm::actCommSendCfgExecute()
{
    TVartekRec rec;
    if (!ChooseController(rec))
        return;
    TVartekUploadForm upload(FData, rec, this);
    try {
        // The image is filled before the type dialog opens, because that dialog is told whether
        // the image holds changes.
        FData.TablesToConfig(upload.Image());
    } catch (const std::exception& e) {
        // A malformed interval text: nothing is sent.
        TMessageBox::Critical(this, TMessageBox::AppTitle(), QString::fromUtf8(e.what()));
        return;
    }
    bool go = false;
    {
        // The type dialog lives in a block of its own. Its choices, full upload and leaving out
        // network settings, are copied into the upload dialog before it closes.
        TVartekUploadTypeForm type(rec, TAppData::ConfigHasChanges(upload.Image()), this);
        go = TModal::Exec(&type) == QDialog::Accepted;
        if (go) {
            upload.SetFull(type.Full());
            upload.SetWithoutNetSettings(type.WithoutNetSettings());
        }
    }
    // Only an upload without a single difference clears the change marks.
    if (go && TModal::Exec(&upload) == QDialog::Accepted)
        ConfigSent();
}

// Shared runner for operations that need only a chosen controller: the dialog is built from the
// data, the record and this window and shown modally, and its result is not used.
template <class TDialog>
void TMainForm::RunOperationDialog()
{
    TVartekRec rec;
    if (!ChooseController(rec))
        return;
    TDialog dlg(FData, rec, this);
    TModal::Exec(&dlg);
}

void TMainForm::actCommRecvEventsExecute()
{
    RunOperationDialog<TVartekEventsForm>();
}

void TMainForm::actCommSyncTimeExecute()
{
    RunOperationDialog<TVartekTimeForm>();
}

void TMainForm::actCommRdrModeExecute()
{
    RunOperationDialog<TRdrModeForm>();
}

void TMainForm::actCommRestartExecute()
{
    RunOperationDialog<TRestartForm>();
}

void TMainForm::actCommReadCardExecute()
{
    TVartekRec rec;
    if (!ChooseController(rec))
        return;
    {
        TReadCardsForm dlg(FData, rec, this);
        TModal::Exec(&dlg);
    }
    // Cards read while the dialog was open show up only after it closes and the editor reloads.
    ReloadDockedEditor();
    UpdateActions();
}

void TMainForm::actCommUpgradeExecute()
{
    TVartekRec rec;
    if (!ChooseController(rec))
        return;
    UpgradeController(rec);
}

void TMainForm::UpgradeController(const TVartekRec& rec)
{
    // Any other connection type is refused with an error before the upgrade dialog is built.
    if (rec.ConType != 2) {
        TMessageBox::Critical(this, windowTitle(),
                              tr("Обновление прошивки поддерживается только через сетевое соединение Ethernet!"));
        return;
    }
    TVartekUpgradeForm dlg(FData, rec, this);
    TModal::Exec(&dlg);
}

// ---- Settings and About ------------------------------------------------------------------

void TMainForm::actOptionsSettingsExecute()
{
    TAppConfigForm dlg(FData, this);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return;
    // The settings are written only after OK, when the dialog has already stored its values in the
    // data module.
    FData.SaveSettings();
    // Holder names of a new list, card numbers in the new display format.
    FData.RefreshCardholderLookup();
    UpdateActions();
}

void TMainForm::actHelpAboutExecute()
{
    TAboutForm dlg(this);
    TModal::Exec(&dlg);
}
