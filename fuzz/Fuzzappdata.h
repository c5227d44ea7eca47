// One data module for the configurator's fuzz targets, made once per
// process in a temporary folder (settings and side files there, messages
// swallowed), and scratch files beside it.
#pragma once

#include "Dmappdata.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

TAppData& FuzzAppData();
// Path of a scratch file in the module's folder.
QString FuzzScratch(const QString& name);
// Writes the bytes to the scratch file and returns its path.
QString FuzzWriteScratch(const QString& name, const uint8_t* data, size_t size);
QByteArray FuzzReadFile(const QString& path);
// Messages shown since the last call.
int FuzzTakeMessages();
