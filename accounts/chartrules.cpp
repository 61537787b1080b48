/*
 * Applies the chart tree and code-editor rules to plain code strings. Each code's own group widths
 * come from its CuentaToUsx value, its parent from buscaMadre, and its groups from grupos.
 * ubicarEnArbol and revisarCodigoNuevo build on codigoMadre, while mascaraEdicion and
 * posicionCursor read the same shorter parent to fix what the user may not type.
 * revisarCodigoCompleto is the one check that measures the code against a given mask instead of
 * the code's own widths.
 */
#include "chartrules.h"

#include "accountcodes.h"

#include <QRegularExpression>

namespace accounts {

namespace {

// The widths come from the code itself: its CuentaToUsx number, written as text and split by
// anchos.
QVector<int> ownWidths(const QString& code) {
    return accountcodes::anchos(QString::number(accountcodes::CuentaToUsx(code)));
}

// An empty group fails, so a group that is missing never counts as digits.
bool allDigits(const QString& text) {
    for (const QChar c : text)
        if (!c.isDigit()) return false;
    return !text.isEmpty();
}

// Unlike allDigits, empty text counts as all zeros, so a missing group reads as ended.
bool allZeros(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char('0')) return false;
    return true;
}

}  // namespace

QString codigoMadre(const QString& code) {
    return accountcodes::buscaMadre(code.trimmed(), QString(), true);
}

QVector<int> ubicarEnArbol(const QStringList& codes) {
    // A row stays kSinMadre unless its parent is null (kRaiz) or found among earlier rows; a
    // parent listed only later leaves it hidden.
    QVector<int> place(codes.size(), kSinMadre);
    for (int i = 0; i < codes.size(); ++i) {
        const QString parent = codigoMadre(codes[i]);
        if (parent.isNull()) {
            place[i] = kRaiz;
            continue;
        }
        // Walking back from i-1 makes the nearest earlier row with the parent code win. Example:
        // {1.0.00, 1.1.00, 1.1.01} gives {kRaiz, 0, 1}.
        for (int j = i - 1; j >= 0; --j) {
            if (codes[j].trimmed() == parent) {
                place[i] = j;
                break;
            }
        }
    }
    return place;
}

QString mascaraEdicion(const QString& code) {
    const QString trimmed = code.trimmed();
    const QVector<int> widths = ownWidths(trimmed);
    const int m = accountcodes::profundidadMadre(trimmed, widths);
    const QString parent = accountcodes::buscaMadre(trimmed, QString(), false);
    const QString fixedZero = QStringLiteral("\\0");

    QString mask;
    // For a top-level account the first group is editable and every later non-zero-width group is
    // fixed zeros; zero-width groups add no separator.
    if (parent.isNull()) {
        mask = QString(widths[0], QLatin1Char('9'));
        bool first = true;
        for (int k = 1; k < widths.size(); ++k) {
            if (widths[k] == 0) continue;
            mask += first ? QStringLiteral("\\.") : QStringLiteral(".");
            first = false;
            mask += fixedZero.repeated(widths[k]);
        }
        return mask;
    }
    for (const QChar c : parent) {
        mask += QLatin1Char('\\');
        mask += c;
    }
    mask += QStringLiteral("\\.");
    mask += QString(widths[m], QLatin1Char('9'));
    for (int k = m + 1; k < widths.size(); ++k) {
        if (widths[k] == 0) continue;
        mask += QLatin1Char('.');
        mask += fixedZero.repeated(widths[k]);
    }
    return mask;
}

int posicionCursor(const QString& code) {
    const QString parent = accountcodes::buscaMadre(code.trimmed(), QString(), false);
    // Skips the parent and its separator: parent "1.1" gives 4, the first digit of "01".
    return parent.isNull() ? 0 : parent.size() + 1;
}

QString revisarCodigoNuevo(const QString& code, const QString& newCode) {
    const QString was = code.trimmed();
    const QString now = newCode.trimmed();
    const QString refusal = QStringLiteral("El código ingresado no es válido para esta cuenta");
    // Same length and same CuentaToUsx value keep the group layout, so the old code's widths are
    // valid for the new one.
    if (now.size() != was.size()) return refusal;
    if (accountcodes::CuentaToUsx(now) != accountcodes::CuentaToUsx(was)) return refusal;
    const QVector<int> widths = ownWidths(was);
    const int m = accountcodes::profundidadMadre(was, widths);
    if (accountcodes::profundidadMadre(now, widths) != m) return refusal;
    if (codigoMadre(now) != codigoMadre(was)) return refusal;
    const QVector<QString> groups = accountcodes::grupos(now, widths);
    // The own group must be non-zero digits, and every deeper group must stay zeros.
    if (!allDigits(groups[m]) || allZeros(groups[m])) return refusal;
    for (int k = m + 1; k < groups.size(); ++k)
        if (!allZeros(groups[k])) return refusal;
    return QString();
}

QString revisarCodigoCompleto(const QString& completed, const QString& mask) {
    const QString refusal = QStringLiteral("El código de la cuenta no es válido");
    // The anchored pattern makes the whole text fit the mask's shape, not just a part of it.
    const QRegularExpression shape(
        QRegularExpression::anchoredPattern(accountcodes::validator(mask)));
    if (completed.isEmpty() || !shape.match(completed).hasMatch()) return refusal;
    const QVector<QString> groups = accountcodes::grupos(completed, accountcodes::anchos(mask));
    if (allZeros(groups[0])) return refusal;
    // Once a zero group appears, every later one must be zero. With widths 1, 1, 2, 3, the groups
    // 1, 0, 01, 000 are refused.
    bool ended = false;
    for (const QString& g : groups) {
        if (allZeros(g)) ended = true;
        else if (ended) return refusal;
    }
    return QString();
}

}  // namespace accounts
