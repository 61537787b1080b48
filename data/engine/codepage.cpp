/*
 * Converts between code page 850 bytes and UTF-16 text using one forward table for the 128 upper
 * bytes and a reverse table built from it. Readers use fromCp850 or cp850ToUnicode. Writers use
 * toCp850, which puts '?' in place of a character it cannot store and reports the loss.
 * firstLacking and namedCharacter let a caller find and name such a character before writing. The
 * reverse table is a function-local static, built once on the first encode or lookup that needs
 * it.
 */
#include "codepage.h"

#include <cstring>

#include <array>

namespace engine {

namespace {

// Bytes 0x80-0xFF of code page 850; 0x00-0x7F are ASCII.
const char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Reverse map for the characters above; 0 where the page has no byte. Every
// character of the page lies below U+2600, so a flat table is small and exact.
struct Reverse {
    std::array<unsigned char, 0x2600> byte{};
    Reverse() {
        // Entry i of kHigh is byte 0x80 + i, so inverting it takes one store per entry. ASCII is
        // not stored here; every caller handles units below 0x80 before looking in this table.
        for (int i = 0; i < 128; ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse& reverse() {
    // C++ builds a function-local static once, on first call, and makes that construction
    // thread-safe.
    static const Reverse r;
    return r;
}

}  // namespace

QChar cp850ToUnicode(unsigned char b) {
    return b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
}

QString fromCp850(const char* data, int size) {
    // Most stored text is ASCII, which reads as Latin-1 does, many bytes at a time:
    // looked for eight bytes at a time.
    quint64 high = 0;
    // OR-ing every byte together leaves bit 7 of some lane set exactly when some byte is 0x80 or
    // above. The mask tests bit 7 of all eight lanes, and tail bytes land in the lowest lane.
    // Example: "ABC" ORs to 0x43, which has no high bit, so Latin-1 decoding is used. With size 0
    // the fast path is skipped and the loop below returns an empty string.
    int at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        high |= word;
    }
    for (; at < size; ++at) high |= static_cast<unsigned char>(data[at]);
    if (size > 0 && (high & 0x8080808080808080ull) == 0) return QString::fromLatin1(data, size);
    // Leaving the string uninitialised is sound because the loop writes every one of its size
    // units.
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (int i = 0; i < size; ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        dst[i] = b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
    }
    return out;
}

void fromCp850(const char* data, int size, QString* out) {
    // This overload has no ASCII check: the loop writes every unit of the resized string, so
    // nothing else needs filling.
    out->resize(size);
    QChar* dst = out->data();
    for (int i = 0; i < size; ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        dst[i] = b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
    }
}

QByteArray toCp850(const QString& text, bool* lossless) {
    QByteArray out;
    out.reserve(text.size());
    const QChar* src = text.constData();
    const int n = text.size();
    bool exact = true;
    for (int i = 0; i < n; ++i) {
        char16_t u = src[i].unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        // Units at or above 0x2600 fall outside the reverse table and count as lacking, surrogates
        // among them.
        unsigned char b = u < reverse().byte.size() ? reverse().byte[u] : 0;
        if (b == 0) {
            // A character outside the page; a surrogate pair is one such character.
            if (QChar::isHighSurrogate(u) && i + 1 < n && src[i + 1].isLowSurrogate()) ++i;
            b = '?';
            exact = false;
        }
        out.append(static_cast<char>(b));
    }
    if (lossless) *lossless = exact;
    return out;
}

int toCp850(const QString& text, char* out, int size, bool* lossless) {
    const QChar* src = text.constData();
    const int n = text.size();
    int written = 0;
    bool exact = true;
    // The loop stops once the buffer is full, so *lossless speaks only for the characters actually
    // written; text past that point is never examined.
    for (int i = 0; i < n && written < size; ++i) {
        char16_t u = src[i].unicode();
        unsigned char b = u < 0x80 ? static_cast<unsigned char>(u)
                                   : (u < reverse().byte.size() ? reverse().byte[u] : 0);
        // A NUL unit maps to byte 0 legitimately, so the u != 0 test keeps it from being taken as
        // a lacking character.
        if (b == 0 && u != 0) {
            if (QChar::isHighSurrogate(u) && i + 1 < n && src[i + 1].isLowSurrogate()) ++i;
            b = '?';
            exact = false;
        }
        out[written++] = static_cast<char>(b);
    }
    if (lossless) *lossless = exact;
    return written;
}

int firstLacking(const QString& text) {
    const QChar* src = text.constData();
    for (int i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u < 0x80) continue;
        // A high surrogate lies above 0x2600, so a pair is reported at the index of its first
        // unit.
        if (u >= reverse().byte.size() || reverse().byte[u] == 0) return i;
    }
    return -1;
}

QString namedCharacter(const QString& text, int at) {
    // An index outside the text gives an empty string.
    if (at < 0 || at >= text.size()) return {};
    const QChar c = text[at];
    const bool pair = c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    const uint code = pair ? QChar::surrogateToUcs4(c, text[at + 1]) : c.unicode();
    // The code is upper-case hex padded to four digits: 0xE9 gives 00E9, and a code above U+FFFF
    // keeps all five or six of its digits.
    return QStringLiteral("%1 (U+%2)").arg(text.mid(at, pair ? 2 : 1), QString::number(code, 16).toUpper().rightJustified(4, '0'));
}

}  // namespace engine
