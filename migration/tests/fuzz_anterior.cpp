// Fuzzes the reader of the earlier product's tables: any bytes at all are taken
// as a table and read the way the migration reads one (fields looked up by name
// and type, every value of every record, the deleted flags). Whatever the bytes,
// the reader must refuse them with ArchivoAnterior naming the file or read them:
// never a crash or a read of memory it does not own.
#include <QByteArray>
#include <cstdint>

#include "anterior.h"

using namespace migracion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    try {
        const TablaAnterior t = TablaAnterior::desdeBytes(bytes, QStringLiteral("fuzz.dbf"));
        for (const char* n : {"ASINUMF", "ASIFECF", "MOVIMPORT", "CTACOD", "USNOMBRE"}) {
            if (!t.tieneCampo(n)) continue;
            try {
                t.campo(n, "CN");
            } catch (const ArchivoAnterior&) {
            }
        }
        const quint32 limite = qMin<quint32>(t.registros(), 2000);
        for (quint32 r = 1; r <= limite; ++r) {
            t.borrado(r);
            for (int c = 1; c <= 64; ++c) {
                try {
                    t.texto(r, c);
                    t.centavos(r, c);
                    t.entero(r, c);
                } catch (const ArchivoAnterior&) {
                }
            }
            fechaTexto(t.texto(r, 1));
        }
    } catch (const ArchivoAnterior&) {
    }
    return 0;
}
