// CDX index files: the trees against an in-memory model, tag lookup and order, the
// keeping of every tag on record writes, sharing between two openers, files that
// another reader (index_dump) must list the same, and damaged files.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "engine/bytes.h"
#include "engine/cdx.h"
#include "engine/error.h"
#include "testsupport.h"

using namespace engine;

namespace {

using Model = std::set<std::pair<std::string, quint32>>;

int recordSize(const FieldList& fields) { return fields.back().offset + fields.back().width; }

void setField(const FieldList& fields, QByteArray& rec, const QString& name, const QByteArray& text) {
    for (const FieldDesc& f : fields)
        if (f.name == name) {
            QByteArray t = f.type == 'N' ? text.rightJustified(f.width, ' ', true)
                                         : text.leftJustified(f.width, ' ', true);
            std::memcpy(rec.data() + f.offset, t.constData(), size_t(f.width));
            return;
        }
    ADD_FAILURE() << "no field " << name.toStdString();
}

RecordSource sourceOf(const std::vector<QByteArray>& records) {
    return [&records](const RecordVisitor& visit) {
        for (size_t i = 0; i < records.size(); ++i) visit(quint32(i + 1), records[i].constData());
    };
}

const RecordSource kNoRecords = [](const RecordVisitor&) {};

Model contents(CdxTag* tag) {
    Model m;
    tag->forEach([&](const IndexEntry& e) {
        m.emplace(e.key.toStdString(), e.recno);
        return true;
    });
    return m;
}

std::vector<std::pair<std::string, quint32>> inOrder(CdxTag* tag) {
    std::vector<std::pair<std::string, quint32>> v;
    tag->forEach([&](const IndexEntry& e) {
        v.emplace_back(e.key.toStdString(), e.recno);
        return true;
    });
    return v;
}

// Checks navigation of `tag` against `model` from a handful of random places.
void expectNavigationAgrees(CdxTag* tag, const Model& model, std::mt19937& rng, int keyLen,
                            bool prefixes) {
    using Entries = std::vector<std::pair<std::string, quint32>>;
    ASSERT_EQ(inOrder(tag), Entries(model.begin(), model.end()));
    EXPECT_EQ(tag->checkStructure(), QStringList());
    IndexEntry e;
    ASSERT_EQ(tag->first(&e), !model.empty());
    if (!model.empty()) {
        EXPECT_EQ(e.key.toStdString(), model.begin()->first);
        ASSERT_TRUE(tag->last(&e));
        EXPECT_EQ(e.key.toStdString(), model.rbegin()->first);
        EXPECT_EQ(e.recno, model.rbegin()->second);
    }
    std::vector<std::pair<std::string, quint32>> all(model.begin(), model.end());
    for (int i = 0; i < 40 && !all.empty(); ++i) {
        // next/prev from an entry that exists and from a place between entries.
        auto pick = all[rng() % all.size()];
        quint32 recno = pick.second + (i % 2);
        IndexEntry from{QByteArray::fromStdString(pick.first), recno};
        auto after = model.upper_bound({pick.first, recno});
        IndexEntry got;
        EXPECT_EQ(tag->next(from, &got), after != model.end());
        if (after != model.end()) {
            EXPECT_EQ(std::make_pair(got.key.toStdString(), got.recno), *after);
        }
        auto before = model.lower_bound({pick.first, recno});
        bool hasBefore = before != model.begin();
        EXPECT_EQ(tag->prev(from, &got), hasBefore);
        if (hasBefore) {
            EXPECT_EQ(std::make_pair(got.key.toStdString(), got.recno), *std::prev(before));
        }

        // Seek a prefix of a present key (or a whole key): the first entry not below it.
        std::string sought = pick.first;
        if (prefixes) sought = sought.substr(0, rng() % (size_t(keyLen) + 1));
        auto expect = model.lower_bound({sought, 0});
        bool found = false;
        EXPECT_EQ(tag->seek(QByteArray::fromStdString(sought), &got, &found), expect != model.end());
        if (expect != model.end()) {
            EXPECT_EQ(std::make_pair(got.key.toStdString(), got.recno), *expect);
            EXPECT_EQ(found, expect->first.compare(0, sought.size(), sought) == 0);
        }
    }
}

class CdxTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Keys drawn from few letters, of every length up to the key's, so that there are
// duplicates, shared prefixes and trailing blanks everywhere.
std::string randomText(std::mt19937& rng, int keyLen) {
    std::string s;
    int n = int(rng() % quint32(keyLen + 1));
    for (int i = 0; i < n; ++i) s += "AB C"[rng() % 4];
    s.resize(size_t(keyLen), ' ');
    return s;
}

std::string randomNumberKey(std::mt19937& rng) {
    static const double values[] = {-1e9, -12.5, -1, 0, 0.01, 1, 7, 12.5, 1e6, 123456789};
    return numberKey(values[rng() % std::size(values)]).toStdString();
}

TEST_F(CdxTest, RandomChangesAgreeWithAModel) {
    struct Case {
        const char* what;
        FieldList fields;
        const char* expression;
        int keyLen;
        bool prefixes;
        bool bulk;  // start from a tree built in bulk instead of empty
        // The file's only user, its changes held in memory, with a page cache small
        // enough to be trimmed between most operations.
        bool soleWithSmallCache;
    } cases[] = {
        {"text keys", testsupport::fields({{"K", 'C', 20, 0}}), "k", 20, true, false, false},
        {"text keys, bulk start", testsupport::fields({{"K", 'C', 20, 0}}), "k", 20, true, true, false},
        {"number keys", testsupport::fields({{"N", 'N', 12, 2}}), "n", 8, false, false, false},
        {"text keys, sole user, small cache", testsupport::fields({{"K", 'C', 20, 0}}), "k", 20, true, false, true},
        {"text keys, bulk start, sole user, small cache", testsupport::fields({{"K", 'C', 20, 0}}), "k", 20, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(20240301);
        auto gen = [&]() {
            return c.keyLen == 8 ? randomNumberKey(rng) : randomText(rng, c.keyLen);
        };
        Model model;
        std::vector<QByteArray> records;
        if (c.bulk) {
            // Whole records are keyed by their text field only.
            for (int i = 0; i < 3000; ++i) {
                std::string k = gen();
                records.push_back(" " + QByteArray::fromStdString(k));
                model.emplace(k, quint32(i + 1));
            }
        }
        QString file = path(QString("model%1.cdx").arg(int(&c - cases)));
        auto cdx = CdxFile::create(file, c.fields);
        if (c.soleWithSmallCache) {
            cdx->setSoleUser(true);
            cdx->setCacheBudget(16 * 1024);
        }
        CdxTag* tag = cdx->createTag("k", c.expression, sourceOf(records));
        ASSERT_NE(tag, nullptr);
        for (int round = 0; round < 8; ++round) {
            // Grow for a while, then shrink below where it started, so that pages
            // split and merge and the root both rises and falls.
            bool growing = round % 2 == 0;
            for (int i = 0; i < 1500; ++i) {
                bool insert = model.empty() || (rng() % 100) < (growing ? 75u : 20u);
                if (insert) {
                    std::string k = gen();
                    quint32 recno = 1 + rng() % 20000;
                    tag->insert(QByteArray::fromStdString(k), recno);
                    model.emplace(k, recno);
                } else {
                    auto it = model.begin();
                    std::advance(it, rng() % model.size());
                    EXPECT_TRUE(tag->remove(QByteArray::fromStdString(it->first), it->second));
                    model.erase(it);
                }
            }
            expectNavigationAgrees(tag, model, rng, c.keyLen, c.prefixes);
        }
        // Removing something absent changes nothing.
        EXPECT_FALSE(tag->remove(QByteArray::fromStdString(gen()), 99999));

        // Another opener reads the same tree from the file.
        cdx->flush();
        auto again = CdxFile::open(file, c.fields);
        EXPECT_EQ(contents(again->tag("k")), model);

        // Emptied completely, the tree is a single empty root again.
        for (const auto& e : Model(model)) tag->remove(QByteArray::fromStdString(e.first), e.second);
        IndexEntry e;
        EXPECT_FALSE(tag->first(&e));
        EXPECT_FALSE(tag->seek("A", &e));
        EXPECT_EQ(tag->checkStructure(), QStringList());
    }
}

TEST_F(CdxTest, FreedPagesAreReused) {
    FieldList fields = testsupport::fields({{"K", 'C', 20, 0}});
    auto cdx = CdxFile::create(path("reuse.cdx"), fields);
    CdxTag* tag = cdx->createTag("k", "k", kNoRecords);
    auto fill = [&]() {
        for (quint32 i = 1; i <= 3000; ++i)
            tag->insert(QByteArray::number(i * 7919 % 3001).leftJustified(20, ' '), i);
    };
    fill();
    qint64 size = QFile(path("reuse.cdx")).size();
    for (quint32 i = 1; i <= 3000; ++i)
        ASSERT_TRUE(tag->remove(QByteArray::number(i * 7919 % 3001).leftJustified(20, ' '), i));
    fill();
    EXPECT_EQ(QFile(path("reuse.cdx")).size(), size);
    EXPECT_EQ(tag->checkStructure(), QStringList());
}

// Trees at the edges of what their pages hold.
TEST_F(CdxTest, TreesAtTheLimitsOfTheirPages) {
    // One-byte keys all alike pack two bytes an entry, so a scan meets far more
    // entries than the file has room for at four bytes each.
    {
        FieldList fields = testsupport::fields({{"K", 'C', 1, 0}});
        std::vector<QByteArray> records(16000, QByteArray(" A"));
        auto cdx = CdxFile::create(path("dense.cdx"), fields);
        CdxTag* tag = cdx->createTag("k", "k", sourceOf(records));
        quint32 seen = 0, expected = 1;
        tag->forEach([&](const IndexEntry& e) {
            EXPECT_EQ(e.recno, expected++);
            ++seen;
            return true;
        });
        EXPECT_EQ(seen, 16000u);
    }
    // Keys of 70 bytes that share nothing, six to a leaf and six leaves to an
    // interior page: removed from the first on, a leaf left with one entry cannot
    // join its full neighbour and empties, until its parent, down to one child,
    // looks for a neighbour to join. Two openers take turns, so each finds the
    // other's pages changed and reads that neighbour from the file.
    {
        FieldList fields = testsupport::fields({{"K", 'C', 70, 0}});
        std::mt19937 rng(11);
        std::vector<QByteArray> records;
        Model model;
        for (int i = 0; i < 200; ++i) {
            QByteArray k(70, ' ');
            for (char& c : k) c = char('A' + rng() % 26);
            records.push_back(" " + k);
            model.emplace(k.toStdString(), quint32(i + 1));
        }
        auto a = CdxFile::create(path("turns.cdx"), fields);
        a->createTag("k", "k", sourceOf(records));
        auto b = CdxFile::open(path("turns.cdx"), fields);
        CdxTag* tags[] = {a->tag("k"), b->tag("k")};
        for (int i = 0; !model.empty(); ++i) {
            const auto first = *model.begin();
            bool removed = false;
            ASSERT_NO_THROW(removed = tags[i % 2]->remove(QByteArray::fromStdString(first.first),
                                                          first.second))
                << "removal " << i;
            EXPECT_TRUE(removed);
            model.erase(model.begin());
            ASSERT_EQ(tags[i % 2]->checkStructure(), QStringList()) << "removal " << i;
            ASSERT_EQ(contents(tags[(i + 1) % 2]), model) << "removal " << i;
        }
    }
    // Keys whose stored bytes hang on the entries before them: runs of equal keys,
    // keys that only add to another's text and keys with fill inside them. Inserted
    // in ascending order each goes last and fills its leaf to the brim; in any order
    // each lands between two others. No page may be written fuller than it holds.
    {
        FieldList fields = testsupport::fields({{"K", 'C', 8, 0}});
        std::mt19937 rng(5);
        std::vector<std::string> keys;
        for (int i = 0; i < 4000; ++i) {
            std::string k(8, ' ');
            const int significant = int(rng() % 9);
            for (int j = 0; j < significant; ++j) k[size_t(j)] = " AB"[rng() % 3];
            keys.push_back(k);
            if (rng() % 4 == 0) keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const struct {
            const char* what;
            const std::vector<std::string>& keys;
        } orders[] = {{"in order", keys}, {"in any order", shuffled}};
        for (const auto& order : orders) {
            SCOPED_TRACE(order.what);
            auto cdx = CdxFile::create(path(QString("ordered-%1.cdx").arg(&order - orders)), fields);
            CdxTag* tag = cdx->createTag("k", "k", kNoRecords);
            Model model;
            for (size_t i = 0; i < order.keys.size(); ++i) {
                ASSERT_NO_THROW(tag->insert(QByteArray::fromStdString(order.keys[i]), quint32(i + 1)))
                    << "key " << i;
                model.emplace(order.keys[i], quint32(i + 1));
            }
            EXPECT_EQ(tag->checkStructure(), QStringList());
            EXPECT_EQ(contents(tag), model);
        }
    }
}

TEST_F(CdxTest, TagsAreFoundByNameAndListedInCreationOrder) {
    FieldList fields = testsupport::fields({{"CUENTA", 'C', 15, 0}, {"MES", 'N', 4, 0}, {"FECHA", 'D', 8, 0}});
    // The same tags in two orders, as two builders of one table write them.
    const QStringList orders[] = {{"cuenta", "mes", "cuentames"}, {"cuentames", "cuenta", "mes"}};
    const QMap<QString, QString> expressions{
        {"cuenta", "cuenta"}, {"mes", "mes"}, {"cuentames", "cuenta+Str(mes,4)"}};
    for (const QStringList& order : orders) {
        auto cdx = CdxFile::create(path("balance.cdx"), fields);
        QVector<TagDefinition> defs;
        for (const QString& n : order) defs.append(TagDefinition{n, expressions[n]});
        cdx->createTags(defs, kNoRecords);
        QStringList upper;
        for (const QString& n : order) upper << n.toUpper();
        EXPECT_EQ(CdxFile::open(path("balance.cdx"), fields)->tagNames(), upper);
    }

    auto cdx = CdxFile::create(path("asimovim.cdx"), fields);
    cdx->createTag("cuentafecha", "cuenta + dtos(fecha)", kNoRecords);
    cdx->createTag("cuenta", "cuenta", kNoRecords);
    struct Lookup {
        const char* name;
        const char* stored;  // null: absent
    } lookups[] = {{"cuentafecha", "CUENTAFECH"}, {"CuentaFecha", "CUENTAFECH"},
                   {"cuentafech", "CUENTAFECH"},  {"CUENTA", "CUENTA"},
                   {"cuent", nullptr},           {"fecha", nullptr},
                   {"", nullptr}};
    for (const Lookup& l : lookups) {
        CdxTag* t = cdx->tag(l.name);
        if (!l.stored) {
            EXPECT_EQ(t, nullptr) << l.name;
        } else {
            ASSERT_NE(t, nullptr) << l.name;
            EXPECT_EQ(t->name(), QString(l.stored));
        }
    }

    // Rebuilding a tag under its name keeps its place and takes the new expression.
    std::vector<QByteArray> records(3, QByteArray(recordSize(fields), ' '));
    setField(fields, records[0], "CUENTA", "2");
    setField(fields, records[1], "CUENTA", "1");
    cdx->createTag("CUENTAFECHA", "cuenta", sourceOf(records));
    EXPECT_EQ(cdx->tagNames(), QStringList({"CUENTAFECH", "CUENTA"}));
    EXPECT_EQ(cdx->tag("cuentafecha")->keyLength(), 15);
    EXPECT_EQ(inOrder(cdx->tag("cuentafecha")).front().second, 3u);  // the blank key first
    EXPECT_EQ(inOrder(cdx->tag("cuentafecha")).back().second, 1u);

    // Names the directory cannot hold are refused before anything is written.
    const char* badNames[] = {"", "1abc", "a b", "cuenta-x", "año"};
    for (const char* n : badNames) {
        try {
            cdx->createTag(QString::fromUtf8(n), "cuenta", kNoRecords);
            ADD_FAILURE() << n;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind, KindArgument) << n;
        }
    }
    EXPECT_THROW(cdx->createTag("otro", "upper(cuenta)", kNoRecords), AppError);
    EXPECT_EQ(cdx->tagCount(), 2);
}

TEST_F(CdxTest, RecordWritesKeepEveryTag) {
    FieldList fields = testsupport::fields({{"ID", 'N', 10, 0},
                                   {"ITEM", 'N', 4, 0},
                                   {"CUENTA", 'C', 15, 0},
                                   {"FECHA", 'D', 8, 0},
                                   {"IMPORTE", 'N', 16, 2}});
    const QVector<TagDefinition> defs{{"iditem", "Str(id, 8) + Str(item, 4)"},
                                      {"cuentafecha", "cuenta + dtos(fecha)"},
                                      {"id", "id"},
                                      {"fecha", "fecha"}};
    std::vector<QByteArray> table;
    std::mt19937 rng(7);
    auto randomRecord = [&]() {
        QByteArray r(recordSize(fields), ' ');
        setField(fields, r, "ID", QByteArray::number(int(rng() % 50)));
        setField(fields, r, "ITEM", QByteArray::number(int(rng() % 5)));
        setField(fields, r, "CUENTA", QByteArray("1.1.") + QByteArray::number(int(rng() % 9)));
        if (rng() % 4) setField(fields, r, "FECHA", QDate(2024, 1, 1).addDays(rng() % 400).toString("yyyyMMdd").toLatin1());
        setField(fields, r, "IMPORTE", QByteArray::number(int(rng() % 20000) - 10000) + ".25");
        return r;
    };
    for (int i = 0; i < 200; ++i) table.push_back(randomRecord());
    auto cdx = CdxFile::create(path("asimovim.cdx"), fields);
    cdx->createTags(defs, sourceOf(table));

    auto expectTagsMatchTable = [&]() {
        for (const TagDefinition& d : defs) {
            KeyExpression e = KeyExpression::parse(d.expression, fields);
            Model expected;
            for (size_t i = 0; i < table.size(); ++i)
                expected.emplace(e.evaluate(table[i]).toStdString(), quint32(i + 1));
            EXPECT_EQ(contents(cdx->tag(d.name)), expected) << d.name.toStdString();
        }
    };
    expectTagsMatchTable();
    for (int i = 0; i < 600; ++i) {
        int op = int(rng() % 3);
        if (op == 0 || table.empty()) {  // append
            table.push_back(randomRecord());
            cdx->updateRecord(quint32(table.size()), nullptr, table.back().constData());
        } else {
            size_t at = rng() % table.size();
            QByteArray after = op == 1 ? randomRecord() : QByteArray(recordSize(fields), ' ');
            if (op == 1 && rng() % 2) {  // a write that touches no key field
                after = table[at];
                setField(fields, after, "IMPORTE", "1.00");
            }
            cdx->updateRecord(quint32(at + 1), table[at].constData(), after.constData());
            table[at] = after;
        }
    }
    expectTagsMatchTable();

    // A key that cannot be built refuses the write and leaves every tag as it was.
    QByteArray wide = table[0];
    setField(fields, wide, "ID", "123456789");  // nine digits for Str(id, 8)
    quint64 counter = cdx->changeCounter();
    try {
        cdx->updateRecord(1, table[0].constData(), wide.constData());
        ADD_FAILURE() << "a key of asterisks was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind, KindDataWidth);
    }
    expectTagsMatchTable();
    EXPECT_EQ(cdx->changeCounter(), counter);

    // A tag whose expression names a field this table lacks cannot be kept: every
    // write is refused rather than leaving that tag wrong.
    FieldList fewer = fields;
    fewer.removeLast();
    cdx->createTag("importe", "importe", sourceOf(table));
    auto partial = CdxFile::open(path("asimovim.cdx"), fewer);
    EXPECT_FALSE(partial->tag("importe")->maintainable());
    EXPECT_TRUE(partial->tag("iditem")->maintainable());
    try {
        partial->updateRecord(1, table[0].constData(), randomRecord().constData());
        ADD_FAILURE() << "wrote past a tag it cannot keep";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind, KindExpression);
    }
    expectTagsMatchTable();
}

// A build whose keys do not fit its memory budget passes over the records once per
// group of tags. It must give the tags a build in one pass gives, in the order they
// were asked for, and a record that only a later group cannot key must still refuse
// the whole build before any tag changes.
TEST_F(CdxTest, BuildsInSeveralPassesGiveTheSameTags) {
    FieldList fields = testsupport::fields({{"ID", 'N', 10, 0},
                                   {"ITEM", 'N', 4, 0},
                                   {"CUENTA", 'C', 15, 0},
                                   {"FECHA", 'D', 8, 0}});
    const QVector<TagDefinition> defs{{"iditem", "Str(id, 8) + Str(item, 4)"},
                                      {"cuentafecha", "cuenta + dtos(fecha)"},
                                      {"id", "id"},
                                      {"fecha", "fecha"}};
    std::vector<QByteArray> table;
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        QByteArray r(recordSize(fields), ' ');
        // Only the last record's id needs four digits.
        setField(fields, r, "ID", i == 2999 ? QByteArray("1999") : QByteArray::number(int(rng() % 1000)));
        setField(fields, r, "ITEM", QByteArray::number(int(rng() % 5)));
        setField(fields, r, "CUENTA", QByteArray("1.") + QByteArray::number(int(rng() % 40)));
        if (rng() % 4)
            setField(fields, r, "FECHA",
                     QDate(2024, 1, 1).addDays(int(rng() % 400)).toString("yyyyMMdd").toLatin1());
        table.push_back(r);
    }
    int passes = 0;
    const RecordSource counted = [&](const RecordVisitor& visit) {
        ++passes;
        sourceOf(table)(visit);
    };
    auto expectTags = [&](CdxFile& cdx, const QVector<TagDefinition>& wanted) {
        QStringList names;
        for (const TagDefinition& d : wanted) names << d.name.toUpper().left(10);
        EXPECT_EQ(cdx.tagNames(), names);
        for (const TagDefinition& d : wanted) {
            KeyExpression e = KeyExpression::parse(d.expression, fields);
            Model expected;
            for (size_t i = 0; i < table.size(); ++i)
                expected.emplace(e.evaluate(table[i]).toStdString(), quint32(i + 1));
            EXPECT_EQ(contents(cdx.tag(d.name)), expected) << d.name.toStdString();
            EXPECT_EQ(cdx.tag(d.name)->checkStructure(), QStringList()) << d.name.toStdString();
        }
    };

    const struct {
        const char* what;
        size_t budget;
        int passes;  // 0: more than one, fewer than one a tag
    } cases[] = {
        {"all tags in one pass", size_t(32) << 20, 1},
        {"one tag a pass", 1, 4},
        {"a few tags a pass", 120000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cdx = CdxFile::create(path(QString("passes%1.cdx").arg(c.budget)), fields);
        cdx->setBuildBudget(c.budget);
        passes = 0;
        cdx->createTags(defs, counted);
        if (c.passes) {
            EXPECT_EQ(passes, c.passes);
        } else {
            EXPECT_GT(passes, 1);
            EXPECT_LT(passes, 4);
        }
        expectTags(*cdx, defs);

        // Rebuilding one tag in place with another key, and adding one that the last
        // record's id does not fit: refused whole, the file as it was.
        const quint64 counter = cdx->changeCounter();
        try {
            cdx->createTags({{"cuentafecha", "dtos(fecha) + cuenta"}, defs[3], {"narrow", "Str(id, 3)"}},
                            counted);
            ADD_FAILURE() << "a key of asterisks was accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind, KindDataWidth);
        }
        EXPECT_EQ(cdx->changeCounter(), counter);
        expectTags(*cdx, defs);
        cdx.reset();
        expectTags(*CdxFile::open(path(QString("passes%1.cdx").arg(c.budget)), fields), defs);
    }
}

TEST_F(CdxTest, AnotherOpenerSeesChangesAtOnce) {
    FieldList fields = testsupport::fields({{"K", 'C', 8, 0}});
    auto a = CdxFile::create(path("shared.cdx"), fields);
    CdxTag* ta = a->createTag("k", "k", kNoRecords);
    for (quint32 i = 0; i < 2000; ++i) ta->insert(QByteArray::number(i * 2).leftJustified(8), i + 1);
    auto b = CdxFile::open(path("shared.cdx"), fields);
    CdxTag* tb = b->tag("k");

    IndexEntry e, from;
    ASSERT_TRUE(tb->seek("100", &from));  // b has read (and keeps) pages now
    ASSERT_TRUE(tb->next(from, &e));
    EXPECT_EQ(e.key, QByteArray("1000    "));

    // a changes the very leaf b is standing in, and splits pages elsewhere.
    ta->insert("1000    ", 1);
    ASSERT_TRUE(ta->remove("1000    ", 501));
    for (quint32 i = 0; i < 500; ++i) ta->insert((QByteArray("9") + QByteArray::number(i)).leftJustified(8), 5000 + i);

    ASSERT_TRUE(tb->next(from, &e));
    EXPECT_EQ(e.key, QByteArray("1000    "));
    EXPECT_EQ(e.recno, 1u);
    bool found = false;
    ASSERT_TRUE(tb->seek("9499", &e, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(contents(tb), contents(ta));
    EXPECT_EQ(b->changeCounter(), a->changeCounter());

    // A tag created by a takes its place in b's list.
    a->createTag("otro", "k", kNoRecords);
    EXPECT_EQ(b->tagNames(), QStringList({"K", "OTRO"}));

    // A rebuild that fails half-way, after a first tag went to the file, must still
    // tell b that the file changed: b's next change goes into the tree the file has.
    contents(tb);  // b holds the pages of K
    std::vector<QByteArray> records;
    for (int i = 0; i < 300; ++i) records.push_back(" " + QByteArray::number(i).leftJustified(8));
    int passes = 0;
    const RecordSource failsLater = [&](const RecordVisitor& visit) {
        if (++passes > 1) throw AppError(KindRead, "test", 1, "the table could not be read", "t");
        sourceOf(records)(visit);
    };
    a->setBuildBudget(1);  // one pass a tag
    EXPECT_THROW(a->createTags({{"k", "k"}, {"otro", "k"}}, failsLater), AppError);
    tb->insert("ZZZ     ", 7777);
    auto c = CdxFile::open(path("shared.cdx"), fields);
    Model seen = contents(c->tag("k"));
    EXPECT_EQ(seen.count({"ZZZ     ", 7777u}), 1u);
    EXPECT_EQ(seen, contents(tb));
    EXPECT_EQ(c->tag("k")->checkStructure(), QStringList());

    // A tag that a rebuilds on another expression, with keys of another length, is
    // read by b as the file now has it.
    FieldList two = testsupport::fields({{"K", 'C', 8, 0}, {"J", 'C', 4, 0}});
    std::vector<QByteArray> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back(" " + QByteArray::number(i).leftJustified(8) + QByteArray::number(i % 7).leftJustified(4));
    auto d = CdxFile::create(path("rebuilt.cdx"), two);
    d->createTag("k", "k", sourceOf(rows));
    auto e2 = CdxFile::open(path("rebuilt.cdx"), two);
    CdxTag* held = e2->tag("k");
    contents(held);
    d->createTag("k", "j", sourceOf(rows));
    Model rebuilt = contents(d->tag("k"));
    EXPECT_EQ(contents(held), rebuilt);
    EXPECT_EQ(held->keyLength(), 4);
    held->insert("9   ", 9999);
    rebuilt.emplace("9   ", 9999u);
    EXPECT_EQ(contents(d->tag("k")), rebuilt);
}

// --- Another reader -----------------------------------------------------------

QString indexDump() { return QStandardPaths::findExecutable("index_dump"); }

QStringList runIndexDump(const QStringList& args) {
    QProcess p;
    p.start(indexDump(), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

TEST_F(CdxTest, IndexDumpListsTheSameKeysInTheSameOrder) {
    if (indexDump().isEmpty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) is not installed";
    FieldList fields = testsupport::fields({{"NOMBRE", 'C', 12, 0},
                                   {"IMPORTE", 'N', 12, 2},
                                   {"FECHA", 'D', 8, 0},
                                   {"ACTIVO", 'L', 1, 0}});
    std::mt19937 rng(11);
    std::vector<QByteArray> records;
    for (int i = 0; i < 4000; ++i) {
        QByteArray r(recordSize(fields), ' ');
        setField(fields, r, "NOMBRE", QByteArray::fromStdString(randomText(rng, 12)));
        setField(fields, r, "IMPORTE", QByteArray::number(int(rng() % 200000) - 100000) + ".5");
        if (rng() % 5) setField(fields, r, "FECHA", QDate(1990, 1, 1).addDays(rng() % 20000).toString("yyyyMMdd").toLatin1());
        setField(fields, r, "ACTIVO", rng() % 2 ? "T" : "F");
        records.push_back(r);
    }
    QString file = path("dump.cdx");
    {
        auto cdx = CdxFile::create(file, fields);
        cdx->createTags({{"nombre", "nombre"},
                         {"importe", "importe"},
                         {"fecha", "fecha"},
                         {"activo", "activo"},
                         {"nombrefecha", "nombre + dtos(fecha)"}},
                        sourceOf(records));
        // Incremental changes on top of the bulk-built pages.
        CdxTag* t = cdx->tag("nombre");
        for (int i = 0; i < 1500; ++i)
            t->insert(QByteArray::fromStdString(randomText(rng, 12)), 5000 + quint32(i));
    }
    auto cdx = CdxFile::open(file, fields);
    QStringList names = cdx->tagNames();
    names.sort();
    // Asked for no tag, it lists the directory (in name order); it insists on a type.
    EXPECT_EQ(runIndexDump({"--type=char", file}), names);

    for (const QString& name : cdx->tagNames()) {
        SCOPED_TRACE(name.toStdString());
        CdxTag* t = cdx->tag(name);
        bool numeric = t->keyType() == KeyType::Numeric || t->keyType() == KeyType::Date;
        QStringList ours;
        t->forEach([&](const IndexEntry& e) {
            QByteArray key = e.key;
            if (numeric) {
                // index_dump shows dates as their day numbers when asked for numbers.
                double v = numberFromKey(key);
                key = QByteArray::number(v, 'g', 15);
            } else {
                while (key.endsWith(' ')) key.chop(1);
            }
            ours << QString::fromLatin1(key + " " + QByteArray::number(e.recno));
            return true;
        });
        QStringList theirs =
            runIndexDump({numeric ? "--type=num" : "--type=char", file, name});
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_EQ(theirs, ours);
    }
}

// --- Damaged files ------------------------------------------------------------

// Every read and write a table makes, so that a damage shows wherever it shows.
void exercise(const QString& file, const FieldList& fields) {
    auto cdx = CdxFile::open(file, fields);
    for (const QString& name : cdx->tagNames()) {
        CdxTag* t = cdx->tag(name);
        if (!t) continue;
        t->checkStructure();
        IndexEntry e;
        t->forEach([](const IndexEntry&) { return true; });
        t->seek("5", &e);
        if (t->last(&e)) t->prev(e, &e);
        if (t->first(&e)) t->next(e, &e);
        if (t->maintainable()) {
            for (quint32 i = 0; i < 300; ++i)
                t->insert(QByteArray::number(i % 37).leftJustified(t->keyLength()), 9000 + i);
            for (quint32 i = 0; i < 300; i += 2)
                t->remove(QByteArray::number(i % 37).leftJustified(t->keyLength()), 9000 + i);
        }
    }
}

TEST_F(CdxTest, DamagedFilesAreReportedNeverTrusted) {
    FieldList fields = testsupport::fields({{"K", 'C', 20, 0}});
    std::vector<QByteArray> records;
    for (int i = 0; i < 400; ++i)
        records.push_back(" " + QByteArray::number(i * 37 % 400).leftJustified(20, ' '));
    QString good = path("good.cdx");
    CdxFile::create(good, fields)->createTag("k", "k", sourceOf(records));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    ASSERT_NO_THROW(exercise(good, fields));

    auto put32 = [](QByteArray& b, int at, quint32 v) { putLe32(b.data() + at, v); };
    auto put16 = [](QByteArray& b, int at, quint32 v) { putLe16(b.data() + at, v); };
    // The tag header follows the directory's root page; the tag's root is the last
    // page the build wrote, an interior page over the leaves written before it.
    const int tagHeader = 1536;
    const int root = int(le32(bytes.constData() + tagHeader));
    const int firstLeaf = tagHeader + 1024;
    ASSERT_EQ(root, bytes.size() - 512);

    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    } damages[] = {
        {"file shorter than its header", [](QByteArray& b) { b.truncate(600); }},
        {"directory root beyond the end", [&](QByteArray& b) { put32(b, 0, 0x7FFFFE00); }},
        {"directory root not on a page", [&](QByteArray& b) { put32(b, 0, 1030); }},
        {"tag-name length zero", [&](QByteArray& b) { put16(b, 12, 0); }},
        {"tag key length zero", [&](QByteArray& b) { put16(b, tagHeader + 12, 0); }},
        {"tag key length 300", [&](QByteArray& b) { put16(b, tagHeader + 12, 300); }},
        {"expression without its end",
         [&](QByteArray& b) { b.replace(tagHeader + 512, 512, QByteArray(512, 'A')); }},
        {"tag root beyond the end", [&](QByteArray& b) { put32(b, tagHeader, 0xFFFFFE00); }},
        {"interior page with 65535 entries", [&](QByteArray& b) { put16(b, root + 2, 0xFFFF); }},
        {"interior page with no entry", [&](QByteArray& b) { put16(b, root + 2, 0); }},
        {"page attributes 7", [&](QByteArray& b) { put16(b, root, 7); }},
        {"child pointer off the page grid",
         [&](QByteArray& b) { b[root + 12 + 20 + 4 + 3] = char(3); }},
        {"page that is its own child",
         [&](QByteArray& b) {
             putBe32(b.data() + root + 12 + 20 + 4, quint32(root));
         }},
        {"leaf with more entries than fit", [&](QByteArray& b) { put16(b, firstLeaf + 2, 500); }},
        {"leaf entry size zero", [&](QByteArray& b) { b[firstLeaf + 23] = 0; }},
        {"leaf record bits 40", [&](QByteArray& b) { b[firstLeaf + 20] = 40; }},
        {"leaf counts longer than the key",
         [&](QByteArray& b) { b[firstLeaf + 24 + 3 * 3 + 2] = char(0xFF); }},
        {"leaf linked to itself", [&](QByteArray& b) { put32(b, firstLeaf + 8, quint32(firstLeaf)); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        QByteArray damaged = bytes;
        d.apply(damaged);
        QString file = path("damaged.cdx");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        try {
            exercise(file, fields);
            ADD_FAILURE() << "not noticed";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind, KindCorrupt) << e.what();
            EXPECT_EQ(e.fileName, file);
        }
    }

    // Random damage anywhere in the pages: reported or harmless, never a crash or a
    // hang.
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = bytes;
        for (int i = 0; i < 3; ++i) damaged[int(1024 + rng() % quint32(bytes.size() - 1024))] = char(rng());
        QString file = path("random.cdx");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        try {
            exercise(file, fields);
        } catch (const AppError& e) {
            EXPECT_TRUE(e.kind == KindCorrupt || e.kind == KindExpression) << e.what();
        }
    }
}

}  // namespace
