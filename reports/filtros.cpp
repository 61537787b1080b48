/*
 * Three modal filter dialogs: the journal by date or by entry number, the ledger by account range
 * and month, and the trial balance by account range, month, column layout and closing option. Each
 * writes its choices into the caller's references and ends with done(1). The ledger and balance
 * dialogs share a filtroCuentas. It reads the year's folder, the client's mask from the usuario
 * table and the year's months. Through atar it also hooks both account fields so that tecla checks
 * them on Enter or Tab and opens a picker on F1. Across the dialogs, Enter is mostly turned into a
 * synthetic Tab by tab() so that it moves on instead of pressing the default button.
 */
#include "filtros.h"

#include "anchos.h"
#include "campos.h"
#include "conventions.h"
#include "dbserver.h"
#include "filtro.h"
#include "informes.h"
#include "mes.h"
#include "resultado.h"
#include "selectores.h"
#include "tablas.h"

#include <QApplication>
#include <QDir>

namespace {

// Both the main Return key and the keypad Enter count as Enter.
bool esEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// Delivers a synthetic key press to destino at once through sendEvent. A Backtab carries the Shift
// modifier, the way a real Shift+Tab arrives.
void tab(QWidget* destino, Qt::Key key = Qt::Key_Tab) {
    QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(destino, &e);
}

// The leading number of a text, 0 when it does not start with one.
int numeroDe(const QString& t) {
    const QString s = t.trimmed();
    int i = 0;
    bool neg = false;
    // Either sign is skipped, but only '-' makes the result negative.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    qint64 n = 0;
    // Reading stops at the first non-digit, or once n reaches 100000000. At most nine digits are
    // taken, so "1234567890" gives 123456789, "  -12ab" gives -12 and "abc" gives 0.
    for (; i < s.size() && s[i].isDigit() && n < 100000000; ++i) n = n * 10 + s[i].digitValue();
    // n is below one thousand million, so it fits in an int.
    return int(neg ? -n : n);
}

}  // namespace

// ---- journal book ---------------------------------------------------------------

listaAsi::listaAsi(QWidget* parent, QDate& dDesde, QDate& dHasta, const QDate& dInicio, const QDate& dFin,
                   int& nDesde, int& nHasta, int periodo, const QString& cCarpeta)
    : nPeriodoActual(periodo), dDesde_(dDesde), dHasta_(dHasta), nDesde_(nDesde), nHasta_(nHasta),
      carpeta_(cCarpeta) {
    // init builds the form's widgets, so it must run before any of them is touched below.
    init(parent);
    // Index 0 is date mode and index 1 is number mode; habilitar and lista both rely on index 0
    // meaning dates.
    combo_tipolistado->addItems({"Fecha", "Número"});
    // Enter in line_hasta and on the combo is left to the default button "Listar".
    for (QWidget* w : {static_cast<QWidget*>(dateEdit), static_cast<QWidget*>(dateEdit_2),
                       static_cast<QWidget*>(line_desde)})
        oWiring_.connect(w, QEvent::KeyPress, [this, w](QEvent* e) { return botones(static_cast<QKeyEvent*>(e), w); });
    // Changing the mode enables one pair of fields and disables the other.
    oWiring_.connect(combo_tipolistado, "currentIndexChanged(int)",
                     [this](const shell::SignalArgs& a) { habilitar(a.value<int>(0)); });
    oWiring_.connect(pushButton, "clicked()", [this] { lista(); });
    for (QDateEdit* d : {dateEdit, dateEdit_2}) {
        // The program's dates read day first whatever the system's locale says.
        d->setDisplayFormat("dd/MM/yyyy");
        // Both edits are clamped to the year's first and last day.
        d->setMinimumDate(dInicio);
        d->setMaximumDate(dFin);
        // The edit is widened to fit a sample date in its own font, so no digit is cut off.
        anchos::asegurar(d, anchos::digitosAnchos(d->fontMetrics(), QStringLiteral("00/00/0000")));
    }
    // The edits start at the first and last entry dates, and the fields start in date mode to
    // match the combo's default index 0.
    fechas();
    habilitar(0);
}

// Enter on a date edit or on line_desde becomes a Tab and is consumed, so it moves the focus on
// instead of triggering "Listar". Any other key returns false and passes through.
bool listaAsi::botones(QKeyEvent* e, QWidget* campo) {
    if (!esEnter(e)) return false;
    tab(campo);
    return true;
}

// When the data has no valid first or last date, that edit keeps whatever date it already shows.
void listaAsi::fechas() {
    const informes::FechasAsientos f = informes::fechasAsientos(carpeta_);
    // Whole dates: a year before 2000 or across a turn of century keeps its century.
    if (f.primera.isValid()) dateEdit->setDate(f.primera);
    if (f.ultima.isValid()) dateEdit_2->setDate(f.ultima);
}

void listaAsi::habilitar(int n) {
    const bool porFecha = n == 0;
    line_desde->setEnabled(!porFecha);
    line_hasta->setEnabled(!porFecha);
    dateEdit->setEnabled(porFecha);
    dateEdit_2->setEnabled(porFecha);
}

// Date mode hands back both dates and sets the numbers to -1. Number mode hands back two entry
// numbers and leaves the dates as they were.
void listaAsi::lista() {
    if (combo_tipolistado->currentIndex() == 0) {
        // An inverted range is not reported: both edits are reset to the first and last entry
        // dates, and those are returned.
        if (dateEdit->date() > dateEdit_2->date()) fechas();
        dDesde_ = dateEdit->date();
        dHasta_ = dateEdit_2->date();
        nDesde_ = nHasta_ = -1;
        done(1);
        return;
    }
    const int a = numeroDe(line_desde->text()), b = numeroDe(line_hasta->text());
    // An empty, zero or inverted range falls back to the whole numbering. For example, "" to "50"
    // gives a = 0, so the first and last entry numbers are used. If those numbers cannot be read,
    // an alert names the asientos table and the dialog stays open.
    if (a > b || a == 0 || b == 0) {
        const std::optional<informes::NumerosAsientos> n = informes::numerosAsientos(carpeta_);
        if (!n) {
            Dataman().Alerta(tablaEnUso(QStringLiteral("asientos")), QStringLiteral("Error"));
            return;
        }
        nDesde_ = n->primero;
        nHasta_ = n->ultimo;
        done(1);
        return;
    }
    // Both endpoints must exist as entry numbers; each one is sought through the table's numero
    // order.
    auto t = tablas::abrirParaLeer(carpeta_, "asientos");
    t->setOrder("numero");
    int falta = 0;
    // If both numbers are missing, falta ends with b because it is assigned last. nDesde_ may
    // already have been written when only b is missing, even though the dialog then stays open.
    if (t->seek(qlonglong(a))) nDesde_ = a;
    else falta = a;
    if (t->seek(qlonglong(b))) nHasta_ = b;
    else falta = b;
    // The table is closed before any alert, so it is not held open while the message waits.
    t->close();
    if (falta) {
        Dataman().Alerta(QStringLiteral("No existe el asiento %1").arg(falta), QStringLiteral("Error"));
        return;
    }
    done(1);
}

// ---- account fields ---------------------------------------------------------------

filtroCuentas::filtroCuentas(int nCliente, int periodo, const QString& cPrograma, bool lImputables,
                             QString mensajeRango)
    : imputables_(lImputables), mensajeRango_(std::move(mensajeRango)) {
    // The program, client and period identify the year, whose folder every later lookup uses.
    const informes::Ejercicio e{cPrograma, nCliente, periodo};
    carpeta = e.carpeta();
    {
        // cUsx stays empty when the client id is not found in usuario.
        auto u = tablas::abrirParaLeer(cPrograma, "usuario");
        u->setOrder("id");
        if (u->seek(qlonglong(nCliente))) cUsx = QString::number(tablas::numero(u->get(campos::usuario::USX)));
        u->close();
    }
    const informes::Fechas f = informes::fechasDe(e);
    // meses_ holds one date per month from the year's start to its end, in order.
    meses_ = informes::mesesDelEjercicio(f.inicio, f.fin);
}

void filtroCuentas::atar(shell::Wiring& w, QDialog* dialogo, QLineEdit* campo1, QLabel* nombre1, QLineEdit* campo2,
                         QLabel* nombre2) {
    // tecla reads dialogo_ and campo1_, so atar must run before any key reaches a field.
    dialogo_ = dialogo;
    campo1_ = campo1;
    // Never consumed: a Tab still moves the focus after the handler, also after a message.
    w.connect(campo1, QEvent::KeyPress, [=](QEvent* e) {
        tecla(static_cast<QKeyEvent*>(e), campo1, nombre1, 1);
        return false;
    });
    w.connect(campo2, QEvent::KeyPress, [=](QEvent* e) {
        tecla(static_cast<QKeyEvent*>(e), campo2, nombre2, 2);
        return false;
    });
}

void filtroCuentas::llenarMeses(QComboBox* combo) const {
    // The items are added in meses_ order, so a combo index is also an index into meses_, which
    // indexToMonth relies on.
    for (const QDate& d : meses_) combo->addItem(conventions::monthName(d.month()));
}

// The key of the chosen month, by its place in the year's months in their real
// order (so a year across a turn of century finds its months too).
int filtroCuentas::indexToMonth(int indice) const {
    // An index outside the list, such as -1 from an empty combo, gives 0.
    return indice >= 0 && indice < meses_.size() ? journal::mesClave(meses_[indice]) : 0;
}

bool filtroCuentas::validar(QLineEdit* campo, QLabel* nombre) const {
    // On success the field is rewritten with the code that was found, so the text the user typed
    // is replaced by the account's own code.
    const informes::CuentaHallada h = informes::buscarCuenta(carpeta, cUsx, campo->text(), imputables_);
    if (!h.hallada) {
        Dataman().Alerta(QStringLiteral("La cuenta solicitada no existe"), QStringLiteral("Error"));
        return false;
    }
    campo->setText(h.codigo);
    nombre->setText(h.detalle);
    return true;
}

// Only F1, Enter and Tab do anything; every other key is ignored here and continues to the field.
void filtroCuentas::tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->key() == Qt::Key_F1) {
        // A recno above zero means an account was chosen. Its code is put into the field without
        // being checked; the check comes with the next Enter or Tab.
        const quint32 recno = selectores::elegirCuenta(dialogo_, QDir(carpeta).filePath("planctas"));
        if (recno > 0) {
            dbserver t(QDir(carpeta).filePath("planctas"));
            t.goTo(recno);
            if (!t.Eof()) campo->setText(tablas::texto(t.get(campos::planctas::CODIGO)));
        }
        return;
    }
    const bool entra = esEnter(e) || e->key() == Qt::Key_Tab;
    // A modifier cancels the check, except the keypad modifier that the keypad Enter carries.
    if (!entra || (mods != Qt::NoModifier && mods != Qt::KeypadModifier)) return;
    bool valido;
    // An empty field takes the end of the chart that extremo gives for its position: false for the
    // first field, true for the second.
    if (campo->text().trimmed().isEmpty()) {
        const informes::CuentaHallada h = informes::extremo(carpeta, nCampo == 2, imputables_);
        campo->setText(h.codigo);
        nombre->setText(h.detalle);
        valido = true;
    } else {
        valido = validar(campo, nombre);
    }
    if (!valido) return;
    // A real Tab is never consumed (atar returns false), so it moves the focus by itself. Only
    // Enter needs a synthetic Tab; sending one for a Tab too would skip a field.
    const bool esTab = e->key() == Qt::Key_Tab;
    if (nCampo == 1) {
        if (!esTab) tab(dialogo_);
    } else if (campo1_->text().trimmed().isEmpty()) {
        tab(dialogo_, Qt::Key_Backtab);
    } else if (informes::hayCodigo(carpeta, campo1_->text()) && informes::hayCodigo(carpeta, campo->text())) {
        if (!esTab) tab(dialogo_);
    } else {
        Dataman().Alerta(mensajeRango_, QStringLiteral("Cuenta incorrecta"));
    }
}

// ---- ledgers ---------------------------------------------------------------------

listaMayor::listaMayor(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int periodo,
                       const QString& cPrograma)
    : cuentas_(nCliente, periodo, cPrograma, true, QStringLiteral("Una de las cuentas no existe o no es imputable")),
      cUsx(cuentas_.cUsx), nPeriodoActual(periodo), cDesde_(cDesde), cHasta_(cHasta), nMes_(nMes) {
    // The cUsx reference binds to cuentas_.cUsx, which is safe only because the header declares
    // cuentas_ before it.
    ui_listamayor::init(parent);
    Dataman::init(Dialog);
    oWiring_.connect(pushButton, "clicked()", [this] { listo(); });
    cuentas_.atar(oWiring_, Dialog, lineEdit, label_3, lineEdit_2, label_4);
    // The first radio button covers the whole year and disables the month combo; the second
    // enables it.
    oWiring_.connect(radioButton, "clicked()", [this] { comboBox->setEnabled(false); });
    oWiring_.connect(radioButton_2, "clicked()", [this] { comboBox->setEnabled(true); });
    cuentas_.llenarMeses(comboBox);
    comboBox->setCurrentIndex(0);
}

void listaMayor::listo() {
    const QString& carpeta = cuentas_.carpeta;
    // Empty fields take the ends of the chart limited to imputable accounts, which matches the
    // true given to filtroCuentas.
    if (lineEdit->text().trimmed().isEmpty()) lineEdit->setText(informes::extremo(carpeta, false, true).codigo);
    if (lineEdit_2->text().trimmed().isEmpty()) lineEdit_2->setText(informes::extremo(carpeta, true, true).codigo);
    // Both fields are validated before either result is checked, so each failing field shows its
    // own alert.
    const bool a = cuentas_.validar(lineEdit, label_3);
    const bool b = cuentas_.validar(lineEdit_2, label_4);
    if (!a || !b) return;
    cDesde_ = lineEdit->text();
    cHasta_ = lineEdit_2->text();
    // nMes_ is 0 unless a month was chosen with the second radio button.
    nMes_ = radioButton_2->isChecked() ? indexToMonth(comboBox->currentIndex()) : 0;
    done(1);
}

// ---- trial balance ------------------------------------------------------------------

listaBalance::listaBalance(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int& nColumnas,
                           bool& lSinCierre, int periodo, const QString& cPrograma)
    : cuentas_(nCliente, periodo, cPrograma, false, QStringLiteral("Una de las cuentas no existe")),
      cUsx(cuentas_.cUsx), nPeriodoActual(periodo), cDesde_(cDesde), cHasta_(cHasta), nMes_(nMes),
      nColumnas_(nColumnas), lSinCierre_(lSinCierre) {
    ui_balance::init(parent);
    Dataman::init(Dialog);
    // The form caps the captions at 80 px, which the program's 9 pt face overruns:
    // a caption is never cut ("Desde cuent").
    for (QLabel* l : {label, label_2}) l->setMaximumWidth(qMax(l->maximumWidth(), l->sizeHint().width()));
    cuentas_.llenarMeses(comboMes);
    // The year's last month is preselected.
    comboMes->setCurrentIndex(comboMes->count() - 1);
    // nColumnas_ takes the index directly: 0 for month and year, 1 for year only.
    comboColumnas->addItems({"Mes y ejercicio", "Sólo ejercicio"});
    oWiring_.connect(btnListar, "clicked()", [this] { listo(); });
    cuentas_.atar(oWiring_, Dialog, lineDesde, lblDesde, lineHasta, lblHasta);
    // Enter on the month combo moves on like a Tab and is consumed.
    oWiring_.connect(comboMes, QEvent::KeyPress, [this](QEvent* e) {
        if (!esEnter(static_cast<QKeyEvent*>(e))) return false;
        tab(comboMes);
        return true;
    });
    // Enter on the columns combo runs listo at once; the event is still passed on to the combo.
    oWiring_.connect(comboColumnas, QEvent::KeyPress, [this](QEvent* e) {
        if (esEnter(static_cast<QKeyEvent*>(e))) listo();
        return false;
    });
}

void listaBalance::listo() {
    const QString& carpeta = cuentas_.carpeta;
    cDesde_ = lineDesde->text();
    cHasta_ = lineHasta->text();
    // No alert is shown here: a code not found in the chart is quietly replaced by that end of the
    // chart, with non-imputable accounts allowed. For example, a "Desde" of 999 that does not
    // exist becomes the first account.
    if (!informes::hayCodigo(carpeta, lineDesde->text())) cDesde_ = informes::extremo(carpeta, false, false).codigo;
    if (!informes::hayCodigo(carpeta, lineHasta->text())) cHasta_ = informes::extremo(carpeta, true, false).codigo;
    nMes_ = indexToMonth(comboMes->currentIndex());
    nColumnas_ = comboColumnas->currentIndex();
    lSinCierre_ = check_omiteCierre->isChecked();
    done(1);
}
