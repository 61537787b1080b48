// Fuzzes whole index files: a sound file with a few tags is damaged at the places
// the input names, then opened, read every way and written to. Whatever the damage,
// the engine must refuse it with an AppError or carry on, and never touch memory it
// does not own.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/cdx.h"
#include "engine/error.h"

using namespace engine;

namespace {

FieldList fields() {
    FieldList f;
    f.append(FieldDesc{"K", 'C', 12, 0, 1});
    f.append(FieldDesc{"N", 'N', 8, 0, 13});
    return f;
}

QString scratch() {
    static const QString path =
        QDir::temp().filePath(QString("fuzz_cdx_%1.cdx").arg(::getpid()));
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A file with two tags whose trees have interior pages, built once.
const QByteArray& soundFile() {
    static const QByteArray bytes = [] {
        auto cdx = CdxFile::create(scratch(), fields());
        std::vector<QByteArray> records;
        for (int i = 0; i < 700; ++i)
            records.push_back(" " + QByteArray::number(i * 7 % 300).leftJustified(12) +
                              QByteArray::number(i % 50).rightJustified(8));
        cdx->createTags({{"k", "k"}, {"n", "n"}}, [&](const RecordVisitor& visit) {
            for (size_t i = 0; i < records.size(); ++i) visit(quint32(i + 1), records[i].constData());
        });
        cdx.reset();
        return readAll(scratch());
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray file = soundFile();
    // Each 3 input bytes: a 16-bit position (scaled over the file) and a new byte.
    for (size_t i = 0; i + 3 <= size; i += 3) {
        size_t at = ((size_t(data[i]) << 8) | data[i + 1]) * size_t(file.size()) / 65536;
        file[int(at)] = char(data[i + 2]);
    }
    if (size % 3 == 1) file.truncate(int(data[size - 1]) * file.size() / 256);
    QFile out(scratch());
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(file);
    out.close();
    try {
        auto cdx = CdxFile::open(scratch(), fields());
        for (const QString& name : cdx->tagNames()) {
            CdxTag* t = cdx->tag(name);
            if (!t) continue;
            t->checkStructure();
            IndexEntry e;
            int n = 0;
            t->forEach([&](const IndexEntry&) { return ++n < 5000; });
            t->seek("12", &e);
            if (t->last(&e)) t->prev(e, &e);
            if (t->first(&e)) t->next(e, &e);
            if (t->maintainable()) {
                for (quint32 i = 0; i < 120; ++i)
                    t->insert(QByteArray(t->keyLength(), char('0' + i % 10)), 900 + i);
                for (quint32 i = 0; i < 120; i += 2)
                    t->remove(QByteArray(t->keyLength(), char('0' + i % 10)), 900 + i);
            }
        }
    } catch (const AppError&) {
    }
    return 0;
}
