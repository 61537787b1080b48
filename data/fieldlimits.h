// What a field of a table can hold, for the edits that fill it and for the
// checks before a save. The limits come from the catalogue's field widths, so a
// widened field widens its edit and its check with it.
//
// The table engine cuts a text to its field's width and refuses a number too
// wide; neither may happen to what a user typed without the user being told.
#pragma once

#include <QString>

namespace fieldlimits {

struct Limit {
    bool digitsOnly = false;  // a whole-number field: digits only, no sign
    int maxLength = 0;        // characters (text) or digits (number); 0: no limit here
};

// The limit of `field` of catalogue table `table` (names in any case). A text
// field holds `width` characters of code page 850, a whole-number field `width`
// digits; other types (dates, logicals, memos, decimals) get no limit here.
Limit limitOf(const QString& table, const QString& field);

// The first character of `text` that code page 850 lacks, named as the messages
// name it ("€ (U+20AC)"); empty when the tables can hold every character. The
// engine refuses such text; the windows ask here first to tell where it is.
QString noGuardable(const QString& text);

// Why `text` cannot be stored in the field exactly as typed (blanks after it
// aside, and before it in a number): too long, not a whole number of its digits, or a character code page
// 850 lacks. `label` names the field as the window does. Empty when it fits.
QString refusal(const QString& table, const QString& field, const QString& text,
                const QString& label);

}  // namespace fieldlimits
