// The tree's rules on masks with groups of one, two and three digits: where each
// row goes, the code editor's input mask and cursor, and which typed codes a
// rename or the add-account dialog takes.
#include "chartrules.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace accounts;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(ParentForTree, FollowsTheCodesOwnGroups) {
    struct Case {
        const char* code;
        const char* parent;  // nullptr: top level
    } cases[] = {
        {"1.0.0.00.00", nullptr},
        {"1.1.0.00.00", "1.0.0.00.00"},
        {"1.1.1.01.01", "1.1.1.01.00"},
        {"1.1.1.01.00", "1.1.1.00.00"},
        {"1.0.1.00.00", nullptr},  // a zero group ends the code
        {"01.00.00", nullptr},
        {"01.02.00", "01.00.00"},
        {"01.02.03", "01.02.00"},
        {"001.000.000", nullptr},
        {"001.010.000", "001.000.000"},
        {"1.02.003", "1.02.000"},
        {"1.1.10.000", "1.1.00.000"},
        {"5", nullptr},
    };
    for (const Case& c : cases) {
        const QString parent = codigoMadre(QString::fromLatin1(c.code));
        if (c.parent) {
            EXPECT_EQ(parent, QString::fromLatin1(c.parent)) << c.code;
        } else {
            EXPECT_TRUE(parent.isNull()) << c.code << " gave " << parent.toStdString();
        }
    }
}

TEST(ParentForTree, PlacesRowsUnderTheLastItemOfTheirParent) {
    const QStringList codes = {
        "1.00.000",   // 0 top
        "1.01.000",   // 1 under 0
        "1.01.001",   // 2 under 1
        "1.02.000",   // 3 under 0
        "1.02.000",   // 4 same code again: under 0
        "1.02.001",   // 5 under the later 1.02.000 (4)
        "2.00.000",   // 6 top
        "3.05.001",   // 7 its parent 3.05.000 has no row: not shown
        "3.05.000",   // 8 parent 3.00.000 absent too
    };
    const QVector<int> expected = {kRaiz, 0, 1, 0, 0, 4, kRaiz, kSinMadre, kSinMadre};
    EXPECT_EQ(ubicarEnArbol(codes), expected);
    EXPECT_TRUE(ubicarEnArbol({}).isEmpty());
}

TEST(CodeEditor, MaskFixesAllButTheAccountsOwnGroup) {
    struct Case {
        const char* code;
        const char* mask;
        int cursor;
    } cases[] = {
        {"1.0.00.000", "9\\.\\0.\\0\\0.\\0\\0\\0", 0},
        {"1.1.01.000", "\\1\\.\\1\\.99.\\0\\0\\0", 4},
        {"1.1.01.001", "\\1\\.\\1\\.\\0\\1\\.999", 7},
        {"01.00.00", "99\\.\\0\\0.\\0\\0", 0},
        {"01.02.00", "\\0\\1\\.99.\\0\\0", 3},
        {"001.010.000", "\\0\\0\\1\\.999.\\0\\0\\0", 4},
        {"123.456.789", "\\1\\2\\3\\.\\4\\5\\6\\.999", 8},
        {"7", "9", 0},  // one level: nothing after the group
        {"7.3", "\\7\\.9", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mascaraEdicion(QString::fromLatin1(c.code)), QString::fromLatin1(c.mask)) << c.code;
        EXPECT_EQ(posicionCursor(QString::fromLatin1(c.code)), c.cursor) << c.code;
    }
}

TEST(CodeEditor, ARenameKeepsParentAndLevel) {
    struct Case {
        const char* was;
        const char* now;
        bool ok;
    } cases[] = {
        {"1.1.01.000", "1.1.02.000", true},
        {"1.1.01.000", "1.1.99.000", true},
        {"1.1.01.000", "1.1.00.000", false},  // would be the parent's code
        {"1.1.01.000", "1.2.01.000", false},  // another parent
        {"1.1.01.000", "1.1.01.001", false},  // another level
        {"1.1.01.000", "1.1.1.000", false},   // not the mask's shape
        {"1.1.01.000", "1.1.0a.000", false},
        {"1.0.00.000", "4.0.00.000", true},
        {"1.0.00.000", "0.0.00.000", false},
        {"01.02.00", "01.10.00", true},
        {"01.02.00", "02.02.00", false},
        {"001.000.000", "120.000.000", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(revisarCodigoNuevo(QString::fromLatin1(c.was), QString::fromLatin1(c.now)).isEmpty(), c.ok)
            << c.was << " -> " << c.now;
}

TEST(AddAccountDialog, TakesOnlyCodesThatFillTheMask) {
    struct Case {
        const char* code;
        const char* mask;
        bool ok;
    } cases[] = {
        {"1.1.10.000", "112300", true},
        {"1.0.00.000", "112300", true},
        {"0.0.00.000", "112300", false},  // the zero template is no account
        {"1.0.10.000", "112300", false},  // a group after a zero group
        {"1.1.1", "112300", false},       // not completed
        {"01.02.00", "222000", true},
        {"1.2.03", "222000", false},
        {"123.000.000", "333000", true},
        {"12a.000.000", "333000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(revisarCodigoCompleto(QString::fromLatin1(c.code), QString::fromLatin1(c.mask)).isEmpty(),
                  c.ok)
            << c.code << " under " << c.mask;
}
