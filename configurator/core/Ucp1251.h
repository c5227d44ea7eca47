// Windows-1251 <-> QString at the borders where 8-bit texts leave the program
// (controller requests, .vrk files, the cardholder list). Characters that the
// code page lacks become '?'.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

QString Cp1251ToQString(const QByteArray& bytes);
QByteArray QStringToCp1251(const QString& text);

// The same for the protocol library's std::string texts.
QString Cp1251ToQString(const std::string& bytes);
std::string QStringToCp1251Std(const QString& text);
