// libFuzzer target for the decoders that see a file's bytes before anything
// else does: the DBF header with its field descriptors, the field texts of a
// record, and the FPT header and memo block heads. Any input must end in a
// decoded value or an AppError, never a crash or an out-of-bounds read.
#include "engine/dbf.h"
#include "engine/error.h"
#include "engine/fpt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const qint64 n = qint64(size);
    try {
        const int declared = engine::declaredHeaderLength(data, n, "fuzz.dbf");
        (void)declared;
        engine::DbfHeader h = engine::decodeDbfHeader(data, n, "fuzz.dbf");
        engine::checkDbfDataSize(h, n, "fuzz.dbf");
        // The first record, when the input holds one, field by field.
        if (h.recordCount > 0 && qint64(h.headerLength) + h.recordLength <= n) {
            const char* record = data + h.headerLength;
            for (const engine::FieldDesc& f : h.fields) {
                try {
                    if (f.type == 'M') engine::decodeMemoRef(f, record + f.offset, "fuzz.dbf");
                    else engine::decodeField(f, record + f.offset, "fuzz.dbf");
                } catch (const engine::AppError&) {
                }
            }
        }
    } catch (const engine::AppError&) {
    }
    try {
        engine::FptHeader h = engine::decodeFptHeader(data, n, "fuzz.fpt");
        // Every block the input could hold a head for.
        for (quint32 block = h.firstBlock(); qint64(block) * h.blockSize < n && block < h.firstBlock() + 64; ++block) {
            const qint64 at = qint64(block) * h.blockSize;
            try {
                engine::decodeMemoBlockHead(data + at, n - at, block, h, "fuzz.fpt");
            } catch (const engine::AppError&) {
            }
        }
    } catch (const engine::AppError&) {
    }
    return 0;
}
