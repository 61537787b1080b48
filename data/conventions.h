// The run-time conventions every part of the program relies on: how dates are
// written and read back as text, the month key of the monthly totals, how texts
// compare and how names sort.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

namespace conventions {

// "dd-mm-yy". An empty date gives "  -  -  ", the blank form of the same width.
QString formatDate(const QDate& date);

// Reads date text as three groups of digits, day, month and year, separated by
// any non-digits. A year of one or two digits is placed in 1950-2049; a longer
// year is taken as written. Text that does not name a real day reads as the
// empty (null) date.
QDate parseDate(const QString& text);

// Places a one- or two-digit year by the epoch 1950.
int expandYear(int twoDigitYear);

// "Enero" to "Diciembre"; an empty text outside 1-12.
QString monthName(int month);

// The month key MES: (year mod 100) * 100 + month. March 2024 is 2403, March
// 2005 is 503. Its year is MES div 100 placed in 1950-2049 as every two-digit
// year is (9912 is December 1999), its month MES mod 100.
int mesFromDate(const QDate& date);
int mesYear(int mes);
int mesMonth(int mes);

// The month keys of a fiscal year from its start to its end, in calendar order
// (a year from July 1999 to June 2000 gives 9907 ... 9912, 1 ... 6). Empty when
// the end is not after the start.
QVector<int> mesesDelEjercicio(const QDate& inicio, const QDate& fin);
// A month key read inside the fiscal year: the first day of the year's month
// that carries it; a null date when none does. Never 2000 + the digits: a year
// of 1999 or one across the turn of a century finds its own months.
QDate mesEnEjercicio(int mes, const QDate& inicio, const QDate& fin);

// Exact comparison: equal only when equal once trailing blanks are ignored; a
// text never equals a longer one that merely begins with it.
bool textEquals(const QString& a, const QString& b);

// The program's locale, Spanish (Argentina), whatever the system's: dates,
// month and day names of Qt's own widgets, and the collation below.
QLocale locale();
// Makes it the default of every QLocale created from here on (the start-up
// does this before any window is built).
void useProgramLocale();

// Spanish collation for the lists the program sorts by name (n before ñ before
// o, accents secondary, case ignored at the first level).
int collate(const QString& a, const QString& b);
void sortSpanish(QStringList& names);

}  // namespace conventions
