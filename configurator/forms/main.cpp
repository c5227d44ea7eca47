// VartekCfg: the configurator's program.
#include "Dmappdata.h"
#include "Fmain.h"
#include "Uappsetup.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QApplication>
#include <QCommandLineParser>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetupApplication(app);
    // --help and --version answer on standard output and end; any other
    // option is refused before a window exists.
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Конфигуратор контроллеров VARTEK"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QCoreApplication::translate("main", "файл"),
                                 QCoreApplication::translate("main", "Конфигурация (.vrk), которую открыть."),
                                 QCoreApplication::translate("main", "[файл]"));
    parser.process(app);
    // Side files that cannot be read are reported before the window exists.
    TAppData::DefaultErrorMessage = [](const QString& caption, const QString& text) {
        TMessageBox::Critical(nullptr, caption, text);
    };
    TAppData::DefaultInfoMessage = [](const QString& caption, const QString& text) {
        TMessageBox::Information(nullptr, caption, text);
    };
    try {
        TAppData data;
        TMainForm form(data);
        form.show();
        // A file given on the command line (or by the desktop) is opened.
        const QStringList args = parser.positionalArguments();
        if (!args.isEmpty())
            form.OpenFile(args.at(0));
        return app.exec();
    } catch (const std::exception& e) {
        TMessageBox::Critical(nullptr, TMessageBox::AppTitle(), QString::fromUtf8(e.what()));
        return 1;
    }
}
