// Account-code arithmetic under masks with groups of 1, 2 and 3 digits.
#include "accountcodes.h"
#include "dbserver.h"
#include "engine/cdx.h"
#include "engine/table.h"
#include "testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace accountcodes;

namespace {

// A set of account codes that answers the lookups the account-code functions make, counting each
// lookup so a test can check how many a search needed.
struct Chart {
    QSet<QString> codes;
    int lookups = 0;
    // The returned lookup captures this, so it is only valid while this Chart stays where it is:
    // take it after the Chart is built or copied, never before.
    ChartLookup lookup() {
        return [this](const QString& code) {
            ++lookups;
            return codes.contains(code);
        };
    }
};

// Builds a Chart from Latin-1 literals; a code listed twice is kept once, as the set holds each
// code only once.
Chart chartOf(std::initializer_list<const char*> codes) {
    Chart c;
    for (const char* code : codes) c.codes.insert(QString::fromLatin1(code));
    return c;
}

}  // namespace

TEST(AccountCodes, CuentaToUsxReadsTheSampleCode) {
    struct Case {
        const char* sample;
        int usx;
    } cases[] = {
        {"1.1.01.001", 112300},
        {"0.0.0.00.00", 111220},
        {"1.1.1.11.11", 111220},  // five groups: the sixth digit is 0
        {"01.01.01", 222000},
        {"001.01.001", 323000},
        {"1.1.1.1.1.1", 111111},
        {"  1.1  ", 110000},
        {"123", 300000},
        {"333.333.333.333", 333300},  // exactly 15 characters
        // Samples that cannot describe a usable mask.
        {"", 0},
        {"1234567890.1", 0},           // a group of ten digits
        {"1..1", 0},                   // an empty level before a used one
        {".1", 0},
        {"1.1.1.1.1.1.1", 0},          // seven levels
        {"123.456.789.123.4", 0},      // longer than planctas.CODIGO
    };
    // Latin-1 is enough for these ASCII samples; the sample is streamed so a failure names the
    // case.
    for (const Case& c : cases) EXPECT_EQ(CuentaToUsx(QString::fromLatin1(c.sample)), c.usx) << c.sample;
}

// Per the cases, a valid mask has one to six digits, each from 1 to 3, with no nonzero digit after
// a zero. Its dotted form must also fit in 15 characters: "333300" has 12 digits and 3 dots and is
// accepted, while "333330" needs 19 characters and is refused.
TEST(AccountCodes, MaskValidity) {
    struct Case {
        const char* mask;
        bool valid;
    } cases[] = {
        {"111220", true}, {"222000", true}, {"323000", true}, {"333300", true}, {"9", true},
        {"", false},      {"011000", false}, {"101000", false}, {"333330", false},
        {"999000", false}, {"1112201", false}, {"12a000", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mascaraValida(QString::fromLatin1(c.mask)), c.valid) << c.mask;
}

// Each group becomes that many zeros, joined by dots or not. The length is the sum of the mask's
// digits: 111220 gives 1+1+1+2+2 = 7.
TEST(AccountCodes, TemplateLengthAndCompletion) {
    struct Case {
        const char* mask;
        const char* dotted;
        const char* undotted;
        int length;
    } cases[] = {
        {"111220", "0.0.0.00.00", "0000000", 7},
        {"222000", "00.00.00", "000000", 6},
        {"323000", "000.00.000", "00000000", 8},
        {"111111", "0.0.0.0.0.0", "000000", 6},
    };
    for (const Case& c : cases) {
        const QString mask = QString::fromLatin1(c.mask);
        EXPECT_EQ(completaMascara(mask), QLatin1String(c.dotted)) << c.mask;
        EXPECT_EQ(completaMascara(mask, false), QLatin1String(c.undotted)) << c.mask;
        EXPECT_EQ(sumaStr(mask), c.length) << c.mask;
        // The undotted template is as long as the mask's digits add up to.
        EXPECT_EQ(completaMascara(mask, false).size(), sumaStr(mask)) << c.mask;
    }

    // Groups the code leaves out are filled with zeros; undotted, "11" under 111220 is padded on
    // the right to the 7-digit template, giving "1100000".
    struct Completion {
        const char* code;
        const char* mask;
        bool dots;
        const char* completed;
    } completions[] = {
        {"1.1", "111220", true, "1.1.0.00.00"},
        {"1", "111220", true, "1.0.0.00.00"},
        {"1.1.1.01.01", "111220", true, "1.1.1.01.01"},
        {"11", "111220", false, "1100000"},
        {"01", "222000", true, "01.00.00"},
        {"001.02", "323000", true, "001.02.000"},
    };
    for (const Completion& c : completions)
        EXPECT_EQ(completaCuenta(QString::fromLatin1(c.code), QString::fromLatin1(c.mask), c.dots),
                  QLatin1String(c.completed))
            << c.code;
}

// Dots go after each group's digits as the mask counts them, so "1110101" under 111220 splits into
// 1, 1, 1, 01 and 01.
TEST(AccountCodes, PonerPuntosDotsAnUndottedCode) {
    struct Case {
        const char* code;
        const char* mask;
        const char* dotted;
    } cases[] = {
        {"1110101", "111220", "1.1.1.01.01"},
        {"010203", "222000", "01.02.03"},
        {"00102003", "323000", "001.02.003"},
        {"111111", "111111", "1.1.1.1.1.1"},
        // A short code gets the dots beyond its end appended, never blanks.
        {"12", "111220", "1.2..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ponerPuntos(QString::fromLatin1(c.code), QString::fromLatin1(c.mask)),
                  QLatin1String(c.dotted))
            << c.code;
}

// The dotted pattern has one \d per digit with \. between groups; the undotted one has only the
// digits, 7 for 111220.
TEST(AccountCodes, ValidatorsAcceptExactlyTheMasksCodes) {
    EXPECT_EQ(validator(QStringLiteral("111220")), QLatin1String(R"(\d\.\d\.\d\.\d\d\.\d\d)"));
    EXPECT_EQ(validator2(QStringLiteral("111220")), QLatin1String(R"(\d\d\d\d\d\d\d)"));
    EXPECT_EQ(validator(QStringLiteral("323000")), QLatin1String(R"(\d\d\d\.\d\d\.\d\d\d)"));

    struct Case {
        const char* mask;
        const char* text;
        bool dotted;
        bool accepted;
    } cases[] = {
        {"111220", "1.1.1.01.01", true, true},
        {"111220", "1.1.1.1.01", true, false},
        {"111220", "1.1.1.01.01.", true, false},
        {"111220", "1110101", false, true},
        {"111220", "111010", false, false},
        {"222000", "01.02.03", true, true},
        {"222000", "1.02.03", true, false},
        {"323000", "001.02.003", true, true},
    };
    for (const Case& c : cases) {
        const QString mask = QString::fromLatin1(c.mask);
        // Anchoring is what rejects texts with extra characters: unanchored, "1.1.1.01.01." would
        // still match at its start.
        const QRegularExpression re(QRegularExpression::anchoredPattern(c.dotted ? validator(mask)
                                                                                 : validator2(mask)));
        EXPECT_EQ(re.match(QString::fromLatin1(c.text)).hasMatch(), c.accepted) << c.mask << " " << c.text;
    }
}

TEST(AccountCodes, BuscaMadreGivesTheParent) {
    struct Case {
        const char* code;
        const char* mask;  // "" = the code's own mask
        bool complete;
        const char* parent;  // nullptr = no parent
    } cases[] = {
        {"1.1.1.01.01", "111220", true, "1.1.1.01.00"},
        {"1.1.1.01.00", "111220", true, "1.1.1.00.00"},
        {"1.1.0.00.00", "111220", true, "1.0.0.00.00"},
        {"1.0.0.00.00", "111220", true, nullptr},
        {"1.0.1.00.00", "111220", true, nullptr},  // the zero group 2 ends the code
        {"1.1.1.01.01", "111220", false, "1.1.1.01"},
        {"1.1.1.01.01", "", true, "1.1.1.01.00"},
        {"01.02.03", "222000", true, "01.02.00"},
        {"01.02.00", "222000", true, "01.00.00"},
        {"001.01.001", "323000", true, "001.01.000"},
        {"001.01.000", "323000", true, "001.00.000"},
        {"1.1.1.1.1.1", "111111", true, "1.1.1.1.1.0"},
    };
    for (const Case& c : cases) {
        const QString parent =
            buscaMadre(QString::fromLatin1(c.code), QString::fromLatin1(c.mask), c.complete);
        // No parent is a null string, which these checks tell apart from an empty one.
        if (c.parent == nullptr)
            EXPECT_TRUE(parent.isNull()) << c.code << " gave " << parent.toStdString();
        else
            EXPECT_EQ(parent, QLatin1String(c.parent)) << c.code;
    }
}

// A child takes the first value not in the chart at the next level. A level with every value taken
// shows stars, and a code with no level after it gets "". A sibling adds one to the code's last
// used group without a lookup. The noChild cases ask for a sibling only, and without one they give
// "".
TEST(AccountCodes, BuscaHijaFindsTheFirstFreeChildOrTheSibling) {
    Chart chart = chartOf({"1.0.0.00.00", "1.1.0.00.00", "1.1.1.00.00", "1.1.2.00.00",
                           "1.1.1.01.00", "1.1.1.01.01", "1.1.1.01.02", "2.0.0.00.00"});
    // Fills 2.1 to 2.9 so that level 2 under "2" has no free value left.
    for (int d = 1; d <= 9; ++d) chart.codes.insert(QStringLiteral("2.%1.0.00.00").arg(d));

    struct Case {
        const char* code;
        bool sibling;
        bool noChild;
        const char* result;
    } cases[] = {
        {"1.1.0.00.00", false, false, "1.1.3.00.00"},  // 1 and 2 taken
        {"1.2.0.00.00", false, false, "1.2.1.00.00"},
        {"1.1.1.00.00", false, false, "1.1.1.02.00"},
        {"1.1.1.01.00", false, false, "1.1.1.01.03"},
        {"1.1", false, false, "1.1.3.00.00"},          // looked at completed
        {"2.0.0.00.00", false, false, "2.*.0.00.00"},  // level 2 full
        {"1.1.1.01.01", false, false, ""},             // no level 6
        {"1.1.1.01.01", true, false, "1.1.1.01.02"},   // sibling, not looked up
        {"1.1.1.00.00", false, true, ""},
        {"1.1.1.00.00", true, true, "1.1.2.00.00"},
        {"0.0.0.00.00", true, true, "1.0.0.00.00"},
        // A sibling past its group's last value is refused as a full level is,
        // never written one digit wider.
        {"1.1.1.99.00", true, true, "1.1.1.**.00"},
        {"1.1.1.01.99", true, false, "1.1.1.01.**"},
        {"9.0.0.00.00", true, true, "*.0.0.00.00"},
    };
    // Every case here uses the 111220 mask and a fresh lookup on the same chart.
    for (const Case& c : cases)
        EXPECT_EQ(buscaHija(QString::fromLatin1(c.code), QStringLiteral("111220"), chart.lookup(),
                            c.sibling, c.noChild),
                  QLatin1String(c.result))
            << c.code << " sibling=" << c.sibling << " noChild=" << c.noChild;
}

// Stars and values take the group's width: a full 3-digit group shows "***", and a sibling of 98
// in a 2-digit group is 99.
TEST(AccountCodes, BuscaHijaUnderWiderGroups) {
    Chart chart = chartOf({"01.00.00", "01.01.00", "001.00.000", "001.01.000", "001.01.001"});
    const ChartLookup everything = [](const QString&) { return true; };
    struct Case {
        const char* code;
        const char* mask;
        bool sibling;
        // Null means the case uses the chart's own lookup. The pointer lets a case choose the
        // everything lookup, which reports every code as taken.
        const ChartLookup* lookup;
        const char* result;
    } cases[] = {
        {"01.00.00", "222000", false, nullptr, "01.02.00"},
        {"01.01.00", "222000", false, nullptr, "01.01.01"},
        {"01.01.00", "222000", false, &everything, "01.01.**"},
        {"01.01.98", "222000", true, nullptr, "01.01.99"},
        {"01.01.99", "222000", true, nullptr, "01.01.**"},
        {"001.00.000", "323000", false, nullptr, "001.02.000"},
        {"001.01.000", "323000", false, nullptr, "001.01.002"},
        {"001.01.000", "323000", false, &everything, "001.01.***"},
        {"001.01.998", "323000", true, nullptr, "001.01.999"},
        {"1.1.1.1.1.1", "111111", false, nullptr, ""},
        {"1.1.1.1.1.1", "111111", true, nullptr, "1.1.1.1.1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buscaHija(QString::fromLatin1(c.code), QString::fromLatin1(c.mask),
                            c.lookup ? *c.lookup : chart.lookup(), c.sibling),
                  QLatin1String(c.result))
            << c.code << " under " << c.mask;
}

// A one-digit group has only the values 1 to 9. So with every code taken, the search makes exactly
// 9 lookups and then shows the full level.
TEST(AccountCodes, BuscaHijaStopsAtAFullLevelWithoutEndlessLookups) {
    Chart chart;
    const ChartLookup all = [&chart](const QString&) {
        ++chart.lookups;
        return true;
    };
    EXPECT_EQ(buscaHija(QStringLiteral("1.0.0.00.00"), QStringLiteral("111220"), all),
              QLatin1String("1.*.0.00.00"));
    EXPECT_EQ(chart.lookups, 9);
}

// The top level takes the first free value from 1. When every value the first group allows is
// taken, the result is "Error": 9 values for one digit, 99 for two. upTo(3, 1, ".0.0.00.00") holds
// the codes 1.0.0.00.00 to 3.0.0.00.00.
TEST(AccountCodes, CuentaMadreSupremaGivesTheFirstFreeTopLevelCode) {
    auto upTo = [](int last, int width, const char* rest) {
        Chart c;
        for (int v = 1; v <= last; ++v)
            c.codes.insert(QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')) +
                           QLatin1String(rest));
        return c;
    };
    struct Case {
        const char* mask;
        Chart chart;
        const char* result;
    } cases[] = {
        {"111220", Chart{}, "1.0.0.00.00"},
        {"111220", upTo(3, 1, ".0.0.00.00"), "4.0.0.00.00"},
        {"111220", upTo(9, 1, ".0.0.00.00"), "Error"},
        {"222000", Chart{}, "01.00.00"},
        {"222000", upTo(2, 2, ".00.00"), "03.00.00"},
        {"222000", upTo(99, 2, ".00.00"), "Error"},
        {"323000", upTo(41, 3, ".00.000"), "042.00.000"},
    };
    // The loop takes a non-const reference because lookup() is non-const and binds to the Chart
    // stored in the array.
    for (Case& c : cases)
        EXPECT_EQ(cuentaMadreSuprema(QString::fromLatin1(c.mask), c.chart.lookup()),
                  QLatin1String(c.result))
            << c.mask << " with " << c.chart.codes.size() << " codes";

    // The walk takes the first free value from 1, even below codes in use.
    Chart gap = chartOf({"1.0.0.00.00", "3.0.0.00.00"});
    EXPECT_EQ(cuentaMadreSuprema(QStringLiteral("111220"), gap.lookup()), QLatin1String("2.0.0.00.00"));
}

// The chart-reading forms over a real planctas with its index, in the current
// fiscal-year folder.
class ChartOnDisk : public ::testing::Test {
protected:
    // previous is read when the fixture is built, before SetUp changes the current folder.
    // TearDown goes back to it so the temporary folder is not in use when it is removed.
    QTemporaryDir dir;
    QString previous = QDir::currentPath();

    void SetUp() override {
        using testsupport::field;
        const QString path = dir.filePath("planctas.dbf");
        engine::Table::create(path, {field("CODIGO", 'C', 15), field("DETALLE", 'C', 30), field("ALIAS", 'N', 3),
                                     field("NIVEL", 'N', 1), field("SUBCUENTAS", 'N', 3), field("INDICE1", 'N', 8)});
        engine::Table t;
        ASSERT_TRUE(t.open(path));
        const struct {
            const char* code;
            int subcuentas;
        } rows[] = {{"1.0.0.00.00", 1}, {"1.1.0.00.00", 2}, {"1.1.1.00.00", 0}, {"", 0},
                    {"1.1.2.00.00", 0}, {"2.0.0.00.00", 0}};
        for (const auto& r : rows) {
            ASSERT_TRUE(t.append());
            t.setValue("CODIGO", QString::fromLatin1(r.code));
            t.setValue("SUBCUENTAS", r.subcuentas);
        }
        // The codigo tag is the order the isMother test selects on the chart.
        t.createTags({engine::TagDefinition{"codigo", "codigo"}, engine::TagDefinition{"alias", "alias"}});
        t.close();
        // The chart functions and the opens below name the table only as "planctas", which
        // resolves in this folder.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }
};

// 1.1 has the children 1 and 2, so it gets 3. 1 has 1.1, so it gets 1.2. The top-level codes 1 and
// 2 are used, which leaves 3.
TEST_F(ChartOnDisk, ChildrenAndTopLevelCodesComeFromTheChart) {
    const QString mask = QStringLiteral("111220");
    EXPECT_EQ(buscaHija(QStringLiteral("1.1.0.00.00"), mask), QLatin1String("1.1.3.00.00"));
    EXPECT_EQ(buscaHija(QStringLiteral("1.0.0.00.00"), mask), QLatin1String("1.2.0.00.00"));
    EXPECT_EQ(buscaHija(QStringLiteral("1.1.1.00.00"), mask), QLatin1String("1.1.1.01.00"));
    EXPECT_EQ(buscaHija(QStringLiteral("1.1.1.00.00"), mask, true, true), QLatin1String("1.1.2.00.00"));
    EXPECT_EQ(cuentaMadreSuprema(mask), QLatin1String("3.0.0.00.00"));

    // Each call closed the chart behind it: an exclusive open gets it.
    engine::Table t;
    // The exclusive open succeeds only if no earlier call left the table open.
    EXPECT_TRUE(t.open(QStringLiteral("planctas"), engine::OpenMode::Exclusive));
}

// The row found decides: SUBCUENTAS 1 and 2 count as mothers and 0 does not. A code not in the
// chart is not a mother.
TEST_F(ChartOnDisk, IsMotherReadsSubCuentasOfTheRowFound) {
    dbserver planctas(QStringLiteral("planctas"), QStringLiteral("planctas"));
    planctas.setOrder(QStringLiteral("codigo"));
    EXPECT_TRUE(isMother(QStringLiteral("1.0.0.00.00"), planctas));
    EXPECT_TRUE(isMother(QStringLiteral("1.1.0.00.00"), planctas));
    EXPECT_FALSE(isMother(QStringLiteral("1.1.1.00.00"), planctas));
    EXPECT_FALSE(isMother(QStringLiteral("9.0.0.00.00"), planctas));
}

// While another holder keeps the chart exclusively, each search raises AppError rather than
// offering a code it could not check.
TEST_F(ChartOnDisk, AChartHeldExclusivelyElsewhereIsAnErrorNotAFreeCode) {
    engine::Table holder;
    ASSERT_TRUE(holder.open(QStringLiteral("planctas"), engine::OpenMode::Exclusive));
    EXPECT_THROW(buscaHija(QStringLiteral("1.1.0.00.00"), QStringLiteral("111220")), engine::AppError);
    EXPECT_THROW(cuentaMadreSuprema(QStringLiteral("111220")), engine::AppError);
    // Clears the engine's network-error flag so the refused opens here do not carry it into later
    // tests.
    engine::setNetErr(false);
}
