/*
 * Builds the About dialog from the application icon drawn at 96 pixels and a version line that
 * falls back to a fixed text when the build's version is blank.
 */
#include "Fabout.h"

#include "ui_Fabout.h"

#include "Uappsetup.h"

#include <QImage>
#include <QPixmap>

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutForm)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->imgLogo->setPixmap(QPixmap::fromImage(DrawAppIcon(96)));
    ui->lblVersion->setText(VersionLine(QStringLiteral(VARTEK_VERSION)));
}

TAboutForm::~TAboutForm() = default;

QString TAboutForm::VersionLine(const QString& version)
{
    // A version made only of whitespace counts as blank too.
    if (version.trimmed().isEmpty())
        return tr("Версия 1.0");
    return tr("Версия ") + version;
}
