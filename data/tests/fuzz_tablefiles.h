// The table the table targets damage (fuzz_table.cpp, fuzz_shared.cpp): a sound
// DBF with its memo file and its index file of five tags (text, number, date,
// joined text, logical), with enough records for interior index pages, and the
// input read as damage to it. Both targets take the same inputs, so each one's
// corpus seeds the other.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "engine/table.h"
#include "engine/tableindex.h"

namespace fuzztable {

inline const QString& folder() {
    static const QString path = [] {
        QString p = QDir::temp().filePath(QString("fuzz_table_%1").arg(::getpid()));
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

// 0: the DBF, 1: its memo file, 2: its index file.
inline QString fileOf(int which) {
    static const char* const names[] = {"t.dbf", "t.fpt", "t.cdx"};
    return QDir(folder()).filePath(names[which]);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline const QByteArray* soundFiles() {
    using namespace engine;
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

// Writes the sound files damaged as the input says. Each 4 input bytes: the file,
// a 16-bit position scaled over it, a new byte; a leftover pair cuts a file short.
inline void writeDamaged(const uint8_t* data, size_t size) {
    const QByteArray* sound = soundFiles();
    QByteArray files[3] = {sound[0], sound[1], sound[2]};
    for (size_t i = 0; i + 4 <= size; i += 4) {
        QByteArray& file = files[data[i] % 3];
        const size_t at = ((size_t(data[i + 1]) << 8) | data[i + 2]) * size_t(file.size()) / 65536;
        file[int(at)] = char(data[i + 3]);
    }
    if (size % 4 == 2) {
        QByteArray& file = files[data[size - 2] % 3];
        file.truncate(int(data[size - 1]) * file.size() / 256);
    }
    for (int i = 0; i < 3; ++i) writeAll(fileOf(i), files[i]);
}

// Every tag of every open index file of the table.
inline QStringList tagsOf(const engine::TableIndex& index) {
    QStringList tags;
    for (int f = 0; f < index.fileCount(); ++f) tags += index.file(f)->tagNames();
    return tags;
}

// Every entry takes at least a byte of the index file: a walk with more steps
// than that circles, and the engine must have said so with its damage error.
inline qint64 walkBound() { return QFileInfo(fileOf(2)).size() + 16; }

}  // namespace fuzztable
