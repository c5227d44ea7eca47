/*
 * Cursor movement and batched notices of the untyped table base. SetCursor is where Eof and Bof
 * are cleared and a new current row is announced, and it keeps silent while controls are disabled.
 * EnableControls closes any reset that Announce opened during the walk and then reports the final
 * current row once.
 */
#include "Udatatable.h"

TDataTable::TDataTable(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void TDataTable::First()
{
    if (IsEmpty()) {
        CursorAfterClear();
        return;
    }
    SetCursor(0);
    // Set after SetCursor cleared it, so First leaves Bof true while on the first row.
    FBof = true;
}

void TDataTable::Last()
{
    if (IsEmpty()) {
        CursorAfterClear();
        return;
    }
    SetCursor(RecordCount() - 1);
    FEof = true;
}

void TDataTable::Next()
{
    if (FCur + 1 < RecordCount())
        SetCursor(FCur + 1);
    else
        FEof = true;
}

void TDataTable::Prior()
{
    if (FCur > 0)
        SetCursor(FCur - 1);
    else
        FBof = true;
}

bool TDataTable::MoveTo(int index)
{
    if (index < 0 || index >= RecordCount())
        return false;
    SetCursor(index);
    return true;
}

void TDataTable::DisableControls()
{
    ++FDisabled;
}

void TDataTable::EnableControls()
{
    // A call at count zero does nothing. Nested calls only decrement, so only the call that brings
    // the count back to zero emits anything.
    if (FDisabled == 0 || --FDisabled > 0)
        return;
    if (FResetPending) {
        FResetPending = false;
        emit resetDone();
    }
    emit currentChanged(FCur);
}

bool TDataTable::Announce()
{
    if (FDisabled == 0)
        return true;
    if (!FResetPending) {
        FResetPending = true;
        emit aboutToReset();
    }
    return false;
}

void TDataTable::SetCursor(int index)
{
    FEof = false;
    FBof = false;
    FCur = index;
    if (FDisabled == 0)
        emit currentChanged(FCur);
}

void TDataTable::CursorAfterClear()
{
    FCur = -1;
    FEof = true;
    FBof = true;
}
