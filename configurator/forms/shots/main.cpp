// vartek-shots DIR: renders the windows of VartekCfg with a sample
// configuration to DIR/<Name>.png (offscreen unless a display is asked for).
#include "Ushots.h"

#include "Dmappdata.h"
#include "Fmain.h"
#include "Uappsetup.h"
#include "Uctlvocab.h"
#include "Ulanguage.h"
#include "Umessagebox.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

#define VARTEK_SHOT_DECLARE(Name) QWidget* Shot_##Name(TShotContext&);
VARTEK_SHOT_LIST(VARTEK_SHOT_DECLARE)

namespace {
struct TShot {
    const char* Name;
    QWidget* (*Make)(TShotContext&);
};
#define VARTEK_SHOT_ENTRY(Name) {#Name, Shot_##Name},
// Name and factory pairs in list order, which is also the order the pictures are written in.
const TShot kShots[] = {VARTEK_SHOT_LIST(VARTEK_SHOT_ENTRY)};

// A fixed five passes of the event loop let pending layout and paint work run before a grab;
// nothing waits on a condition.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller has already chosen a platform in QT_QPA_PLATFORM.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The usage check comes after QApplication, so Qt's own options have already been removed from
    // argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vartek-shots DIR [--lang ru|en] [NAME...]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vartek-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList only;
    QString lang;
    // The remaining arguments are --lang VALUE, --lang=VALUE or window names; a trailing --lang
    // with no value counts as a name.
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--lang") && i + 1 < argc)
            lang = QString::fromLocal8Bit(argv[++i]);
        else if (arg.startsWith(QLatin1String("--lang=")))
            lang = arg.mid(7);
        else
            only << arg;
    }
    // An empty language means Russian; names are not checked here and an unknown one simply
    // matches no shot.
    if (!lang.isEmpty() && lang != QLatin1String("ru") && lang != QLatin1String("en")) {
        std::fprintf(stderr, "vartek-shots: --lang takes ru or en\n");
        return 2;
    }

    SetupApplication(app);
    // Russian unless English is asked for: the pictures do not depend on
    // the locale of the machine that makes them.
    SetInterfaceLanguage(lang != QLatin1String("en"));
    QLocale::setDefault(InterfaceLocale());
    // Settings and side files of the run stay in a folder of its own; no
    // message box waits for an answer.
    QTemporaryDir tmp;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("config")));
    QStandardPaths::setTestModeEnabled(true);
    TMessageBox::SetTestMode(true);

    // The data module's side files also go into the temporary folder.
    TAppData data(nullptr, tmp.path());
    FillSampleConfig(data);
    TMainForm form(data);
    form.resize(800, 578);
    form.show();
    form.UpdateActions();
    form.UpdateTitle();
    Settle();

    // Controller is taken from directory row 0, the entry FillSampleConfig appended.
    TShotContext ctx{data, form, data.VartekRec(0)};
    int failed = 0;
    for (const TShot& shot : kShots) {
        const QString name = QString::fromLatin1(shot.Name);
        // An empty name list takes every shot.
        if (!only.isEmpty() && !only.contains(name))
            continue;
        // A factory returns either the main window itself or a new widget parented to it.
        QWidget* w = shot.Make(ctx);
        if (w == nullptr) {
            std::fprintf(stderr, "vartek-shots: %s: nothing to show\n", shot.Name);
            ++failed;
            continue;
        }
        w->show();
        Settle();
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!w->grab().save(file)) {
            std::fprintf(stderr, "vartek-shots: cannot write %s\n", qPrintable(file));
            ++failed;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
        // Only new widgets are hidden and released; the main window stays for the following shots.
        if (w != &form) {
            w->hide();
            w->deleteLater();
        }
        Settle();
    }
    // Cleared first, so QueryEndSession finds no document to save.
    data.FileName.clear();
    data.Modified = false;
    form.QueryEndSession();  // the sample is never saved
    // Exit code 1 if any shot returned nothing or its file could not be written.
    return failed == 0 ? 0 : 1;
}
