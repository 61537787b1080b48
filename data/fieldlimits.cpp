/*
 * Turns catalogue field types and widths into edit limits and checks a typed value against them;
 * refusal() trims blanks, then tests digits, length and code page 850 in turn, returning the first
 * failure.
 */
#include "fieldlimits.h"

#include "catalog.h"
#include "engine/codepage.h"

namespace fieldlimits {

QString noGuardable(const QString& text) {
    return engine::namedCharacter(text, engine::firstLacking(text));
}

Limit limitOf(const QString& table, const QString& field) {
    const engine::FieldDesc* f = catalog::table(table).field(field);
    // An unknown field gets no limit, so only the code page check applies.
    if (!f) return {};
    if (f->type == 'C') return Limit{false, f->width};
    // A number field with decimals falls through to no limit.
    if (f->type == 'N' && f->decimals == 0) return Limit{true, f->width};
    return {};
}

QString refusal(const QString& table, const QString& field, const QString& text,
                const QString& label) {
    const Limit limit = limitOf(table, field);
    // Blanks after the text are the field's own padding; blanks before it are
    // stored, except in a number, whose value they do not change.
    QString value = limit.digitsOnly ? text.trimmed() : text;
    while (!value.isEmpty() && value.back().isSpace()) value.chop(1);
    if (limit.digitsOnly) {
        for (QChar c : value)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QString("%1: solo se admiten números").arg(label);
    }
    // Width 5 with "123456" passes the digit check and is refused here.
    if (limit.maxLength > 0 && value.size() > limit.maxLength)
        return limit.digitsOnly
                   ? QString("%1: se admiten hasta %2 dígitos").arg(label).arg(limit.maxLength)
                   : QString("%1: se admiten hasta %2 caracteres").arg(label).arg(limit.maxLength);
    const QString caracter = noGuardable(value);
    if (!caracter.isEmpty()) return QString("%1: no se puede guardar el carácter %2").arg(label, caracter);
    return {};
}

}  // namespace fieldlimits
