/*
 * Account codes are dotted groups of digits. A mask lists each level's digit width, one digit per
 * level, with zero for unused levels. The functions cut codes into groups by those widths, pad
 * short codes with zeros, and derive a mask from a sample code. They also find a code's parent and
 * its next free child, sibling or top-level code, and build regular expressions for the dotted and
 * undotted forms. Free-code searches take a chart lookup. The overloads without one open the
 * planctas table just for that call.
 */
#include "accountcodes.h"

#include "campos.h"
#include "dbserver.h"
#include "engine/field.h"

namespace accountcodes {

namespace {

QString chopTrailing(QString text, const QString& piece) {
    while (!piece.isEmpty() && text.endsWith(piece)) text.chop(piece.size());
    return text;
}

QString joinGroups(const QVector<QString>& groups) {
    QString joined;
    for (int k = 0; k < groups.size(); ++k) {
        if (k > 0) joined += QLatin1Char('.');
        joined += groups[k];
    }
    // Empty trailing groups (unused levels) would leave dots at the end, which are stripped. For
    // example, {"1","1","1","01","01",""} becomes "1.1.1.01.01".
    return chopTrailing(joined, QStringLiteral("."));
}

bool groupIsZero(const QString& group) {
    bool ok = false;
    const qint64 value = group.toLongLong(&ok);
    // An empty or non-numeric group counts as zero, so a missing group ends a code's depth.
    return !ok || value == 0;
}

qint64 groupValue(const QString& group) {
    bool ok = false;
    const qint64 value = group.trimmed().toLongLong(&ok);
    // Surrounding spaces are ignored, and anything unparsable counts as 0.
    return ok ? value : 0;
}

qint64 tenTo(int n) {
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The group after `value` at the given width, or "*" repeated over the width when
// the next value needs more digits: a longer group would shift every later group
// and give a code no other part of the program can read.
QString nextGroup(qint64 value, int width) {
    const qint64 next = value + 1;
    // For example, value 3 at width 2 gives "04", and value 9 at width 1 gives "*". A width of
    // zero or less gives a single "*".
    if (width <= 0 || next >= tenTo(width)) return QString(qMax(width, 1), QLatin1Char('*'));
    return QStringLiteral("%1").arg(next, width, 10, QLatin1Char('0'));
}

}  // namespace

QVector<int> anchos(const QString& mask) {
    // Mask positions past its end, and non-digits, give width 0. For example, "11122" becomes
    // {1,1,1,2,2,0}.
    QVector<int> widths(kLevels, 0);
    for (int k = 0; k < kLevels && k < mask.size(); ++k) {
        const QChar c = mask.at(k);
        widths[k] = c.isDigit() ? c.digitValue() : 0;
    }
    return widths;
}

// One separator character is skipped after each group. With widths 1,1,1,2,2,0, "1.1.1.01.03"
// gives "1","1","1","01","03" and an empty last group, since the position passes the code's end.
QVector<QString> grupos(const QString& code, const QVector<int>& widths) {
    QVector<QString> groups(kLevels);
    int pos = 0;
    for (int k = 0; k < kLevels; ++k) {
        const int w = k < widths.size() ? widths[k] : 0;
        groups[k] = pos < code.size() ? code.mid(pos, w) : QString();
        pos += w + 1;
    }
    return groups;
}

// Counts the nonzero groups after the first, stopping at the first zero group. "1.1.1.01.03" gives
// 4, and "1.1.1.01.00" gives 3. The first group is never examined, so top-level codes give 0.
int profundidadMadre(const QString& code, const QVector<int>& widths) {
    const QVector<QString> groups = grupos(code, widths);
    int m = 0;
    for (int k = 1; k < kLevels; ++k) {
        if (groupIsZero(groups[k])) break;
        ++m;
    }
    return m;
}

bool mascaraValida(const QString& mask) {
    // A valid mask is all digits, has a nonzero first width, and has no nonzero width after a
    // zero. Its all-zero code must also fit in kMaxCodeLength. For example, "101" is refused.
    if (mask.isEmpty() || mask.size() > kLevels) return false;
    for (const QChar c : mask)
        if (!c.isDigit()) return false;
    const QVector<int> widths = anchos(mask);
    if (widths[0] == 0) return false;
    bool ended = false;
    for (int w : widths) {
        if (w == 0) ended = true;
        else if (ended) return false;
    }
    return completaMascara(mask).size() <= kMaxCodeLength;
}

// The mask is read off the widths of the sample's groups. "1.1.1.01.00" gives widths 1,1,1,2,2,
// then 0, so the result is 111220. Any invalid sample returns 0. A valid mask's first digit is
// never 0, so toInt loses no digit.
int CuentaToUsx(const QString& code) {
    QString text = code.trimmed();
    QString mask;
    for (int k = 0; k < kLevels; ++k) {
        int width = 0;
        const int dot = text.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            width = dot;
            text = text.mid(dot + 1);
        } else if (!text.isEmpty()) {
            width = text.size();
            text.clear();
        }
        // Written as one digit per level, a width of 10 or more would shift the
        // levels after it.
        if (width > 9) return 0;
        mask += QString::number(width);
    }
    // Text left over after six groups: the sample has more levels than a mask holds.
    if (!text.isEmpty()) return 0;
    if (!mascaraValida(mask)) return 0;
    return mask.toInt();
}

QString completaMascara(const QString& mask, bool dots) {
    QString zeros;
    for (const QChar c : mask) {
        const int d = c.isDigit() ? c.digitValue() : 0;
        // Each level adds its width in zeros. With dots, "11122" gives "0.0.0.00.00". Zero-width
        // levels add only dots, which are stripped at the end.
        zeros += QString(d, QLatin1Char('0'));
        if (dots) zeros += QLatin1Char('.');
    }
    return chopTrailing(zeros, QStringLiteral("."));
}

// This is the digit count of a complete undotted code; for example, "111220" gives 7.
int sumaStr(const QString& mask) {
    int sum = 0;
    for (const QChar c : mask)
        if (c.isDigit()) sum += c.digitValue();
    return sum;
}

QString completaCuenta(const QString& code, const QString& mask, bool dots) {
    // The code overlays the start of the zero template. With dots, "1.1" and mask 111220 give
    // "1.1" plus ".0.00.00", which is "1.1.0.00.00".
    return code + completaMascara(mask, dots).mid(code.size());
}

// Dots go at the running total of widths. For "1110103" with 111220 the totals are 1,2,3,5,7,7, so
// dots land at 5, 3, 2 and 1, giving "1.1.1.01.03". qMin appends the dot to codes shorter than a
// position.
QString ponerPuntos(const QString& code, const QString& mask) {
    const QVector<int> w = anchos(mask);
    QVector<int> cumulative(kLevels, 0);
    int sum = 0;
    for (int k = 0; k < kLevels; ++k) cumulative[k] = (sum += w[k]);
    QString dotted = code;
    // Deepest first, so the positions of the earlier dots stay valid.
    for (int k = kLevels - 1; k >= 1; --k) {
        if (w[k] == 0) continue;
        dotted.insert(qMin(cumulative[k - 1], dotted.size()), QLatin1Char('.'));
    }
    return dotted;
}

// One \d per digit with an escaped dot between levels. The escaped dots that zero-width levels
// leave at the end are stripped.
QString validator(const QString& mask) {
    QString re;
    for (const QChar c : mask) {
        const int d = c.isDigit() ? c.digitValue() : 0;
        for (int i = 0; i < d; ++i) re += QStringLiteral("\\d");
        re += QStringLiteral("\\.");
    }
    return chopTrailing(re, QStringLiteral("\\."));
}

// The undotted form: one \d for each digit of the mask, with no separators.
QString validator2(const QString& mask) {
    QString re;
    for (const QChar c : mask) {
        const int d = c.isDigit() ? c.digitValue() : 0;
        for (int i = 0; i < d; ++i) re += QStringLiteral("\\d");
    }
    return re;
}

QString buscaMadre(const QString& code, const QString& mask, bool complete) {
    // An empty mask is derived from the code itself through CuentaToUsx.
    const QString usedMask = mask.isEmpty() ? QString::number(CuentaToUsx(code)) : mask;
    const QVector<int> widths = anchos(usedMask);
    const int m = profundidadMadre(code, widths);
    // A top-level code has no parent and gives an empty string.
    if (m == 0) return QString();
    const QVector<QString> groups = grupos(code, widths);
    QString parent;
    for (int k = 0; k < m; ++k) {
        if (k > 0) parent += QLatin1Char('.');
        parent += groups[k];
    }
    if (complete) parent = completaCuenta(parent, usedMask);
    return chopTrailing(parent, QStringLiteral("."));
}

QString buscaHija(const QString& code, const QString& mask, const ChartLookup& inChart,
                  bool sibling, bool noChild) {
    const QVector<int> widths = anchos(mask);
    // The chart holds completed codes only; a shorter code is looked at in that form.
    QVector<QString> groups = grupos(completaCuenta(code, mask), widths);
    // Depth comes from the code as given. Completing it only adds zero groups, so the depth is the
    // same.
    const int m = profundidadMadre(code, widths);

    // The child level is the one right after the code's depth. For "1.1.1.01.00" it is the group
    // "00", which is tried as 01, 02 and so on until the lookup misses. With 01 to 03 in the
    // chart, the result is "1.1.1.01.04".
    if (m < kLevels - 1 && widths[m + 1] != 0 && !noChild) {
        const int child = m + 1;  // index of group m + 2
        // Groups past the child's belong to no level of it; a stored code has zeros there.
        for (int k = child + 1; k < kLevels; ++k) groups[k] = QString(widths[k], QLatin1Char('0'));
        qint64 value = groupValue(groups[child]);
        for (;;) {
            groups[child] = nextGroup(value, widths[child]);
            const QString candidate = joinGroups(groups);
            if (nivelLleno(candidate) || !inChart || !inChart(candidate)) return candidate;
            ++value;
        }
    }
    // An empty string is returned when there is no child level to fill and no sibling was asked
    // for.
    if (!sibling) return QString(QLatin1String(""));

    const int own = m;  // index of group m + 1
    // The sibling bumps the code's own last group once, without consulting the chart.
    groups[own] = nextGroup(groupValue(groups[own]), widths[own]).remove(QLatin1Char(' '));
    return joinGroups(groups);
}

QString cuentaMadreSuprema(const QString& mask, const ChartLookup& inChart) {
    const QString error = QStringLiteral("Error");
    // On the all-zero code, depth is 0, so the sibling step bumps the first group and gives the
    // first candidate, for example "1.0.0.00.00".
    QString candidate = buscaHija(completaMascara(mask), mask, inChart, true, true);
    const int w1 = anchos(mask)[0];
    if (w1 == 0 || nivelLleno(candidate)) return error;
    // The next group after 1 is "2", so the search continues 2, 3 and so on through the top-level
    // digits. It returns "Error" once they run out.
    qint64 value = 1;
    while (inChart && inChart(candidate)) {
        const QString group = nextGroup(value, w1);
        if (group.contains(QLatin1Char('*'))) return error;
        candidate = completaCuenta(group, mask);
        ++value;
    }
    return candidate;
}

namespace {

// Runs `work` with a lookup over the current chart, open for that call only.
template <class Work>
auto withChart(Work work) {
    dbserver planctas(QStringLiteral("planctas"), QStringLiteral("planctas"));
    planctas.setOrder(QStringLiteral("codigo"));
    // The lookup holds the table by reference, so it is valid only inside `work`, before the table
    // is closed.
    const ChartLookup inChart = [&planctas](const QString& code) { return planctas.seek(code); };
    auto result = work(inChart);
    planctas.close();
    return result;
}

}  // namespace

QString buscaHija(const QString& code, const QString& mask, bool sibling, bool noChild) {
    return withChart([&](const ChartLookup& inChart) {
        return buscaHija(code, mask, inChart, sibling, noChild);
    });
}

QString cuentaMadreSuprema(const QString& mask) {
    return withChart([&](const ChartLookup& inChart) { return cuentaMadreSuprema(mask, inChart); });
}

// A code absent from the chart is never a parent. Otherwise the SUBCUENTAS count decides, read as
// a Decimal's units or as a number.
bool isMother(const QString& code, dbserver& planctas) {
    if (!planctas.seek(code)) return false;
    const QVariant n = planctas.fieldget(campos::planctas::SUBCUENTAS);
    if (n.userType() == qMetaTypeId<engine::Decimal>()) return n.value<engine::Decimal>().units != 0;
    return n.isValid() && n.toDouble() != 0;
}

}  // namespace accountcodes
