// The tables as dbfread, an independent reader, sees them (through
// dbfread_bridge.py beside this file).
#pragma once

#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testsupport::dbfread {

// The live records, each an object FIELD: value; dates as YYYY-MM-DD, numbers as
// numbers, texts without trailing blanks, a blank number null.
QJsonArray records(const QString& dbf);

// The live records as lines "FIELD=value|FIELD=value" of the given fields, each
// value as dbfread's Python shows it (2.5, 0.0, 2024-01-31) without surrounding
// blanks, a blank number empty.
QStringList rows(const QString& dbf, const QStringList& fields);

// Compares a `numerova-db dump` of the table with what dbfread reads, deleted
// records included: exit code 0 when they agree, else the differences on stdout.
RunResult compare(const QString& dbf, const QString& dumpFile);

}  // namespace testsupport::dbfread
