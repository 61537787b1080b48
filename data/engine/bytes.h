// Whole numbers in the byte orders of the files: DBF headers and CDX page headers
// are little-endian, FPT blocks and CDX interior entries big-endian. Any byte
// pointer is taken (char from QByteArray, uchar from page buffers).
#pragma once

#include <QtGlobal>

namespace engine {

inline quint16 le16(const void* at) {
    const uchar* p = static_cast<const uchar*>(at);
    return quint16(p[0] | (p[1] << 8));
}
inline quint32 le32(const void* at) {
    const uchar* p = static_cast<const uchar*>(at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint16 be16(const void* at) {
    const uchar* p = static_cast<const uchar*>(at);
    return quint16((p[0] << 8) | p[1]);
}
inline quint32 be32(const void* at) {
    const uchar* p = static_cast<const uchar*>(at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The low 16 bits of v for the 16-bit forms.
inline void putLe16(void* at, quint32 v) {
    uchar* p = static_cast<uchar*>(at);
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
inline void putLe32(void* at, quint32 v) {
    uchar* p = static_cast<uchar*>(at);
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}
inline void putLe64(void* at, quint64 v) {
    uchar* p = static_cast<uchar*>(at);
    for (int i = 0; i < 8; ++i) p[i] = uchar(v >> (8 * i));
}
inline void putBe16(void* at, quint32 v) {
    uchar* p = static_cast<uchar*>(at);
    p[0] = uchar(v >> 8);
    p[1] = uchar(v);
}
inline void putBe32(void* at, quint32 v) {
    uchar* p = static_cast<uchar*>(at);
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (24 - 8 * i));
}

}  // namespace engine
