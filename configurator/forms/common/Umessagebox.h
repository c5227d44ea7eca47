// The one way forms show message boxes, file dialogs and their own modal
// dialogs. Tests preset the next answer, the next file name or a handler for
// the next modal dialog, and read back what was shown, so that every message
// and every branch runs offscreen without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

class TMessageBox {
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    // Application title, the caption of most messages.
    static QString AppTitle();

    static Button Information(QWidget* parent, const QString& caption, const QString& text,
                              Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button Warning(QWidget* parent, const QString& caption, const QString& text,
                          Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button Critical(QWidget* parent, const QString& caption, const QString& text,
                           Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button Question(QWidget* parent, const QString& caption, const QString& text,
                           Buttons buttons = QMessageBox::Yes | QMessageBox::No,
                           Button defaultButton = QMessageBox::NoButton);

    // An error message with more under a details button.
    static Button CriticalWithDetails(QWidget* parent, const QString& caption, const QString& text,
                                      const QString& details);

    // What a shown (or answered) message was.
    struct TShown {
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QString Caption;
        QString Text;
        Buttons Offered;
        Button Answer = QMessageBox::NoButton;
        QString Details;
    };

    // Test seam. Preset answers are used in order; while the test mode is on
    // a message without a preset answer is answered with its default button
    // (else the first offered of Ok, Yes, No, Cancel) and never shown.
    static void SetNextAnswer(Button answer);
    // Runs while the next message is up, as whatever its event loop runs
    // (a change behind the message's back).
    static void WhileNextShown(std::function<void()> fn);
    static void SetTestMode(bool on);
    static bool TestMode();
    static const std::vector<TShown>& History();
    static TShown Last();
    static void ClearHistory();

private:
    static Button Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                       Buttons buttons, Button defaultButton, const QString& details = QString());
};

class TFileDialog {
public:
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                   const QString& defaultSuffix = QString());
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                   const QString& defaultSuffix = QString());

    // Test seam: the next dialog returns this name at once (empty = cancelled).
    // In test mode a dialog without a preset name is cancelled.
    static void SetNextFileName(const QString& name);
    static QStringList Captions();  // captions of the dialogs asked for, in order
    static void ClearHistory();
};

// Modal dialogs of our own forms. Exec runs dlg->exec(), unless a test has
// set a handler for the next dialog: then the handler gets the dialog (shown,
// not modal), drives its widgets and returns the result instead.
class TModal {
public:
    using Handler = std::function<int(QDialog*)>;
    static int Exec(QDialog* dlg);
    static void SetNextHandler(Handler handler);
    static bool HasPendingHandler();
    // Names (objectName) of the dialogs run through Exec, in order.
    static QStringList Opened();
    static void ClearHistory();
};
