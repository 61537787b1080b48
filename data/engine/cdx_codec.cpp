// The CDX page codec: one 512-byte page to a Node and back.


#include "cdx_internal.h"

namespace engine {

using namespace cdxdetail;

namespace cdxpage {

// Turns one page into a Node, checking each count and bit width against the key length and the
// page size before using it, so that a damaged page throws instead of reading past its 512 bytes;
// interior pages hold fixed-width entries, leaves hold compressed ones.
Node decode(const uchar* p, quint32 offset, int keyLen, char fill, const QString& fileName) {
    auto bad = [&](const QString& why) {
        return AppError(KindCorrupt, kSubsystem, CdxDamaged,
                        QString("Damaged index page at offset %1: %2").arg(offset).arg(why),
                        fileName);
    };
    if (keyLen < 1 || keyLen > kMaxReadKeyLength) throw bad(QString("key length %1").arg(keyLen));
    Node n;
    n.page = offset;
    n.keyLen = keyLen;
    n.attr = le16(p);
    int count = le16(p + 2);
    n.left = le32(p + 4);
    n.right = le32(p + 8);
    if (n.attr > 3) throw bad(QString("attributes %1").arg(n.attr));
    size_t len = size_t(keyLen);

    // Interior entry i starts at 12 + i × (keyLen + 8) and holds the key, then a big-endian record
    // number, then a big-endian child offset; with keyLen 10, entry 2 starts at 48.
    if (!n.isLeaf()) {
        if (count < 1 || count > interiorCapacity(keyLen))
            throw bad(QString("%1 entries in an interior page").arg(count));
        n.keys.resize(size_t(count) * len);
        n.recnos.resize(size_t(count));
        n.children.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            const uchar* e = p + 12 + size_t(i) * (len + 8);
            std::memcpy(n.key(i), e, len);
            n.recnos[size_t(i)] = be32(e + len);
            n.children[size_t(i)] = be32(e + len + 4);
        }
        return n;
    }

    // Leaf header bytes 20 to 23 give the bit widths of the record number, the repeated-prefix
    // count and the trailing-fill count, then the byte width of each info entry; the three widths
    // together must fit in that entry.
    int recBits = p[20], dupBits = p[21], trailBits = p[22], bytes = p[23];
    if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > bytes * 8)
        throw bad("entry bit fields out of range");
    // Info entries start at byte 24; 100 entries of 4 bytes end at 424, and key bytes may not
    // reach below that.
    int infoEnd = 24 + count * bytes;
    if (infoEnd > kPageSize) throw bad(QString("%1 entries do not fit a leaf").arg(count));
    n.keys.resize(size_t(count) * len);
    n.recnos.resize(size_t(count));
    quint64 recMask = (quint64(1) << recBits) - 1;
    quint64 dupMask = (quint64(1) << dupBits) - 1, trailMask = (quint64(1) << trailBits) - 1;
    int keyEnd = kPageSize;
    for (int i = 0; i < count; ++i) {
        quint64 v = 0;
        const uchar* info = p + 24 + i * bytes;
        // Each info entry is a little-endian integer with the record number in its low recBits,
        // the repeated-prefix count above it, and the trailing-fill count above that.
        for (int b = 0; b < bytes; ++b) v |= quint64(info[b]) << (8 * b);
        quint32 recno = quint32(v & recMask);
        int dup = int((v >> recBits) & dupMask);
        int trail = int((v >> (recBits + dupBits)) & trailMask);
        if (dup + trail > keyLen) throw bad(QString("entry %1: counts exceed the key length").arg(i));
        if (i == 0 && dup > 0) throw bad("first entry repeats a previous key");
        // Only the middle of each key is stored, packed downward from the page's end: with keyLen
        // 10, dup 3 and trail 4, just 3 bytes are kept.
        int stored = keyLen - dup - trail;
        if (keyEnd - stored < infoEnd) throw bad(QString("entry %1: key bytes overrun").arg(i));
        keyEnd -= stored;
        char* k = n.key(i);
        // The prefix comes from the key decoded just before, which is why a first entry with dup
        // above zero is refused.
        if (dup) std::memcpy(k, n.key(i - 1), size_t(dup));
        std::memcpy(k + dup, p + keyEnd, size_t(stored));
        std::memset(k + dup + stored, fill, size_t(trail));
        n.recnos[size_t(i)] = recno;
    }
    return n;
}

// Space that entries first up to last would take in a leaf: each info entry's width comes from the
// range's largest record number, plus the key bytes that storedBytes counts.
int leafBytes(const Node& n, int first, int last, char fill) {
    quint32 maxRecno;
    int stored = storedBytes(n, first, last, fill, &maxRecno);
    return (last - first) * leafShape(n.keyLen, maxRecno).bytes + stored;
}

// Returns false when the node does not fit a page; collectDirty then throws a page-overflow error.
bool encode(const Node& n, char fill, uchar* p) {
    std::memset(p, 0, size_t(kPageSize));
    int count = n.count();
    size_t len = size_t(n.keyLen);
    putLe16(p, n.attr);
    putLe16(p + 2, quint32(count));
    putLe32(p + 4, n.left);
    putLe32(p + 8, n.right);
    if (!n.isLeaf()) {
        if (count > interiorCapacity(n.keyLen)) return false;
        for (int i = 0; i < count; ++i) {
            uchar* e = p + 12 + size_t(i) * (len + 8);
            std::memcpy(e, n.key(i), len);
            putBe32(e + len, n.recnos[size_t(i)]);
            putBe32(e + len + 4, n.children[size_t(i)]);
        }
        return true;
    }
    quint32 maxRecno;
    int stored = storedBytes(n, 0, count, fill, &maxRecno);
    LeafShape s = leafShape(n.keyLen, maxRecno);
    int used = count * s.bytes + stored;
    if (used > kLeafArea) return false;
    // Bytes left free in the leaf area, then the record-number mask; a 32-bit width is written
    // directly because shifting 1 by 32 would overflow.
    putLe16(p + 12, quint32(kLeafArea - used));
    putLe32(p + 14, s.recBits == 32 ? 0xFFFFFFFFu : (quint32(1) << s.recBits) - 1);
    p[18] = uchar((1 << s.countBits) - 1);
    p[19] = uchar((1 << s.countBits) - 1);
    p[20] = uchar(s.recBits);
    p[21] = uchar(s.countBits);
    p[22] = uchar(s.countBits);
    p[23] = uchar(s.bytes);
    int keyEnd = kPageSize, prevTrail = 0;
    for (int i = 0; i < count; ++i) {
        const char* k = n.key(i);
        int dup = i == 0 ? 0 : dupOf(n.key(i - 1), prevTrail, k, n.keyLen);
        // Trail is capped at keyLen minus dup, so dup plus trail never exceeds the key length,
        // which decode checks for.
        int trail = std::min(trailOf(k, n.keyLen, fill), n.keyLen - dup);
        int st = n.keyLen - dup - trail;
        quint64 v = quint64(n.recnos[size_t(i)]) | (quint64(dup) << s.recBits) |
                    (quint64(trail) << (s.recBits + s.countBits));
        uchar* info = p + 24 + i * s.bytes;
        for (int b = 0; b < s.bytes; ++b) info[b] = uchar(v >> (8 * b));
        keyEnd -= st;
        std::memcpy(p + keyEnd, k + dup, size_t(st));
        prevTrail = trail;
    }
    return true;
}

}  // namespace cdxpage

}  // namespace engine
