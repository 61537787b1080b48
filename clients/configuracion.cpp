#include "configuracion.h"

#include <QDir>

#include "accountcodes.h"
#include "archivos.h"
#include "cambios.h"
#include "campos.h"
#include "chart.h"
#include "catalog.h"
#include "tablas.h"
#include "conventions.h"
#include "dbserver.h"

namespace configuracion {

const char* const kFaltanCampos = "Debe completar todos los campos para guardar";
const char* const kDesdeMayor = "La cuenta 'Desde' no puede ser mayor que la cuenta 'Hasta'";
const char* const kPrimeraOUltima = "La cuenta 'Desde' debe ser la primer cuenta o la cuenta 'Hasta' la última";
const char* const kTodasPatrimoniales = "No puede seleccionar todas las cuentas como patrimoniales";
const char* const kResultadoFuera = "La cuenta resultado debe estar dentro de las cuentas patrimoniales";
const char* const kRecpamPatrimonial = "La cuenta de RECPAM debe ser una cuenta de resultado";
const char* const kGuardado = "Se han guardado las modificaciones";

namespace {

QString tx(const dbserver& t, const QString& campo) { return t.get(campo).toString().trimmed(); }

// The folders of the page; the client's and the year's are empty when none is
// chosen.
catalog::Places carpetas(const QString& programa, int cliente, int periodo) {
    return catalog::places(archivos::absoluta(programa), cliente, periodo);
}

// The settings' save writes the practice's datos and the client's usuario row
// besides its year's tables, so its record is kept beside datos, under datos'
// file lock that every save holds: the next save of any year completes a dead
// one before it writes, and a record left in one year can never be redone over
// a later save made from another.
cambios::EnCurso enCurso(const catalog::Places& c) { return cambios::EnCurso(c.program, c.program, "datos"); }
QString rel(const catalog::Places& c, const QString& folder, const char* tabla) {
    return QDir(c.program).relativeFilePath(QDir(folder).filePath(tabla));
}

int primerGrupo(const QString& codigo) { return codigo.section('.', 0, 0).toInt(); }

// The level-1 account above a code: its parents up to one that is level 1.
QString ancestro(QString codigo, const QStringList& nivel1, const QString& mascara) {
    for (int i = 0; i < 6 && !nivel1.contains(codigo); ++i) {
        const QString madre = accountcodes::buscaMadre(codigo, mascara);
        if (madre.isNull()) break;
        codigo = madre;
    }
    return codigo;
}

// The chart's level-1 and postable accounts in code order; either may be null.
void leerPlan(const QString& anio, QVector<Cuenta>* nivel1, QVector<Cuenta>* imputables) {
    dbserver pl(QDir(anio).filePath("planctas"));
    tablas::exigirAbierta(pl, "planctas");
    pl.setOrder("codigo");
    for (pl.goTop(); !pl.Eof(); pl.skip()) {
        const QString codigo = tx(pl, campos::planctas::CODIGO);
        if (codigo.isEmpty()) continue;
        const Cuenta cuenta{codigo, codigo + " - " + tx(pl, campos::planctas::DETALLE)};
        if (nivel1 && pl.get(campos::planctas::NIVEL).toLongLong() == 1) *nivel1 << cuenta;
        if (imputables && pl.get(campos::planctas::SUBCUENTAS).toLongLong() == 0) *imputables << cuenta;
    }
}

}  // namespace

QString Pagina::textoUltimaCopia() const {
    if (!ultimaCopia.isValid()) return "Hasta ahora no se han realizado copias de seguridad";
    return "La última copia de seguridad se realizó el día " + conventions::formatDate(ultimaCopia);
}

Pagina leer(const QString& programa, int cliente, int periodo) {
    Pagina p;
    completarPendiente(programa, cliente, periodo);
    const catalog::Places c = carpetas(programa, cliente, periodo);
    // The page lists the chart and shows settings a change of the chart may still
    // owe a new code: both as that change leaves them.
    if (!c.year.isEmpty()) accounts::completarPendiente(c.year);
    {
        // A table held elsewhere is busy: the page never shows (and saves back)
        // blanks for the settings it could not read.
        dbserver d(QDir(c.program).filePath("datos"));
        tablas::exigirAbierta(d, "datos");
        {
            d.goTop();
            p.tipoHoja = int(d.get(campos::datos::TIPOHOJA).toLongLong());
            p.ultimaCopia = d.get(campos::datos::ULTCOPIA).toDate();
        }
    }
    if (c.year.isEmpty()) return p;
    {
        dbserver u(QDir(c.program).filePath("usuario"));
        tablas::exigirAbierta(u, "usuario");
        {
            u.setOrder("id");
            if (u.seek(qlonglong(cliente))) p.sinPuntos = u.get(campos::usuario::LSINPUNTOS).toBool();
        }
    }
    leerPlan(c.year, &p.nivel1, &p.imputables);
    {
        dbserver a(QDir(c.year).filePath("asientos"));
        tablas::exigirAbierta(a, "asientos");
        {
            a.setOrder("numero");
            a.setfilter([](const dbserver& x) { return x.get(campos::asientos::ID).toLongLong() > 0; }, "id > 0");
            for (a.goTop(); !a.Eof(); a.skip()) {
                const qlonglong numero = a.get(campos::asientos::NUMERO).toLongLong();
                p.asientos << Asiento{a.get(campos::asientos::ID).toLongLong(), numero,
                                      QString::number(numero) + " - " + tx(a, campos::asientos::DETALLE)};
            }
        }
    }
    {
        dbserver cf(QDir(c.year).filePath("configen"));
        tablas::exigirAbierta(cf, "configen");
        {
            cf.goTop();
            p.desde = tx(cf, campos::configen::CTADESDE);
            p.hasta = tx(cf, campos::configen::CTAHASTA);
            p.resultado = tx(cf, campos::configen::CTARESUL);
            p.ajuste = tx(cf, campos::configen::CTAAJUSTE);
        }
    }
    {
        dbserver pe(QDir(c.client).filePath("periodo"));
        tablas::exigirAbierta(pe, "periodo");
        {
            pe.setOrder("periodo");
            if (pe.seek(qlonglong(periodo))) p.idApertura = pe.get(campos::periodo::IDAPERTURA).toLongLong();
        }
    }
    return p;
}

QVector<Cuenta> nivel1(const QString& programa, int cliente, int periodo) {
    QVector<Cuenta> cuentas;
    const catalog::Places c = carpetas(programa, cliente, periodo);
    if (c.year.isEmpty()) return cuentas;
    accounts::completarPendiente(c.year);
    leerPlan(c.year, &cuentas, nullptr);
    return cuentas;
}

QStringList validar(const QVector<Cuenta>& nivel1, const Eleccion& e, const QString& mascara) {
    if (e.desde.isEmpty() || e.hasta.isEmpty() || e.resultado.isEmpty()) return {kFaltanCampos};
    QStringList codigos;
    for (const Cuenta& c : nivel1) codigos << c.codigo;
    QStringList errores;
    if (primerGrupo(e.hasta) < primerGrupo(e.desde)) errores << kDesdeMayor;
    const bool primera = !codigos.isEmpty() && codigos.first() == e.desde;
    const bool ultima = !codigos.isEmpty() && codigos.last() == e.hasta;
    if (!primera && !ultima) errores << kPrimeraOUltima;
    if (primera && ultima) errores << kTodasPatrimoniales;
    const QString r = ancestro(e.resultado, codigos, mascara);
    if (r < e.desde || r > e.hasta) errores << kResultadoFuera;
    if (!e.ajuste.isEmpty()) {
        const QString j = ancestro(e.ajuste, codigos, mascara);
        if (j >= e.desde && j <= e.hasta) errores << kRecpamPatrimonial;
    }
    return errores;
}

Resultado guardar(const QString& programa, int cliente, int periodo, const Eleccion& e) {
    const catalog::Places c = carpetas(programa, cliente, periodo);
    if (c.year.isEmpty()) return Resultado::falla("No hay un cliente y un ejercicio seleccionados");

    // A change of the chart that died may still owe the settings a new code: made
    // now, it is not redone later over what this save writes. Before configen is
    // locked here, as that change writes it through a table of its own.
    if (!accounts::completarPendiente(c.year)) return Resultado::falla(tablaOcupada());

    // Every table is opened and locked first, so the save is all or nothing as
    // far as another workstation can stop it.
    dbserver cf(QDir(c.year).filePath("configen"));
    dbserver u(QDir(c.program).filePath("usuario"));
    dbserver d(QDir(c.program).filePath("datos"));
    dbserver pe(QDir(c.client).filePath("periodo"));
    dbserver a(QDir(c.year).filePath("asientos"));
    if (!cf.isOpen() || !cf.Lock()) return Resultado::falla(tablaOcupada());
    if (!u.isOpen()) return Resultado::falla(tablaOcupada());
    if (!d.isOpen() || !d.Lock()) return Resultado::falla(tablaOcupada());
    // Before any row is sought: a dead save of another client's year writes rows
    // of its own, which must not move these objects off the rows sought below.
    if (!enCurso(c).completar({{rel(c, c.year, "configen"), &cf}, {"datos", &d}}))
        return Resultado::falla(tablaOcupada());
    if (!pe.isOpen() || !a.isOpen()) return Resultado::falla(tablaOcupada());
    u.setOrder("id");
    if (!u.seek(qlonglong(cliente))) return Resultado::falla("El cliente no existe");
    if (!u.RLock()) return Resultado::falla(tablaOcupada());
    pe.setOrder("periodo");
    if (!pe.seek(qlonglong(periodo))) return Resultado::falla(QString("El ejercicio %1 no existe").arg(periodo));
    if (!pe.RLock()) return Resultado::falla(tablaOcupada());
    if (e.idApertura > 0) {
        a.setOrder("id");
        if (!a.seek(e.idApertura)) return Resultado::falla("El asiento de apertura elegido ya no existe");
    }

    // The one-row tables get their row before any setting is written: a row that
    // cannot be had stops the save with nothing changed.
    cf.goTop();
    if (cf.Eof() && !cf.Append()) return Resultado::falla(tablaOcupada());
    d.goTop();
    if (d.Eof() && !d.Append()) return Resultado::falla(tablaOcupada());

    // Four tables, one change.
    const cambios::Registro cambio{
        {},
        {},
        {{rel(c, c.year, "configen"), cf.RecNo(),
          {{campos::configen::CTADESDE, e.desde},
           {campos::configen::CTAHASTA, e.hasta},
           {campos::configen::CTARESUL, e.resultado},
           {campos::configen::CTAAJUSTE, e.ajuste}}},
         {"usuario", u.RecNo(), {{campos::usuario::LSINPUNTOS, e.sinPuntos}}},
         {"datos", d.RecNo(), {{campos::datos::TIPOHOJA, qlonglong(e.tipoHoja)}}},
         {rel(c, c.client, "periodo"), pe.RecNo(), {{campos::periodo::IDAPERTURA, qMax<qlonglong>(e.idApertura, 0)}}}}};
    cambios::EnCurso registro = enCurso(c);
    registro.escribir(cambio);
    const cambios::Hecho hecho = registro.hacer(cambio, {{rel(c, c.year, "configen"), &cf},
                                                         {"usuario", &u},
                                                         {"datos", &d},
                                                         {rel(c, c.client, "periodo"), &pe}});
    if (!hecho.ok()) return Resultado::falla(hecho.porque);
    return Resultado::bien();
}

Resultado completarPendiente(const QString& programa, int cliente, int periodo) {
    const catalog::Places c = carpetas(programa, cliente, periodo);
    if (c.program.isEmpty() || !enCurso(c).existe()) return Resultado::bien();
    dbserver d(QDir(c.program).filePath("datos"));
    if (!d.isOpen() || !tablas::conPaciencia([&] { return d.Lock(); }) || !enCurso(c).completar({{"datos", &d}}))
        return Resultado::falla(tablaOcupada());
    return Resultado::bien();
}

}  // namespace configuracion
