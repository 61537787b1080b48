/*
 * Holds the program's Spanish (Argentina) conventions: dd-mm-yy dates, two-digit years split at
 * 50, month codes of the form yymm ("mes") and the fiscal-year months they make up, month names,
 * text comparison that ignores trailing spaces, and ordering through one shared collator built
 * from locale().
 */
#include "conventions.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace conventions {

namespace {
// Indexed by month minus one.
const char* const kMonths[] = {"Enero",  "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                               "Julio",  "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Strips spaces only, not tabs or other blanks.
QString rstrip(const QString& s) {
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    return s.left(n);
}

// Built once and shared by collate() and sortSpanish(). It ignores case, and with numeric mode off
// "10" sorts before "9".
const QCollator& spanishCollator() {
    static const QCollator collator = [] {
        QCollator c(locale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}
}  // namespace

QString formatDate(const QDate& date) {
    // An invalid date gives a blank mask of the same eight characters.
    if (!date.isValid()) return QStringLiteral("  -  -  ");
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// For example, 49 gives 2049 and 50 gives 1950.
int expandYear(int y) { return y >= 50 ? 1900 + y : 2000 + y; }

// Takes the first three runs of digits, whatever separates them, and ignores any further runs. For
// example, "5/3/24" gives day 5, month 3, year 2024. An impossible day such as 31 in month 2 gives
// a null date.
QDate parseDate(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList groups;
    auto it = digits.globalMatch(text);
    while (it.hasNext() && groups.size() < 3) groups << it.next().captured(0);
    if (groups.size() < 3) return {};
    // Groups longer than any real day, month or year cannot name a date.
    for (const QString& g : groups)
        if (g.size() > 9) return {};
    int day = groups[0].toInt(), month = groups[1].toInt(), year = groups[2].toInt();
    if (groups[2].size() <= 2) year = expandYear(year);
    QDate d(year, month, day);
    return d.isValid() ? d : QDate();
}

QString monthName(int month) {
    return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString();
}

// For example, year 2031, month 7 gives 3107, and mesYear(3107) gives expandYear(31) = 2031.
int mesFromDate(const QDate& date) { return (date.year() % 100) * 100 + date.month(); }
int mesYear(int mes) { return expandYear(mes / 100); }
int mesMonth(int mes) { return mes % 100; }

// Counts whole months from inicio's month through fin's month, both included, by stepping from the
// first of each month. The list is empty for an invalid or reversed range.
QVector<int> mesesDelEjercicio(const QDate& inicio, const QDate& fin) {
    QVector<int> meses;
    if (!inicio.isValid() || !fin.isValid() || fin < inicio) return meses;
    const QDate ultimo(fin.year(), fin.month(), 1);
    for (QDate d(inicio.year(), inicio.month(), 1); d <= ultimo; d = d.addMonths(1))
        meses << mesFromDate(d);
    return meses;
}

// The code's position in the year's month list, turned back into the first day of that month. The
// date is null when the month is outside the year.
QDate mesEnEjercicio(int mes, const QDate& inicio, const QDate& fin) {
    const int i = mesesDelEjercicio(inicio, fin).indexOf(mes);
    return i < 0 ? QDate() : QDate(inicio.year(), inicio.month(), 1).addMonths(i);
}

// Fixed-width text compares equal to the same text without its padding.
bool textEquals(const QString& a, const QString& b) { return rstrip(a) == rstrip(b); }

QLocale locale() { return QLocale(QLocale::Spanish, QLocale::Argentina); }

void useProgramLocale() { QLocale::setDefault(locale()); }

int collate(const QString& a, const QString& b) { return spanishCollator().compare(a, b); }

void sortSpanish(QStringList& names) {
    const QCollator& c = spanishCollator();
    std::stable_sort(names.begin(), names.end(),
                     [&c](const QString& x, const QString& y) { return c.compare(x, y) < 0; });
}

}  // namespace conventions
