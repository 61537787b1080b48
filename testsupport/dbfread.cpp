/*
 * Every function runs the bridge script under python3 with a subcommand and the table's path, and
 * reads its stdout. records and rows flag a non-zero exit as a test failure that does not stop the
 * test, then parse anyway.
 */
#include "dbfread.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport::dbfread {

QJsonArray records(const QString& dbf) {
    const RunResult r = run("/usr/bin/python3", {DBFREAD_BRIDGE, "records", dbf});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // Output that is not a JSON object with "records" yields an empty array.
    return QJsonDocument::fromJson(r.out).object().value("records").toArray();
}

QStringList rows(const QString& dbf, const QStringList& fields) {
    const RunResult r = run("/usr/bin/python3", {DBFREAD_BRIDGE, "rows", dbf, fields.join(',')});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

RunResult compare(const QString& dbf, const QString& dumpFile) {
    return run("/usr/bin/python3", {DBFREAD_BRIDGE, "compare", dbf, dumpFile});
}

}  // namespace testsupport::dbfread
