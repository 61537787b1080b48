// numerova-db: a developer's look into the program's tables without the program.
//
// One subcommand per entry of kCommands; each gets the arguments after its
// name. Failures print one line on stderr and exit non-zero (2 for a wrong
// command line, 1 for a table that cannot be read or written).
#include "engine/codepage.h"
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/fpt.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "verificar.h"
#include "version.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace engine;

namespace {

struct UsageError {
    QString message;
};

QTextStream& out() {
    static QTextStream s(stdout);
    s.setCodec("UTF-8");
    return s;
}

// "NAME:TYPE[:WIDTH[:DECIMALS]]"
FieldDesc parseFieldDefinition(const QString& definition) {
    const QStringList parts = definition.split(':');
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
        throw UsageError{QString("bad field '%1': expected NAME:TYPE[:WIDTH[:DECIMALS]]").arg(definition)};
    FieldDesc f;
    f.name = parts[0];
    f.type = parts[1].toUpper().at(0).toLatin1();
    bool ok = true;
    if (parts.size() > 2) f.width = parts[2].toInt(&ok);
    if (ok && parts.size() > 3) f.decimals = parts[3].toInt(&ok);
    if (!ok) throw UsageError{QString("bad field '%1': width and decimals are numbers").arg(definition)};
    if ((f.type == 'C' || f.type == 'N') && parts.size() < 3)
        throw UsageError{QString("field '%1' needs a width").arg(definition)};
    return f;
}

int cmdCreate(const QStringList& args) {
    if (args.size() < 2) throw UsageError{"create needs a table and at least one field"};
    FieldList fields;
    for (int i = 1; i < args.size(); ++i) fields.append(parseFieldDefinition(args[i]));
    Table::create(args[0], fields);
    return 0;
}

int cmdAppend(const QStringList& args) {
    if (args.isEmpty()) throw UsageError{"append needs a table"};
    Table t;
    if (!t.open(args[0], OpenMode::Shared)) {
        fprintf(stderr, "numerova-db: %s is in use by another workstation\n", qPrintable(args[0]));
        return 1;
    }
    QVector<QPair<int, QVariant>> values;
    for (int i = 1; i < args.size(); ++i) {
        const int eq = args[i].indexOf('=');
        if (eq <= 0) throw UsageError{QString("bad assignment '%1': expected FIELD=VALUE").arg(args[i])};
        const QString name = args[i].left(eq), text = args[i].mid(eq + 1);
        const int pos = t.fieldPos(name);
        if (!pos) throw UsageError{QString("%1 has no field %2").arg(t.fileName(), name)};
        const FieldDesc& f = t.fields()[pos - 1];
        QVariant v = text;
        if (f.type == 'L') {
            if (text != "T" && text != "F") throw UsageError{QString("%1: logicals are T or F").arg(name)};
            v = text == "T";
        }
        values.append({pos, v});
    }
    // The record goes in whole, as the program's own saves write theirs: a value
    // its field cannot hold or a key a tag cannot take appends nothing, and a
    // tool killed half-way leaves the record there or absent, never blank.
    if (!t.append(values)) {
        fprintf(stderr, "numerova-db: %s: the new record could not be locked\n", qPrintable(t.fileName()));
        return 1;
    }
    t.close();
    return 0;
}

// Text on one line: backslash, '|', CR and LF escaped.
QString oneLine(QString s) {
    s.replace('\\', "\\\\").replace('|', "\\|").replace('\r', "\\r").replace('\n', "\\n");
    return s;
}

int cmdDump(const QStringList& args) {
    if (args.size() != 1) throw UsageError{"dump needs exactly one table"};
    Table t;
    if (!t.open(args[0], OpenMode::ReadOnly)) {
        fprintf(stderr, "numerova-db: %s is in use by another workstation\n", qPrintable(args[0]));
        return 1;
    }
    for (t.goTop(); !t.eof(); t.skip()) {
        QString line = QString::number(t.recNo());
        const QByteArray& raw = t.recordBytes();
        for (int i = 1; i <= t.fieldCount(); ++i) {
            const FieldDesc& f = t.fields()[i - 1];
            line += '|';
            switch (f.type) {
                case 'N': line += QString::fromLatin1(raw.constData() + f.offset, f.width).trimmed(); break;
                case 'D': {
                    const QDate d = t.value(i).toDate();
                    if (d.isValid()) line += d.toString("yyyyMMdd");
                    break;
                }
                case 'L': line += t.value(i).toBool() ? 'T' : 'F'; break;
                default: {
                    QString s = t.value(i).toString();
                    int end = s.size();
                    while (end > 0 && s[end - 1] == ' ') --end;
                    line += oneLine(s.left(end));
                }
            }
        }
        out() << line << '\n';
    }
    out().flush();
    return 0;
}

int cmdIndex(const QStringList& args) {
    if (args.size() != 3) throw UsageError{"index needs a table, a tag name and a key expression"};
    Table t;
    if (!t.open(args[0], OpenMode::Exclusive)) {
        fprintf(stderr, "numerova-db: %s is in use by another workstation\n", qPrintable(args[0]));
        return 1;
    }
    t.createTags({TagDefinition{args[1], args[2]}});
    t.close();
    return 0;
}

// The tag of the table's own index file, or a usage error naming what is there.
CdxTag* tagOf(Table& t, const QString& name) {
    TableIndex* index = t.indexes();
    CdxTag* tag = index ? index->findTag(name) : nullptr;
    if (!tag)
        throw UsageError{QString("%1 has no tag %2").arg(t.fileName(), name)};
    return tag;
}

int cmdKeys(const QStringList& args) {
    if (args.size() != 2) throw UsageError{"keys needs a table and a tag"};
    Table t;
    if (!t.open(args[0], OpenMode::ReadOnly)) {
        fprintf(stderr, "numerova-db: %s is in use by another workstation\n", qPrintable(args[0]));
        return 1;
    }
    CdxTag* tag = tagOf(t, args[1]);
    tag->forEach([&](const IndexEntry& e) {
        out() << fromCp850(keyDisplay(tag->keyType(), e.key)) << '\t' << e.recno << '\n';
        return true;
    });
    out().flush();
    return 0;
}

// Every memo reference of the table against its memo file: a field that holds no
// block number, a block in the file's header, a memo running past the end of the
// file or past its next free block, and two references to the same blocks. A read
// stops at each of them, and a write through a shared or overlapping reference
// overwrites another record's text.
QStringList memoProblems(Table& t) {
    QVector<int> memos;
    for (int i = 1; i <= t.fieldCount(); ++i)
        if (t.fields()[i - 1].type == 'M') memos << i;
    if (memos.isEmpty()) return {};
    const QString fpt = t.memoFileName();
    QFile file(fpt);
    if (!file.open(QIODevice::ReadOnly)) return {QString("%1: cannot be read: %2").arg(fpt, file.errorString())};
    const qint64 size = file.size();
    const QByteArray headBytes = file.read(kFptHeaderSize);
    const FptHeader head = decodeFptHeader(headBytes.constData(), headBytes.size(), fpt);

    struct Span {
        quint32 first, end;  // blocks [first, end)
        QString where;
    };
    QVector<Span> spans;
    QStringList problems;
    const QString table = QFileInfo(t.fileName()).fileName();
    for (t.goTop(); !t.eof(); t.skip()) {
        for (int pos : memos) {
            const FieldDesc& f = t.fields()[pos - 1];
            const QString where = QString("%1 record %2 %3").arg(table).arg(t.recNo()).arg(f.name);
            try {
                const quint32 block = decodeMemoRef(f, t.recordBytes().constData() + f.offset, t.fileName());
                if (block == 0) continue;
                const qint64 start = qint64(block) * head.blockSize;
                char bytes[kMemoBlockHeadSize] = {};
                if (start < size && file.seek(start)) file.read(bytes, sizeof bytes);
                const MemoBlockHead memo =
                    decodeMemoBlockHead(bytes, start < size ? size - start : 0, block, head, fpt);
                const quint32 end =
                    block + quint32((kMemoBlockHeadSize + qint64(memo.length) + head.blockSize - 1) / head.blockSize);
                if (end > head.nextFreeBlock)
                    problems << QString("%1: its memo at block %2 runs past the next free block %3")
                                    .arg(where).arg(block).arg(head.nextFreeBlock);
                spans.push_back({block, end, where});
            } catch (const AppError& e) {
                problems << where + ": " + e.description;
            }
        }
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    // The span reaching furthest so far: any later start below its end shares blocks with it.
    int furthest = -1;
    for (int i = 0; i < spans.size(); ++i) {
        if (furthest >= 0 && spans[i].first < spans[furthest].end)
            problems << QString("%1: its memo at block %2 shares blocks with %3")
                            .arg(spans[i].where).arg(spans[i].first).arg(spans[furthest].where);
        if (furthest < 0 || spans[i].end > spans[furthest].end) furthest = i;
    }
    return problems;
}

int cmdCheck(const QStringList& args) {
    if (args.size() != 1) throw UsageError{"check needs exactly one table"};
    Table t;
    if (!t.open(args[0], OpenMode::ReadOnly)) {
        fprintf(stderr, "numerova-db: %s is in use by another workstation\n", qPrintable(args[0]));
        return 1;
    }
    QStringList problems = memoProblems(t);
    if (t.indexes()) problems += t.indexes()->check();
    for (const QString& p : problems) fprintf(stderr, "%s\n", p.toUtf8().constData());
    return problems.isEmpty() ? 0 : 1;
}

int cmdCheckYear(const QStringList& args) {
    if (args.size() != 1) throw UsageError{"check-year needs exactly one fiscal-year folder"};
    if (!QFileInfo(args[0]).isDir()) throw UsageError{QString("%1 is not a folder").arg(args[0])};
    const QString folder = QFileInfo(args[0]).absoluteFilePath();
    QStringList problems = journal::verificarEjercicio(folder);
    // The lines' texts are memos: a reference the journal's reads would stop at.
    for (const QString& name : QDir(folder).entryList({"*.dbf"}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString dbf = QDir(folder).filePath(name);
        if (io::findIgnoringCase(io::sibling(dbf, ".fpt")).isEmpty()) continue;
        Table t;
        if (!t.open(dbf, OpenMode::ReadOnly)) {
            problems << QString("%1 is in use by another workstation").arg(name);
            continue;
        }
        problems += memoProblems(t);
    }
    for (const QString& p : problems) out() << p << '\n';
    out().flush();
    return problems.isEmpty() ? 0 : 1;
}

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList&);
};

const Command kCommands[] = {
    {"create", "create TABLE NAME:TYPE[:WIDTH[:DECIMALS]]...   (types C N D L M)", cmdCreate},
    {"append", "append TABLE FIELD=VALUE...   (dates YYYYMMDD, logicals T or F)", cmdAppend},
    {"dump", "dump TABLE   (one line per record: number|field|...)", cmdDump},
    {"index", "index TABLE TAG EXPRESSION   (adds or rebuilds a tag of the table's CDX)", cmdIndex},
    {"keys", "keys TABLE TAG   (one line per key in order: key<TAB>record)", cmdKeys},
    {"check", "check TABLE   (every tag against the records; problems on stderr, exit 1)", cmdCheck},
    {"check-year", "check-year FOLDER   (a fiscal year's entries, totals and tags; one line per violation, exit 1)",
     cmdCheckYear},
};

void usage(FILE* to = stderr) {
    fprintf(to, "usage:\n");
    for (const Command& c : kCommands) fprintf(to, "  numerova-db %s\n", c.usage);
    fprintf(to, "  numerova-db --help | --version\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == "--help") {
        usage(stdout);
        return 0;
    }
    if (name == "--version") {
        printf("numerova-db %s\n", NUMEROVA_VERSION);
        return 0;
    }
    // Nobody waits at a tool's side: the engine's patience is all the wait there is
    // for a lock another workstation keeps (locks.h), and then the table is told
    // busy instead of being asked about again for seconds.
    setErrorHandler([](const AppError& e) {
        if (e.kind == KindLock && e.canRetry) return ErrorAction::Raise;
        return silentRules(e);
    });
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            fprintf(stderr, "numerova-db %s: %s\n", c.name, qPrintable(e.message));
            fprintf(stderr, "usage: numerova-db %s\n", c.usage);
            return 2;
        } catch (const AppError& e) {
            if (e.kind == KindLock && e.canRetry)
                fprintf(stderr, "numerova-db %s: %s is busy: another workstation holds it; try again\n",
                        c.name, qPrintable(e.fileName));
            else
                fprintf(stderr, "numerova-db %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    fprintf(stderr, "numerova-db: unknown command '%s'\n", qPrintable(name));
    usage();
    return 2;
}
