/*
 * Builds the main window's docked editors from a form name. Each of the eight known names gets its
 * own editor class, built over the shared application data and parented to the given widget. Any
 * other name gets a placeholder editor whose only content is a centred label naming the form.
 */
#include "Ueditorfactory.h"

#include "Fauths.h"
#include "Fcards.h"
#include "Fholidays.h"
#include "Flinks.h"
#include "Fnetcfg.h"
#include "Freaders.h"
#include "Ftimezones.h"
#include "Fvartekcfg.h"
#include "Ueditorform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Stands in for an editor that is not there yet.
class TPlaceholderForm : public TEditorForm {
public:
    // Uses the requested name as its object name and shows it in the label text, translated under
    // the Ueditorfactory context with %1 replaced by the name.
    TPlaceholderForm(const QString& formName, TAppData& data, QWidget* parent) : TEditorForm(data, parent)
    {
        setObjectName(formName);
        auto* layout = new QVBoxLayout(this);
        auto* label =
            new QLabel(QCoreApplication::translate("Ueditorfactory", "Окно «%1» ещё не готово.").arg(formName), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};
}  // namespace

// Compares the name case-sensitively with each known form name in turn, and the first match builds
// that editor. An unknown, misspelt or empty name falls through to a placeholder, so this never
// returns null.
TEditorForm* CreateEditorForm(const QString& formName, TAppData& data, QWidget* parent)
{
    // Each editor replaces its own line when it is built.
    if (formName == QLatin1String("CardsForm"))
        return new TCardsForm(data, parent);
    if (formName == QLatin1String("ReadersForm"))
        return new TReadersForm(data, parent);
    if (formName == QLatin1String("VartekCfgForm"))
        return new TVartekCfgForm(data, parent);
    if (formName == QLatin1String("AuthForm"))
        return new TAuthForm(data, parent);
    if (formName == QLatin1String("NetCfgForm"))
        return new TNetCfgForm(data, parent);
    if (formName == QLatin1String("HolidaysForm"))
        return new THolidaysForm(data, parent);
    if (formName == QLatin1String("TimeZonesForm"))
        return new TTimeZonesForm(data, parent);
    if (formName == QLatin1String("LinksForm"))
        return new TLinksForm(data, parent);
    return new TPlaceholderForm(formName, data, parent);
}
