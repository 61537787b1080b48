// Files other programs wrote, or damage left, that the engine must read with the
// right value or refuse with the damage error naming the file: never a wrong key,
// a hang or a crash.
#include "engine/fpt.h"
#include "engine/keyexpr.h"
#include "engine/tableindex.h"
#include "testsupport.h"

#include <QDate>
#include <QFileInfo>

using namespace engine;
using testsupport::field;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// "error KIND FILE" for an AppError, else what `op` gives.
QString outcome(const std::function<QString()>& op) {
    try {
        return op();
    } catch (const AppError& e) {
        return QString("error %1 %2").arg(e.kind).arg(QFileInfo(e.fileName).fileName());
    }
}

QString shown(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
    if (v.userType() == QMetaType::QDate) return v.toDate().isValid() ? v.toDate().toString("yyyyMMdd") : "empty";
    return v.toString();
}

// A table of one record whose only field holds `text` as another program wrote it,
// indexed on `expression`: the value read and the record's key, as
// "VALUE | KEY" (the key as keyDisplay shows it, trailing blanks cut).
QString foreignField(const QString& folder, const FieldDesc& f, const QByteArray& text,
                     const QString& expression) {
    const QString path = QDir(folder).filePath("ajeno.dbf");
    QFile::remove(path);
    QFile::remove(QDir(folder).filePath("ajeno.cdx"));
    Table::create(path, {f});
    {
        Table t;
        t.open(path);
        t.append();
    }
    QByteArray bytes = readFile(path);
    const int recordStart = int(bytes.size()) - 1 - (1 + f.width);  // before the end-of-file byte
    bytes.replace(recordStart + 1, f.width, text.rightJustified(f.width));
    writeFile(path, bytes);

    Table t;
    t.open(path);
    t.goTop();
    const QString value = outcome([&] { return shown(t.value(1)); });
    const QString key = outcome([&] {
        t.createTags({{"k", expression}});
        CdxTag* tag = t.indexes()->findTag("K");
        IndexEntry e;
        if (!tag->first(&e)) return QString("no key");
        if (!t.indexes()->check().isEmpty()) return t.indexes()->check().join("; ");
        return QString::fromLatin1(keyDisplay(tag->keyType(), e.key)).trimmed();
    });
    return value + " | " + key;
}

// A table of `count` records keyed on CODIGO by tag XCOD, closed; its index file's path.
QString indexedTable(const QString& folder, int count) {
    const QString path = QDir(folder).filePath("libro.dbf");
    for (const char* suffix : {".dbf", ".cdx"}) QFile::remove(QDir(folder).filePath(QString("libro") + suffix));
    Table::create(path, {field("CODIGO", 'C', 10)});
    Table t;
    t.open(path);
    t.createTags({{"xcod", "codigo"}});
    for (int i = 0; i < count; ++i) {
        t.append();
        t.setValue(1, QString::number(i).rightJustified(6, '0'));
    }
    return QDir(folder).filePath("libro.cdx");
}

quint32 le32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// Every record in the order of tag XCOD, or the damage error; a walk that does not
// end within twice the records it could hold shows as "endless".
QString walkInOrder(const QString& folder, int count) {
    Table t;
    t.open(QDir(folder).filePath("libro.dbf"));
    t.setOrderTag("xcod");
    int seen = 0;
    for (t.goTop(); !t.eof(); t.skip())
        if (++seen > 2 * count) return "endless";
    return QString("%1 records").arg(seen);
}

}  // namespace

TEST(DamagedFiles, ReadWithTheRightValueOrRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString corrupt = QString("error %1 ").arg(KindCorrupt);
    const QString tooWide = QString("error %1 ").arg(KindDataWidth);
    const FieldDesc n20 = field("N", 'N', 20, 0), n20d2 = field("N", 'N', 20, 2), date = field("F", 'D', 8);
    struct Case {
        const char* what;
        std::function<QString()> run;
        QString expected;
    } cases[] = {
        // Numbers of 19 digits or more that other programs write: exact keys, or a
        // clear error where a 64-bit value cannot hold them.
        {"19 decimals in an N(20,0)", [&] { return foreignField(folder, n20, ".1111111111111111111", "n"); },
         "0.1111111111111111111 | 0.1111111111111111"},
        {"19 decimals in an N(20,0) as text", [&] { return foreignField(folder, n20, ".1111111111111111111", "str(n,20)"); },
         "0.1111111111111111111 | 0"},
        {"19 nines after the point", [&] { return foreignField(folder, n20, ".9999999999999999999", "str(n,20)"); },
         corrupt + "ajeno.dbf | 1"},
        {"20 digits", [&] { return foreignField(folder, n20, "99999999999999999999", "n"); },
         corrupt + "ajeno.dbf | 100000000000000000000"},
        {"20 digits as text", [&] { return foreignField(folder, n20, "99999999999999999999", "str(n,20)"); },
         corrupt + "ajeno.dbf | 99999999999999999999"},
        {"19 negative digits", [&] { return foreignField(folder, n20, "-9999999999999999999", "hb_ntos(n)"); },
         corrupt + "ajeno.dbf | -9999999999999999999"},
        {"18 digits without the field's decimals", [&] { return foreignField(folder, n20d2, "123456789012345678", "n"); },
         "123456789012345678 | 123456789012345680"},
        {"18 digits without the field's decimals as text",
         [&] { return foreignField(folder, n20d2, "123456789012345678", "str(n,20)"); },
         "123456789012345678 | " + tooWide},
        // A date that does not exist reads as the empty date, and is keyed as one.
        {"impossible date", [&] { return foreignField(folder, date, "20230230", "f"); }, "empty | "},
        {"impossible date as text", [&] { return foreignField(folder, date, "20230230", "dtos(f)"); }, "empty | "},
        {"junk date", [&] { return foreignField(folder, date, "2024-3-1", "f"); }, "empty | "},
        // An index leaf whose right neighbour is itself: the walk stops with the damage
        // error instead of circling for ever.
        {"self-linked leaf",
         [&] {
             const QString cdx = indexedTable(folder, 300);
             QByteArray bytes = readFile(cdx);
             int leaf = 1024;
             auto linkedLeaf = [&](int at) {
                 return bytes.at(at) == 2 && bytes.at(at + 1) == 0 && le32(bytes, at + 8) != 0xFFFFFFFFu;
             };
             while (leaf + 512 <= bytes.size() && !linkedLeaf(leaf)) leaf += 512;
             if (leaf + 512 > bytes.size()) return QString("no leaf with a neighbour");
             for (int i = 0; i < 4; ++i) bytes[leaf + 8 + i] = char((leaf >> (8 * i)) & 0xFF);
             writeFile(cdx, bytes);
             return outcome([&] { return walkInOrder(folder, 300); });
         },
         corrupt + "libro.cdx"},
        // A tag name stored by another program with a byte beyond ASCII ("\xDF", which
        // Unicode upper-cases to "SS") is found by its bytes and checked.
        {"tag name with 0xDF",
         [&] {
             const QString cdx = indexedTable(folder, 20);
             QByteArray bytes = readFile(cdx);
             const int at = bytes.indexOf("XCOD");
             if (at < 0 || bytes.indexOf("XCOD", at + 1) >= 0) return QString("tag name not stored once");
             bytes[at + 1] = '\xDF';
             writeFile(cdx, bytes);
             return outcome([&] {
                 Table t;
                 t.open(QDir(folder).filePath("libro.dbf"));
                 const QStringList problems = t.indexes()->check();
                 t.setOrderTag(QString::fromLatin1("x\xDF" "od"));
                 t.goTop();
                 return t.orderTag().toLatin1().toHex() + " " + t.value(1).toString().trimmed() + " " +
                        QString::number(problems.size());
             });
         },
         "58df4f44 000000 0"},
        // A memo longer than the reader takes is refused before it is written.
        {"oversized memo",
         [&] {
             const QString path = QDir(folder).filePath("notas.fpt");
             MemoFile::create(path);
             MemoFile memo;
             memo.open(path, false, false);
             const quint32 block = memo.write(0, QByteArray(int(kMaxMemoLength), 'x'));
             const QString longest = QString::number(memo.read(block).size());
             return longest + " | " + outcome([&] {
                        memo.write(block, QByteArray(int(kMaxMemoLength) + 1, 'y'));
                        return QString("written");
                    }) + (memo.read(block).startsWith('x') ? "kept" : "lost");
         },
         QString("%1 | %2notas.fptkept").arg(kMaxMemoLength).arg(tooWide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.expected);
    }
}
