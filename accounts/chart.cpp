#include "chart.h"

#include "accountcodes.h"
#include "campos.h"
#include "chartrules.h"
#include "cambios.h"
#include "engine/table.h"
#include "fieldlimits.h"
#include "tablas.h"

#include <utility>

namespace accounts {

using namespace tablas;

namespace {


constexpr int kAliasMax = 999;

QString detalleLargo() {
    return QStringLiteral("El nombre de la cuenta admite hasta %1 caracteres").arg(kDetalleMax);
}

// Empty when the tables can hold every character of the name.
QString detalleNoGuardable(const QString& detalle) {
    const QString caracter = fieldlimits::noGuardable(detalle);
    if (caracter.isEmpty()) return {};
    return QStringLiteral("El nombre de la cuenta no admite el carácter %1: cámbielo por otro").arg(caracter);
}
QString yaNoExiste() { return QStringLiteral("La cuenta ya no existe en el plan de cuentas"); }
QString registroOcupado() {
    return QStringLiteral("La cuenta está siendo modificada en otra terminal, intente nuevamente");
}

Cuenta leer(const dbserver& plan) {
    Cuenta c;
    c.recno = plan.RecNo();
    c.codigo = texto(plan.get(campos::planctas::CODIGO));
    c.detalle = texto(plan.get(campos::planctas::DETALLE));
    c.alias = int(numero(plan.get(campos::planctas::ALIAS)));
    c.nivel = int(numero(plan.get(campos::planctas::NIVEL)));
    c.subcuentas = int(numero(plan.get(campos::planctas::SUBCUENTAS)));
    c.indice = int(numero(plan.get(campos::planctas::INDICE1)));
    return c;
}

accountcodes::ChartLookup lookupIn(dbserver& plan) {
    return [&plan](const QString& code) { return buscarCodigo(plan, code); };
}

int nivelDe(const QString& code, const QString& mask) {
    return accountcodes::profundidadMadre(code, accountcodes::anchos(mask)) + 1;
}

std::unique_ptr<dbserver> abrirPlan(const QString& folder, bool shared = true) {
    auto plan = abrirTabla(folder, QStringLiteral("planctas"), shared);
    if (plan) plan->setOrder(QStringLiteral("codigo"));
    return plan;
}

// Another row of the chart (other than the account `code`) carries this alias.
bool aliasAjeno(dbserver& plan, int alias, const QString& code) {
    if (alias == 0) return false;
    plan.setOrder(QStringLiteral("alias"));
    bool taken = false;
    if (plan.seek(qlonglong(alias))) {
        for (; !plan.Eof() && numero(plan.get(campos::planctas::ALIAS)) == alias; plan.skip(1)) {
            if (texto(plan.get(campos::planctas::CODIGO)) != code.trimmed()) {
                taken = true;
                break;
            }
        }
    }
    plan.setOrder(QStringLiteral("codigo"));
    return taken;
}

// A new account's row: every number written, so that readers of the file see 0
// rather than a blank field.
dbserver::Campos nueva(const QString& code, const QString& detalle, int alias, int nivel) {
    return {{campos::planctas::CODIGO, code},
            {campos::planctas::DETALLE, detalle},
            {campos::planctas::ALIAS, qlonglong(alias)},
            {campos::planctas::NIVEL, qlonglong(nivel)},
            {campos::planctas::SUBCUENTAS, qlonglong(0)},
            {campos::planctas::INDICE1, qlonglong(0)}};
}

// A change of several rows of the chart, or of a row and the year's settings,
// holds the chart's file lock (or an exclusive open) and keeps its record beside
// it (cambios.h); whoever takes that lock completes a record a dead writer left.
cambios::EnCurso enCurso(const QString& folder) { return cambios::EnCurso(folder, folder, QStringLiteral("planctas")); }

bool completar(const QString& folder, dbserver& plan) {
    return enCurso(folder).completar({{QStringLiteral("planctas"), &plan}});
}

// Where every change of the chart starts: the chart open with its file lock and
// any change a dead writer left completed. Empty, with the refusal to show, when
// another workstation holds it.
std::unique_ptr<dbserver> planParaCambiar(const QString& folder, QString* rechazo) {
    auto plan = abrirPlan(folder);
    if (!plan) {
        *rechazo = tablaOcupada();
        return nullptr;
    }
    if (!conPaciencia([&] { return plan->Lock(); }) || !completar(folder, *plan)) {
        *rechazo = registroOcupado();
        return nullptr;
    }
    return plan;
}

// A new row (had by filaLibre, current) and its parent's count and alias, as one
// change.
cambios::Hecho escribirConMadre(const QString& folder, dbserver& plan, const dbserver::Campos& fila,
                                quint32 parentRec) {
    // An exclusive open keeps its appends in memory: the new row reaches the file
    // before the record names it.
    plan.table()->flush();
    cambios::Registro cambio;
    cambio.escrituras.append({QStringLiteral("planctas"), plan.RecNo(), fila});
    if (parentRec) {
        plan.goTo(parentRec);
        cambio.escrituras.append({QStringLiteral("planctas"), parentRec,
                                  {{campos::planctas::SUBCUENTAS,
                                    qlonglong(numero(plan.get(campos::planctas::SUBCUENTAS)) + 1)},
                                   {campos::planctas::ALIAS, qlonglong(0)}}});
    }
    cambios::EnCurso registro = enCurso(folder);
    registro.escribir(cambio);
    return registro.hacer(cambio, {{QStringLiteral("planctas"), &plan}});
}

struct Uso {
    bool ocupado = false;  // a table could not be looked at: nothing may be assumed
    bool enAsiento = false;
    qint64 numeroAsiento = 0;
    bool enPlantilla = false;
    qint64 plantilla = 0;
};

}  // namespace

Chart::Chart(QString yearFolder, QString mask) : folder_(std::move(yearFolder)), mask_(std::move(mask)) {}

bool completarPendiente(const QString& yearFolder) {
    if (!enCurso(yearFolder).existe()) return true;
    auto plan = abrirPlan(yearFolder);
    return plan && conPaciencia([&] { return plan->Lock(); }) && completar(yearFolder, *plan);
}

QVector<Cuenta> Chart::cuentas(bool* leido) const {
    QVector<Cuenta> rows;
    // A change a dead writer left is finished before the chart is shown.
    completarPendiente(folder_);
    auto plan = abrirPlan(folder_);
    if (leido) *leido = bool(plan);
    if (!plan) return rows;
    plan->setfilter([](const dbserver& t) { return !texto(t.get(campos::planctas::CODIGO)).isEmpty(); },
                    QStringLiteral("!empty(codigo)"));
    for (plan->goTop(); !plan->Eof(); plan->skip(1)) rows.append(leer(*plan));
    plan->close();
    return rows;
}

Cuenta Chart::cuenta(const QString& code) const {
    auto plan = abrirPlan(folder_);
    if (!plan) return {};
    const Cuenta c = buscarCodigo(*plan, code) ? leer(*plan) : Cuenta{};
    plan->close();
    return c;
}

Cuenta Chart::cuentaEn(quint32 recno) const {
    auto plan = abrirPlan(folder_);
    if (!plan) return {};
    plan->goTo(recno);
    Cuenta c = plan->Eof() ? Cuenta{} : leer(*plan);
    plan->close();
    if (c.codigo.isEmpty()) return {};
    return c;
}

static Uso usoDe(const QString& folder, const QString& code) {
    Uso uso;
    auto lineas = abrirTabla(folder, QStringLiteral("asimovim"));
    if (lineas) {
        lineas->setOrder(QStringLiteral("cuenta"));
        if (buscarCodigo(*lineas, code, campos::asimovim::CUENTA)) {
            uso.enAsiento = true;
            const qint64 id = numero(lineas->get(campos::asimovim::ID));
            auto asientos = abrirTabla(folder, QStringLiteral("asientos"));
            if (asientos) {
                asientos->setOrder(QStringLiteral("id"));
                if (asientos->seek(qlonglong(id)))
                    uso.numeroAsiento = numero(asientos->get(campos::asientos::NUMERO));
                asientos->close();
            }
        }
        lineas->close();
    } else {
        uso.ocupado = true;
    }
    auto plantillas = abrirTabla(folder, QStringLiteral("movitipo"));
    if (plantillas) {
        plantillas->setOrder(QStringLiteral("cuenta"));
        if (buscarCodigo(*plantillas, code, campos::movitipo::CUENTA)) {
            uso.enPlantilla = true;
            uso.plantilla = numero(plantillas->get(campos::movitipo::MOVIMIENTO));
        }
        plantillas->close();
    } else {
        uso.ocupado = true;
    }
    return uso;
}

QString Chart::verificarCuenta(const QString& code) const {
    auto plan = abrirPlan(folder_);
    if (!plan) return tablaOcupada();
    const bool madre = buscarCodigo(*plan, code) && numero(plan->get(campos::planctas::SUBCUENTAS)) > 0;
    plan->close();
    if (madre) return QStringLiteral("No se puede modificar la cuenta porque la misma contiene subcuentas");
    const Uso uso = usoDe(folder_, code);
    if (uso.ocupado) return tablaOcupada();
    if (uso.enPlantilla)
        return QStringLiteral("No se puede modificar la cuenta porque la misma está siendo utilizada "
                              "en el asiento tipo ") +
               QString::number(uso.plantilla);
    if (uso.enAsiento)
        return QStringLiteral("No se puede modificar la cuenta porque la misma está siendo utilizada "
                              "en el asiento ") +
               QString::number(uso.numeroAsiento);
    return QString();
}

Cambio Chart::agregarCuentaSuperior() {
    QString rechazo;
    auto plan = planParaCambiar(folder_, &rechazo);
    if (!plan) return Cambio::rechazo(rechazo);
    // Chosen under the file lock: no other workstation can take it meanwhile.
    const QString code = accountcodes::cuentaMadreSuprema(mask_, lookupIn(*plan));
    if (code == QLatin1String("Error") || accountcodes::nivelLleno(code))
        return Cambio::rechazo(QStringLiteral("No pueden haber más cuentas de este nivel"));
    if (!filaLibre(*plan)) return Cambio::rechazo(tablaOcupada());
    plan->fieldsPut(nueva(code, QString(), 0, 1));
    plan->close();
    return Cambio::hecho(code);
}

Cambio Chart::agregarSubcuenta(const QString& parentCode) {
    const QString parent = parentCode.trimmed();
    const QString noChild = QStringLiteral("La cuenta seleccionada no puede tener subcuentas");
    {
        auto plan = abrirPlan(folder_);
        if (!plan) return Cambio::rechazo(tablaOcupada());
        const QString code = accountcodes::buscaHija(parent, mask_, lookupIn(*plan));
        plan->close();
        if (code.isEmpty() || accountcodes::nivelLleno(code)) return Cambio::rechazo(noChild);
    }
    const Uso uso = usoDe(folder_, parent);
    if (uso.ocupado) return Cambio::rechazo(tablaOcupada());
    if (uso.enAsiento)
        return Cambio::rechazo(
            QStringLiteral("No se puede crear subcuenta ya que la cuenta está siendo utilizada en el asiento ") +
            QString::number(uso.numeroAsiento));
    if (uso.enPlantilla)
        return Cambio::rechazo(
            QStringLiteral("No se puede crear subcuenta ya que la cuenta está siendo utilizada en el asiento tipo ") +
            QString::number(uso.plantilla));

    QString rechazo;
    auto plan = planParaCambiar(folder_, &rechazo);
    if (!plan) return Cambio::rechazo(rechazo);
    // Again under the lock: the parent may have gone and the code been taken.
    if (!buscarCodigo(*plan, parent)) return Cambio::rechazo(yaNoExiste());
    const quint32 parentRec = plan->RecNo();
    const int aliasHeredado = int(numero(plan->get(campos::planctas::ALIAS)));
    const QString code = accountcodes::buscaHija(parent, mask_, lookupIn(*plan));
    if (code.isEmpty() || accountcodes::nivelLleno(code)) return Cambio::rechazo(noChild);

    // The new row first: when no row can be had, the parent stays as it was.
    if (!filaLibre(*plan)) return Cambio::rechazo(tablaOcupada());
    const cambios::Hecho hecho =
        escribirConMadre(folder_, *plan, nueva(code, QString(), aliasHeredado, nivelDe(code, mask_)), parentRec);
    plan->close();
    if (!hecho.ok()) return Cambio::rechazo(hecho.porque);
    return Cambio::hecho(code, aliasHeredado);
}

Cambio Chart::cambiarCodigo(const QString& codeIn, const QString& newCodeIn) {
    const QString code = codeIn.trimmed();
    const QString newCode = newCodeIn.trimmed();
    if (newCode == code) return Cambio::hecho(code);
    QString why = revisarCodigoNuevo(code, newCode);
    if (why.isEmpty()) why = verificarCuenta(code);
    if (!why.isEmpty()) return Cambio::rechazo(why);

    // The year's settings that name the account follow it, as they would have
    // followed it out of the chart on a delete. Their row is locked before the
    // code changes, so they never go on naming a code the chart no longer has.
    auto config = abrirTabla(folder_, QStringLiteral("configen"));
    if (!config) return Cambio::rechazo(tablaOcupada());
    const QStringList ajustes = {campos::configen::CTADESDE, campos::configen::CTAHASTA, campos::configen::CTARESUL,
                                 campos::configen::CTAAJUSTE};
    auto nombran = [&] {
        QStringList names;
        if (!config->Eof())
            for (const QString& name : ajustes)
                if (texto(config->get(name)) == code) names << name;
        return names;
    };
    config->goTop();
    QStringList siguen = nombran();
    if (!siguen.isEmpty()) {
        if (!conPaciencia([&] { return config->RLock(); })) return Cambio::rechazo(registroOcupado());
        siguen = nombran();  // as the lock found them
    }

    QString rechazo;
    auto plan = planParaCambiar(folder_, &rechazo);
    if (!plan) return Cambio::rechazo(rechazo);
    if (buscarCodigo(*plan, newCode))
        return Cambio::rechazo(QStringLiteral("Ya existe una cuenta con el código ") + newCode);
    if (!buscarCodigo(*plan, code)) return Cambio::rechazo(yaNoExiste());
    if (numero(plan->get(campos::planctas::SUBCUENTAS)) > 0)
        return Cambio::rechazo(
            QStringLiteral("No se puede modificar la cuenta porque la misma contiene subcuentas"));
    // The code and the settings that follow it, as one change.
    cambios::Registro cambio;
    cambio.escrituras.append({QStringLiteral("planctas"), plan->RecNo(), {{campos::planctas::CODIGO, newCode}}});
    dbserver::Campos ajustesNuevos;
    for (const QString& name : siguen) ajustesNuevos.append({name, newCode});
    if (!ajustesNuevos.isEmpty()) cambio.escrituras.append({QStringLiteral("configen"), config->RecNo(), ajustesNuevos});
    cambios::EnCurso registro = enCurso(folder_);
    registro.escribir(cambio);
    const cambios::Hecho hecho =
        registro.hacer(cambio, {{QStringLiteral("planctas"), plan.get()}, {QStringLiteral("configen"), config.get()}});
    plan->close();
    config->close();
    if (!hecho.ok()) return Cambio::rechazo(hecho.porque);
    return Cambio::hecho(newCode);
}

Cambio Chart::cambiarDetalle(const QString& code, const QString& detalle) {
    // A row lock is all these take, so a change a dead writer left is finished
    // first under the chart's file lock: redone later, it would write its row
    // over the edit.
    if (const QString no = detalleNoGuardable(detalle); !no.isEmpty()) return Cambio::rechazo(no);
    if (!completarPendiente(folder_)) return Cambio::rechazo(registroOcupado());
    auto plan = abrirPlan(folder_);
    if (!plan) return Cambio::rechazo(tablaOcupada());
    if (!buscarCodigo(*plan, code)) return Cambio::rechazo(yaNoExiste());
    if (!conPaciencia([&] { return plan->RLock(); })) return Cambio::rechazo(registroOcupado());
    // The lock re-read the row: deleted, or reused for another account, meanwhile.
    if (texto(plan->get(campos::planctas::CODIGO)) != code.trimmed()) return Cambio::rechazo(yaNoExiste());
    if (detalle.size() > kDetalleMax) return Cambio::rechazo(detalleLargo());
    plan->set(campos::planctas::DETALLE, detalle);
    plan->close();
    return Cambio::hecho(code.trimmed());
}

Cambio Chart::cambiarAlias(const QString& code, int alias, const QString& escrito) {
    if (alias < 0 || alias > kAliasMax)
        return Cambio::rechazo(QStringLiteral("El alias debe ser un número de hasta tres dígitos"));
    QString rechazo;
    auto plan = planParaCambiar(folder_, &rechazo);
    if (!plan) return Cambio::rechazo(rechazo);
    if (!buscarCodigo(*plan, code)) return Cambio::rechazo(yaNoExiste());
    if (numero(plan->get(campos::planctas::SUBCUENTAS)) > 0)
        return Cambio::rechazo(
            QStringLiteral("La cuenta no puede tener alias ya que posee subcuentas"));
    if (aliasAjeno(*plan, alias, code))
        return Cambio::rechazo(QStringLiteral("Ya existe una cuenta con el alias ") +
                               (escrito.isEmpty() ? QString::number(alias) : escrito));
    buscarCodigo(*plan, code);
    plan->set(campos::planctas::ALIAS, qlonglong(alias));
    plan->close();
    return Cambio::hecho(code.trimmed(), alias);
}

Cambio Chart::cambiarIndice(const QString& code, int indice) {
    // A row lock is all these take, so a change a dead writer left is finished
    // first under the chart's file lock: redone later, it would write its row
    // over the edit.
    if (!completarPendiente(folder_)) return Cambio::rechazo(registroOcupado());
    auto plan = abrirPlan(folder_);
    if (!plan) return Cambio::rechazo(tablaOcupada());
    if (!buscarCodigo(*plan, code)) return Cambio::rechazo(yaNoExiste());
    if (!conPaciencia([&] { return plan->RLock(); })) return Cambio::rechazo(registroOcupado());
    // The lock re-read the row: deleted, or reused for another account, meanwhile.
    if (texto(plan->get(campos::planctas::CODIGO)) != code.trimmed()) return Cambio::rechazo(yaNoExiste());
    plan->set(campos::planctas::INDICE1, qlonglong(qMax(indice, 0)));
    plan->close();
    return Cambio::hecho(code.trimmed());
}

Chart::Extremos Chart::extremosImputables() const {
    Extremos e;
    for (const Cuenta& c : cuentas()) {
        if (c.subcuentas != 0) continue;
        if (e.primera.isEmpty()) e.primera = c.codigo;
        e.ultima = c.codigo;
    }
    return e;
}

Resultado Chart::asignarIndice(const QString& desdeIn, const QString& hastaIn, int indice) {
    QString desde = desdeIn.trimmed();
    QString hasta = hastaIn.trimmed();
    if (desde.isEmpty() || hasta.isEmpty()) return Resultado::falla(QStringLiteral("Debe completar los dos campos"));
    auto plan = abrirPlan(folder_);
    if (!plan) return Resultado::falla(tablaOcupada());
    // A typed end counts when it begins some code: the seek is by prefix.
    for (const QString& extremo : {desde, hasta})
        if (!plan->seek(extremo))
            return Resultado::falla(QStringLiteral("La cuenta ") + extremo + QStringLiteral(" no existe"));
    if (desde > hasta) std::swap(desde, hasta);
    if (!conPaciencia([&] { return plan->Lock(); })) return Resultado::falla(registroOcupado());
    if (!completar(folder_, *plan)) return Resultado::falla(registroOcupado());
    const qlonglong valor = qMax(indice, 0);
    for (plan->seek(desde); !plan->Eof() && texto(plan->get(campos::planctas::CODIGO)) <= hasta; plan->skip(1)) {
        if (numero(plan->get(campos::planctas::SUBCUENTAS)) != 0) continue;
        if (numero(plan->get(campos::planctas::INDICE1)) != valor) plan->set(campos::planctas::INDICE1, valor);
    }
    plan->close();
    return Resultado::bien();
}

Cambio Chart::eliminar(const QString& codeIn) {
    const QString code = codeIn.trimmed();
    const QString why = verificarCuenta(code);
    if (!why.isEmpty()) return Cambio::rechazo(why);

    // The setting is locked before anything is deleted, so it cannot be left
    // naming an account that is gone. Settings that cannot be read may name it.
    auto config = abrirTabla(folder_, QStringLiteral("configen"));
    if (!config) return Cambio::rechazo(tablaOcupada());
    config->goTop();
    const bool ajuste = !config->Eof() && texto(config->get(campos::configen::CTAAJUSTE)) == code;
    if (ajuste && !conPaciencia([&] { return config->RLock(); })) return Cambio::rechazo(registroOcupado());

    // The chart's file lock: the row, its parent's count and the setting are one
    // change, whose record is the chart's.
    QString rechazo;
    auto plan = planParaCambiar(folder_, &rechazo);
    if (!plan) return Cambio::rechazo(rechazo);
    if (!buscarCodigo(*plan, code)) return Cambio::rechazo(yaNoExiste());
    // A sub-account may have been added elsewhere since the check.
    if (numero(plan->get(campos::planctas::SUBCUENTAS)) > 0)
        return Cambio::rechazo(
            QStringLiteral("No se puede modificar la cuenta porque la misma contiene subcuentas"));
    cambios::Registro cambio;
    cambio.escrituras.append({QStringLiteral("planctas"), plan->RecNo(), plan->enBlanco()});
    const QString parent = codigoMadre(code);
    if (!parent.isNull() && buscarCodigo(*plan, parent))
        cambio.escrituras.append({QStringLiteral("planctas"), plan->RecNo(),
                                  {{campos::planctas::SUBCUENTAS,
                                    qlonglong(qMax<qint64>(numero(plan->get(campos::planctas::SUBCUENTAS)) - 1, 0))}}});
    if (ajuste)
        cambio.escrituras.append({QStringLiteral("configen"), config->RecNo(), {{campos::configen::CTAAJUSTE, 0}}});
    cambios::EnCurso registro = enCurso(folder_);
    registro.escribir(cambio);
    const cambios::Hecho hecho =
        registro.hacer(cambio, {{QStringLiteral("planctas"), plan.get()}, {QStringLiteral("configen"), config.get()}});
    plan->close();
    config->close();
    if (!hecho.ok()) return Cambio::rechazo(hecho.porque);
    return Cambio::hecho(code);
}

Cambio Chart::alta(const QString& typed, const QString& detalleIn, int alias) {
    const QString code = accountcodes::completaCuenta(typed.trimmed(), mask_).trimmed();
    const QString detalle = detalleIn;
    QString why = revisarCodigoCompleto(code, mask_);
    if (!why.isEmpty()) return Cambio::rechazo(why);
    if (detalle.size() > kDetalleMax) return Cambio::rechazo(detalleLargo());
    if (const QString no = detalleNoGuardable(detalle); !no.isEmpty()) return Cambio::rechazo(no);
    if (alias < 0 || alias > kAliasMax)
        return Cambio::rechazo(QStringLiteral("El alias debe ser un número de hasta tres dígitos"));
    const QString parent = accountcodes::buscaMadre(code, mask_, true);

    // The checks, in the order the user is told; the alias message replaces a
    // code message.
    auto checks = [&](dbserver& plan) {
        QString message;
        if (buscarCodigo(plan, code)) message = QStringLiteral("La cuenta ya existe");
        else if (!parent.isNull() && !buscarCodigo(plan, parent))
            message = QStringLiteral("La cuenta debe tener cuenta madre");
        if (aliasAjeno(plan, alias, QString())) message = QStringLiteral("El alias ya existe");
        return message;
    };
    {
        auto plan = abrirPlan(folder_);
        if (!plan) return Cambio::rechazo(tablaOcupada());
        why = checks(*plan);
        plan->close();
    }
    if (!parent.isNull() && why.isEmpty()) {
        auto lineas = abrirTabla(folder_, QStringLiteral("asimovim"));
        if (!lineas) return Cambio::rechazo(tablaOcupada());
        lineas->setOrder(QStringLiteral("cuenta"));
        if (buscarCodigo(*lineas, parent, campos::asimovim::CUENTA))
            why = QStringLiteral("La cuenta madre no puede tener movimientos");
        lineas->close();
    }
    if (!why.isEmpty()) return Cambio::rechazo(why);

    auto plan = abrirPlan(folder_, false);
    if (!plan) return Cambio::rechazo(tablaOcupada());
    // Nobody else has the chart now; what was checked shared is checked again.
    if (!completar(folder_, *plan)) return Cambio::rechazo(tablaOcupada());
    why = checks(*plan);
    if (!why.isEmpty()) return Cambio::rechazo(why);
    quint32 parentRec = 0;
    if (!parent.isNull() && buscarCodigo(*plan, parent)) parentRec = plan->RecNo();
    if (!filaLibre(*plan)) return Cambio::rechazo(tablaOcupada());
    const cambios::Hecho hecho =
        escribirConMadre(folder_, *plan, nueva(code, detalle, alias, nivelDe(code, mask_)), parentRec);
    plan->close();
    if (!hecho.ok()) return Cambio::rechazo(hecho.porque);
    return Cambio::hecho(code, alias);
}

QString Chart::siguienteCodigo(const QString& saved, bool mismoNivel) const {
    auto plan = abrirPlan(folder_);
    if (!plan) return QString();
    const QString next = accountcodes::buscaHija(saved.trimmed(), mask_, lookupIn(*plan), true, mismoNivel);
    plan->close();
    return accountcodes::nivelLleno(next) ? QString() : next;
}

QString mascaraCliente(const QString& programFolder, int clientId) {
    auto usuario = abrirTabla(programFolder, QStringLiteral("usuario"));
    if (!usuario) return QString();
    usuario->setOrder(QStringLiteral("id"));
    QString mask;
    if (clientId > 0 && usuario->seek(qlonglong(clientId)))
        mask = QString::number(numero(usuario->get(campos::usuario::USX)));
    usuario->close();
    return mask;
}

QHash<int, QString> nombresIndices(const QString& programFolder) {
    QHash<int, QString> names;
    for (const IndicePrecios& i : indicesPorId(programFolder)) names.insert(i.id, i.nombre);
    return names;
}

QVector<IndicePrecios> indicesPorId(const QString& programFolder) {
    QVector<IndicePrecios> rows;
    auto indices = abrirTabla(programFolder, QStringLiteral("indices"));
    if (!indices) return rows;
    indices->setOrder(QStringLiteral("id"));
    for (indices->goTop(); !indices->Eof(); indices->skip(1)) {
        const int id = int(numero(indices->get(campos::indices::ID)));
        if (id > 0) rows.append({id, texto(indices->get(campos::indices::NOMBRE))});
    }
    indices->close();
    return rows;
}

}  // namespace accounts
