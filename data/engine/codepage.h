// Code page 850 <-> Unicode, the conversion at the engine's boundary.
//
// Every text byte in our tables is code page 850 (the DOS Latin-1 page that the
// tables have always used); the program works in QString. The page maps all 256
// byte values, so reading never fails: bytes that another program wrote in some
// other page come out as the code page 850 character of the same byte, which is
// wrong-looking but lossless (writing it back gives the same byte).
//
// Writing is the only direction that can lose: a character the page lacks (a
// euro sign, a curly quote) becomes '?'. The table refuses such text rather than
// store the '?' (encodeField); the windows ask `firstLacking` before a save.
#pragma once

#include <QByteArray>
#include <QString>

namespace engine {

// The Unicode character of one code page 850 byte.
QChar cp850ToUnicode(unsigned char byte);

// Bytes [data, data + size) as text. Never fails.
QString fromCp850(const char* data, int size);
inline QString fromCp850(const QByteArray& bytes) { return fromCp850(bytes.constData(), bytes.size()); }
// The same into `out`, whose buffer is written over when nothing else shares it and
// it is large enough: a reader that fills the same rows again allocates nothing.
void fromCp850(const char* data, int size, QString* out);

// Text as code page 850 bytes, one byte per UTF-16 unit; characters the page lacks
// become '?', and *lossless (when given) tells whether that happened.
QByteArray toCp850(const QString& text, bool* lossless = nullptr);
// The same into at most `size` bytes at `out`, without building the text: the
// count of bytes written. *lossless tells whether those bytes hold what they stand for.
int toCp850(const QString& text, char* out, int size, bool* lossless = nullptr);

// Where in `text` the first character the page lacks begins (a surrogate pair is
// one character), or -1 when the page holds every one.
int firstLacking(const QString& text);
// The character of `text` that begins at `at`, as a message names it: "€ (U+20AC)".
QString namedCharacter(const QString& text, int at);

}  // namespace engine
