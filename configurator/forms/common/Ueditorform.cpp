/*
 * Caption for an editor's message boxes, with the application title as fallback.
 */
#include "Ueditorform.h"

#include "Umessagebox.h"

QString TEditorForm::MessageCaption() const
{
    return windowTitle().isEmpty() ? TMessageBox::AppTitle() : windowTitle();
}
