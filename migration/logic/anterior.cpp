/*
 * Reads a table of the previous system from a DBF file held whole in memory and gives its fields
 * by record number and field position, turning any damage into an ArchivoAnterior with a Spanish
 * message. abrir reads the file under a size cap, gives each failed read status its message, and
 * hands the bytes to desdeBytes. desdeBytes decodes the header and checks that every record and
 * field lies inside the bytes, and every later accessor relies on those checks. campo turns a
 * field name into the 1-based position that valor, texto, centavos and entero take. fechaTexto and
 * fechaNumero turn the old system's dates into QDate.
 */
#include "anterior.h"

#include <cstring>

#include "conventions.h"
#include "engine/error.h"
#include "engine/fileio.h"

namespace migracion {

ArchivoAnterior::ArchivoAnterior(const QString& t) : std::runtime_error(t.toStdString()), texto(t) {}

TablaAnterior TablaAnterior::abrir(const QString& ruta) {
    // A link is followed (a volume may well hold one), but only a regular file is read.
    using engine::io::RegularFile;
    const RegularFile f = engine::io::readRegularFile(ruta, kTamanioMaximo, true);
    auto noSePuede = [&](const QString& por) {
        return ArchivoAnterior(QString("No se puede leer el archivo %1: %2").arg(ruta, por));
    };
    // Every status other than Read throws, and each message names the file's path.
    switch (f.status) {
        case RegularFile::Read: break;
        case RegularFile::Missing: throw ArchivoAnterior(QString("No se encuentra el archivo %1").arg(ruta));
        case RegularFile::NotRegular: throw noSePuede("no es un archivo común");
        case RegularFile::TooLarge:
            throw ArchivoAnterior(
                QString("El archivo %1 es demasiado grande para ser una tabla del sistema anterior").arg(ruta));
        // The system error number is turned into its text in the local encoding.
        case RegularFile::Failed: throw noSePuede(QString::fromLocal8Bit(strerror(f.error)));
    }
    const QByteArray& bytes = f.bytes;
    return desdeBytes(bytes, ruta);
}

TablaAnterior TablaAnterior::desdeBytes(const QByteArray& bytes, const QString& nombre) {
    TablaAnterior t;
    t.nombre_ = nombre;
    t.bytes_ = bytes;
    try {
        // The declared header length is checked against the file size before the header is
        // decoded, so a length past the end of the file is refused rather than read.
        const int largo = engine::declaredHeaderLength(bytes.constData(), bytes.size(), nombre);
        if (largo > bytes.size()) t.falla("su encabezado es más largo que el archivo");
        t.header_ = engine::decodeDbfHeader(bytes.constData(), largo, nombre);
        engine::checkDbfDataSize(t.header_, bytes.size(), nombre);
        // The decoder has checked the record length against the fields; this
        // check is the one every read below relies on, so it is made here again.
        const qint64 fin = qint64(t.header_.headerLength) + qint64(t.header_.recordCount) * t.header_.recordLength;
        if (t.header_.recordLength < 1 || t.header_.headerLength < engine::kDbfHeaderPrefix || fin > bytes.size())
            t.falla("sus registros no caben en el archivo");
        // Offsets start at 1 because byte 0 of each record holds the deletion mark that borrado
        // reads.
        for (const engine::FieldDesc& d : t.header_.fields)
            if (d.offset < 1 || d.width < 1 || d.offset + d.width > t.header_.recordLength)
                t.falla(QString("el campo %1 no cabe en el registro").arg(d.name));
    } catch (const engine::AppError& e) {
        // Errors from the engine's decoders are rethrown with this class's "dañado" wording.
        t.falla(e.description);
    }
    return t;
}

void TablaAnterior::falla(const QString& que) const {
    throw ArchivoAnterior(
        QString("El archivo %1 está dañado o no es una tabla del sistema anterior: %2").arg(nombre_, que));
}

bool TablaAnterior::tieneCampo(const QString& nombre) const {
    for (const engine::FieldDesc& d : header_.fields)
        if (d.name.compare(nombre, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// tipos lists the accepted type letters, with an F field counted as N. The result is the index
// plus one, which is the position that valor expects.
int TablaAnterior::campo(const QString& nombre, const char* tipos) const {
    for (int i = 0; i < header_.fields.size(); ++i) {
        const engine::FieldDesc& d = header_.fields[i];
        if (d.name.compare(nombre, Qt::CaseInsensitive) != 0) continue;
        const char tipo = d.type == 'F' ? 'N' : d.type;
        if (!QByteArray(tipos).contains(tipo)) falla(QString("el campo %1 no es del tipo esperado").arg(nombre));
        return i + 1;
    }
    falla(QString("le falta el campo %1").arg(nombre));
}

const char* TablaAnterior::registro(quint32 recno) const {
    if (recno < 1 || recno > header_.recordCount) falla(QString("no tiene el registro %1").arg(recno));
    // For example, with a header of 322 bytes and records of 40 bytes, record 3 starts at 322 +
    // 2*40 = 402.
    return bytes_.constData() + header_.headerLength + qint64(recno - 1) * header_.recordLength;
}

bool TablaAnterior::borrado(quint32 recno) const { return registro(recno)[0] == '*'; }

QVariant TablaAnterior::valor(quint32 recno, int pos) const {
    if (pos < 1 || pos > header_.fields.size()) falla(QString("no tiene el campo %1").arg(pos));
    engine::FieldDesc d = header_.fields[pos - 1];
    if (d.type == 'F') d.type = 'N';
    // Memo fields are not decoded and give a null QVariant.
    if (d.type == 'M') return QVariant();
    try {
        return engine::decodeField(d, registro(recno) + d.offset, nombre_);
    } catch (const engine::AppError& e) {
        falla(QString("registro %1, campo %2: %3").arg(recno).arg(d.name, e.description));
    }
}

QString TablaAnterior::texto(quint32 recno, int pos) const {
    const QVariant v = valor(recno, pos);
    if (v.userType() == qMetaTypeId<engine::Decimal>()) return v.value<engine::Decimal>().toString();
    QString s = v.toString();
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == QChar(0))) s.chop(1);
    return s;
}

Centavos TablaAnterior::centavos(quint32 recno, int pos) const {
    const QVariant v = valor(recno, pos);
    engine::Decimal d;
    if (!engine::toDecimal(v, 2, &d)) {
        // A field that is blank text counts as zero; any other value that does not convert makes
        // the table fail.
        if (v.type() == QVariant::String && v.toString().trimmed().isEmpty()) return Centavos();
        falla(QString("registro %1: el campo %2 no es un número").arg(recno).arg(header_.fields[pos - 1].name));
    }
    return Centavos(d.units);
}

qint64 TablaAnterior::entero(quint32 recno, int pos) const {
    const QVariant v = valor(recno, pos);
    engine::Decimal d;
    if (!engine::toDecimal(v, 0, &d)) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        // When the field is not a decimal, its trimmed text is parsed as an integer. Blank text
        // gives 0, because toLongLong returns 0 when it fails.
        if (ok || v.toString().trimmed().isEmpty()) return n;
        falla(QString("registro %1: el campo %2 no es un número").arg(recno).arg(header_.fields[pos - 1].name));
    }
    return d.units;
}

QDate fechaTexto(const QString& texto) { return conventions::parseDate(texto); }

QDate fechaNumero(qint64 yymmdd) {
    // Any value outside 1..991231 gives a null date. For example, 240315 splits into yy 24, mm 3
    // and dd 15, and the year is widened by conventions::expandYear. An impossible month or day
    // leaves QDate invalid.
    if (yymmdd <= 0 || yymmdd > 991231) return {};
    const int yy = int(yymmdd / 10000), mm = int(yymmdd / 100 % 100), dd = int(yymmdd % 100);
    return QDate(conventions::expandYear(yy), mm, dd);
}

}  // namespace migracion
