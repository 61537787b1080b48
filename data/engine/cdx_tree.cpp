// Changes to one tag's B+ tree, page by page; all run inside a scope.

#include <unordered_set>

#include "cdx_internal.h"

namespace engine {

using namespace cdxdetail;

// ---------------------------------------------------------------------------
// Tree operations; all run inside a scope.

bool CdxFile::settle(CdxTag& tag, Node* leaf, int idx, bool forward, IndexEntry* out) {
    quint64 guard = fileSize_ / kPageSize + 1;
    while (idx < 0 || idx >= leaf->count()) {
        quint32 sibling = forward ? leaf->right : leaf->left;
        if (sibling == kNoPage) return false;
        if (--guard == 0) corrupt("the leaf pages of tag " + tag.name_ + " loop");
        leaf = node(tag, sibling);
        if (!leaf->isLeaf()) corrupt("a leaf of tag " + tag.name_ + " links to an interior page");
        idx = forward ? 0 : leaf->count() - 1;
    }
    out->key.resize(tag.keyLen_);
    std::memcpy(out->key.data(), leaf->key(idx), size_t(tag.keyLen_));
    out->recno = leaf->recnos[size_t(idx)];
    tag.hintLeaf_ = leaf->page;
    tag.hintIndex_ = idx;
    return true;
}

bool CdxFile::treeFirst(CdxTag& tag, bool last, IndexEntry* out) {
    quint32 page = rootOf(tag);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        Node* n = node(tag, page);
        if (n->isLeaf()) return settle(tag, n, last ? n->count() - 1 : 0, !last, out);
        page = n->children[last ? size_t(n->count() - 1) : 0];
    }
}

void CdxFile::insertEntry(Node* n, int idx, const char* key, quint32 recno, quint32 child) {
    size_t len = size_t(n->keyLen);
    n->keys.insert(n->keys.begin() + std::ptrdiff_t(size_t(idx) * len), key, key + len);
    n->recnos.insert(n->recnos.begin() + idx, recno);
    if (!n->isLeaf()) n->children.insert(n->children.begin() + idx, child);
    markDirty(n);
}

void CdxFile::eraseEntry(Node* n, int idx) {
    size_t len = size_t(n->keyLen);
    // The successor and the trailing counts after it may grow, as for an insertion.
    if (n->storedBound >= 0) n->storedBound += 2 * n->keyLen;
    auto at = n->keys.begin() + std::ptrdiff_t(size_t(idx) * len);
    n->keys.erase(at, at + std::ptrdiff_t(len));
    n->recnos.erase(n->recnos.begin() + idx);
    if (!n->isLeaf()) n->children.erase(n->children.begin() + idx);
    markDirty(n);
}

// Makes parent entry `idx` carry the greatest entry of `child`.
void CdxFile::setEntry(Node* parent, int idx, const Node* child) {
    int last = child->count() - 1;
    char* k = parent->key(idx);
    if (std::memcmp(k, child->key(last), size_t(parent->keyLen)) != 0 ||
        parent->recnos[size_t(idx)] != child->recnos[size_t(last)] ||
        parent->children[size_t(idx)] != child->page) {
        std::memcpy(k, child->key(last), size_t(parent->keyLen));
        parent->recnos[size_t(idx)] = child->recnos[size_t(last)];
        parent->children[size_t(idx)] = child->page;
        markDirty(parent);
    }
}

void CdxFile::fixMaxima(Path& path, int fromLevel) {
    for (int level = fromLevel; level > 0; --level) {
        Node* child = path[size_t(level)].node;
        if (child->count() == 0) return;
        setEntry(path[size_t(level) - 1].node, path[size_t(level) - 1].idx, child);
    }
}

// The leaf's size, or a bound of it when the bound shows that the page fits.
int CdxFile::leafFits(const CdxTag& tag, Node* leaf) {
    if (leaf->storedBound >= 0) {
        int bound = leaf->storedBound + leaf->count() * leafShape(leaf->keyLen, leaf->recnoBound).bytes;
        if (bound <= kLeafArea) return bound;
    }
    quint32 maxRecno;
    leaf->storedBound = storedBytes(*leaf, 0, leaf->count(), tag.fill_, &maxRecno);
    leaf->recnoBound = maxRecno;
    return leaf->storedBound + leaf->count() * leafShape(leaf->keyLen, maxRecno).bytes;
}

// The path down to where (key, recno) is or would go; `found`: it is there.
CdxFile::Path CdxFile::descendTo(CdxTag& tag, const char* key, quint32 recno, bool* found) {
    int len = tag.keyLen_;
    auto cmp = [&](const char* k, quint32 r) { return compareEntry(k, r, key, recno, len); };
    Path path = descend(tag, cmp);
    Node* leaf = path.back().node;
    int pos = path.back().idx;
    *found = pos < leaf->count() && cmp(leaf->key(pos), leaf->recnos[size_t(pos)]) == 0;
    return path;
}

void CdxFile::treeInsert(CdxTag& tag, const char* key, quint32 recno) {
    int len = tag.keyLen_;
    bool found;
    Path path = descendTo(tag, key, recno, &found);
    if (found) return;
    Node* leaf = path.back().node;
    int pos = path.back().idx;
    insertEntry(leaf, pos, key, recno, 0);
    int level = int(path.size()) - 1;
    fixMaxima(path, level);
    // A new key adds at most its own bytes; its successor, now compressed against it,
    // grows by at most a key's length; and the change of trailing counts this sets off
    // down the page adds at most one key's length more.
    if (leaf->storedBound >= 0) {
        leaf->storedBound += 3 * len;
        leaf->recnoBound = std::max(leaf->recnoBound, recno);
    }
    if (leafFits(tag, leaf) > kLeafArea)
        splitUp(tag, path, level, pos == leaf->count() - 1 && leaf->right == kNoPage);
}

// Splits the overfull page at `level` of the path in two, the upper half going to a
// new right sibling, and splits its parent in turn when that overflows. `atEnd`: the
// page is the last of its level and grew at its end, as when records are appended
// in key order; the new page then takes only the last entry, so that pages filled by
// appends stay full.
void CdxFile::splitUp(CdxTag& tag, Path& path, int level, bool atEnd) {
    Node* n = path[size_t(level)].node;
    int count = n->count();
    int s;
    // Measurements of the two halves at the chosen split point: each half's stored
    // key bytes and greatest record number, kept as the new pages' size bounds.
    int leftStored = -1, rightStored = -1;
    quint32 leftMax = 0, rightMax = 0;
    if (n->isLeaf()) {
        auto fitsLeft = [&](int at) {
            leftStored = storedBytes(*n, 0, at, tag.fill_, &leftMax);
            return leftStored + at * leafShape(n->keyLen, leftMax).bytes <= kLeafArea;
        };
        auto fitsRight = [&](int at) {
            rightStored = storedBytes(*n, at, count, tag.fill_, &rightMax);
            return rightStored + (count - at) * leafShape(n->keyLen, rightMax).bytes <= kLeafArea;
        };
        if (atEnd && fitsLeft(count - 1)) {
            s = count - 1;
            fitsRight(s);
        } else {
            s = count / 2;
            bool left = fitsLeft(s);
            while (s > 1 && !left) left = fitsLeft(--s);
            bool right = fitsRight(s);
            bool moved = false;
            while (s < count - 1 && !right) {
                right = fitsRight(++s);
                moved = true;
            }
            if (moved) left = fitsLeft(s);
            if (!left || !right)
                corrupt(QString("a page of tag %1 cannot be split").arg(tag.name_));
        }
    } else {
        s = atEnd ? count - 1 : count / 2;
    }
    size_t len = size_t(tag.keyLen_);
    Node* r = newNode(tag, n->isLeaf());
    r->keys.assign(n->keys.begin() + std::ptrdiff_t(size_t(s) * len), n->keys.end());
    r->recnos.assign(n->recnos.begin() + s, n->recnos.end());
    n->keys.resize(size_t(s) * len);
    n->recnos.resize(size_t(s));
    if (!n->isLeaf()) {
        r->children.assign(n->children.begin() + s, n->children.end());
        n->children.resize(size_t(s));
    }
    r->right = n->right;
    r->left = n->page;
    if (n->right != kNoPage) {
        Node* rr = node(tag, n->right);
        rr->left = r->page;
        markDirty(rr);
    }
    n->right = r->page;
    n->storedBound = leftStored;
    n->recnoBound = leftMax;
    r->storedBound = rightStored;
    r->recnoBound = rightMax;
    markDirty(n);

    if (level == 0) {
        Node* root = newNode(tag, false);
        root->attr = 1;
        n->attr &= quint16(~1u);
        insertEntry(root, 0, n->key(n->count() - 1), n->recnos.back(), n->page);
        insertEntry(root, 1, r->key(r->count() - 1), r->recnos.back(), r->page);
        setRoot(tag, root->page);
        return;
    }
    Node* p = path[size_t(level) - 1].node;
    int i = path[size_t(level) - 1].idx;
    setEntry(p, i, n);
    insertEntry(p, i + 1, r->key(r->count() - 1), r->recnos.back(), r->page);
    if (p->count() > cdxpage::interiorCapacity(tag.keyLen_))
        splitUp(tag, path, level - 1, atEnd && i + 1 == p->count() - 1 && p->right == kNoPage);
}

bool CdxFile::treeRemove(CdxTag& tag, const char* key, quint32 recno) {
    bool found;
    Path path = descendTo(tag, key, recno, &found);
    if (!found) return false;
    Node* leaf = path.back().node;
    int pos = path.back().idx;
    eraseEntry(leaf, pos);
    int level = int(path.size()) - 1;
    if (level > 0) {
        if (leaf->count() == 0) {
            removeEmpty(tag, path, level);
        } else {
            fixMaxima(path, level);
            mergeSiblings(tag, path, level);
        }
    }
    collapseRoot(tag);
    return true;
}

// Takes the empty page at `level` (not the root) out of its level and its parent.
void CdxFile::removeEmpty(CdxTag& tag, Path& path, int level) {
    Node* n = path[size_t(level)].node;
    if (n->left != kNoPage) {
        Node* l = node(tag, n->left);
        l->right = n->right;
        markDirty(l);
    }
    if (n->right != kNoPage) {
        Node* r = node(tag, n->right);
        r->left = n->left;
        markDirty(r);
    }
    freeNode(n);
    // The path must not keep the freed page: a page read next may take its memory
    // and would then pass for one of the path's pages.
    path.resize(size_t(level));
    Node* p = path[size_t(level) - 1].node;
    eraseEntry(p, path[size_t(level) - 1].idx);
    if (p->count() > 0) {
        fixMaxima(path, level - 1);
        if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
    } else if (level - 1 > 0) {
        removeEmpty(tag, path, level - 1);
    } else {
        // The root lost its last child: the tree is empty again.
        p->attr = 3;
        p->storedBound = -1;
        p->keys.clear();
        p->recnos.clear();
        p->children.clear();
    }
}

// Joins the page at `level` with a sibling under the same parent when it has become
// sparse and the two fit in one page.
void CdxFile::mergeSiblings(CdxTag& tag, Path& path, int level) {
    Node* n = path[size_t(level)].node;
    bool leaf = n->isLeaf();
    int cap = cdxpage::interiorCapacity(tag.keyLen_);
    auto sparse = [&](const Node* a) {
        return leaf ? cdxpage::leafBytes(*a, 0, a->count(), tag.fill_) < kLeafArea / 3
                    : a->count() < cap / 3;
    };
    auto fitTogether = [&](const Node* a, const Node* b) {
        if (!leaf) return a->count() + b->count() <= cap;
        Node both;
        both.keyLen = a->keyLen;
        both.keys = a->keys;
        both.keys.insert(both.keys.end(), b->keys.begin(), b->keys.end());
        both.recnos = a->recnos;
        both.recnos.insert(both.recnos.end(), b->recnos.begin(), b->recnos.end());
        return cdxpage::leafBytes(both, 0, both.count(), tag.fill_) <= kLeafArea;
    };
    // Moves every entry of `from` to the end of `into`, its right neighbour, and
    // drops `from` from its level.
    auto absorb = [&](Node* into, Node* from) {
        into->storedBound = -1;
        into->keys.insert(into->keys.end(), from->keys.begin(), from->keys.end());
        into->recnos.insert(into->recnos.end(), from->recnos.begin(), from->recnos.end());
        into->children.insert(into->children.end(), from->children.begin(), from->children.end());
        into->right = from->right;
        if (from->right != kNoPage) {
            Node* rr = node(tag, from->right);
            rr->left = into->page;
            markDirty(rr);
        }
        markDirty(into);
        freeNode(from);
    };
    // A sibling is taken apart only when it really is another page of this level.
    auto sibling = [&](quint32 page) {
        Node* s = node(tag, page);
        for (const Step& st : path)
            if (st.node == s) corrupt("a page of tag " + tag.name_ + " is linked twice");
        if (s->isLeaf() != leaf) corrupt("the pages of one level of tag " + tag.name_ + " differ");
        return s;
    };
    if (!sparse(n)) return;
    Node* p = path[size_t(level) - 1].node;
    int i = path[size_t(level) - 1].idx;
    if (i + 1 < p->count()) {
        Node* r = sibling(p->children[size_t(i) + 1]);
        if (fitTogether(n, r)) {
            absorb(n, r);
            eraseEntry(p, i + 1);
            setEntry(p, i, n);
            fixMaxima(path, level - 1);
            if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
            return;
        }
    }
    if (i > 0) {
        Node* l = sibling(p->children[size_t(i) - 1]);
        if (fitTogether(l, n)) {
            Node* keep = l;
            absorb(keep, n);  // n is gone now
            eraseEntry(p, i);
            path[size_t(level) - 1].idx = i - 1;
            path[size_t(level)].node = keep;
            setEntry(p, i - 1, keep);
            fixMaxima(path, level - 1);
            if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
        }
    }
}

void CdxFile::collapseRoot(CdxTag& tag) {
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        Node* root = node(tag, rootOf(tag));
        if (root->isLeaf() || root->count() != 1) return;
        Node* child = node(tag, root->children[0]);
        if (child == root) corrupt("a page of tag " + tag.name_ + " is its own child");
        child->attr |= 1;
        child->left = child->right = kNoPage;
        markDirty(child);
        freeNode(root);
        setRoot(tag, child->page);
    }
}

void CdxFile::freeTree(CdxTag& tag) {
    std::vector<quint32> level{rootOf(tag)};
    std::unordered_set<quint32> seen;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        std::vector<quint32> below;
        for (quint32 page : level) {
            if (!seen.insert(page).second) corrupt("tag " + tag.name_ + " reaches a page twice");
            Node* n = node(tag, page);
            if (!n->isLeaf()) below.insert(below.end(), n->children.begin(), n->children.end());
            freeNode(n);
        }
        level.swap(below);
    }
}

}  // namespace engine
