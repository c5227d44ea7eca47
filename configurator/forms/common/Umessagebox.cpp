/*
 * Routes every message box, file dialog and form dialog through one process-wide state, so each
 * call either runs the real Qt dialog or is answered without being shown. Each call records what
 * was asked for: the message, the file caption or the dialog's object name. It then takes the
 * front of its own queue of preset answers, file names or handlers, if that queue has one. In test
 * mode with an empty queue it returns a fixed result without showing anything; otherwise the real
 * modal dialog runs. History, Captions and Opened read the records back, and each ClearHistory
 * resets only its own class's part of the state.
 */
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>

#include <deque>
#include <utility>

namespace {
// The queues are first-in first-out: the Set... calls push to the back and each dialog asked for
// takes one element from the front. testMode is the one flag shared by all three classes.
struct TSeamState {
    bool testMode = false;
    std::deque<TMessageBox::Button> answers;
    std::function<void()> whileShown;
    std::vector<TMessageBox::TShown> shown;
    std::deque<QString> fileNames;
    QStringList fileCaptions;
    std::deque<TModal::Handler> handlers;
    QStringList opened;
};

// A function-local static, built on first use and shared by every caller in the process.
TSeamState& State()
{
    static TSeamState s;
    return s;
}

// An explicit default wins; otherwise the first of Ok, Yes, No, Cancel that is offered. For
// example, Yes|No with NoButton gives Yes, and buttons holding only Abort fall through to Ok even
// though Ok was not offered.
TMessageBox::Button DefaultAnswer(TMessageBox::Buttons buttons, TMessageBox::Button def)
{
    if (def != QMessageBox::NoButton)
        return def;
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::Ok;
}
}  // namespace

QString TMessageBox::AppTitle()
{
    return QCoreApplication::translate("TMessageBox", "Конфигуратор VARTEK Easy");
}

TMessageBox::Button TMessageBox::Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, Buttons buttons, Button defaultButton,
                                      const QString& details)
{
    TSeamState& s = State();
    // Answer starts as NoButton and is set by whichever branch below runs; Offered keeps the
    // buttons as passed.
    TShown shown{icon, caption, text, buttons, QMessageBox::NoButton, details};
    // std::exchange empties the hook before calling it, so it runs once, for this message only, in
    // every branch. A message shown from inside the hook finds no hook.
    if (auto during = std::exchange(s.whileShown, {}))
        during();
    // A preset answer is used even outside test mode, and even when it is not among the offered
    // buttons.
    if (!s.answers.empty()) {
        shown.Answer = s.answers.front();
        s.answers.pop_front();
    } else if (s.testMode) {
        shown.Answer = DefaultAnswer(buttons, defaultButton);
    } else {
        QMessageBox box(icon, caption, text, buttons, parent);
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        if (!details.isEmpty())
            box.setDetailedText(details);
        int r = box.exec();
        shown.Answer = static_cast<Button>(r);
        // A box closed without a button has no clicked button; when Cancel was offered, the answer
        // is then reported as Cancel.
        if (box.clickedButton() == nullptr && buttons.testFlag(QMessageBox::Cancel))
            shown.Answer = QMessageBox::Cancel;
    }
    // Every message is recorded with its final answer, whether it came from the queue, the default
    // or the user.
    s.shown.push_back(shown);
    return shown.Answer;
}

TMessageBox::Button TMessageBox::CriticalWithDetails(QWidget* parent, const QString& caption, const QString& text,
                                                     const QString& details)
{
    return Show(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::NoButton, details);
}

TMessageBox::Button TMessageBox::Information(QWidget* parent, const QString& caption, const QString& text,
                                             Buttons buttons, Button defaultButton)
{
    return Show(parent, QMessageBox::Information, caption, text, buttons, defaultButton);
}

TMessageBox::Button TMessageBox::Warning(QWidget* parent, const QString& caption, const QString& text, Buttons buttons,
                                         Button defaultButton)
{
    return Show(parent, QMessageBox::Warning, caption, text, buttons, defaultButton);
}

TMessageBox::Button TMessageBox::Critical(QWidget* parent, const QString& caption, const QString& text, Buttons buttons,
                                          Button defaultButton)
{
    return Show(parent, QMessageBox::Critical, caption, text, buttons, defaultButton);
}

TMessageBox::Button TMessageBox::Question(QWidget* parent, const QString& caption, const QString& text, Buttons buttons,
                                          Button defaultButton)
{
    return Show(parent, QMessageBox::Question, caption, text, buttons, defaultButton);
}

void TMessageBox::SetNextAnswer(Button answer)
{
    State().answers.push_back(answer);
}

void TMessageBox::SetTestMode(bool on)
{
    State().testMode = on;
}

bool TMessageBox::TestMode()
{
    return State().testMode;
}

const std::vector<TMessageBox::TShown>& TMessageBox::History()
{
    return State().shown;
}

TMessageBox::TShown TMessageBox::Last()
{
    const auto& h = State().shown;
    // An empty history yields a default TShown: NoIcon, empty texts, no buttons offered and
    // NoButton as the answer.
    return h.empty() ? TShown{} : h.back();
}

void TMessageBox::ClearHistory()
{
    // This also drops unused preset answers and a pending WhileNextShown hook. The test mode and
    // the file and modal state stay as they are.
    TSeamState& s = State();
    s.shown.clear();
    s.answers.clear();
    s.whileShown = {};
}

void TMessageBox::WhileNextShown(std::function<void()> fn)
{
    State().whileShown = std::move(fn);
}

namespace {
QString AskFileName(bool save, QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                    const QString& suffix)
{
    TSeamState& s = State();
    // The caption is recorded before anything else, so Captions also lists dialogs answered from
    // the queue or cancelled in test mode.
    s.fileCaptions << caption;
    // A preset name is returned without any dialog; an empty preset reads as cancelled to the
    // caller.
    if (!s.fileNames.empty()) {
        QString name = s.fileNames.front();
        s.fileNames.pop_front();
        return name;
    }
    if (s.testMode)
        return QString();
    QFileDialog dlg(parent, caption, dir, filter);
    // Saving accepts any path, while opening requires an existing file.
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    // A rejected dialog or an empty selection returns an empty string; otherwise the first
    // selected file is returned.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}
}  // namespace

QString TFileDialog::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                     const QString& defaultSuffix)
{
    return AskFileName(false, parent, caption, dir, filter, defaultSuffix);
}

QString TFileDialog::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                     const QString& defaultSuffix)
{
    return AskFileName(true, parent, caption, dir, filter, defaultSuffix);
}

void TFileDialog::SetNextFileName(const QString& name)
{
    State().fileNames.push_back(name);
}

QStringList TFileDialog::Captions()
{
    return State().fileCaptions;
}

void TFileDialog::ClearHistory()
{
    // Test mode is left as it is.
    State().fileNames.clear();
    State().fileCaptions.clear();
}

int TModal::Exec(QDialog* dlg)
{
    TSeamState& s = State();
    // The name is recorded first, so Opened lists every dialog in call order, whichever way it was
    // answered.
    s.opened << dlg->objectName();
    if (!s.handlers.empty()) {
        Handler h = std::move(s.handlers.front());
        s.handlers.pop_front();
        // The dialog is shown without a modal loop, so its widgets are live while the handler
        // drives them. setResult stores the handler's value, so dlg->result() matches what Exec
        // returns.
        dlg->show();
        int r = h(dlg);
        dlg->setResult(r);
        dlg->hide();
        return r;
    }
    // In test mode, with no handler queued, the dialog is never shown and counts as rejected.
    if (s.testMode)
        return QDialog::Rejected;
    return dlg->exec();
}

void TModal::SetNextHandler(Handler handler)
{
    State().handlers.push_back(std::move(handler));
}

bool TModal::HasPendingHandler()
{
    return !State().handlers.empty();
}

QStringList TModal::Opened()
{
    return State().opened;
}

void TModal::ClearHistory()
{
    State().handlers.clear();
    State().opened.clear();
}
