// The generated fiscal year of the benchmarks: a program folder with client 1
// (mask 111220) and its year 2024, 200 postable accounts, and ENTRIES random
// entries written straight into asientos and asimovim and, the same entries, into
// a plain-text journal for the `ledger` program; with the runner of ledger and
// the peak-memory reader the benchmarks compare against.
#pragma once

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTextStream>
#include <cstdio>
#include <algorithm>
#include <random>
#include <vector>

#include "accountcodes.h"
#include "catalog.h"
#include "dbserver.h"
#include "engine/field.h"
#include "engine/table.h"
#include "indexbuild.h"

namespace generador {

// The account mask that buscaMadre, profundidadMadre and anchos read the generated codes against.
// It is the same number prepararAnio stores as client 1's USX.
inline const QString kMask = QStringLiteral("111220");

// Recreates every file and subfolder under `from` at the same relative path under `to`. A file
// that already exists at the target is left as it was, because QFile::copy does not overwrite.
inline void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

// A program folder with client 1 (mask 111220) and its year 2024, tables empty.
inline QString prepararAnio(const QString& root) {
    // The program folder and its indexes come first, so that usuario can be opened through
    // dbserver below.
    copyTree(QStringLiteral(NUMEROVA_PROGRAM_FOLDER), root);
    indexbuild::createProgramIndexes(root);
    {
        // The block closes usuario before the client and year folders are built.
        dbserver u(QDir(root).filePath("usuario"), QDir(root).filePath("usuario"));
        u.Append();
        u.set("ID", qlonglong(1));
        u.set("USX", qlonglong(111220));
    }
    const QString client = QDir(root).filePath("1");
    const QString year = QDir(client).filePath("2024");
    QDir().mkpath(year);
    const QString tmpl = QDir(root).filePath(catalog::kTemplateFolder);
    // periodo.dbf goes in the client folder. Each fiscal-year template table goes in the year
    // folder, with its .fpt when it has memo fields.
    QFile::copy(QDir(tmpl).filePath("periodo.dbf"), QDir(client).filePath("periodo.dbf"));
    for (const catalog::Table* t : catalog::templateTables()) {
        if (t->home != catalog::Home::FiscalYear) continue;
        QFile::copy(QDir(tmpl).filePath(t->name + ".dbf"), QDir(year).filePath(t->name + ".dbf"));
        if (t->hasMemo()) QFile::copy(QDir(tmpl).filePath(t->name + ".fpt"), QDir(year).filePath(t->name + ".fpt"));
    }
    const catalog::Places places{root, client, year};
    // Replace rebuilds both sets of indexes, so no index copied with the program folder is kept.
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::ClientSelection), places,
                             indexbuild::WhenPresent::Replace);
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear), places,
                             indexbuild::WhenPresent::Replace);
    // The 2024 period spans the whole calendar year; bench_listados opens this year through
    // journal::Diario(root, 1, 2024).
    dbserver p(QDir(client).filePath("periodo"), QDir(client).filePath("periodo"));
    p.Append();
    p.set("PERIODO", qlonglong(2024));
    p.set("FECHAINI", QDate(2024, 1, 1));
    p.set("FECHAFIN", QDate(2024, 12, 31));
    return year;
}

// 200 postable accounts: five first-level groups of 40, with their ancestors.
inline QStringList escribirPlan(const QString& year) {
    // The second group is 1 + (a-1)/10 and the fourth is 1 + (a-1)%10, padded to two digits. For
    // example, group 1 with a = 23 gives 1.3.1.03.01. Five groups of 40 make 200 distinct leaves.
    QStringList hojas;
    for (int g = 1; g <= 5; ++g)
        for (int a = 1; a <= 40; ++a)
            hojas << QString("%1.%2.1.%3.01").arg(g).arg(1 + (a - 1) / 10).arg(1 + (a - 1) % 10, 2, 10, QChar('0'));
    // Every code on each leaf's ancestor chain becomes a key, whose value starts at 0. QMap keys
    // are unique, so the second loop counts each code once under its parent, and leaves stay at 0.
    QMap<QString, int> hijos;
    for (const QString& h : hojas)
        for (QString c = h; !c.isEmpty(); c = accountcodes::buscaMadre(c, kMask)) hijos.insert(c, 0);
    for (auto it = hijos.cbegin(); it != hijos.cend(); ++it) {
        const QString p = accountcodes::buscaMadre(it.key(), kMask);
        if (!p.isEmpty()) ++hijos[p];
    }
    // Rows are appended in QMap key order, that is, sorted by code text. NIVEL is the depth of the
    // code's parent plus one.
    engine::Table t;
    t.open(QDir(year).filePath("planctas"), engine::OpenMode::Exclusive);
    for (auto it = hijos.cbegin(); it != hijos.cend(); ++it) {
        t.append();
        t.setValue("CODIGO", it.key());
        t.setValue("NIVEL", qlonglong(accountcodes::profundidadMadre(it.key(), accountcodes::anchos(kMask)) + 1));
        t.setValue("SUBCUENTAS", qlonglong(it.value()));
    }
    return hojas;
}

// Ledger separates account levels with ':', so 1.1.1.01.01 becomes 1:1:1:01:01.
inline QString nombreLedger(const QString& code) { return QString(code).replace('.', ':'); }

// The entries, into asientos and asimovim (indexes rebuilt afterwards) and into a
// ledger journal. Returns the count of lines.
inline int escribirAsientos(const QString& year, const QStringList& hojas, int entries, const QString& journalPath) {
    // The tables then open with no .cdx to update while rows are appended; the loop after closing
    // builds both indexes from the finished .dbf files.
    for (const char* t : {"asientos", "asimovim"}) QFile::remove(QDir(year).filePath(QString(t) + ".cdx"));
    engine::Table cab, mov;
    cab.open(QDir(year).filePath("asientos"), engine::OpenMode::Exclusive);
    mov.open(QDir(year).filePath("asimovim"), engine::OpenMode::Exclusive);
    QFile jf(journalPath);
    jf.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream j(&jf);
    // With a fixed seed, the same ENTRIES gives the same entries on every run, and the tables and
    // the journal get identical data.
    std::mt19937 rng(2024);
    int lines = 0;
    for (int id = 1; id <= entries; ++id) {
        // 2024 has 366 days, so offsets 0 to 365 cover 1 January through 31 December.
        const QDate fecha = QDate(2024, 1, 1).addDays(int(rng() % 366));
        const int r = int(rng() % 10);
        // r runs 0 to 9: values 0-4 give two lines, 5-7 give three, and 8-9 give four.
        const int n = r < 5 ? 2 : r < 8 ? 3 : 4;
        QVector<QPair<QString, qint64>> ls;
        qint64 total = 0;
        // Each of the first n-1 lines carries 1 to 10,000,000 cents on a random leaf, and the last
        // line carries minus their sum, so every entry nets to zero. For example, 500 and 300 give
        // a last line of -800, and DEBE and HABER both hold 800.
        for (int i = 0; i < n - 1; ++i) {
            const qint64 v = 1 + qint64(rng() % 10000000);
            ls << qMakePair(hojas[int(rng() % hojas.size())], v);
            total += v;
        }
        ls << qMakePair(hojas[int(rng() % hojas.size())], -total);
        cab.append();
        cab.setValue("ID", qlonglong(id));
        cab.setValue("NUMERO", qlonglong(id));
        cab.setValue("FECHA", fecha);
        cab.setValue("DETALLE", QString("Asiento %1").arg(id));
        cab.setValue("DEBE", QVariant::fromValue(engine::Decimal::fromCents(total)));
        cab.setValue("HABER", QVariant::fromValue(engine::Decimal::fromCents(total)));
        // The journal writes a date-and-description header line, then one indented line per
        // posting with account and amount, then a blank line after each entry.
        j << fecha.toString("yyyy/MM/dd") << " Asiento " << id << '\n';
        int item = 0;
        for (const auto& l : ls) {
            mov.append();
            mov.setValue("ID", qlonglong(id));
            // ITEM numbers one entry's lines from 1, under the entry's ID.
            mov.setValue("ITEM", qlonglong(++item));
            mov.setValue("CUENTA", l.first);
            mov.setValue("FECHA", fecha);
            mov.setValue("IMPORTE", QVariant::fromValue(engine::Decimal::fromCents(l.second)));
            j << "    " << nombreLedger(l.first) << "    " << engine::Decimal::fromCents(l.second).toString() << '\n';
            ++lines;
        }
        j << '\n';
    }
    // Both tables are closed and the stream flushed before the indexes are built from the .dbf
    // files.
    cab.close();
    mov.close();
    j.flush();
    for (const char* t : {"asientos", "asimovim"})
        indexbuild::buildIndex(QDir(year).filePath(QString(t) + ".dbf"),
                               catalog::tagsFor(t, catalog::Builder::NewFiscalYear), indexbuild::WhenPresent::Replace);
    // An empty configen gets a new row, and an existing first row is locked before it is written.
    // The last id and number become `entries`, matching ids 1 to entries written above.
    dbserver cfg(QDir(year).filePath("configen"));
    cfg.goTop();
    if (cfg.Eof()) cfg.Append();
    else cfg.Lock();
    cfg.set("ULTIDASI", qlonglong(entries));
    cfg.set("ULTNUMASI", qlonglong(entries));
    return lines;
}

// Only the largest ru_maxrss over all runs is kept, so a later, smaller run never lowers it.
inline long g_ledgerPeakKb = 0;  // the largest peak of the ledger runs

// One ledger run, its output thrown away; its own peak memory is kept.
inline double ledger(const QString& journal, const QStringList& args) {
    QElapsedTimer t;
    t.start();
    // The child sends stdout to /dev/null and builds a null-terminated argv of ledger -f JOURNAL
    // followed by the arguments. It then runs ledger from PATH; if exec fails, it exits with 127,
    // which the parent reports as a failed run.
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        std::vector<QByteArray> texts{"ledger", "-f", QFile::encodeName(journal)};
        for (const QString& a : args) texts.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& x : texts) argv.push_back(x.data());
        argv.push_back(nullptr);
        execvp("ledger", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // wait4 returns this child's own rusage, so the peak is ledger's alone. The time is wall-clock
    // time, including fork and exec.
    wait4(pid, &status, 0, &ru);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ledger %s failed\n", qPrintable(args.join(' ')));
        std::exit(1);
    }
    g_ledgerPeakKb = std::max(g_ledgerPeakKb, long(ru.ru_maxrss));
    return seconds;
}

// `who` is passed straight to getrusage (RUSAGE_SELF or RUSAGE_CHILDREN), and the peak resident
// size it reports is returned.
inline long peakKb(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_maxrss;
}

}  // namespace generador
