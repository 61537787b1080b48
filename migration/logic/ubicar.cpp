/*
 * Finds the earlier product's data folders on a set of volume roots and reads from them the
 * companies and fiscal years the migration page offers. buscarUbicaciones hands each root to a
 * look-up on a detached thread and waits a bounded time for it. The default look-up, candidatas,
 * keeps MORVANE/TLQ and then TLQ where usuario.dbf is present. volumenesMontados supplies roots,
 * and fijarVolumenes can replace it. listarEmpresas reads usuario.dbf record by record, and
 * listarAnios filters entries files through patron, then dates each one. nombreArchivo and
 * archivoAnio build and look up a year's file from the company and the last digits of its years.
 */
#include "ubicar.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "anterior.h"
#include "datautil.h"
#include "engine/fileio.h"

namespace migracion {

namespace {

// A folder under `base` whatever the case of its name; empty when missing.
QString subcarpeta(const QString& base, const QString& nombre) {
    // Hidden is included so that a hidden folder still matches; the first entry whose name equals
    // `nombre` without regard to case is returned.
    const QDir d(base);
    for (const QString& e : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (e.compare(nombre, Qt::CaseInsensitive) == 0) return d.filePath(e);
    return {};
}

// Only folders holding usuario.dbf (any case) are kept, long form first; a root holding both
// yields e.g. "a/Morvane/tlq" then "a/TLQ", in their on-disk case.
QStringList candidatas(const QString& raiz) {
    QStringList out;
    const QString morvane = subcarpeta(raiz, "MORVANE");
    // With no MORVANE folder `largo` stays empty and the loop skips it.
    const QString largo = morvane.isEmpty() ? QString() : subcarpeta(morvane, "TLQ");
    const QString corto = subcarpeta(raiz, "TLQ");
    for (const QString& c : {largo, corto})
        if (!c.isEmpty() && !engine::io::findIgnoringCase(c, "usuario.dbf").isEmpty()) out << QDir::cleanPath(c);
    return out;
}

// Group 1 is the prefix, 2 the three-digit company, 3 and 4 the last digits of the start and end
// years; the anchors reject names with anything added. The function-local static is built once, on
// first use.
const QRegularExpression& patron() {
    static const QRegularExpression re(QStringLiteral("^(as|mo|pc)([0-9]{3})_([0-9])([0-9])\\.dbf$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

QStringList buscarUbicaciones(const QStringList& raices, int msPorVolumen) {
    return buscarUbicaciones(raices, msPorVolumen, candidatas);
}

// Each root gets its own wait of up to msPorVolumen, so the search can take roots × msPorVolumen;
// what is found is appended in root order.
QStringList buscarUbicaciones(const QStringList& raices, int msPorVolumen, const BuscarEnVolumen& buscar) {
    QStringList out;
    for (const QString& raiz : raices) {
        // The look-up runs on a thread of its own: a hung network mount can block
        // a stat for minutes, and such a thread is left behind rather than waited
        // for. What it finds after the time is up is thrown away.
        struct Estado {
            std::mutex m;
            std::condition_variable cv;
            bool listo = false;
            QStringList hallado;
        };
        // Shared ownership keeps the state alive for a thread that is abandoned and finishes after
        // this iteration has ended.
        auto estado = std::make_shared<Estado>();
        // raiz and buscar are captured by value because the thread may outlive both the caller's
        // list and this call.
        std::thread([estado, raiz, buscar] {
            QStringList h = buscar(raiz);
            std::lock_guard<std::mutex> g(estado->m);
            estado->hallado = h;
            estado->listo = true;
            estado->cv.notify_all();
        }).detach();
        std::unique_lock<std::mutex> g(estado->m);
        // The predicate covers a thread that finished before the wait began; on timeout nothing
        // from this root is added.
        if (estado->cv.wait_for(g, std::chrono::milliseconds(msPorVolumen), [&] { return estado->listo; }))
            out += estado->hallado;
    }
    return out;
}

namespace {
// An empty function means the system's list is used.
std::function<QStringList()>& listaVolumenes() {
    static std::function<QStringList()> f;
    return f;
}
}  // namespace

void fijarVolumenes(std::function<QStringList()> lista) { listaVolumenes() = std::move(lista); }

QStringList volumenesMontados() {
    if (listaVolumenes()) return listaVolumenes()();
    QStringList out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady()) out << v.rootPath();
    return out;
}

bool esCarpetaAnterior(const QString& carpeta) {
    // Needs teclas.dbf, so a folder that buscarUbicaciones finds because it holds usuario.dbf may
    // still fail here.
    return !carpeta.isEmpty() && QDir(carpeta).exists() && !engine::io::findIgnoringCase(carpeta, "teclas.dbf").isEmpty();
}

// e.g. numero 7, nombre "Nombre" gives "7 - Nombre".
QString Empresa::texto() const { return QString("%1 - %2").arg(numero).arg(nombre); }

Empresas listarEmpresas(const QString& carpeta) {
    Empresas r;
    const QString ruta = engine::io::findIgnoringCase(carpeta, "usuario.dbf");
    try {
        // Throwing into the catch below gives a missing file the same error field as a damaged
        // table; the message names the expected lower-case path.
        if (ruta.isEmpty()) throw ArchivoAnterior(QString("No se encuentra el archivo %1").arg(QDir(carpeta).filePath("usuario.dbf")));
        const TablaAnterior t = TablaAnterior::abrir(ruta);
        // A missing or mistyped USNOMBRE throws and is caught below; should a later read throw,
        // companies already added stay in lista beside the error.
        const int nombre = t.campo("USNOMBRE", "C");
        // Record numbers start at 1 and become the company numbers.
        for (quint32 n = 1; n <= t.registros(); ++n) {
            // A deleted company keeps its number (its files are named by it) but
            // is not offered.
            if (t.borrado(n)) continue;
            r.lista.push_back({int(n), datautil::codifica(t.texto(n, nombre)).trimmed()});
        }
    } catch (const ArchivoAnterior& e) {
        r.error = e.texto;
    }
    return r;
}

QString nombreArchivo(const QString& prefijo, int empresa, int inicio, int fin) {
    return QString("%1%2_%3%4.dbf")
        .arg(prefijo.toLower())
        .arg(empresa, 3, 10, QChar('0'))
        .arg(((inicio % 10) + 10) % 10)
        .arg(((fin % 10) + 10) % 10);
}

QString archivoAnio(const QString& carpeta, const QString& prefijo, int empresa, int inicio, int fin) {
    // Only numbers that fit the three-digit field are looked up.
    if (empresa < 1 || empresa > 999) return {};
    return engine::io::findIgnoringCase(carpeta, nombreArchivo(prefijo, empresa, inicio, fin));
}

Anios listarAnios(const QString& carpeta, int empresa) {
    Anios r;
    if (empresa < 1 || empresa > 999 || carpeta.isEmpty()) return r;
    QStringList nombres;
    for (const QString& e : QDir(carpeta).entryList(QDir::Files | QDir::Hidden)) {
        const auto m = patron().match(e);
        // Only "as" files count; toInt makes "002" equal company 2.
        if (m.hasMatch() && m.captured(1).compare("as", Qt::CaseInsensitive) == 0 && m.captured(2).toInt() == empresa)
            nombres << e;
    }
    // Sorting without case makes the order, and so the order of anios, independent of how names
    // are cased on disk.
    std::sort(nombres.begin(), nombres.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& nombre : nombres) {
        // The pattern fixes prefix (2), company (3) and "_" (1), so positions 6 and 7 are the year
        // digits: "as002_89.dbf" gives 8 and 9.
        const int s = nombre.at(6).digitValue(), e = nombre.at(7).digitValue();
        try {
            const TablaAnterior t = TablaAnterior::abrir(QDir(carpeta).filePath(nombre));
            const int numero = t.campo("ASINUMF", "N");
            const int fecha = t.campo("ASIFECF", "CD");
            QDate d;
            // Looks for the first record that is not deleted and has a positive ASINUMF; an
            // unreadable date on that record stops the search and the file offers no year.
            for (quint32 n = 1; n <= t.registros() && !d.isValid(); ++n) {
                if (t.borrado(n) || t.entero(n, numero) <= 0) continue;
                const QVariant v = t.valor(n, fecha);
                // The date field may be of type C or D: a D value comes as a QDate, text goes
                // through fechaTexto.
                d = v.type() == QVariant::Date ? v.toDate() : fechaTexto(v.toString());
                if (!d.isValid()) break;
            }
            if (!d.isValid()) continue;
            int y = d.year();
            // A year spanning two calendar years whose first entry falls in its start year is
            // named by its end year: as002_89.dbf with a first entry in August 2018 has 2018 % 10
            // == 8 and 8 != 9, giving 2019; a calendar file such as _99 keeps 2019.
            if (y % 10 == s && s != e) ++y;
            // Earlier years are dropped without a problem being recorded, e.g. 1997.
            if (y >= 2000) r.anios << y;
        } catch (const ArchivoAnterior& ex) {
            // One unreadable file is named, and the remaining files are still read.
            r.problemas << ex.texto;
        }
    }
    return r;
}

}  // namespace migracion
