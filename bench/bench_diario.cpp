// bench_diario: the journal's monthly totals beside the `ledger` program doing the
// same work on the same entries, in the same run.
//
//   bench_diario [ENTRIES] [SAVES]      (default 100,000 and 10,000)
//
// A fiscal year of ENTRIES entries (2 to 4 lines, about 2.7 on average) on 200
// postable accounts under mask 111220 is written into a year folder, and the same
// entries as a plain-text journal whose account names are the codes with ":"
// between the levels, so that ledger rolls each line up to every ancestor as our
// totals do. Then, each side timed on the same question:
//   recalc     rebuilding the monthly totals       vs  ledger -M register
//   trial      every account's totals for the year vs  ledger balance
//   account    one account's lines in date order    vs  ledger register ^ACCOUNT$
// and the recalculation over one plain read of asimovim, SAVES entries saved one by
// one through the journal (entries per second, no reference), and the peak memory
// of this process over the peak of the ledger runs. The last lines read
// "ratio NAME VALUE": below 1 we are faster or smaller.
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <algorithm>
#include <random>
#include <vector>

#include "accountcodes.h"
#include "catalog.h"
#include "dbserver.h"
#include "diario.h"
#include "engine/field.h"
#include "engine/table.h"
#include "indexbuild.h"
#include "totales.h"

namespace {

const QString kMask = QStringLiteral("111220");

void copyTree(const QString& from, const QString& to) {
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
QString prepararAnio(const QString& root) {
    copyTree(QStringLiteral(NUMEROVA_PROGRAM_FOLDER), root);
    indexbuild::createProgramIndexes(root);
    {
        dbserver u(QDir(root).filePath("usuario"), QDir(root).filePath("usuario"));
        u.Append();
        u.set("ID", qlonglong(1));
        u.set("USX", qlonglong(111220));
    }
    const QString client = QDir(root).filePath("1");
    const QString year = QDir(client).filePath("2024");
    QDir().mkpath(year);
    const QString tmpl = QDir(root).filePath(catalog::kTemplateFolder);
    QFile::copy(QDir(tmpl).filePath("periodo.dbf"), QDir(client).filePath("periodo.dbf"));
    for (const catalog::Table* t : catalog::templateTables()) {
        if (t->home != catalog::Home::FiscalYear) continue;
        QFile::copy(QDir(tmpl).filePath(t->name + ".dbf"), QDir(year).filePath(t->name + ".dbf"));
        if (t->hasMemo()) QFile::copy(QDir(tmpl).filePath(t->name + ".fpt"), QDir(year).filePath(t->name + ".fpt"));
    }
    const catalog::Places places{root, client, year};
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::ClientSelection), places,
                             indexbuild::WhenPresent::Replace);
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear), places,
                             indexbuild::WhenPresent::Replace);
    dbserver p(QDir(client).filePath("periodo"), QDir(client).filePath("periodo"));
    p.Append();
    p.set("PERIODO", qlonglong(2024));
    p.set("FECHAINI", QDate(2024, 1, 1));
    p.set("FECHAFIN", QDate(2024, 12, 31));
    return year;
}

// 200 postable accounts: five first-level groups of 40, with their ancestors.
QStringList escribirPlan(const QString& year) {
    QStringList hojas;
    for (int g = 1; g <= 5; ++g)
        for (int a = 1; a <= 40; ++a)
            hojas << QString("%1.%2.1.%3.01").arg(g).arg(1 + (a - 1) / 10).arg(1 + (a - 1) % 10, 2, 10, QChar('0'));
    QMap<QString, int> hijos;
    for (const QString& h : hojas)
        for (QString c = h; !c.isEmpty(); c = accountcodes::buscaMadre(c, kMask)) hijos.insert(c, 0);
    for (auto it = hijos.cbegin(); it != hijos.cend(); ++it) {
        const QString p = accountcodes::buscaMadre(it.key(), kMask);
        if (!p.isEmpty()) ++hijos[p];
    }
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

QString nombreLedger(const QString& code) { return QString(code).replace('.', ':'); }

// The entries, into asientos and asimovim (indexes rebuilt afterwards) and into a
// ledger journal. Returns the count of lines.
int escribirAsientos(const QString& year, const QStringList& hojas, int entries, const QString& journalPath) {
    for (const char* t : {"asientos", "asimovim"}) QFile::remove(QDir(year).filePath(QString(t) + ".cdx"));
    engine::Table cab, mov;
    cab.open(QDir(year).filePath("asientos"), engine::OpenMode::Exclusive);
    mov.open(QDir(year).filePath("asimovim"), engine::OpenMode::Exclusive);
    QFile jf(journalPath);
    jf.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream j(&jf);
    std::mt19937 rng(2024);
    int lines = 0;
    for (int id = 1; id <= entries; ++id) {
        const QDate fecha = QDate(2024, 1, 1).addDays(int(rng() % 366));
        const int r = int(rng() % 10);
        const int n = r < 5 ? 2 : r < 8 ? 3 : 4;
        QVector<QPair<QString, qint64>> ls;
        qint64 total = 0;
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
        j << fecha.toString("yyyy/MM/dd") << " Asiento " << id << '\n';
        int item = 0;
        for (const auto& l : ls) {
            mov.append();
            mov.setValue("ID", qlonglong(id));
            mov.setValue("ITEM", qlonglong(++item));
            mov.setValue("CUENTA", l.first);
            mov.setValue("FECHA", fecha);
            mov.setValue("IMPORTE", QVariant::fromValue(engine::Decimal::fromCents(l.second)));
            j << "    " << nombreLedger(l.first) << "    " << engine::Decimal::fromCents(l.second).toString() << '\n';
            ++lines;
        }
        j << '\n';
    }
    cab.close();
    mov.close();
    j.flush();
    for (const char* t : {"asientos", "asimovim"})
        indexbuild::buildIndex(QDir(year).filePath(QString(t) + ".dbf"),
                               catalog::tagsFor(t, catalog::Builder::NewFiscalYear), indexbuild::WhenPresent::Replace);
    dbserver cfg(QDir(year).filePath("configen"));
    cfg.goTop();
    if (cfg.Eof()) cfg.Append();
    else cfg.Lock();
    cfg.set("ULTIDASI", qlonglong(entries));
    cfg.set("ULTNUMASI", qlonglong(entries));
    return lines;
}

long g_ledgerPeakKb = 0;  // the largest peak of the ledger runs

// One ledger run, its output thrown away; its own peak memory is kept.
double ledger(const QString& journal, const QStringList& args) {
    QElapsedTimer t;
    t.start();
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
    wait4(pid, &status, 0, &ru);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ledger %s failed\n", qPrintable(args.join(' ')));
        std::exit(1);
    }
    g_ledgerPeakKb = std::max(g_ledgerPeakKb, long(ru.ru_maxrss));
    return seconds;
}

long peakKb(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int saves = argc > 2 ? std::atoi(argv[2]) : 10000;
    QTemporaryDir dir;
    const QString year = QDir(dir.path()).filePath("1/2024");
    const QString journal = QDir(dir.path()).filePath("diario.ledger");
    // The year is generated by a child process, so that the peak memory measured
    // here is the journal's own.
    std::fflush(stdout);
    const pid_t hijo = fork();
    if (hijo == 0) {
        prepararAnio(dir.path());
        const QStringList hojas = escribirPlan(year);
        const int lines = escribirAsientos(year, hojas, entries, journal);
        std::printf("year: %d entries, %d lines, %d postable accounts\n", entries, lines, int(hojas.size()));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(hijo, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    QStringList hojas;
    {
        dbserver plan(QDir(year).filePath("planctas"));
        for (plan.goTop(); !plan.Eof(); plan.skip(1))
            if (plan.get("SUBCUENTAS").toLongLong() == 0) hojas << plan.get("CODIGO").toString().trimmed();
        hojas.sort();
    }

    journal::Diario d(dir.path(), 1, 2024);
    QElapsedTimer t;
    ::sync();  // the generated files reach the disk before anything is timed

    t.start();
    {
        dbserver mov(QDir(year).filePath("asimovim"));
        qint64 sum = 0;
        for (mov.goTop(); !mov.Eof(); mov.skip(1)) sum += journal::centavos(mov.get("IMPORTE"));
        if (sum != 0) std::fprintf(stderr, "the lines do not balance\n");
    }
    const double lectura = t.nsecsElapsed() / 1e9;

    t.restart();
    d.recalcularBalance();
    const double recalc = t.nsecsElapsed() / 1e9;
    const double recalcRef = ledger(journal, {"-M", "register"});
    // Again, on totals that are right already: nothing to write.
    t.restart();
    d.recalcularBalance();
    const double recalc2 = t.nsecsElapsed() / 1e9;

    t.restart();
    QMap<QString, journal::Movimiento> sumas;
    {
        dbserver bal(QDir(year).filePath("balance"));
        for (bal.goTop(); !bal.Eof(); bal.skip(1)) {
            journal::Movimiento& m = sumas[bal.get("CUENTA").toString().trimmed()];
            m.debe += journal::centavos(bal.get("DEBE"));
            m.haber += journal::centavos(bal.get("HABER"));
        }
    }
    const double trial = t.nsecsElapsed() / 1e9;
    const double trialRef = ledger(journal, {"balance"});

    const QString cuenta = hojas[17];
    t.restart();
    int vistas = 0;
    {
        dbserver mov(QDir(year).filePath("asimovim"), QDir(year).filePath("asimovim"));
        mov.setOrder("cuentafecha");
        if (mov.seek(cuenta))
            for (; !mov.Eof() && mov.get("CUENTA").toString().trimmed() == cuenta; mov.skip(1)) {
                mov.get("FECHA");
                journal::centavos(mov.get("IMPORTE"));
                ++vistas;
            }
    }
    const double cuentaT = t.nsecsElapsed() / 1e9;
    const double cuentaRef = ledger(journal, {"register", "^" + nombreLedger(cuenta) + "$"});

    t.restart();
    std::mt19937 rng(7);
    for (int i = 0; i < saves; ++i) {
        journal::Asiento a;
        a.numero = entries + 1 + i;
        a.fecha = QDate(2024, 1, 1).addDays(int(rng() % 366));
        const qint64 v = 1 + qint64(rng() % 1000000);
        a.lineas = {journal::Linea{hojas[int(rng() % 200)], QString(), v, 0},
                    journal::Linea{hojas[int(rng() % 200)], QString(), 0, v}};
        if (!d.guardar(a).ok()) std::fprintf(stderr, "save %d refused\n", i);
    }
    const double guardar = t.nsecsElapsed() / 1e9;

    const long ours = peakKb(RUSAGE_SELF);
    const long theirs = g_ledgerPeakKb;
    std::printf("%-22s %10s %10s\n", "", "ours (s)", "ledger (s)");
    std::printf("%-22s %10.3f %10.3f\n", "recalculation", recalc, recalcRef);
    std::printf("%-22s %10.3f\n", "  again, totals right", recalc2);
    std::printf("%-22s %10.3f %10.3f\n", "trial balance", trial, trialRef);
    std::printf("%-22s %10.3f %10.3f   (%d lines)\n", "one account's lines", cuentaT, cuentaRef, vistas);
    std::printf("%-22s %10.3f\n", "plain read of lines", lectura);
    std::printf("%-22s %10.3f   (%.0f entries per second)\n", "saving one by one", guardar, saves / guardar);
    std::printf("peak memory            %.1f MB ours, %.1f MB ledger\n", ours / 1024.0, theirs / 1024.0);
    std::printf("ratio recalculation %.3f\n", recalc / recalcRef);
    std::printf("ratio trial_balance %.3f\n", trial / trialRef);
    std::printf("ratio account_register %.3f\n", cuentaT / cuentaRef);
    std::printf("ratio peak_memory %.3f\n", double(ours) / double(theirs));
    std::printf("ratio recalculation_over_read %.3f\n", recalc / lectura);
    std::printf("saves_per_second %.0f\n", saves / guardar);
    return 0;
}
