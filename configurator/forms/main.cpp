// VartekCfg: the configurator's program.
#include "Dmappdata.h"
#include "Fmain.h"
#include "Uappsetup.h"
#include "Umessagebox.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetupApplication(app);
    // Side files that cannot be read are reported before the window exists.
    TAppData::DefaultErrorMessage = [](const QString& caption, const QString& text) {
        TMessageBox::Critical(nullptr, caption, text);
    };
    try {
        TAppData data;
        TMainForm form(data);
        form.show();
        // A file given on the command line (or by the desktop) is opened.
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1)
            form.OpenFile(args.at(1));
        return app.exec();
    } catch (const std::exception& e) {
        TMessageBox::Critical(nullptr, TMessageBox::AppTitle(), QString::fromUtf8(e.what()));
        return 1;
    }
}
