// Key expressions: what the grammar accepts, the key bytes it gives for a record, and
// what it refuses.
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "engine/keyexpr.h"
#include "testsupport.h"

using namespace engine;

namespace {

// A record layout shaped like the tables the catalogue keys.
FieldList testFields() {
    return testsupport::fields({{"ID", 'N', 8, 0},      {"ITEM", 'N', 4, 0},     {"CUENTA", 'C', 15, 0},
                                {"FECHA", 'D', 8, 0},   {"DETALLE", 'M', 10, 0}, {"IMPORTE", 'N', 16, 2},
                                {"NUMERO", 'N', 6, 0},  {"MES", 'N', 4, 0},      {"ACTIVO", 'L', 1, 0},
                                {"MOVIMIENTO", 'N', 8, 0}});
}

// A blank record with the given fields set to their on-disk text.
QByteArray record(const FieldList& fields, const QList<QPair<QString, QByteArray>>& values) {
    int size = fields.back().offset + fields.back().width;
    QByteArray rec(size, ' ');
    for (const auto& v : values) {
        auto f = std::find_if(fields.begin(), fields.end(),
                              [&](const FieldDesc& d) { return d.name == v.first; });
        EXPECT_NE(f, fields.end()) << v.first.toStdString();
        QByteArray text = f->type == 'N' ? v.second.rightJustified(f->width, ' ')
                                         : v.second.leftJustified(f->width, ' ');
        std::memcpy(rec.data() + f->offset, text.constData(), size_t(f->width));
    }
    return rec;
}

// A blank record whose named fields hold NUL bytes instead of blanks.
QByteArray nulFilled(const FieldList& fields, const QStringList& names) {
    QByteArray rec = record(fields, {});
    for (const FieldDesc& f : fields)
        if (names.contains(f.name)) std::memset(rec.data() + f.offset, 0, size_t(f.width));
    return rec;
}

TEST(KeyExpression, CharacterKeysOfTheCatalogue) {
    const FieldList fields = testFields();
    const QByteArray rec = record(fields, {{"ID", "42"},
                                           {"ITEM", "3"},
                                           {"CUENTA", "1.1.01"},
                                           {"FECHA", "20240301"},
                                           {"IMPORTE", "-12.50"},
                                           {"NUMERO", "7"},
                                           {"MES", "2403"},
                                           {"MOVIMIENTO", "15"}});
    const QByteArray blankDate = record(fields, {{"ID", "123"}, {"NUMERO", "7"}});
    // Numbers written by other programs in other forms still give the plain text.
    const QByteArray unusual = record(fields, {{"ID", "0042"}, {"ITEM", "-0"}, {"NUMERO", "+7"}});
    // Some writers fill empty fields with NUL bytes; the table reads them as blanks.
    const QByteArray nuls = nulFilled(fields, {"ID", "IMPORTE", "NUMERO"});
    struct Case {
        const char* expression;
        QByteArray rec;
        QByteArray key;
    } cases[] = {
        {"cuenta", rec, "1.1.01         "},
        {"CUENTA", rec, "1.1.01         "},
        {"Str(id, 8) + Str(item, 4)", rec, "      42   3"},
        {"STR( ID ,8 )+STR(ITEM,4)", rec, "      42   3"},
        {"Str(movimiento) + Str(item)", rec, "      15   3"},
        {"Str(id, 8) + Str(item, 4)", unusual, "      42   0"},
        {"hb_ntos(numero)", unusual, "7     "},
        {"dtos(fecha) + Str(numero, 6)", rec, "20240301     7"},
        {"dtos(fecha) + Str(numero, 6)", blankDate, "             7"},
        {"cuenta + dtos(fecha)", rec, "1.1.01         20240301"},
        {"cuenta+Str(mes,4)", rec, "1.1.01         2403"},
        // hb_ntos: as many characters as the number needs; the key keeps the field's
        // width for it, so the rest is blank.
        {"hb_ntos(id) + dtos(fecha)", rec, "4220240301      "},
        {"hb_ntos(id) + dtos(fecha)", blankDate, "123             "},
        // Decimals as the field has them.
        {"Str(importe)", rec, "          -12.50"},
        {"Str(importe, 10)", rec, "    -12.50"},
        {"Str(id, 8) + Str(item, 4)", nuls, "       0   0"},
        {"Str(importe)", nuls, "            0.00"},
        {"hb_ntos(numero)", nuls, "0     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        KeyExpression e = KeyExpression::parse(c.expression, fields);
        EXPECT_EQ(e.type(), KeyType::Character);
        EXPECT_EQ(e.length(), c.key.size());
        EXPECT_EQ(e.evaluate(c.rec), c.key);
    }
}

TEST(KeyExpression, BareFieldsKeepTheirType) {
    const FieldList fields = testFields();
    const QByteArray rec = record(fields, {{"ID", "42"},
                                           {"FECHA", "20240301"},
                                           {"IMPORTE", "-12.50"},
                                           {"ACTIVO", "T"}});
    const QByteArray blank = record(fields, {});
    struct Case {
        const char* expression;
        QByteArray rec;
        KeyType type;
        QByteArray key;
    } cases[] = {
        {"id", rec, KeyType::Numeric, numberKey(42.0)},
        {"id", blank, KeyType::Numeric, numberKey(0.0)},
        {"importe", rec, KeyType::Numeric, numberKey(-12.5)},
        {"fecha", rec, KeyType::Date, dateKey(QDate(2024, 3, 1))},
        {"fecha", blank, KeyType::Date, dateKey(QDate())},
        {"activo", rec, KeyType::Logical, "T"},
        {"activo", blank, KeyType::Logical, "F"},
        {"id", nulFilled(fields, {"ID"}), KeyType::Numeric, numberKey(0.0)},
        {"importe", nulFilled(fields, {"IMPORTE"}), KeyType::Numeric, numberKey(0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        KeyExpression e = KeyExpression::parse(c.expression, fields);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.evaluate(c.rec), c.key);
    }
}

TEST(KeyExpression, RefusesAnythingOutsideTheGrammar) {
    const FieldList fields = testFields();
    const char* refused[] = {
        "",                           // nothing
        "id +",                       // dangling operator
        "+ cuenta",                   // leading operator
        "nosuchfield",                // unknown field
        "upper(cuenta)",              // function we do not have
        "str(cuenta)",                // Str of a text
        "dtos(id)",                   // dtos of a number
        "hb_ntos(fecha)",             // hb_ntos of a date
        "id + cuenta",                // "+" over a number
        "cuenta + fecha",             // "+" over a date
        "detalle",                    // memo fields are no keys
        "Str(id, 0)",                 // no width
        "Str(id, 8",                  // unclosed
        "Str(id, 8, 2)",              // decimals argument
        "Str((id))",                  // nested expression
        "cuenta; id",                 // stray character
        "cuenta - cuenta",            // other operators
        "Str(id, 9999)",              // absurd width
        "cuenta+cuenta+cuenta+cuenta+cuenta+cuenta+cuenta",  // key longer than a page allows
        "Str(id, 8) Str(item, 4)",    // missing "+"
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        try {
            KeyExpression::parse(text, fields);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind, KindExpression);
            EXPECT_EQ(e.operation, QString(text));
        }
    }
}

TEST(KeyExpression, ValuesThatCannotBeKeyedAreErrorsNotAsterisks) {
    const FieldList fields = testFields();
    struct Case {
        const char* expression;
        QByteArray rec;
        int kind;
    } cases[] = {
        {"Str(id, 2)", record(fields, {{"ID", "123"}}), KindDataWidth},
        {"Str(id, 8)", record(fields, {{"ID", "12a"}}), KindCorrupt},
        {"id", record(fields, {{"ID", "*****"}}), KindCorrupt},
        {"cuenta", QByteArray(5, ' '), KindArgument},  // record shorter than the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        KeyExpression e = KeyExpression::parse(c.expression, fields);
        try {
            e.evaluate(c.rec);
            ADD_FAILURE() << "evaluated";
        } catch (const AppError& err) {
            EXPECT_EQ(err.kind, c.kind);
        }
    }
}

TEST(KeyEncoding, BytesSortAsTheValues) {
    const double numbers[] = {-1e12, -12.5, -0.01, 0, 0.01, 1, 12.5, 99999999, 1e12};
    for (size_t i = 1; i < std::size(numbers); ++i)
        EXPECT_LT(numberKey(numbers[i - 1]), numberKey(numbers[i])) << numbers[i];
    for (double v : numbers) EXPECT_EQ(numberFromKey(numberKey(v)), v);
    EXPECT_EQ(numberKey(-0.0), numberKey(0.0));

    const QDate dates[] = {QDate(), QDate(1900, 1, 1), QDate(1999, 12, 31), QDate(2024, 3, 1)};
    for (size_t i = 1; i < std::size(dates); ++i) EXPECT_LT(dateKey(dates[i - 1]), dateKey(dates[i]));
    for (const QDate& d : dates) EXPECT_EQ(dateFromKey(dateKey(d)), d);

    EXPECT_LT(logicalKey(false), logicalKey(true));

    EXPECT_EQ(keyDisplay(KeyType::Numeric, numberKey(-12.5)), "-12.5");
    EXPECT_EQ(keyDisplay(KeyType::Numeric, numberKey(12345678)), "12345678");
    EXPECT_EQ(keyDisplay(KeyType::Date, dateKey(QDate(2024, 3, 1))), "20240301");
    EXPECT_EQ(keyDisplay(KeyType::Date, dateKey(QDate())), "        ");
}

}  // namespace
