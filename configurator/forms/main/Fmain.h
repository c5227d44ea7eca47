// The main window: menu, navigation column, the dock area with one editor at
// a time, the status strip with the progress bar; File commands, selection
// commands and the start of every controller dialog.
#pragma once

#include "Uvrkconfig.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QSessionManager;
class TAppData;
class TCommForm;
class TEditorForm;

namespace Ui {
class TMainForm;
}

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TAppData& data, QWidget* parent = nullptr);
    ~TMainForm() override;

    TAppData& Data() const { return FData; }

    // The editors, made once and kept until exit.
    TEditorForm* CardsForm = nullptr;
    TEditorForm* ReadersForm = nullptr;
    TEditorForm* VartekCfgForm = nullptr;
    TEditorForm* HolidaysForm = nullptr;
    TEditorForm* TimeZonesForm = nullptr;
    TEditorForm* LinksForm = nullptr;
    TEditorForm* AuthForm = nullptr;
    TEditorForm* NetCfgForm = nullptr;
    // The controller directory, kept with its last choice until exit.
    TCommForm* CommForm = nullptr;

    // Shows an editor in the dock area (hides the one there before).
    void Dock(TEditorForm* editor);
    TEditorForm* DockedEditor() const { return FDocked; }

    bool Busy() const { return FBusy; }
    bool Editing() const { return FEditing; }
    bool ShuttingDown() const { return FShuttingDown; }

    void UpdateActions();
    void UpdateTitle();
    // Loads a configuration file (failures are reported, nothing changes).
    void OpenFile(const QString& name);
    // The window title for a configuration file name (empty = none).
    static QString TitleFor(const QString& fileName);

    // Shows the controller directory; true when a controller was chosen,
    // which is then in rec.
    bool ChooseController(TVartekRec& rec);
    // The firmware upgrade of the chosen controller (Ethernet only).
    void UpgradeController(const TVartekRec& rec);
    // The controller commands whose dialog changes nothing of the
    // configuration: choose the controller, then run the dialog.
    template <class TDialog>
    void RunOperationDialog();

    // After an operation dialog ended with ok.
    void ConfigReceived(TVrkConfig& config);
    void ConfigSent();

    // The session is ending: closing proceeds without questions.
    void QueryEndSession();

public slots:
    void actFileNewExecute();
    void actFileOpenExecute();
    void actFileSaveExecute();
    void actFileSaveAsExecute();
    void actFileExitExecute();
    void actEditCardsExecute();
    void actEditReadersExecute();
    void actEditCfgExecute();
    void actEditHolidaysExecute();
    void actEditTimeZonesExecute();
    void actEditLinksExecute();
    void actEditAuthExecute();
    void actEditNetCfgExecute();
    void actEditSelectAllExecute();
    void actEditUnselectAllExecute();
    void actEditChangeSelectedExecute();
    void actEditAddExecute();
    void actEditReadUSBExecute();
    void actCommRecvCfgExecute();
    void actCommSendCfgExecute();
    void actCommRecvEventsExecute();
    void actCommSyncTimeExecute();
    void actCommRdrModeExecute();
    void actCommRestartExecute();
    void actCommReadCardExecute();
    void actCommUpgradeExecute();
    void actOptionsSettingsExecute();
    void actHelpAboutExecute();

protected:
    void showEvent(QShowEvent* event) override;
    // In the middle of its screen's free area (at the first show).
    void CenterOnScreen();
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenu();
    void FormShow();
    bool FormCloseQuery();
    void DataProgress(int state, int percent);
    void DataEditState(bool editing);
    void ShowDataError(const QString& caption, const QString& text);
    void SelectAll(bool value);
    void ReloadDockedEditor();
    void RepaintDockedEditor();
    void FocusDockedGrid();
    // File dialogs: empty = cancelled.
    QString OpenDialog1();
    QString SaveDialog1();
    bool AskToSave();
    bool SaveConfig();  // to FileName, or to a name asked for

    TAppData& FData;
    std::unique_ptr<Ui::TMainForm> ui;
    TEditorForm* FDocked = nullptr;
    bool FShown = false;
    bool FShuttingDown = false;
    bool FBusy = false;
    bool FEditing = false;

public:
    // The actions (ActionList1), found by object name too.
    QAction* actFileNew = nullptr;
    QAction* actFileOpen = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFileSaveAs = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditCards = nullptr;
    QAction* actEditReaders = nullptr;
    QAction* actEditCfg = nullptr;
    QAction* actEditHolidays = nullptr;
    QAction* actEditTimeZones = nullptr;
    QAction* actEditLinks = nullptr;
    QAction* actEditAuth = nullptr;
    QAction* actEditNetCfg = nullptr;
    QAction* actEditSelectAll = nullptr;
    QAction* actEditUnselectAll = nullptr;
    QAction* actEditChangeSelected = nullptr;
    QAction* actEditAdd = nullptr;
    QAction* actEditReadUSB = nullptr;
    QAction* actCommRecvCfg = nullptr;
    QAction* actCommSendCfg = nullptr;
    QAction* actCommRecvEvents = nullptr;
    QAction* actCommSyncTime = nullptr;
    QAction* actCommRdrMode = nullptr;
    QAction* actCommRestart = nullptr;
    QAction* actCommReadCard = nullptr;
    QAction* actCommUpgrade = nullptr;
    QAction* actOptionsSettings = nullptr;
    QAction* actHelpAbout = nullptr;
};
