#include "dbfread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace testsupport::dbfread {

namespace {

QString shown(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined: return {};
        case QJsonValue::Bool: return v.toBool() ? "True" : "False";
        case QJsonValue::Double: {
            const double d = v.toDouble();
            return d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
        }
        default: return v.toString().trimmed();
    }
}

}  // namespace

QJsonArray records(const QString& dbf) {
    const RunResult r = run("/usr/bin/python3", {DBFREAD_BRIDGE, "records", dbf});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object().value("records").toArray();
}

QStringList rows(const QString& dbf, const QStringList& fields) {
    QStringList lines;
    for (const QJsonValue& record : records(dbf)) {
        const QJsonObject o = record.toObject();
        QStringList parts;
        for (const QString& f : fields) parts << f + "=" + shown(o.value(f));
        lines << parts.join('|');
    }
    return lines;
}

RunResult compare(const QString& dbf, const QString& dumpFile) {
    return run("/usr/bin/python3", {DBFREAD_BRIDGE, "compare", dbf, dumpFile});
}

}  // namespace testsupport::dbfread
