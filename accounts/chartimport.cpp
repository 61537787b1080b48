#include "chartimport.h"

#include "cambios.h"
#include "campos.h"
#include "catalog.h"
#include "chart.h"
#include "chartrules.h"
#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/table.h"
#include "tablas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace accounts {

using namespace tablas;

const char* const kSinOrigenes = "No existen otros clientes con la misma máscara de cuenta";

namespace {

QVector<int> periodosDe(const QString& clientFolder) {
    QVector<int> years;
    if (engine::resolveTablePath(QDir(clientFolder).filePath("periodo")).isEmpty()) return years;
    auto periodo = abrirTabla(clientFolder, QStringLiteral("periodo"));
    if (!periodo) return years;
    periodo->setOrder(QStringLiteral("periodo"));
    for (periodo->goTop(); !periodo->Eof(); periodo->skip(1)) {
        const int year = int(numero(periodo->get(campos::periodo::PERIODO)));
        if (year > 0) years.append(year);
    }
    periodo->close();
    return years;
}

// The file beside `dbf` with the other extension, whatever the case of its name.
QString companion(const QString& dbf, const QString& ext) {
    const QString wanted = engine::io::sibling(dbf, QLatin1Char('.') + ext);
    const QString found = engine::io::findIgnoringCase(wanted);
    return found.isEmpty() ? wanted : found;
}

// Why the copied chart cannot become the current one; empty when it can.
QString revisarCopia(engine::Table& copy, const QString& mask) {
    const catalog::Table& layout = catalog::table(QStringLiteral("planctas"));
    for (const engine::FieldDesc& f : layout.fields) {
        const int pos = copy.fieldPos(f.name);
        if (pos == 0 || copy.fields()[pos - 1].type != f.type)
            return QStringLiteral("El plan de cuentas de origen no tiene el campo ") + f.name;
    }
    QSet<QString> codes;
    QSet<qint64> aliases;
    for (copy.goTop(); !copy.eof(); copy.skip(1)) {
        const QString code = copy.value(campos::planctas::CODIGO).toString().trimmed();
        if (code.isEmpty()) continue;
        if (!revisarCodigoCompleto(code, mask).isEmpty())
            return QStringLiteral("El plan de cuentas de origen tiene la cuenta ") + code +
                   QStringLiteral(", que no corresponde a la máscara del cliente");
        if (codes.contains(code))
            return QStringLiteral("El plan de cuentas de origen tiene la cuenta ") + code +
                   QStringLiteral(" repetida");
        codes.insert(code);
        const qint64 alias = numero(copy.value(campos::planctas::ALIAS));
        if (alias != 0 && aliases.contains(alias))
            return QStringLiteral("El plan de cuentas de origen tiene el alias ") + QString::number(alias) +
                   QStringLiteral(" repetido");
        aliases.insert(alias);
        // Every field is read, so a value the file cannot hold shows here.
        for (int i = 1; i <= copy.fieldCount(); ++i) copy.value(i);
    }
    return QString();
}

void quitar(const QString& dbf) {
    QFile::remove(dbf);
    QFile::remove(companion(dbf, QStringLiteral("cdx")));
}

}  // namespace

QVector<ClienteOrigen> origenesImportacion(const QString& programFolder, int mask, int currentClient,
                                           int currentYear) {
    QVector<ClienteOrigen> list;
    auto usuario = abrirTabla(programFolder, QStringLiteral("usuario"));
    if (!usuario) return list;
    usuario->setOrder(QStringLiteral("id"));
    usuario->setfilter([mask](const dbserver& t) {
        return numero(t.get(campos::usuario::ID)) > 0 && numero(t.get(campos::usuario::USX)) == mask;
    }, QStringLiteral("id > 0 .and. usx == mask"));
    for (usuario->goTop(); !usuario->Eof(); usuario->skip(1)) {
        ClienteOrigen c;
        c.id = int(numero(usuario->get(campos::usuario::ID)));
        c.codigo = texto(usuario->get(campos::usuario::CODIGO));
        c.nombre = texto(usuario->get(campos::usuario::NOMBRE));
        c.periodos = periodosDe(catalog::clientFolder(programFolder, c.id));
        if (c.id == currentClient) {
            c.periodos.removeAll(currentYear);
            if (c.periodos.isEmpty()) continue;
        }
        list.append(c);
    }
    usuario->close();
    return list;
}

bool hayOrigen(const QVector<ClienteOrigen>& origenes) {
    for (const ClienteOrigen& c : origenes)
        if (!c.periodos.isEmpty()) return true;
    return false;
}

namespace {

// The source year's folder and chart file.
struct Origen {
    QString carpeta;
    QString dbf;
};

// The chosen source year, or why it cannot be imported from.
Resultado ubicarOrigen(const QString& programFolder, int sourceClient, int sourceYear, const QString& yearFolder,
                       Origen* origen) {
    if (sourceClient <= 0 || sourceYear <= 0)
        return Resultado::falla(QStringLiteral("Debe seleccionar un ejercicio"));
    const QString sourceFolder = catalog::yearFolder(programFolder, sourceClient, sourceYear);
    const QString sourceDbf = engine::resolveTablePath(QDir(sourceFolder).filePath("planctas"));
    if (sourceDbf.isEmpty())
        return Resultado::falla(QStringLiteral("El ejercicio de origen no tiene plan de cuentas"));
    if (QFileInfo(sourceFolder).canonicalFilePath() == QFileInfo(yearFolder).canonicalFilePath())
        return Resultado::falla(QStringLiteral("Debe seleccionar otro ejercicio"));
    *origen = Origen{sourceFolder, sourceDbf};
    return Resultado::bien();
}

// The current chart, held to ourselves until it has been replaced; empty, with
// the refusal, when another workstation has it open or it holds accounts.
std::unique_ptr<dbserver> planVacio(const QString& yearFolder, QString* rechazo) {
    auto actual = abrirTabla(yearFolder, QStringLiteral("planctas"), false);
    if (!actual) {
        *rechazo = tablaOcupada();
        return nullptr;
    }
    actual->setfilter([](const dbserver& t) { return !texto(t.get(campos::planctas::CODIGO)).isEmpty(); },
                      QStringLiteral("!empty(codigo)"));
    actual->goTop();
    if (!actual->Eof()) {
        *rechazo = QStringLiteral("El plan de cuentas actual no está vacío; la importación no lo reemplaza");
        return nullptr;
    }
    return actual;
}

// The copy, taken while no other workstation writes the source, with the mode of
// the chart it will replace.
Resultado copiarOrigen(const Origen& o, const QString& copyDbf, const QString& currentDbf) {
    try {
        auto origen = abrirTabla(o.carpeta, QStringLiteral("planctas"));
        if (!origen || !conPaciencia([&] { return origen->Lock(); }))
            return Resultado::falla(
                QStringLiteral("El plan de cuentas de origen está en uso en otra terminal, intente nuevamente"));
        const bool copied = engine::io::copyNew(o.dbf, copyDbf, currentDbf);
        origen->close();
        if (!copied) {
            quitar(copyDbf);
            return Resultado::falla(QStringLiteral("No se pudo copiar el plan de cuentas de origen"));
        }
    } catch (const engine::AppError& e) {
        quitar(copyDbf);
        return Resultado::falla(QStringLiteral("El plan de cuentas de origen está dañado: ") + e.description);
    }
    return Resultado::bien();
}

// The copy checked and given its index file, and held; removed when it cannot
// become the current chart.
Resultado prepararCopia(engine::Table& copy, const QString& copyDbf, const QString& mask) {
    QString why;
    try {
        copy.open(copyDbf, engine::OpenMode::Exclusive);
        why = revisarCopia(copy, mask);
        if (why.isEmpty()) {
            QVector<engine::TagDefinition> tags;
            for (const catalog::Tag& t : catalog::tagsFor(QStringLiteral("planctas"), catalog::Builder::ChartImport))
                tags.append(engine::TagDefinition{t.name, t.expression});
            copy.createTags(tags);
            // Closed and opened again: the index file is complete on disk, and the
            // copy stays held while it takes the current chart's place.
            copy.close();
            copy.open(copyDbf, engine::OpenMode::Exclusive);
        }
    } catch (const engine::AppError& e) {
        why = QStringLiteral("El plan de cuentas de origen está dañado: ") + e.description;
    }
    if (!why.isEmpty()) {
        copy.close();
        quitar(copyDbf);
        return Resultado::falla(why);
    }
    return Resultado::bien();
}

// The account settings the chart takes over from the source year.
struct Ajustes {
    const QStringList fields = {campos::configen::CTADESDE, campos::configen::CTAHASTA, campos::configen::CTARESUL};
    QStringList values;
    std::unique_ptr<dbserver> config;  // the current year's, locked; none when the source has none
};

// The account settings of the source year, read and their place in the current
// year locked before anything is replaced: the chart never comes without them.
Resultado tomarAjustes(const QString& sourceFolder, const QString& yearFolder, Ajustes* a) {
    if (engine::resolveTablePath(QDir(sourceFolder).filePath("configen")).isEmpty()) return Resultado::bien();
    auto origen = abrirTabla(sourceFolder, QStringLiteral("configen"));
    a->config = origen ? abrirTabla(yearFolder, QStringLiteral("configen")) : nullptr;
    if (a->config) a->config->goTop();
    if (!a->config || (!a->config->Eof() && !conPaciencia([&] { return a->config->Lock(); })))
        return Resultado::falla(
            QStringLiteral("Los datos de configuración del ejercicio están en uso en otra terminal, "
                           "intente nuevamente"));
    origen->goTop();
    for (const QString& f : a->fields) a->values << (origen->Eof() ? QString() : texto(origen->get(f)));
    origen->close();
    return Resultado::bien();
}

// The copy and its index take the chart's place and the settings are written,
// as one change: a writer that dies is followed by the next comer.
Resultado reemplazar(cambios::EnCurso& registro, cambios::Abandono& abandono, engine::Table& copy, dbserver& actual,
                     const QString& copyDbf, Ajustes& a) {
    const QString currentDbf = actual.table()->fileName();
    const QString copyCdx = companion(copyDbf, QStringLiteral("cdx"));
    const QString currentCdx = companion(currentDbf, QStringLiteral("cdx"));
    cambios::Registro cambio;
    cambio.renombrar = {{QFileInfo(copyDbf).fileName(), QFileInfo(currentDbf).fileName()},
                        {QFileInfo(copyCdx).fileName(), QFileInfo(currentCdx).fileName()}};
    if (a.config && !a.config->Eof()) {
        dbserver::Campos ajustes;
        for (int i = 0; i < a.fields.size(); ++i) ajustes.append({a.fields[i], a.values[i]});
        cambio.escrituras.append({QStringLiteral("configen"), a.config->RecNo(), ajustes});
    }
    registro.escribir(cambio);
    abandono.listo();
    // The old index file goes first, so a stop before the moves leaves the old
    // chart without an index file, which is built again; never a chart with
    // another chart's index.
    QFile::remove(currentCdx);
    const cambios::Hecho hecho = registro.hacer(cambio, {{QStringLiteral("configen"), a.config.get()}});
    copy.close();
    actual.close();
    if (a.config) a.config->close();
    if (!hecho.ok()) {
        // Given up whole, the copy goes; made in part, its record finishes it.
        if (hecho.nada) quitar(copyDbf);
        return Resultado::falla(QStringLiteral("No se pudo reemplazar el plan de cuentas actual. ") + hecho.porque);
    }
    return Resultado::bien();
}

}  // namespace

Resultado importarPlan(const QString& programFolder, int sourceClient, int sourceYear,
                       const QString& yearFolder, const QString& mask) {
    Origen origen;
    if (Resultado r = ubicarOrigen(programFolder, sourceClient, sourceYear, yearFolder, &origen); !r) return r;

    // An import or change that died half-way is finished first, in this year and
    // in the source, whose chart and settings are copied as that change leaves them.
    if (!completarPendiente(yearFolder) || !completarPendiente(origen.carpeta))
        return Resultado::falla(tablaOcupada());
    QString rechazo;
    auto actual = planVacio(yearFolder, &rechazo);
    if (!actual) return Resultado::falla(rechazo);
    const QString copyDbf = QDir(yearFolder).filePath(QStringLiteral("planctas_importado.dbf"));
    quitar(copyDbf);
    // The copy is not left behind by a writer that dies before it takes the
    // chart's place: the next comer removes it.
    cambios::EnCurso registro(yearFolder, yearFolder, QStringLiteral("planctas"));
    registro.escribir({{QFileInfo(copyDbf).fileName(), QFileInfo(companion(copyDbf, QStringLiteral("cdx"))).fileName()}, {}, {}});
    cambios::Abandono abandono(registro);

    if (Resultado r = copiarOrigen(origen, copyDbf, actual->table()->fileName()); !r) return r;
    engine::Table copy;
    if (Resultado r = prepararCopia(copy, copyDbf, mask); !r) return r;
    Ajustes ajustes;
    if (Resultado r = tomarAjustes(origen.carpeta, yearFolder, &ajustes); !r) {
        copy.close();
        quitar(copyDbf);
        return r;
    }
    return reemplazar(registro, abandono, copy, *actual, copyDbf, ajustes);
}

}  // namespace accounts
