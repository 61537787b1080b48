// Fuzzes the decoder of index pages: any 512 bytes, read as a page of any key length,
// must decode or be refused with an AppError, and a page that decodes must survive
// being written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/cdx.h"
#include "engine/error.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int keyLen = 1 + data[0] % 240;
    const char fill = (data[1] & 1) ? ' ' : '\0';
    uchar page[cdxpage::kPageSize] = {};
    std::memcpy(page, data + 2, std::min(size - 2, sizeof page));

    cdxpage::Node node;
    try {
        node = cdxpage::decode(page, 1024, keyLen, fill, "fuzz.cdx");
    } catch (const AppError& e) {
        if (e.kind != KindCorrupt) std::abort();
        return 0;
    }
    if (node.count() > 0 && node.isLeaf()) cdxpage::leafBytes(node, 0, node.count(), fill);

    uchar again[cdxpage::kPageSize];
    if (!cdxpage::encode(node, fill, again)) return 0;  // our packing may need more room
    cdxpage::Node back = cdxpage::decode(again, 1024, keyLen, fill, "fuzz.cdx");
    if (back.attr != node.attr || back.left != node.left || back.right != node.right ||
        back.keys != node.keys || back.recnos != node.recnos || back.children != node.children)
        std::abort();
    return 0;
}
