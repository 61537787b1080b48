/*
 * Each helper reads or stages a year's files through dbserver or an external command, so a
 * kill-point test compares what it sees as plain lines. filas and tablas turn tables into sorted
 * or per-record text lines, and diferencia contrasts two such lists. pendientes and revisar report
 * leftovers and checker failures as messages. codigoCortado writes a change record and,
 * optionally, its first row, in the same order a real writer uses.
 */
#include "cortes.h"

#include "cambios.h"
#include "dbserver.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace testsupport::cortes {

QStringList filas(const QString& dbf) {
    QStringList out;
    if (!QFileInfo::exists(dbf)) return out;
    dbserver t(dbf);
    // A table another process holds gives one marker line, so the comparison fails visibly instead
    // of matching an empty state.
    if (!t.isOpen()) {
        out << "(held elsewhere)";
        return out;
    }
    const engine::Table& tabla = *t.table();
    for (t.goTop(); !t.Eof(); t.skip(1)) {
        QStringList valores;
        bool blanco = true;
        for (int pos = 1; pos <= tabla.fieldCount(); ++pos) {
            const QVariant v = t.fieldget(pos);
            const QString s = v.toString().trimmed();
            // A record is blank only when every field trims to "", "0" or "false"; e.g. CUENTA
            // empty, MES 0, DEBE 0 is dropped.
            if (!s.isEmpty() && s != "0" && s != "false") blanco = false;
            valores << tabla.fieldName(pos) + "=" + s;
        }
        if (!blanco) out << valores.join('|');
    }
    return out;
}

// Membership only: order and repeats are ignored, so a line twice in one list and once in the
// other shows no difference.
QString diferencia(const QStringList& esperado, const QStringList& hallado) {
    QString out;
    for (const QString& l : esperado)
        if (!hallado.contains(l)) out += "- " + l + "\n";
    for (const QString& l : hallado)
        if (!esperado.contains(l)) out += "+ " + l + "\n";
    return out;
}

QStringList pendientes(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, {"*.pendiente"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Empty files count as finished and are skipped.
        if (QFileInfo(f).size() > 0) out << f + ": left pending";
    }
    return out;
}

QStringList tablas(const QString& folder) {
    QStringList out;
    for (const QString& f : QDir(folder).entryList({"*.dbf", "*.DBF"}, QDir::Files, QDir::Name))
        out << QDir(folder).filePath(f);
    return out;
}

QStringList revisar(const QString& numerovaDb, const QStringList& carpetas, const QStringList& anios) {
    QStringList problemas;
    for (const QString& carpeta : carpetas)
        for (const QString& dbf : tablas(carpeta)) {
            const RunResult r = run(numerovaDb, {"check", dbf});
            // stderr comes before stdout, trimmed, after the table's path.
            if (r.exitCode != 0) problemas << dbf + ": " + QString::fromUtf8(r.err + r.out).trimmed();
        }
    for (const QString& anio : anios) {
        const RunResult r = run(numerovaDb, {"check-year", anio});
        if (r.exitCode != 0) problemas << anio + ": " + QString::fromUtf8(r.err + r.out).trimmed();
    }
    return problemas;
}

bool codigoCortado(const QString& anio, const char* campo, bool escrita) {
    dbserver c(QDir(anio).filePath("configen"));
    c.goTop();
    if (!c.isOpen() || c.Eof() || !c.RLock()) return false;
    // The setting is set to the old code first, so the record's rename of it has something to
    // change.
    c.fieldsPut({{campo, QString("1.1.1.01.03")}});
    dbserver p(QDir(anio).filePath("planctas"), QDir(anio).filePath("planctas"));
    p.setOrder("codigo");
    if (!p.isOpen() || !p.seek(QString("1.1.1.01.03"))) return false;
    // The record names both rows by record number; with `escrita` false only it exists, as a
    // writer killed right after putting it down leaves.
    cambios::EnCurso(anio, anio, "planctas")
        .escribir({{},
                   {},
                   {{"planctas", p.RecNo(), {{"CODIGO", QString("1.1.1.01.09")}}},
                    {"configen", c.RecNo(), {{campo, QString("1.1.1.01.09")}}}}});
    if (escrita) {
        if (!p.RLock()) return false;
        p.fieldsPut({{"CODIGO", QString("1.1.1.01.09")}});
    }
    return true;
}

}  // namespace testsupport::cortes
