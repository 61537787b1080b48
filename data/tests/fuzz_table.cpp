// Fuzzes a whole table as the program opens it: a sound DBF with its memo file and
// its index file of five tags (text, number, date, joined text, logical) is damaged
// at the places the input names, then opened, walked both ways and sought in every
// tag, its fields and memos read, written and appended to, and checked. Whatever
// the damage, the engine must refuse it with an AppError or carry on: never a
// crash, a read of memory it does not own, or a walk without end.
#include <unistd.h>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>

#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"

using namespace engine;

namespace {

const QString& folder() {
    static const QString path = [] {
        QString p = QDir::temp().filePath(QString("fuzz_table_%1").arg(::getpid()));
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

QString fileOf(int which) {
    static const char* const names[] = {"t.dbf", "t.fpt", "t.cdx"};
    return QDir(folder()).filePath(names[which]);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// The three files of a table with enough records for interior index pages.
const QByteArray* soundFiles() {
    static QByteArray files[3];
    static const bool made = [] {
        for (int i = 0; i < 3; ++i) QFile::remove(fileOf(i));
        Table::create(fileOf(0), {FieldDesc{"CODIGO", 'C', 10, 0, 0}, FieldDesc{"IMPORTE", 'N', 12, 2, 0},
                                  FieldDesc{"FECHA", 'D', 8, 0, 0}, FieldDesc{"NOTA", 'M', 10, 0, 0},
                                  FieldDesc{"ACTIVO", 'L', 1, 0, 0}});
        Table t;
        t.open(fileOf(0));
        t.createTags({{"codigo", "codigo"},
                      {"importe", "importe"},
                      {"fecha", "fecha"},
                      {"mixto", "codigo+dtos(fecha)+str(importe,12)"},
                      {"activo", "activo"}});
        for (int i = 0; i < 400; ++i) {
            t.append();
            t.setValue("CODIGO", QString::number(i * 37 % 250));
            t.setValue("IMPORTE", QString::number((i % 90) * 13.25 - 400, 'f', 2));
            t.setValue("FECHA", QDate(2020, 1, 1).addDays(i * 3 % 700));
            if (i % 4 == 0) t.setValue("NOTA", QString("nota %1 ").repeated(i % 9 + 1).arg(i));
            t.setValue("ACTIVO", i % 3 != 0);
        }
        t.close();
        for (int i = 0; i < 3; ++i) files[i] = readAll(fileOf(i));
        return true;
    }();
    (void)made;
    return files;
}

void exercise(Table& t) {
    TableIndex* index = t.indexes();
    if (!index) return;
    QStringList tags;
    for (int f = 0; f < index->fileCount(); ++f) tags += index->file(f)->tagNames();
    // Every entry takes at least a byte of the index file: a walk with more steps
    // than that circles, and the engine must have said so with its damage error.
    const qint64 bound = QFileInfo(fileOf(2)).size() + 16;
    for (const QString& tag : tags) {
        t.setOrderTag(tag);
        qint64 steps = 0;
        for (t.goTop(); !t.eof(); t.skip()) {
            if (++steps > bound) std::abort();
            if (steps < 500)
                for (int pos = 1; pos <= t.fieldCount(); ++pos) t.value(pos);
        }
        t.goBottom();
        for (int back = 0; !t.bof() && back < 50; ++back) t.skip(-1);
        t.seek(QString("12"));
        t.seek(QVariant::fromValue(Decimal::fromCents(-12550)));
        t.seek(QDate(2021, 3, 4));
        t.seek(true, true);
        if (!t.eof()) {
            t.setValue("CODIGO", "FUZZ");
            t.setValue("NOTA", QString("otra nota ").repeated(60));
            t.setValue("FECHA", QDate(2024, 2, 29));
        }
    }
    t.append();
    t.setValue("CODIGO", "NUEVO");
    t.setValue("IMPORTE", 77);
    t.setValue("NOTA", "memo nuevo");
    t.flush();
    index->check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray* sound = soundFiles();
    QByteArray files[3] = {sound[0], sound[1], sound[2]};
    // Each 4 input bytes: the file, a 16-bit position scaled over it, a new byte.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        QByteArray& file = files[data[i] % 3];
        const size_t at = ((size_t(data[i + 1]) << 8) | data[i + 2]) * size_t(file.size()) / 65536;
        file[int(at)] = char(data[i + 3]);
    }
    // A leftover pair cuts a file short.
    if (size % 4 == 2) {
        QByteArray& file = files[data[size - 2] % 3];
        file.truncate(int(data[size - 1]) * file.size() / 256);
    }
    for (int i = 0; i < 3; ++i) writeAll(fileOf(i), files[i]);
    try {
        Table t;
        if (t.open(fileOf(0))) exercise(t);
    } catch (const AppError&) {
    }
    return 0;
}
