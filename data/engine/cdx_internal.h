// Internals shared by the source files of the CDX engine (cdx_*.cpp); not part of
// the engine's interface.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "cdx.h"
#include "error.h"

namespace engine {
namespace cdxdetail {

using cdxpage::kHeaderSize;
using cdxpage::kLeafArea;
using cdxpage::kNoPage;
using cdxpage::kPageSize;
using cdxpage::Node;

const char* const kSubsystem = "CDX";

// Keys of other programs' files may be this long; our own stay within kMaxKeyLength.
constexpr int kMaxReadKeyLength = 240;
// No real tree is this deep; a deeper one has a cycle.
constexpr int kMaxDepth = 32;
// Bytes a leaf built in bulk fills. The rest of the page is left for a later key or
// two, so that writes scattered over a freshly built tag change one leaf each
// instead of splitting every full leaf they reach (three or four pages written).
constexpr int kBuiltLeafArea = kLeafArea - kLeafArea / 10;
constexpr quint8 kOptCompact = 0x20, kOptCompound = 0x40, kOptDirectory = 0x80;
constexpr quint8 kOptUnique = 0x01, kOptFor = 0x08;

inline int bitsFor(quint64 v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Bit widths of a leaf's entry information for its greatest record number.
struct LeafShape {
    int recBits, countBits, bytes;
};
inline LeafShape leafShape(int keyLen, quint32 maxRecno) {
    LeafShape s;
    s.countBits = bitsFor(quint64(keyLen));
    int need = std::max(8, bitsFor(maxRecno)) + 2 * s.countBits;
    s.bytes = (need + 7) / 8;
    s.recBits = std::min(32, s.bytes * 8 - 2 * s.countBits);
    return s;
}

// Pages are measured on every split and written on every flush, so these two walk
// keys eight bytes at a time.
inline quint64 load64(const char* p) {
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

inline int trailOf(const char* key, int len, char fill) {
    const quint64 fills = quint64(uchar(fill)) * 0x0101010101010101ull;
    int t = 0;
    while (len - t >= 8 && load64(key + len - t - 8) == fills) t += 8;
    while (t < len && key[len - 1 - t] == fill) ++t;
    return t;
}

// Bytes shared with the previous key, never reaching into its trailing fill.
inline int dupOf(const char* prev, int prevTrail, const char* key, int len) {
    int limit = len - prevTrail;
    int d = 0;
    while (limit - d >= 8) {
        quint64 x = load64(prev + d) ^ load64(key + d);
        if (x) {
            if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) return d + __builtin_ctzll(x) / 8;
            break;
        }
        d += 8;
    }
    while (d < limit && prev[d] == key[d]) ++d;
    return d;
}

// Stored key bytes of the leaf entries [first, last) and their greatest record number.
inline int storedBytes(const Node& n, int first, int last, char fill, quint32* maxRecno) {
    int len = n.keyLen, total = 0, prevTrail = 0;
    quint32 maxR = 0;
    for (int i = first; i < last; ++i) {
        const char* k = n.key(i);
        int dup = i == first ? 0 : dupOf(n.key(i - 1), prevTrail, k, len);
        int trail = std::min(trailOf(k, len, fill), len - dup);
        total += len - dup - trail;
        prevTrail = trail;
        maxR = std::max(maxR, n.recnos[size_t(i)]);
    }
    *maxRecno = maxR;
    return total;
}

inline int compareEntry(const char* k, quint32 r, const char* key, quint32 recno, int len) {
    int c = std::memcmp(k, key, size_t(len));
    if (c) return c;
    return r < recno ? -1 : (r > recno ? 1 : 0);
}

}  // namespace cdxdetail

// ---------------------------------------------------------------------------
// Locked scopes

// Every operation runs in a scope: the index lock is taken, the file's change
// counter looked at (dropping cached pages another process may have changed), and at
// the end of a changing scope the new pages are written. A scope left by an
// exception writes nothing and forgets what it changed in memory.
class CdxFile::Scope {
public:
    Scope(CdxFile* f, bool exclusive) : f_(f), changing_(exclusive) {
        if (exclusive && f_->readOnly_)
            throw AppError(KindWrite, cdxdetail::kSubsystem, CdxReadOnly, "The index file is open read-only",
                           f_->path_);
        f_->lock(exclusive);
        outer_ = f_->lockDepth_ == 1;
        if (outer_) {
            try {
                if (!f_->soleUser_ || !f_->counterValid_)
                    f_->refresh();
                else if (f_->cacheBytes_ > f_->cacheBudget_)
                    f_->trimCache();
                if (f_->mark_ && f_->mark_ != f_->ownMark_) f_->recoverInterrupted();
            } catch (...) {
                f_->discard();
                f_->unlock();
                throw;
            }
        }
    }
    void commit() {
        if (outer_) f_->commit();
        committed_ = true;
    }
    ~Scope() {
        if (outer_ && changing_ && !committed_) f_->discard();
        f_->unlock();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CdxFile* f_;
    bool changing_;
    bool outer_ = false;
    bool committed_ = false;
};

// ---------------------------------------------------------------------------
// Descent, shared by the tree operations and the tags' navigation.

template <class Cmp>
CdxFile::Path CdxFile::descend(CdxTag& tag, const Cmp& cmp) {
    Path path;
    path.reserve(8);
    quint32 page = rootOf(tag);
    for (int depth = 0;; ++depth) {
        if (depth > cdxdetail::kMaxDepth)
            corrupt("tag " + tag.name_ + " is deeper than any real tree");
        cdxpage::Node* n = node(tag, page);
        // First entry not below the target.
        int lo = 0, hi = n->count();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (cmp(n->key(mid), n->recnos[size_t(mid)]) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (n->isLeaf()) {
            path.push_back({n, lo});
            return path;
        }
        if (lo == n->count()) lo = n->count() - 1;
        path.push_back({n, lo});
        page = n->children[size_t(lo)];
    }
}

}  // namespace engine
