// Whole-file saves that never leave a half-written file in place of the old
// one: the bytes go to a temporary file in the same folder, which replaces
// the target only after every byte has been written and synced.
#pragma once

#include <QByteArray>
#include <QString>

// ownerOnly: the file is readable and writable by its owner only (0600);
// otherwise it gets the usual permissions of a new file. False on any failure
// (the target is then untouched and no temporary file remains).
bool WriteFileAtomic(const QString& path, const QByteArray& data, bool ownerOnly = false);
