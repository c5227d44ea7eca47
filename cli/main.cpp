// vartek: controller operations for scripts and integrations.
#include "Ucli.h"
#include "Ulanguage.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvix"));
    QCoreApplication::setApplicationName(QStringLiteral("VartekCfg"));
    // Results and errors in the language of the locale.
    SetupInterfaceLanguage(false);
    QStringList args = app.arguments();
    args.removeFirst();
    TCli cli;
    return cli.Run(args);
}
