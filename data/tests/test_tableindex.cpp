// Tables with their CDX files: opening, order selection, seek and filtered movement
// in tag order, every write keeping every tag, several processes writing at once, and
// the catalogue's tables read the same by index_dump and by numerova-db keys.
#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "engine/bytes.h"
#include "engine/cdx.h"
#include "engine/codepage.h"
#include "engine/locks.h"
#include "engine/tableindex.h"
#include "index_workload.h"
#include "testsupport.h"

using namespace engine;
using testsupport::field;

namespace {

class TableIndexTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// planctas as the chart of accounts keeps it, indexed by code and alias.
void makeChart(const QString& file, const QStringList& codes) {
    Table::create(file, {field("CODIGO", 'C', 15), field("DETALLE", 'C', 30), field("ALIAS", 'N', 3),
                         field("NIVEL", 'N', 1)});
    Table t;
    ASSERT_TRUE(t.open(file, OpenMode::Exclusive));
    int alias = 0;
    for (const QString& c : codes) {
        t.append();
        t.setValue("CODIGO", c);
        t.setValue("DETALLE", "Cuenta " + c);
        t.setValue("ALIAS", c.isEmpty() ? 0 : ++alias % 4);
        t.setValue("NIVEL", c.count('.') - c.count(".0") + 1);
    }
    t.createTags({{"codigo", "codigo"}, {"alias", "alias"}});
    t.close();
}

const QStringList kChart{"2.0.0.00.00", "1.0.0.00.00", "1.1.0.00.00", "", "1.1.1.00.00",
                         "1.2.0.00.00", "1.1.2.00.00", "3.0.0.00.00"};

// Adds to `cdx` a tag on a field the chart lacks, which no write of the chart can keep.
void addTagOnAMissingField(const QString& table, const QString& cdx) {
    Table r;
    ASSERT_TRUE(r.open(table, OpenMode::Exclusive));
    FieldList other = r.fields();
    other.append(field("OTRO", 'C', 5));
    other.back().offset = other[other.size() - 2].offset + other[other.size() - 2].width;
    r.close();
    CdxFile::open(cdx, other)->createTag("otro", "otro", [](const RecordVisitor&) {});
}

std::vector<quint32> walk(Table& t) {
    std::vector<quint32> order;
    for (t.goTop(); !t.eof(); t.skip()) order.push_back(t.recNo());
    return order;
}

std::vector<quint32> walkBack(Table& t) {
    std::vector<quint32> order;
    for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) {
        order.push_back(t.recNo());
        if (order.size() > 100) break;
    }
    return order;
}

TEST_F(TableIndexTest, OpeningAndChoosingOrders) {
    makeChart(path("planctas.dbf"), kChart);
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    // The same-named index is open, but no order is controlling.
    ASSERT_NE(t.indexes(), nullptr);
    EXPECT_EQ(t.orderTag(), QString());
    EXPECT_EQ(walk(t), std::vector<quint32>({1, 2, 3, 4, 5, 6, 7, 8}));

    // Adding the index file (the same one) makes its first tag controlling.
    t.addIndex("planctas");
    EXPECT_EQ(t.orderTag(), QString("CODIGO"));
    EXPECT_EQ(walk(t), std::vector<quint32>({4, 2, 3, 5, 7, 6, 1, 8}));
    EXPECT_EQ(walkBack(t), std::vector<quint32>({8, 1, 6, 7, 5, 3, 2, 4}));

    t.setOrderTag("ALIAS");
    EXPECT_EQ(t.orderTag(), QString("ALIAS"));
    EXPECT_EQ(walk(t), std::vector<quint32>({4, 5, 1, 6, 2, 7, 3, 8}));

    // A name the file lacks gives natural order, without an error.
    t.setOrderTag("nosuchtag");
    EXPECT_EQ(t.orderTag(), QString());
    EXPECT_EQ(walk(t), std::vector<quint32>({1, 2, 3, 4, 5, 6, 7, 8}));

    EXPECT_EQ(testsupport::errorOf([&] { t.addIndex("missing"); }).kind, KindOpen);
    EXPECT_EQ(testsupport::errorOf([&] { t.seek("1"); }).kind, KindArgument);  // no order to seek on
}

TEST_F(TableIndexTest, SeekOnTheControllingOrder) {
    makeChart(path("planctas.dbf"), kChart);
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    t.addIndex("planctas");
    struct Case {
        const char* tag;
        QVariant value;
        bool soft;
        bool found;
        quint32 recno;  // where it stands after; 0: end of file
    } cases[] = {
        {"codigo", "1.1", false, true, 3},            // prefix: the first code beginning so
        {"codigo", "1.1.1.00.00", false, true, 5},    // the whole code
        {"codigo", "1.1.1.00.00    ", false, true, 5},  // trailing blanks count...
        {"codigo", "1.1 ", false, false, 0},          // ...also where they do not match
        {"codigo", "1.3", false, false, 0},           // absent: end of file
        {"codigo", "1.3", true, false, 1},            // soft: the next code, 2.0.0.00.00
        {"codigo", "9", true, false, 0},              // soft past the last: end of file
        {"codigo", "", false, true, 4},               // empty text: the first key (blank code)
        {"codigo", QString(15, ' '), false, true, 4}, // the blank key of a free record
        {"codigo", 1, false, false, 0},               // a number on a text tag finds nothing
        {"alias", 2, false, true, 2},
        {"alias", 2.0, false, true, 2},
        {"alias", 9, false, false, 0},
        {"alias", 0, false, true, 4},
        {"alias", "2", false, false, 0},              // a text on a number tag finds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.tag, c.value.toString()).toStdString());
        t.setOrderTag(c.tag);
        t.goTop();
        EXPECT_EQ(t.seek(c.value, c.soft), c.found);
        EXPECT_EQ(t.eof(), c.recno == 0);
        if (c.recno) {
            EXPECT_EQ(t.recNo(), c.recno);
        }
    }
}

TEST_F(TableIndexTest, FilteredMovementAndSeekInTagOrder) {
    makeChart(path("planctas.dbf"), kChart);
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    t.addIndex("planctas");
    // Leave out the blank record and level-1 accounts.
    t.setFilter([](const Table& r) { return r.value("NIVEL").toInt() > 1; }, "NIVEL > 1");
    EXPECT_EQ(walk(t), std::vector<quint32>({3, 5, 7, 6}));
    EXPECT_EQ(walkBack(t), std::vector<quint32>({6, 7, 5, 3}));
    t.goTop();
    t.skip(2);
    EXPECT_EQ(t.recNo(), 7u);
    t.skip(-1);
    EXPECT_EQ(t.recNo(), 5u);

    // The seek lands on the first passing record from the place found; it is found
    // only when that record still begins with the text sought.
    EXPECT_TRUE(t.seek("1.1"));
    EXPECT_EQ(t.recNo(), 3u);
    EXPECT_TRUE(t.seek("1"));  // 1.0.0.00.00 fails the filter: 1.1.0.00.00 follows
    EXPECT_EQ(t.recNo(), 3u);
    EXPECT_FALSE(t.seek("2"));  // 2.0.0.00.00 fails, and nothing after it passes
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.seek("1.2.1", true));  // soft: nothing passing from there on
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.seek("1.1.3", true));  // soft: stops on 1.2.0.00.00, which passes
    EXPECT_EQ(t.recNo(), 6u);

    // Writing the key field moves the record to its new place in the order.
    t.clearFilter();
    ASSERT_TRUE(t.seek("1.1.1"));
    ASSERT_TRUE(t.lockRecord());
    t.setValue("CODIGO", "2.5.0.00.00");
    t.unlockAll();
    t.skip();
    EXPECT_EQ(t.recNo(), 8u);  // after 2.5 comes 3.0.0.00.00
    t.skip(-2);
    EXPECT_EQ(t.recNo(), 1u);  // before 2.5: 2.0.0.00.00
    EXPECT_TRUE(t.seek("2.5"));
    EXPECT_EQ(t.recNo(), 5u);
    EXPECT_EQ(t.indexes()->check(), QStringList());
}

// A shared append updates the tags before the record and its count reach the file.
// Another workstation reading in between, or the file of an appender killed there,
// shows a tag entry for a record beyond the count: movement and seek in tag order
// pass over it instead of ending at it.
TEST_F(TableIndexTest, EntriesOfRecordsBeyondTheCountArePassedOver) {
    struct Case {
        const char* what;
        bool recordWritten;  // killed after writing the record, or before
    } cases[] = {{"record written, count not", true}, {"neither record nor count", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("planctas.dbf"));
        QFile::remove(path("planctas.cdx"));
        makeChart(path("planctas.dbf"), kChart);
        const QByteArray eightRecords = testsupport::readFile(path("planctas.dbf"));
        {
            Table w;
            ASSERT_TRUE(w.open(path("planctas"), OpenMode::Shared));
            ASSERT_TRUE(w.append());
            w.setValue("CODIGO", "1.1.5.00.00");  // between records 7 and 6 in code order
        }
        if (c.recordWritten) {
            QByteArray bytes = testsupport::readFile(path("planctas.dbf"));
            bytes.replace(4, 4, eightRecords.mid(4, 4));
            testsupport::writeFile(path("planctas.dbf"), bytes);
        } else {
            testsupport::writeFile(path("planctas.dbf"), eightRecords);
        }

        Table t;
        ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
        t.addIndex("planctas");
        ASSERT_EQ(t.recCount(), 8u);
        EXPECT_EQ(walk(t), std::vector<quint32>({4, 2, 3, 5, 7, 6, 1, 8}));
        EXPECT_EQ(walkBack(t), std::vector<quint32>({8, 1, 6, 7, 5, 3, 2, 4}));
        EXPECT_FALSE(t.seek("1.1.5"));
        EXPECT_TRUE(t.eof());
        EXPECT_FALSE(t.seek("1.1.5", true));  // soft: the next real code
        EXPECT_EQ(t.recNo(), 6u);
        EXPECT_TRUE(t.seek("1.2"));
        EXPECT_EQ(t.recNo(), 6u);
        t.goBottom();
        t.skip(-3);
        EXPECT_EQ(t.recNo(), 7u);
        t.skip();
        EXPECT_EQ(t.recNo(), 6u);
    }
}

// An entry whose record no longer holds its key (a damaged file's, or one left by a
// writer of another program) must not hide a record that really matches: the seek
// lands on it first, then goes on through the entries of equal key.
TEST_F(TableIndexTest, AStaleFirstEntryDoesNotHideARealMatch) {
    makeChart(path("planctas.dbf"), kChart);
    const QByteArray before = testsupport::readFile(path("planctas.dbf"));
    {
        Table w;
        ASSERT_TRUE(w.open(path("planctas"), OpenMode::Shared));
        w.goTo(1);
        ASSERT_TRUE(w.lockRecord());
        w.setValue("CODIGO", "1.1.0.00.00");  // record 3's code, sorting before it
    }
    testsupport::writeFile(path("planctas.dbf"), before);  // record 1 keeps 2.0.0.00.00

    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    t.setOrderTag("codigo");
    for (const char* sought : {"1.1.0.00.00", "1.1.0"}) {
        SCOPED_TRACE(sought);
        EXPECT_TRUE(t.seek(sought));
        EXPECT_EQ(t.recNo(), 3u);
    }
    EXPECT_FALSE(t.seek("1.3"));
    EXPECT_TRUE(t.eof());
}

// A key write changes the index before the record's bytes; a process killed between
// the two leaves the record under its new key in the tag while it still holds the old
// one. A walk must go on from the entry it stands on: stepping on from the record's
// own key would go back to where that key sorts and walk in a circle (or skip).
TEST_F(TableIndexTest, AWalkGoesOnFromTheEntryItStandsOn) {
    makeChart(path("planctas.dbf"), kChart);
    const QByteArray before = testsupport::readFile(path("planctas.dbf"));
    {
        Table w;
        ASSERT_TRUE(w.open(path("planctas"), OpenMode::Shared));
        w.goTo(2);
        ASSERT_TRUE(w.lockRecord());
        w.setValue("CODIGO", "9.0.0.00.00");
    }
    testsupport::writeFile(path("planctas.dbf"), before);  // the record write never happened

    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    t.setOrderTag("codigo");
    std::vector<quint32> forward, backward;
    for (t.goTop(); !t.eof() && forward.size() < 20; t.skip()) forward.push_back(t.recNo());
    for (t.goBottom(); !t.bof() && !t.eof() && backward.size() < 20; t.skip(-1))
        backward.push_back(t.recNo());
    EXPECT_EQ(forward, std::vector<quint32>({4, 3, 5, 7, 6, 1, 8, 2}));
    EXPECT_EQ(backward, std::vector<quint32>({2, 8, 1, 6, 7, 5, 3, 4}));
}

// A shared walk in a tag's order sees what another workstation wrote since its last
// step: a record appended ahead of it, a record whose key moved behind it, a change of
// a record ahead that left its key alone; and it ends past the count as it is now.
TEST_F(TableIndexTest, AWalkSeesAnotherWorkstationsAppendsAndChanges) {
    makeChart(path("planctas.dbf"), kChart);
    Table reader, writer;
    ASSERT_TRUE(reader.open(path("planctas"), OpenMode::Shared));
    ASSERT_TRUE(writer.open(path("planctas"), OpenMode::Shared));
    reader.setOrderTag("codigo");
    reader.goTop();
    reader.skip();
    ASSERT_EQ(reader.recNo(), 2u);  // 1.0.0.00.00

    ASSERT_TRUE(writer.append({{1, "1.1.5.00.00"}, {2, "Nueva"}}));  // record 9
    writer.goTo(1);
    ASSERT_TRUE(writer.lockRecord());
    writer.setValue("CODIGO", "0.5.0.00.00");  // from the end to before the walk
    writer.goTo(6);
    ASSERT_TRUE(writer.lockRecord());
    writer.setValue("DETALLE", "Cambiada");
    writer.unlockAll();

    std::vector<quint32> seen;
    QString detalle6;
    for (reader.skip(); !reader.eof(); reader.skip()) {
        seen.push_back(reader.recNo());
        if (reader.recNo() == 6) detalle6 = reader.value("DETALLE").toString().trimmed();
    }
    EXPECT_EQ(seen, std::vector<quint32>({3, 5, 7, 9, 6, 8}));
    EXPECT_EQ(detalle6, QString("Cambiada"));
    EXPECT_EQ(reader.recNo(), 10u);

    ASSERT_TRUE(writer.append({{1, "9.0.0.00.00"}}));  // record 10, after the last
    reader.goBottom();
    EXPECT_EQ(reader.recNo(), 10u);
}

// A seek lands on the entry it found, and the walk goes on from there, even when the
// walk stood on the same record before another workstation gave it a new key.
TEST_F(TableIndexTest, AWalkGoesOnFromWhereASeekLanded) {
    makeChart(path("planctas.dbf"), kChart);
    Table reader, writer;
    ASSERT_TRUE(reader.open(path("planctas"), OpenMode::Shared));
    ASSERT_TRUE(writer.open(path("planctas"), OpenMode::Shared));
    reader.setOrderTag("codigo");
    reader.goTop();
    reader.skip();
    ASSERT_EQ(reader.recNo(), 2u);  // 1.0.0.00.00
    writer.goTo(2);
    ASSERT_TRUE(writer.lockRecord());
    writer.setValue("CODIGO", "2.5.0.00.00");  // now between records 1 and 8
    writer.unlockAll();
    ASSERT_TRUE(reader.seek("2.5"));
    ASSERT_EQ(reader.recNo(), 2u);
    reader.skip();
    EXPECT_EQ(reader.recNo(), 8u);
    ASSERT_TRUE(reader.seek("2.5"));
    reader.skip(-1);
    EXPECT_EQ(reader.recNo(), 1u);
}

// Codes for walks over several leaves: record i holds the code i * 10, padded with
// letters so that the leaves hold few keys, and the text "r<i>".
struct Fila {
    QString codigo, detalle;
};
using Modelo = std::map<quint32, Fila>;
using Visto = std::vector<std::pair<quint32, QString>>;  // record and its text

QString codigoDe(int n) { return QString("%1").arg(n, 6, 10, QChar('0')) + QString(24, 'x'); }

void makeCodes(const QString& file, int n, Modelo* modelo) {
    Table::create(file, {field("CODIGO", 'C', 30), field("DETALLE", 'C', 12)}, true);
    Table t;
    ASSERT_TRUE(t.open(file, OpenMode::Exclusive));
    modelo->clear();
    for (int i = 1; i <= n; ++i) {
        const Fila f{codigoDe(i * 10), QString("r%1").arg(i)};
        t.append({{1, f.codigo}, {2, f.detalle}});
        (*modelo)[quint32(i)] = f;
    }
    t.createTags({{"codigo", "codigo"}});
}

// What a walk in code order visits, blank records left out.
Visto enOrden(const Modelo& m, bool forward) {
    std::vector<std::pair<QString, quint32>> keys;
    for (const auto& r : m)
        if (!r.second.detalle.isEmpty()) keys.push_back({r.second.codigo.leftJustified(30), r.first});
    std::sort(keys.begin(), keys.end());
    if (!forward) std::reverse(keys.begin(), keys.end());
    Visto v;
    for (const auto& k : keys) v.push_back({k.second, m.at(k.second).detalle});
    return v;
}

// A shared walk in a tag's order reads a leaf's entries and records at once. Whatever
// another workstation writes between that read and a step is what the step sees, as a
// walk that read each record at its step would: wherever the walk stands in its leaf,
// forward and backward, under a filter that leaves blank records out.
TEST_F(TableIndexTest, AWalkThatReadsAheadSeesWhatWasWrittenBeforeEachStep) {
    constexpr int kRecords = 48;
    // Writes through `w`, and into the model, a change near entry `i` of the walk `o`.
    using Cambio = std::function<bool(Table& w, Modelo& m, const Visto& o, size_t i, bool forward)>;
    auto escribir = [](Table& w, Modelo& m, quint32 r, const Fila& f) {
        w.goTo(r);
        EXPECT_TRUE(w.lockRecord());
        w.setValues({{1, f.codigo}, {2, f.detalle}});
        w.unlockAll();
        m[r] = f;
    };
    auto anadir = [](Table& w, Modelo& m, const Fila& f) {
        EXPECT_TRUE(w.append({{1, f.codigo}, {2, f.detalle}}));
        w.unlockAll();
        m[w.recNo()] = f;
    };
    // The code half-way between entry j of the walk and the one after it.
    auto entre = [](const Modelo& m, const Visto& o, size_t j, bool forward) {
        return codigoDe(m.at(o[j].first).codigo.left(6).toInt() + (forward ? 5 : -5));
    };
    struct Case {
        const char* what;
        Cambio cambio;
    } cases[] = {
        {"a record ahead takes another text",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool) {
             if (i + 3 >= o.size()) return false;
             escribir(w, m, o[i + 3].first, {m[o[i + 3].first].codigo, "cambiado"});
             return true;
         }},
        {"a record ahead moves behind the walk",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool forward) {
             if (i + 3 >= o.size()) return false;
             escribir(w, m, o[i + 3].first, {codigoDe(forward ? 1 : 999999), "movido"});
             return true;
         }},
        {"a record behind moves ahead",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool forward) {
             if (i == 0) return false;
             escribir(w, m, o[i - 1].first, {codigoDe(forward ? 999999 : 1), "movido"});
             return true;
         }},
        {"a record ahead is blanked",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool) {
             if (i + 2 >= o.size()) return false;
             escribir(w, m, o[i + 2].first, {"", ""});
             return true;
         }},
        {"a record is appended just ahead",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool forward) {
             if (i + 1 >= o.size()) return false;
             anadir(w, m, {entre(m, o, i + 1, forward), "nuevo"});
             return true;
         }},
        {"a record is appended leaves ahead",
         [&](Table& w, Modelo& m, const Visto& o, size_t i, bool forward) {
             if (i + 30 >= o.size()) return false;
             anadir(w, m, {entre(m, o, i + 30, forward), "nuevo"});
             return true;
         }},
    };
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            for (size_t stop = 1; stop < kRecords; ++stop) {
                SCOPED_TRACE(QString("%1, %2, after %3 steps")
                                 .arg(c.what, forward ? "forward" : "backward")
                                 .arg(stop)
                                 .toStdString());
                Modelo m;
                ASSERT_NO_FATAL_FAILURE(makeCodes(path("codigos.dbf"), kRecords, &m));
                Table reader, writer;
                ASSERT_TRUE(reader.open(path("codigos"), OpenMode::Shared));
                ASSERT_TRUE(writer.open(path("codigos"), OpenMode::Shared));
                reader.setOrderTag("codigo");
                reader.setFilter([](const Table& t) { return !t.value(2).toString().trimmed().isEmpty(); },
                                 "DETALLE no vacío");
                const Visto antes = enOrden(m, forward);
                Visto visto;
                auto visitar = [&] {
                    visto.push_back({reader.recNo(), reader.value(2).toString().trimmed()});
                };
                auto paso = [&] { reader.skip(forward ? 1 : -1); };
                auto sigue = [&] { return !reader.eof() && !reader.bof(); };
                forward ? reader.goTop() : reader.goBottom();
                for (; sigue() && visto.size() < stop; paso()) visitar();
                ASSERT_EQ(visto, Visto(antes.begin(), antes.begin() + std::ptrdiff_t(stop)));
                if (!c.cambio(writer, m, antes, stop - 1, forward)) continue;
                for (; sigue(); paso()) visitar();
                // From the entry it stood on, the walk goes on through the table as it is now.
                const Visto despues = enOrden(m, forward);
                Visto esperado(antes.begin(), antes.begin() + std::ptrdiff_t(stop));
                auto desde = std::find_if(despues.begin(), despues.end(),
                                          [&](const auto& v) { return v.first == antes[stop - 1].first; });
                ASSERT_NE(desde, despues.end());
                esperado.insert(esperado.end(), desde + 1, despues.end());
                EXPECT_EQ(visto, esperado);
            }
        }
    }
}

// A leaf's records are read in as few reads as their places allow: neighbours in one
// read, records far apart each in a read of its own, a long run cut into several.
// However they lie, each step hands over the record its entry names.
TEST_F(TableIndexTest, AWalkReadsALeafsRecordsWhereverTheyLie) {
    constexpr int kRecords = 1500;
    Table::create(path("lejos.dbf"), {field("ID", 'N', 6), field("CERCA", 'N', 4), field("LEJOS", 'N', 4),
                                      field("RELLENO", 'C', 240)});
    {
        Table t;
        ASSERT_TRUE(t.open(path("lejos"), OpenMode::Exclusive));
        for (int i = 1; i <= kRecords; ++i)
            ASSERT_TRUE(t.append({{1, i}, {2, i % 30}, {3, i % 50}, {4, QString("r%1").arg(i)}}));
        t.createTags({{"id", "id"},
                      {"cerca", "Str(cerca, 4) + Str(id, 6)"},
                      {"lejos", "Str(lejos, 4) + Str(id, 6)"}});
    }
    struct Case {
        const char* tag;
        int grupo;  // the records of one leaf lie this many apart (0: one after the other)
    } cases[] = {{"id", 0}, {"cerca", 30}, {"lejos", 50}};
    Table t;
    ASSERT_TRUE(t.open(path("lejos"), OpenMode::Shared));
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> orden;  // (group, record)
        for (int i = 1; i <= kRecords; ++i) orden.push_back({c.grupo ? i % c.grupo : 0, i});
        std::sort(orden.begin(), orden.end());
        std::vector<quint32> esperado;
        for (const auto& o : orden) esperado.push_back(quint32(o.second));
        t.setOrderTag(c.tag);
        for (bool forward : {true, false}) {
            SCOPED_TRACE(QString("%1 %2").arg(c.tag, forward ? "forward" : "backward").toStdString());
            std::vector<quint32> visto;
            int ajenos = 0;
            forward ? t.goTop() : t.goBottom();
            for (; !t.eof() && !t.bof(); t.skip(forward ? 1 : -1)) {
                visto.push_back(t.recNo());
                const QString relleno = t.value(4).toString().trimmed();
                if (t.value(1).toUInt() != t.recNo() || relleno != QString("r%1").arg(t.recNo())) ++ajenos;
            }
            if (!forward) std::reverse(visto.begin(), visto.end());
            EXPECT_EQ(visto, esperado);
            EXPECT_EQ(ajenos, 0) << "records handed over under another record's entry";
        }
    }
}

// A writer that locks a record reads it afresh under its lock, never as a walk read it
// ahead: another workstation's change made after that read, before or after the walk
// stepped onto the record, is kept beside the writer's own.
TEST_F(TableIndexTest, ALockAfterTheReadAheadKeepsAnotherWritersChange) {
    for (bool stepFirst : {false, true}) {
        SCOPED_TRACE(stepFirst ? "changed after the step" : "changed before the step");
        Modelo m;
        ASSERT_NO_FATAL_FAILURE(makeCodes(path("codigos.dbf"), 20, &m));
        Table a, b;
        ASSERT_TRUE(a.open(path("codigos"), OpenMode::Shared));
        ASSERT_TRUE(b.open(path("codigos"), OpenMode::Shared));
        a.setOrderTag("codigo");
        a.goTop();
        a.skip();  // the leaf is read ahead: records 2 to the end of it
        ASSERT_EQ(a.recNo(), 2u);
        if (stepFirst) a.skip();
        b.goTo(3);
        ASSERT_TRUE(b.lockRecord());
        b.setValue("DETALLE", "de b");
        b.unlockAll();
        if (!stepFirst) a.skip();
        ASSERT_EQ(a.recNo(), 3u);
        ASSERT_TRUE(a.lockRecord());
        EXPECT_EQ(a.value("DETALLE").toString().trimmed(), QString("de b"));
        a.setValue("CODIGO", codigoDe(35));
        a.unlockAll();
        a.skip();
        EXPECT_EQ(a.recNo(), 4u);

        Table c;
        ASSERT_TRUE(c.open(path("codigos"), OpenMode::Shared));
        c.goTo(3);
        EXPECT_EQ(c.value("DETALLE").toString().trimmed(), QString("de b"));
        EXPECT_EQ(c.value("CODIGO").toString(), codigoDe(35));
        EXPECT_EQ(c.indexes()->check(), QStringList());
    }
}

// Another process's writes reach a walk that read them ahead at its next step once
// they are a few milliseconds old, with no lock taken in between: a record ahead that
// takes another text, and one ahead whose key moves behind the walk.
TEST_F(TableIndexTest, AWalkSeesAnotherProcesssWritesAtItsNextStep) {
    Modelo m;
    ASSERT_NO_FATAL_FAILURE(makeCodes(path("codigos.dbf"), 20, &m));
    Table reader;
    ASSERT_TRUE(reader.open(path("codigos"), OpenMode::Shared));
    reader.setOrderTag("codigo");
    reader.goTop();
    reader.skip();  // the leaf is read ahead: records 2 to the end of it
    ASSERT_EQ(reader.recNo(), 2u);

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(testsupport::binaryDir() + "/data/tests/table_child", QStringList());
    ASSERT_TRUE(other.waitForStarted());
    auto ask = [&other](const QString& line) {
        other.write((line + "\n").toUtf8());
        other.waitForBytesWritten();
        while (!other.canReadLine())
            if (!other.waitForReadyRead(60000)) return QString("error no answer");
        return QString::fromUtf8(other.readLine()).trimmed();
    };
    auto write = [&](quint32 recno, const QString& field, const QString& value) {
        for (const QString& line : {QString("goto %1").arg(recno), QString("rlock"),
                                    QString("set %1 %2").arg(field, value), QString("unlock")})
            ASSERT_EQ(ask(line), QString("ok")) << line.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };
    ASSERT_EQ(ask("open " + path("codigos.dbf") + " shared"), QString("ok"));

    ASSERT_NO_FATAL_FAILURE(write(3, "DETALLE", "otro"));
    reader.skip();
    EXPECT_EQ(reader.recNo(), 3u);
    EXPECT_EQ(reader.value("DETALLE").toString().trimmed(), QString("otro"));

    ASSERT_NO_FATAL_FAILURE(write(5, "CODIGO", codigoDe(1)));
    reader.skip();
    EXPECT_EQ(reader.recNo(), 4u);
    reader.skip();
    EXPECT_EQ(reader.recNo(), 6u);

    other.write("quit\n");
    other.closeWriteChannel();
    other.waitForFinished();
}

// A write through another table of this process is seen at the walk's very next step,
// however soon, even when its record lock was taken before the walk read ahead.
TEST_F(TableIndexTest, AWalkSeesThisProcesssWritesAtOnce) {
    Modelo m;
    ASSERT_NO_FATAL_FAILURE(makeCodes(path("codigos.dbf"), 20, &m));
    Table reader, writer;
    ASSERT_TRUE(reader.open(path("codigos"), OpenMode::Shared));
    ASSERT_TRUE(writer.open(path("codigos"), OpenMode::Shared));
    writer.goTo(3);
    ASSERT_TRUE(writer.lockRecord());
    reader.setOrderTag("codigo");
    reader.goTop();
    reader.skip();  // the leaf is read ahead: records 2 to the end of it
    ASSERT_EQ(reader.recNo(), 2u);
    writer.setValue("DETALLE", "de este");
    reader.skip();
    EXPECT_EQ(reader.recNo(), 3u);
    EXPECT_EQ(reader.value("DETALLE").toString().trimmed(), QString("de este"));
}

// A key write that the index refuses leaves the record as it was, and the walk where
// the record's entry is. Here a tag made for another table's fields cannot be kept,
// so every write is refused.
TEST_F(TableIndexTest, ARefusedKeyWriteLeavesTheWalkWhereItWas) {
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        QFile::remove(path("planctas.dbf"));
        QFile::remove(path("planctas.cdx"));
        makeChart(path("planctas.dbf"), kChart);
        ASSERT_NO_FATAL_FAILURE(addTagOnAMissingField(path("planctas"), path("planctas.cdx")));
        Table t;
        ASSERT_TRUE(t.open(path("planctas"), mode));
        t.setOrderTag("codigo");
        t.goTop();
        t.skip();
        ASSERT_EQ(t.recNo(), 2u);
        if (mode == OpenMode::Shared) {
            ASSERT_TRUE(t.lockRecord());
        }
        EXPECT_THROW(t.setValue("CODIGO", "9.0.0.00.00"), AppError);
        EXPECT_EQ(t.value("CODIGO").toString().trimmed(), QString("1.0.0.00.00"));
        t.skip();
        EXPECT_EQ(t.recNo(), 3u);
        t.skip(-1);
        EXPECT_EQ(t.recNo(), 2u);
        t.skip(-1);
        EXPECT_EQ(t.recNo(), 4u);
    }

    // The tag that cannot be kept in a second index file: the write is refused before
    // the first file's tags take it.
    QFile::remove(path("planctas.dbf"));
    QFile::remove(path("planctas.cdx"));
    makeChart(path("planctas.dbf"), kChart);
    ASSERT_TRUE(QFile::copy(path("planctas.cdx"), path("otro.cdx")));
    ASSERT_NO_FATAL_FAILURE(addTagOnAMissingField(path("planctas"), path("otro.cdx")));
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    t.addIndex("otro");
    t.setOrderTag("codigo");
    t.goTo(2);
    ASSERT_TRUE(t.lockRecord());
    EXPECT_THROW(t.setValue("CODIGO", "9.0.0.00.00"), AppError);
    QStringList ownProblems;
    for (const QString& p : t.indexes()->check())
        if (p.startsWith("planctas.cdx")) ownProblems << p;
    EXPECT_EQ(ownProblems, QStringList());
}

// Another workstation holds the index lock while its change is half on disk: the
// header already points past the pages it has yet to write. A shared open reads the
// index only once that lock is free, never the half-written file.
TEST_F(TableIndexTest, ASharedOpenReadsTheIndexUnderTheTablesIndexLock) {
    makeChart(path("planctas.dbf"), kChart);
    const QByteArray whole = testsupport::readFile(path("planctas.cdx"));
    const int writer = ::open(QFile::encodeName(path("planctas.dbf")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kIndexLock;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &fl), 0);
    testsupport::writeFile(path("planctas.cdx"), whole.left(1024));
    // The open runs beside; once it pauses between its asks for the lock, the
    // writer finishes its change and lets go.
    Table t;
    std::atomic<pid_t> opener{0};
    bool opened = false;
    QString failure;
    std::thread open([&] {
        opener = pid_t(::syscall(SYS_gettid));
        try {
            opened = t.open(path("planctas"), OpenMode::Shared);
        } catch (const AppError& e) {
            failure = e.what();
        }
    });
    while (opener == 0) std::this_thread::yield();
    EXPECT_TRUE(testsupport::waitUntilPausing(opener)) << "the open never waited for the lock";
    testsupport::writeFile(path("planctas.cdx"), whole);
    fl.l_type = F_UNLCK;
    ::fcntl(writer, F_OFD_SETLK, &fl);
    ::close(writer);
    open.join();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(opened);
    t.setOrderTag("codigo");
    EXPECT_EQ(walk(t), std::vector<quint32>({4, 2, 3, 5, 7, 6, 1, 8}));
}

TEST_F(TableIndexTest, AnExclusiveTableWritesItsIndexWhenFlushedOrClosed) {
    makeChart(path("planctas.dbf"), kChart);
    const QByteArray before = testsupport::readFile(path("planctas.cdx"));
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Exclusive));
    t.addIndex("planctas");
    for (int i = 0; i < 300; ++i) {  // enough for the tags to split pages
        t.append();
        t.setValue("CODIGO", QString("4.%1").arg(i));
        t.setValue("ALIAS", i % 7);
    }
    ASSERT_TRUE(t.seek("4.299"));  // seen at once by the table itself...
    EXPECT_EQ(testsupport::readFile(path("planctas.cdx")), before);  // ...not yet on disk
    t.flush();
    EXPECT_NE(testsupport::readFile(path("planctas.cdx")), before);
    t.goTop();
    ASSERT_TRUE(t.seek("4.15"));
    t.setValue("CODIGO", "0.1");
    t.close();

    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Shared));
    EXPECT_EQ(t.indexes()->check(), QStringList());
    t.addIndex("planctas");
    EXPECT_TRUE(t.seek("0.1"));
    EXPECT_FALSE(t.seek("4.15 "));
}

// A close whose writes fail (here: no file may grow) reports the failure and still
// closes: the table is not left open, holding its locks, without its index.
TEST_F(TableIndexTest, AFailedCloseStillClosesTheTable) {
    makeChart(path("planctas.dbf"), kChart);
    Table t;
    ASSERT_TRUE(t.open(path("planctas"), OpenMode::Exclusive));
    for (int i = 0; i < 300; ++i) {  // pages and records held back until the close
        t.append();
        t.setValue("CODIGO", QString("4.%1").arg(i));
    }
    const qint64 limit = std::max(QFileInfo(path("planctas.dbf")).size(), QFileInfo(path("planctas.cdx")).size());
    const int kind = testsupport::errorWithFileLimit(limit, [&] { t.close(); }).kind;
    EXPECT_TRUE(kind == KindWrite) << kind;
    EXPECT_FALSE(t.isOpen());
    Table again;
    EXPECT_TRUE(again.open(path("planctas"), OpenMode::Exclusive));
}

// The keys a tag must hold, computed from the records alone.
std::vector<std::pair<QByteArray, quint32>> expectedKeys(const KeyExpression& e,
                                                         const std::vector<QByteArray>& model) {
    std::vector<std::pair<QByteArray, quint32>> keys;
    for (size_t i = 0; i < model.size(); ++i) keys.emplace_back(e.evaluate(model[i]), quint32(i + 1));
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(TableIndexTest, RandomWritesAgreeWithAModel) {
    const QString file = path("work.dbf");
    Table::create(file, workload::fields());
    Table t;
    ASSERT_TRUE(t.open(file, OpenMode::Shared));
    ASSERT_TRUE(t.lockFile());
    t.createTags(workload::tags());
    t.unlockAll();

    std::mt19937 rng(2024);
    workload::Tally tally;
    std::vector<QByteArray> model;  // every record's bytes, as last written
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 1000; ++i) {
            quint32 changed = workload::randomOp(t, rng, tally);
            if (!changed) continue;
            t.goTo(changed);
            if (changed > model.size()) model.resize(changed);
            model[changed - 1] = t.recordBytes();
        }
        ASSERT_EQ(t.indexes()->check(), QStringList()) << "batch " << batch;

        // Seeks on every tag agree with the model.
        for (const TagDefinition& d : workload::tags()) {
            t.setOrderTag(d.name);
            CdxTag* tag = t.indexes()->controlling();
            const auto keys = expectedKeys(tag->expression(), model);
            for (int s = 0; s < 30; ++s) {
                // A present key, or a prefix of one for text tags, or a near miss.
                const auto& pick = keys[rng() % keys.size()];
                QVariant sought;
                QByteArray bytes = pick.first;
                switch (tag->keyType()) {
                    case KeyType::Character:
                        bytes = bytes.left(int(rng() % quint32(bytes.size() + 1)));
                        sought = fromCp850(bytes);
                        break;
                    case KeyType::Numeric:
                        sought = numberFromKey(bytes) + (s % 3 == 0 ? 0.005 : 0);
                        bytes = numberKey(sought.toDouble());
                        break;
                    case KeyType::Date:
                        sought = dateFromKey(bytes).addDays(s % 3 == 0 ? 1 : 0);
                        bytes = dateKey(sought.toDate());
                        break;
                    case KeyType::Logical:
                        sought = bytes == "T";
                        break;
                }
                auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
                    return k.first.left(bytes.size()) >= bytes;
                });
                const bool found = at != keys.end() && at->first.startsWith(bytes);
                EXPECT_EQ(t.seek(sought), found) << d.name.toStdString();
                if (found) {
                    EXPECT_EQ(t.recNo(), at->second);
                } else {
                    EXPECT_TRUE(t.eof());
                }
            }
        }
    }
    EXPECT_GT(tally.appends, 3000);
    EXPECT_GT(tally.writes, 2500);
    EXPECT_GT(tally.blanks, 1000);
    EXPECT_EQ(t.recCount(), model.size());

    // The tool agrees; and it notices a tag left behind by a write it never saw.
    t.close();
    const QString tool = testsupport::binaryDir() + "/tools/numerova-db";
    EXPECT_EQ(testsupport::run(tool, {"check", file}).exitCode, 0);
    const QByteArray before = testsupport::readFile(path("work.cdx"));
    ASSERT_TRUE(t.open(file, OpenMode::Exclusive));
    t.goTo(5);
    workload::writeKeys(t, rng, true);
    t.close();
    testsupport::writeFile(path("work.cdx"), before);
    auto r = testsupport::run(tool, {"check", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("record 5")) << r.err.toStdString();
}

TEST_F(TableIndexTest, ThreeProcessesWriteOneTableAtOnce) {
    const QString file = path("shared.dbf");
    Table::create(file, workload::fields());
    {
        Table t;
        ASSERT_TRUE(t.open(file, OpenMode::Exclusive));
        t.createTags(workload::tags());
    }
    std::vector<std::unique_ptr<QProcess>> children;
    auto ask = [](QProcess& p, const QString& line) {
        p.write((line + "\n").toUtf8());
        p.waitForBytesWritten();
    };
    auto answer = [](QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(120000)) return QString("error no answer");
        return QString::fromUtf8(p.readLine()).trimmed();
    };
    for (int i = 0; i < 3; ++i) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        children.back()->start(testsupport::binaryDir() + "/data/tests/index_child", QStringList());
        ASSERT_TRUE(children.back()->waitForStarted());
    }
    for (auto& c : children) ask(*c, "open " + file);
    for (auto& c : children) ASSERT_EQ(answer(*c), QString("ok"));
    // All three start writing together, and keep at it while the others do.
    for (size_t i = 0; i < children.size(); ++i) ask(*children[i], QString("run %1 1500").arg(100 + i));
    int appended = 0;
    for (auto& c : children) {
        const QString a = answer(*c);
        ASSERT_TRUE(a.startsWith("ok ")) << a.toStdString();
        appended += a.mid(3).toInt();
    }
    // Each sees every other's writes: its tags hold for the records as they are now.
    for (auto& c : children) {
        ask(*c, "check");
        EXPECT_EQ(answer(*c), QString("ok"));
    }
    for (auto& c : children) {
        c->closeWriteChannel();
        c->waitForFinished();
    }
    Table t;
    ASSERT_TRUE(t.open(file, OpenMode::ReadOnly));
    EXPECT_EQ(t.recCount(), quint32(appended));
    EXPECT_EQ(t.indexes()->check(), QStringList());
}

// --- The catalogue's tables, read by index_dump -------------------------------

struct CatalogueTable {
    const char* name;
    FieldList fields;
    QVector<TagDefinition> tags;
};

std::vector<CatalogueTable> catalogue() {
    return {
        {"asimovim",
         {field("ID", 'N', 8), field("ITEM", 'N', 4), field("CUENTA", 'C', 15), field("FECHA", 'D', 8),
          field("DETALLE", 'M', 10), field("IMPORTE", 'N', 16, 2), field("MOVIMIENTO", 'N', 8)},
         {{"iditem", "Str(id, 8) + Str(item, 4)"},
          {"cuentafecha", "cuenta + dtos(fecha)"},
          {"id", "id"},
          {"item", "item"},
          {"cuenta", "cuenta"},
          {"mayor", "Str(movimiento) + Str(item)"}}},
        {"balance",
         {field("CUENTA", 'C', 15), field("MES", 'N', 4), field("DEBE", 'N', 16, 2), field("HABER", 'N', 16, 2)},
         {{"cuentames", "cuenta+Str(mes,4)"}, {"cuenta", "cuenta"}, {"mes", "mes"}}},
        {"asientos",
         {field("ID", 'N', 8), field("NUMERO", 'N', 6), field("FECHA", 'D', 8), field("DETALLE", 'C', 60),
          field("DEBE", 'N', 16, 2), field("HABER", 'N', 16, 2)},
         {{"id", "id"}, {"numero", "numero"}, {"fecha", "fecha"}, {"fechanumero", "dtos(fecha) + Str(numero, 6)"}}},
        {"planctas",
         {field("CODIGO", 'C', 15), field("DETALLE", 'C', 30), field("ALIAS", 'N', 3), field("NIVEL", 'N', 1),
          field("SUBCUENTAS", 'N', 4), field("INDICE1", 'N', 6)},
         {{"codigo", "codigo"}, {"alias", "alias"}, {"indice", "indice1"}}},
        {"inditem",
         {field("ID", 'N', 6), field("FECHA", 'D', 8), field("VALOR", 'N', 14, 4)},
         {{"id", "id"}, {"idfecha", "hb_ntos(id) + dtos(fecha)"}}},
    };
}

// Fills every field with a random value of its kind, blank now and then.
void fillRandom(Table& t, std::mt19937& rng) {
    for (const FieldDesc& f : t.fields()) {
        if (rng() % 8 == 0) continue;
        switch (f.type) {
            case 'C': t.setValue(f.name, workload::randomCuenta(rng) + (rng() % 2 ? " ñandú" : "")); break;
            case 'N': {
                qint64 limit = 1;
                for (int i = 0; i < std::min(6, f.width - f.decimals - 2); ++i) limit *= 10;
                Decimal d{qint64(rng() % quint64(2 * limit)) - limit / 4, 0};
                t.setValue(f.name, QVariant::fromValue(d));
                break;
            }
            case 'D': t.setValue(f.name, QDate(2023, 1, 1).addDays(int(rng() % 900))); break;
            case 'M': t.setValue(f.name, QString("línea %1").arg(rng() % 1000)); break;
        }
    }
}

TEST_F(TableIndexTest, IndexDumpReadsTheCatalogueTablesAsWeDo) {
    const QString indexDump = QStandardPaths::findExecutable("index_dump");
    if (indexDump.isEmpty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) is not installed";
    const QString tool = testsupport::binaryDir() + "/tools/numerova-db";
    std::mt19937 rng(5);
    for (const CatalogueTable& c : catalogue()) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString(c.name) + ".dbf");
        Table::create(file, c.fields);
        {
            Table t;
            ASSERT_TRUE(t.open(file, OpenMode::Exclusive));
            for (int i = 0; i < 700; ++i) {
                t.append();
                fillRandom(t, rng);
            }
        }
        // Half the records before the tags are built, half after: both paths write.
        for (const TagDefinition& d : c.tags) {
            auto r = testsupport::run(tool, {"index", file, d.name, d.expression});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        {
            Table t;
            ASSERT_TRUE(t.open(file, OpenMode::Shared));
            for (int i = 0; i < 700; ++i) {
                ASSERT_TRUE(t.append());
                fillRandom(t, rng);
            }
        }
        ASSERT_EQ(testsupport::run(tool, {"check", file}).exitCode, 0);

        Table t;
        ASSERT_TRUE(t.open(file, OpenMode::ReadOnly));
        for (const TagDefinition& d : c.tags) {
            SCOPED_TRACE(d.name.toStdString());
            CdxTag* tag = t.indexes()->findTag(d.name);
            ASSERT_NE(tag, nullptr);
            const bool numeric = tag->keyType() == KeyType::Numeric || tag->keyType() == KeyType::Date;
            auto ours = testsupport::run(tool, {"keys", file, d.name});
            ASSERT_EQ(ours.exitCode, 0) << ours.err.toStdString();
            auto theirs = testsupport::run(
                indexDump, {numeric ? "--type=num" : "--type=char", path(QString(c.name) + ".cdx"), tag->name()});
            ASSERT_EQ(theirs.exitCode, 0) << theirs.err.toStdString();
            // Ours: the key as stored, a tab, the record. Theirs: the key without its
            // trailing blanks (numbers and dates as numbers), a blank, the record.
            QStringList expected;
            for (const QString& line : QString::fromUtf8(ours.out).split('\n', Qt::SkipEmptyParts)) {
                QString key = line.section('\t', 0, 0), recno = line.section('\t', 1);
                if (tag->keyType() == KeyType::Date) {
                    QDate day = QDate::fromString(key, "yyyyMMdd");
                    key = QString::number(day.isValid() ? day.toJulianDay() : 0);
                } else if (numeric) {
                    key = QString::number(key.toDouble(), 'g', 15);
                } else {
                    while (key.endsWith(' ')) key.chop(1);
                }
                expected << key + " " + recno;
            }
            const QStringList got = fromCp850(theirs.out).split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(got.size(), 1400);
            EXPECT_EQ(got, expected);
        }
    }
}

// A redo file as anyone who can write the folder may leave it: the whole record
// (header, checksum, body) for an entry of `kind` with this body.
QByteArray redoRecord(quint8 kind, quint32 sequence, const QByteArray& body) {
    auto crc = [](quint32 c, const QByteArray& bytes) {
        c = ~c;
        for (char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    QByteArray head(20, '\0');
    std::memcpy(head.data(), "NRDO", 4);
    head[4] = 1;
    head[5] = char(kind);
    putLe32(head.data() + 8, sequence);
    putLe32(head.data() + 12, quint32(body.size()));
    putLe32(head.data() + 16, crc(crc(0, head.mid(5, 11)), body));
    return head + body;
}

QByteArray le(quint64 v, int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(v >> (8 * i));
    return b;
}
QByteArray text(const QString& s) { return le(quint64(s.toUtf8().size()), 2) + s.toUtf8(); }

// A change naming these files and writing `bytes` at `offset` of file number `file`.
QByteArray redoBody(const QStringList& files, int file, quint64 offset, const QByteArray& bytes) {
    QByteArray b = le(quint64(files.size()), 2);
    for (const QString& f : files) b += text(f);
    return b + le(1, 4) + le(quint64(file), 2) + le(offset, 8) + le(quint64(bytes.size()), 4) + bytes;
}

// What the user is told while the object lives.
struct Told : QStringList {
    NoticeHandler previous = setNoticeHandler([this](const QString& t) { append(t); });
    ~Told() { setNoticeHandler(previous); }
};

// A rebuild of one index file with the chart's code tag.
QByteArray rebuildBody(const QString& file) {
    return le(1, 2) + text(file) + le(1, 2) + text("codigo") + text("codigo");
}

// Someone with write access to the shared folder leaves a redo file that reaches
// outside the table's own files, or a redo file that is itself a link. The next
// workstation to open the table shared writes nothing outside, replays nothing,
// sets the record aside, rebuilds the index and tells the user once.
TEST_F(TableIndexTest, ARedoRecordReachesNoFileButItsTablesOwn) {
    constexpr quint32 kSeq = 77;
    struct Attack {
        const char* name;
        const char* target;  // the file that must stay as it was, under the row's folder
        std::function<void(const QString& folder, const QString& target, const DbfHeader& h)> plant;
        // Found by the next write of a workstation that has the table open, not at an open.
        bool whileOpen = false;
        // What the table's own index carries where the mark goes: 0 is a clean file's.
        quint32 mark = kSeq;
    };
    auto plantRecord = [](const QString& folder, const QByteArray& record) {
        testsupport::writeFile(QDir(folder).filePath("planctas.rdo"), record);
    };
    const QByteArray evil(512, 'X');
    const auto firstRecordAtZero = [&](const QString& f, const QString&, const DbfHeader& h) {
        const QByteArray record(h.recordLength, 'X');
        plantRecord(f, redoRecord(1, 0, redoBody({"planctas.dbf", "planctas.cdx"}, 0, h.headerLength, record)));
    };
    const std::vector<Attack> attacks{
        {"relative climb", "fuera/planctas.cdx",
         [&](const QString& f, const QString&, const DbfHeader&) {
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "../fuera/planctas.cdx"}, 1, 1024, evil)));
         }},
        {"relative climb, found by a writer", "fuera/planctas.cdx",
         [&](const QString& f, const QString&, const DbfHeader&) {
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "../fuera/planctas.cdx"}, 1, 1024, evil)));
         },
         true},
        {"absolute name", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", target}, 1, 1024, evil)));
         }},
        {"name through a linked folder", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             ASSERT_TRUE(QFile::link(QFileInfo(target).absolutePath(), QDir(f).filePath("enlace")));
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "enlace/planctas.cdx"}, 1, 1024, evil)));
         }},
        {"another table's index", "datos/otra.cdx",
         [&](const QString& f, const QString&, const DbfHeader&) {
             makeChart(QDir(f).filePath("otra.dbf"), kChart);
             QFile other(QDir(f).filePath("otra.cdx"));
             ASSERT_TRUE(other.open(QIODevice::ReadWrite) && other.seek(16));
             ASSERT_EQ(other.write(le(kSeq, 4)), 4);
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "otra.cdx"}, 1, 1024, evil)));
         }},
        {"index file linked outside", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             ASSERT_TRUE(QFile::link(target, QDir(f).filePath("ajeno.cdx")));
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "ajeno.cdx"}, 1, 1024, evil)));
         }},
        {"redo file that is a link", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             testsupport::writeFile(target, redoRecord(2, kSeq, rebuildBody("planctas.cdx")));
             ASSERT_TRUE(QFile::link(target, QDir(f).filePath("planctas.rdo")));
         }},
        {"redo file with a second name", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             testsupport::writeFile(target, redoRecord(2, kSeq, rebuildBody("planctas.cdx")));
             ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                              QFile::encodeName(QDir(f).filePath("planctas.rdo")).constData()),
                       0);
         }},
        {"index file with a second name", "fuera/planctas.cdx",
         [&](const QString& f, const QString& target, const DbfHeader&) {
             ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                              QFile::encodeName(QDir(f).filePath("z.cdx")).constData()),
                       0);
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "planctas.cdx", "z.cdx"}, 2, 1024, evil)));
         }},
        // No writer arms sequence 0, and every clean index file carries it.
        {"sequence 0 over clean marks", "datos/planctas.dbf", firstRecordAtZero, false, 0},
        {"sequence 0 over clean marks, found by a writer", "datos/planctas.dbf", firstRecordAtZero, true, 0},
        {"table header beyond the count", "datos/planctas.dbf",
         [&](const QString& f, const QString&, const DbfHeader&) {
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "planctas.cdx"}, 0, 8, le(1, 2))));
         }},
        {"record far past the count", "datos/planctas.dbf",
         [&](const QString& f, const QString&, const DbfHeader& h) {
             const quint64 at = quint64(h.headerLength) + quint64(h.recordCount + 1000) * quint64(h.recordLength);
             plantRecord(f, redoRecord(1, kSeq, redoBody({"planctas.dbf", "planctas.cdx"}, 0, at, QByteArray(h.recordLength, 'X'))));
         }},
        {"rebuild of a foreign file", "fuera/planctas.cdx",
         [&](const QString& f, const QString&, const DbfHeader&) {
             plantRecord(f, redoRecord(2, kSeq, rebuildBody("../fuera/planctas.cdx")));
         }},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        QTemporaryDir root;
        const QDir top(root.path());
        ASSERT_TRUE(top.mkpath("datos") && top.mkpath("fuera"));
        const QString folder = top.filePath("datos");
        const QString table = QDir(folder).filePath("planctas.dbf");
        makeChart(table, kChart);
        DbfHeader header;
        {
            Table t;
            ASSERT_TRUE(t.open(table, OpenMode::Exclusive));
            header = t.header();
        }
        // Outside, a file that carries the record's sequence where a mark would be,
        // so that a reader that trusted the names would take the change as begun.
        const QString outside = top.filePath("fuera/planctas.cdx");
        QByteArray bait(2048, 'b');
        putLe32(bait.data() + 16, kSeq);
        testsupport::writeFile(outside, bait);
        // What the user is told, for this row only.
        Told told;
        Table holder;
        if (a.whileOpen) {
            ASSERT_TRUE(holder.open(table, OpenMode::Shared));
        }
        ASSERT_NO_FATAL_FAILURE(a.plant(folder, outside, header));
        // The table's own index carries the mark too: the change looks begun.
        {
            QFile cdx(QDir(folder).filePath("planctas.cdx"));
            ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
            ASSERT_TRUE(cdx.seek(16));
            ASSERT_EQ(cdx.write(le(a.mark, 4)), 4);
        }
        const QString target = top.filePath(a.target);
        const QByteArray before = testsupport::readFile(target);
        const QString rdo = QDir(folder).filePath("planctas.rdo");
        const QByteArray planted = testsupport::readFile(rdo);
        if (a.whileOpen) {
            // Its write stops for the rebuild, as after a writer that died.
            holder.goTo(2);
            ASSERT_TRUE(holder.lockRecord());
            EXPECT_EQ(testsupport::errorOf([&] { holder.setValue("CODIGO", "9.0.0.00.00"); }).subcode,
                      CdxRebuildNeeded);
            holder.close();
        }
        {
            Table t;
            ASSERT_TRUE(t.open(table, OpenMode::Shared));
            EXPECT_EQ(testsupport::readFile(target), before);
            // Set aside whole, and nothing armed is left under the name.
            EXPECT_EQ(testsupport::readFile(rdo + ".apartado"), planted);
            const QByteArray left = testsupport::readFile(rdo);
            EXPECT_TRUE(left.size() < 5 || left[4] == 0);
            EXPECT_EQ(t.indexes()->check(), QStringList());
            EXPECT_EQ(walk(t).size(), size_t(kChart.size()));
            ASSERT_TRUE(t.append({{1, "4.0.0.00.00"}}));
            t.setOrderTag("codigo");
            EXPECT_TRUE(t.seek("4.0.0.00.00"));
            EXPECT_EQ(t.indexes()->check(), QStringList());
        }
        {
            Table again;
            ASSERT_TRUE(again.open(table, OpenMode::Shared));
            EXPECT_EQ(again.indexes()->check(), QStringList());
        }
        EXPECT_EQ(told.size(), 1);
        const QString first = told.value(0);
        EXPECT_TRUE(first.contains(table) && first.contains("planctas.rdo.apartado")) << first.toStdString();
    }
}

// A redo record naming a file the folder lacks, or one that cannot be opened to
// write, is as unusable to every later comer as to this one: it is set aside and
// told in Spanish as a record that breaks the rules is, and the table takes
// writes again instead of failing each one until someone removes the record.
TEST_F(TableIndexTest, ARedoRecordNamingAFileThatCannotBeOpenedIsSetAside) {
    constexpr quint32 kSeq = 78;
    const struct {
        const char* name;
        // What lies under the name the record writes to.
        std::function<void(const QString& file)> plant;
        const char* why;
        bool whileOpen;  // found by a write of a workstation that has the table open
    } cases[] = {
        {"missing", [](const QString&) {}, "que no está en la carpeta de la tabla", false},
        {"missing, found by a writer", [](const QString&) {}, "que no está en la carpeta de la tabla", true},
        // Nobody opens a folder to write, root included.
        {"a folder", [](const QString& f) { ASSERT_TRUE(QDir().mkdir(f)); }, "que no se pudo abrir para escribir",
         false},
        {"no permission",
         [](const QString& f) {
             testsupport::writeFile(f, QByteArray(2048, 'z'));
             ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0), 0);
         },
         "que no se pudo abrir para escribir", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not stop root.
        if (std::string(c.name) == "no permission" && ::geteuid() == 0) continue;
        QTemporaryDir root;
        const QString folder = root.path();
        const QString table = QDir(folder).filePath("planctas.dbf");
        makeChart(table, kChart);
        Told told;
        Table holder;
        if (c.whileOpen) {
            ASSERT_TRUE(holder.open(table, OpenMode::Shared));
        }
        ASSERT_NO_FATAL_FAILURE(c.plant(QDir(folder).filePath("z.cdx")));
        const QString rdo = QDir(folder).filePath("planctas.rdo");
        const QByteArray planted =
            redoRecord(1, kSeq, redoBody({"planctas.dbf", "planctas.cdx", "z.cdx"}, 2, 1024, QByteArray(512, 'X')));
        testsupport::writeFile(rdo, planted);
        // The table's own index carries the mark: the change looks begun.
        {
            QFile cdx(QDir(folder).filePath("planctas.cdx"));
            ASSERT_TRUE(cdx.open(QIODevice::ReadWrite) && cdx.seek(16));
            ASSERT_EQ(cdx.write(le(kSeq, 4)), 4);
        }
        if (c.whileOpen) {
            holder.goTo(2);
            ASSERT_TRUE(holder.lockRecord());
            const AppError e = testsupport::errorOf([&] { holder.setValue("CODIGO", "9.0.0.00.00"); });
            EXPECT_EQ(e.subcode, CdxRebuildNeeded);
            // What the error box would show, were the rebuild kept waiting.
            EXPECT_TRUE(e.description.startsWith("Los índices de la tabla deben reconstruirse"))
                << e.description.toStdString();
            holder.close();
        }
        for (int vez = 0; vez < 2; ++vez) {
            Table t;
            ASSERT_TRUE(t.open(table, OpenMode::Shared));
            EXPECT_EQ(t.indexes()->check(), QStringList());
            const QString code = QString("4.%1.0.00.00").arg(vez);
            ASSERT_TRUE(t.append({{1, code}}));
            t.setOrderTag("codigo");
            EXPECT_TRUE(t.seek(code));
            EXPECT_EQ(t.indexes()->check(), QStringList());
        }
        EXPECT_EQ(testsupport::readFile(rdo + ".apartado"), planted);
        const QByteArray left = testsupport::readFile(rdo);
        EXPECT_TRUE(left.size() < 5 || left[4] == 0);
        ASSERT_EQ(told.size(), 1);
        const QString text = told.value(0);
        EXPECT_TRUE(text.startsWith("La tabla " + table + " tenía un registro de recuperación que no se aplicó") &&
                    text.contains(QString("\"z.cdx\", ") + c.why) && text.contains("planctas.rdo.apartado"))
            << text.toStdString();
    }
}

// A process short of descriptors cannot open the files a redo record names: no
// fault of the record. Each open then fails, the record stays armed, nothing is
// set aside nor told, and the change is replayed by the first open that can.
TEST_F(TableIndexTest, ARedoRecordWaitsOutAProcessShortOfDescriptors) {
    constexpr quint32 kSeq = 79;
    QTemporaryDir root;
    const QString table = QDir(root.path()).filePath("planctas.dbf");
    makeChart(table, kChart);
    const QString z = QDir(root.path()).filePath("z.cdx");
    testsupport::writeFile(z, QByteArray(2048, 'z'));
    // The table's own date and count, as they are, and a page of z.cdx: the
    // replay opens both at once.
    const QByteArray head = testsupport::readFile(table).mid(1, 7);
    QByteArray body = le(3, 2) + text("planctas.dbf") + text("planctas.cdx") + text("z.cdx") + le(2, 4);
    body += le(0, 2) + le(1, 8) + le(7, 4) + head;
    body += le(2, 2) + le(1024, 8) + le(512, 4) + QByteArray(512, 'X');
    const QString rdo = QDir(root.path()).filePath("planctas.rdo");
    testsupport::writeFile(rdo, redoRecord(1, kSeq, body));
    {
        QFile cdx(QDir(root.path()).filePath("planctas.cdx"));
        ASSERT_TRUE(cdx.open(QIODevice::ReadWrite) && cdx.seek(16));
        ASSERT_EQ(cdx.write(le(kSeq, 4)), 4);
    }
    Told told;
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    bool opened = false;
    int refused = 0;
    for (rlim_t limit = rlim_t(lowest) + 1; !opened && limit < rlim_t(lowest) + 16; ++limit) {
        SCOPED_TRACE(limit);
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
        Table t;
        try {
            opened = t.open(table, OpenMode::Shared);
        } catch (const AppError&) {
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        if (opened) break;
        ++refused;
        EXPECT_EQ(told, QStringList());
        const QByteArray left = testsupport::readFile(rdo);
        ASSERT_GE(left.size(), 5);
        EXPECT_EQ(left[4], 1) << "disarmed";
    }
    ASSERT_TRUE(opened);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(told, QStringList());
    EXPECT_EQ(testsupport::readFile(z).mid(1024, 512), QByteArray(512, 'X'));
    EXPECT_FALSE(QFileInfo::exists(rdo + ".apartado"));
}

// A table file of the shared folder replaced by a link to a file outside it: a
// workstation that opens the table to write refuses it instead of writing
// through the link, and the file outside stays as it was.
TEST_F(TableIndexTest, ATableFileThatIsALinkIsNotWrittenThrough) {
    for (const char* suffix : {".dbf", ".cdx"}) {
        SCOPED_TRACE(suffix);
        QTemporaryDir root;
        const QDir top(root.path());
        ASSERT_TRUE(top.mkpath("datos") && top.mkpath("fuera"));
        const QString table = top.filePath("datos/planctas.dbf");
        makeChart(table, kChart);
        const QString own = top.filePath(QString("datos/planctas") + suffix);
        const QString outside = top.filePath(QString("fuera/planctas") + suffix);
        ASSERT_TRUE(QFile::rename(own, outside));
        ASSERT_TRUE(QFile::link(outside, own));
        const QByteArray before = testsupport::readFile(outside);
        for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            Table t;
            EXPECT_EQ(testsupport::errorOf([&] { t.open(table, mode); }).osCode, ELOOP);
        }
        EXPECT_EQ(testsupport::readFile(outside), before);
    }
}

// Copies set aside before, and names planted where the next copy would go, do
// not use up the names: the next record refused is still kept whole beside its
// table, under a name of its own, and nothing set aside before is touched.
TEST_F(TableIndexTest, ARefusedRecordIsSetAsideHoweverManyNamesAreTaken) {
    for (const bool fileAtFault : {false, true}) {
        SCOPED_TRACE(fileAtFault ? "redo file with a second name" : "entry naming a foreign file");
        QTemporaryDir root;
        const QDir top(root.path());
        ASSERT_TRUE(top.mkpath("datos") && top.mkpath("fuera"));
        const QDir folder(top.filePath("datos"));
        const QString table = folder.filePath("planctas.dbf");
        makeChart(table, kChart);
        const QString rdo = folder.filePath("planctas.rdo");
        const QByteArray record =
            fileAtFault ? redoRecord(2, 77, rebuildBody("planctas.cdx"))
                        : redoRecord(1, 77, redoBody({"planctas.dbf", "../fuera/planctas.cdx"}, 1, 1024, QByteArray(512, 'X')));
        if (fileAtFault) {
            testsupport::writeFile(top.filePath("fuera/planctas.rdo"), record);
            ASSERT_EQ(::link(QFile::encodeName(top.filePath("fuera/planctas.rdo")).constData(),
                             QFile::encodeName(rdo).constData()),
                      0);
        } else {
            testsupport::writeFile(rdo, record);
        }
        QMap<QString, QByteArray> taken;
        for (int i = 1; i <= 100; ++i) {
            taken.insert("planctas.rdo.apartado" + (i > 1 ? QString::number(i) : QString()), "viejo");
            taken.insert(QString("planctas.rdo.apartado-%1").arg(i), "viejo");
        }
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) testsupport::writeFile(folder.filePath(it.key()), *it);
        Told told;
        {
            Table t;
            ASSERT_TRUE(t.open(table, OpenMode::Shared));
            EXPECT_EQ(t.indexes()->check(), QStringList());
            ASSERT_TRUE(t.append({{1, "4.0.0.00.00"}}));
        }
        QStringList added;
        for (const QString& name : folder.entryList({"planctas.rdo.apartado*"}, QDir::Files | QDir::System))
            if (taken.contains(name)) EXPECT_EQ(testsupport::readFile(folder.filePath(name)), taken[name]) << name.toStdString();
            else added << name;
        ASSERT_EQ(added.size(), 1) << added.join(' ').toStdString();
        EXPECT_EQ(testsupport::readFile(folder.filePath(added[0])), record);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(added[0])) << told[0].toStdString();
    }
}

// A copy of a folder made with hard links (cp -al) shares every file with the
// folder it copies; as long as no recovery record names them, its tables open
// and take writes as any others do.
TEST_F(TableIndexTest, AFolderCopiedWithHardLinksOpensAndTakesWrites) {
    QTemporaryDir root;
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("datos") && top.mkpath("copia"));
    makeChart(top.filePath("datos/planctas.dbf"), kChart);
    {
        // A shared write leaves the table's redo file beside it.
        Table t;
        ASSERT_TRUE(t.open(top.filePath("datos/planctas.dbf"), OpenMode::Shared));
        ASSERT_TRUE(t.append({{1, "4.0.0.00.00"}}));
    }
    for (const QString& name : QDir(top.filePath("datos")).entryList(QDir::Files))
        ASSERT_EQ(::link(QFile::encodeName(top.filePath("datos/" + name)).constData(),
                         QFile::encodeName(top.filePath("copia/" + name)).constData()),
                  0);
    Told told;
    for (const char* folder : {"copia", "datos"}) {
        SCOPED_TRACE(folder);
        Table t;
        ASSERT_TRUE(t.open(top.filePath(QString(folder) + "/planctas.dbf"), OpenMode::Shared));
        ASSERT_TRUE(t.append({{1, QString(folder) == "copia" ? "5.0.0.00.00" : "6.0.0.00.00"}}));
        t.setOrderTag("codigo");
        EXPECT_TRUE(t.seek("4.0.0.00.00"));
        EXPECT_TRUE(t.seek(QString(folder) == "copia" ? "5.0.0.00.00" : "6.0.0.00.00"));
        EXPECT_EQ(t.indexes()->check(), QStringList());
    }
    EXPECT_EQ(told, QStringList());
}

}  // namespace
