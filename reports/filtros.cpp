#include "filtros.h"

#include "NuevoListaCuentas.h"
#include "dbserver.h"
#include "filtro.h"
#include "informes.h"
#include "mes.h"
#include "messages.h"
#include "tablas.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

QHBoxLayout* fila(QVBoxLayout* v, std::initializer_list<QWidget*> ws) {
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    v->addLayout(h);
    return h;
}

bool esEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

void tab(QWidget* destino, Qt::Key key = Qt::Key_Tab) {
    QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(destino, &e);
}

// The leading number of a text, 0 when it does not start with one.
int numeroDe(const QString& t) {
    const QString s = t.trimmed();
    int i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    qint64 n = 0;
    for (; i < s.size() && s[i].isDigit() && n < 100000000; ++i) n = n * 10 + s[i].digitValue();
    return int(neg ? -n : n);
}

}  // namespace

// ---- journal book ---------------------------------------------------------------

listaAsi::listaAsi(QWidget* parent, QDate& dDesde, QDate& dHasta, const QDate& dInicio, const QDate& dFin,
                   int& nDesde, int& nHasta, int periodo, const QString& cCarpeta)
    : QDialog(parent), nPeriodoActual(periodo), dDesde_(dDesde), dHasta_(dHasta), nDesde_(nDesde), nHasta_(nHasta),
      carpeta_(cCarpeta) {
    setObjectName("Dialog");
    setWindowTitle("Libro diario");
    resize(223, 186);
    auto* v = new QVBoxLayout(this);
    combo_tipolistado = new QComboBox(this);
    dateEdit = new QDateEdit(this);
    dateEdit_2 = new QDateEdit(this);
    line_desde = new QLineEdit(this);
    line_hasta = new QLineEdit(this);
    pushButton = new QPushButton("Listar", this);
    combo_tipolistado->setObjectName("combo_tipolistado");
    dateEdit->setObjectName("dateEdit");
    dateEdit_2->setObjectName("dateEdit_2");
    line_desde->setObjectName("line_desde");
    line_hasta->setObjectName("line_hasta");
    pushButton->setObjectName("pushButton");
    for (QDateEdit* d : {dateEdit, dateEdit_2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd/MM/yyyy");
        d->setMinimumDate(dInicio);
        d->setMaximumDate(dFin);
    }
    fila(v, {new QLabel("Filtrar por", this), combo_tipolistado});
    fila(v, {new QLabel("Desde", this), dateEdit});
    fila(v, {new QLabel("Hasta", this), dateEdit_2});
    fila(v, {new QLabel("Desde", this), line_desde});
    fila(v, {new QLabel("Hasta", this), line_hasta});
    v->addWidget(pushButton);
    pushButton->setAutoDefault(true);
    pushButton->setDefault(true);
    combo_tipolistado->addItems({"Fecha", "Número"});
    for (QWidget* w : {static_cast<QWidget*>(dateEdit), static_cast<QWidget*>(dateEdit_2),
                       static_cast<QWidget*>(line_desde)})
        w->installEventFilter(this);
    connect(combo_tipolistado, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int n) { habilitar(n); });
    connect(pushButton, &QPushButton::clicked, this, [this] { lista(); });
    fechas();
    habilitar(0);
}

bool listaAsi::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress && esEnter(static_cast<QKeyEvent*>(e))) {
        tab(qobject_cast<QWidget*>(o));
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void listaAsi::fechas() {
    auto t = tablas::abrirTabla(carpeta_, "asientos");
    if (!t) return;
    t->setOrder("fecha");
    QDate primera, ultima;
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        if (tablas::numero(t->get("NUMERO")) <= 0) continue;
        const QDate f = t->get("FECHA").toDate();
        if (!primera.isValid()) primera = f;
        ultima = f;
    }
    t->close();
    // Whole dates: a year before 2000 or across a turn of century keeps its century.
    if (primera.isValid()) dateEdit->setDate(primera);
    if (ultima.isValid()) dateEdit_2->setDate(ultima);
}

void listaAsi::habilitar(int n) {
    const bool porFecha = n == 0;
    line_desde->setEnabled(!porFecha);
    line_hasta->setEnabled(!porFecha);
    dateEdit->setEnabled(porFecha);
    dateEdit_2->setEnabled(porFecha);
}

void listaAsi::lista() {
    if (combo_tipolistado->currentIndex() == 0) {
        if (dateEdit->date() > dateEdit_2->date()) fechas();
        dDesde_ = dateEdit->date();
        dHasta_ = dateEdit_2->date();
        nDesde_ = nHasta_ = -1;
        done(1);
        return;
    }
    const int a = numeroDe(line_desde->text()), b = numeroDe(line_hasta->text());
    auto t = tablas::abrirTabla(carpeta_, "asientos");
    if (!t) return;
    t->setOrder("numero");
    if (a > b || a == 0 || b == 0) {
        int primero = 0, ultimo = 0;
        for (t->goTop(); !t->Eof(); t->skip(1)) {
            const int n = int(tablas::numero(t->get("NUMERO")));
            if (n <= 0) continue;
            if (!primero) primero = n;
            ultimo = n;
        }
        t->close();
        nDesde_ = primero;
        nHasta_ = ultimo;
        done(1);
        return;
    }
    int falta = 0;
    if (t->seek(qlonglong(a))) nDesde_ = a;
    else falta = a;
    if (t->seek(qlonglong(b))) nHasta_ = b;
    else falta = b;
    t->close();
    if (falta) {
        messages::alerta(QStringLiteral("No existe el asiento %1").arg(falta), "Error");
        return;
    }
    done(1);
}

// ---- account fields ---------------------------------------------------------------

filtroCuentas::filtroCuentas(QWidget* parent, int nCliente, int periodo, const QString& cPrograma, bool lImputables)
    : QDialog(parent), nPeriodoActual(periodo), imputables_(lImputables) {
    setObjectName("Dialog");
    const informes::Ejercicio e{cPrograma, nCliente, periodo};
    carpeta_ = e.carpeta();
    if (auto u = tablas::abrirTabla(cPrograma, "usuario")) {
        u->setOrder("id");
        if (u->seek(qlonglong(nCliente))) cUsx = QString::number(tablas::numero(u->get("USX")));
        u->close();
    }
    const informes::Fechas f = informes::fechasDe(e);
    meses_ = informes::mesesDelEjercicio(f.inicio, f.fin);
}

void filtroCuentas::llenarMeses(QComboBox* combo) {
    for (const QDate& d : meses_) combo->addItem(QString::fromLatin1(informes::kNombresMes[d.month() - 1]));
}

// The key of the chosen month, by its place in the year's months in their real
// order (so a year across a turn of century finds its months too).
int filtroCuentas::indexToMonth(int indice) const {
    return indice >= 0 && indice < meses_.size() ? journal::mesClave(meses_[indice]) : 0;
}

bool filtroCuentas::validar(QLineEdit* campo, QLabel* nombre) {
    const informes::CuentaHallada h = informes::buscarCuenta(carpeta_, cUsx, campo->text(), imputables_);
    if (!h.hallada) {
        messages::alerta("La cuenta solicitada no existe", "Error");
        return false;
    }
    campo->setText(h.codigo);
    nombre->setText(h.detalle);
    return true;
}

bool filtroCuentas::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (o == campo1_) tecla(k, campo1_, nombre1_, 1);
        else if (o == campo2_) tecla(k, campo2_, nombre2_, 2);
    }
    return QDialog::eventFilter(o, e);
}

void filtroCuentas::tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->key() == Qt::Key_F1) {
        NuevoListaCuentas picker(this, QDir(carpeta_).filePath("planctas"));
        const int recno = picker.exec();
        if (recno > 0) {
            dbserver t(QDir(carpeta_).filePath("planctas"));
            t.goTo(quint32(recno));
            if (!t.Eof()) campo->setText(tablas::texto(t.get("CODIGO")));
        }
        return;
    }
    const bool entra = esEnter(e) || e->key() == Qt::Key_Tab;
    if (!entra || (mods != Qt::NoModifier && mods != Qt::KeypadModifier)) return;
    bool valido;
    if (campo->text().trimmed().isEmpty()) {
        const informes::CuentaHallada h = informes::extremo(carpeta_, nCampo == 2, imputables_);
        campo->setText(h.codigo);
        nombre->setText(h.detalle);
        valido = true;
    } else {
        valido = validar(campo, nombre);
    }
    if (!valido) return;
    const bool esTab = e->key() == Qt::Key_Tab;
    if (nCampo == 1) {
        if (!esTab) tab(this);
    } else if (campo1_->text().trimmed().isEmpty()) {
        tab(this, Qt::Key_Backtab);
    } else if (informes::hayCodigo(carpeta_, campo1_->text()) && informes::hayCodigo(carpeta_, campo2_->text())) {
        if (!esTab) tab(this);
    } else {
        messages::alerta(mensajeRango_, "Cuenta incorrecta");
    }
}

// ---- ledgers ---------------------------------------------------------------------

listaMayor::listaMayor(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int periodo,
                       const QString& cPrograma)
    : filtroCuentas(parent, nCliente, periodo, cPrograma, true), cDesde_(cDesde), cHasta_(cHasta), nMes_(nMes) {
    setWindowTitle("Mayor");
    resize(545, 178);
    setFixedWidth(545);
    mensajeRango_ = "Una de las cuentas no existe o no es imputable";
    auto* v = new QVBoxLayout(this);
    lineEdit = new QLineEdit(this);
    lineEdit_2 = new QLineEdit(this);
    label_3 = new QLabel(this);
    label_4 = new QLabel(this);
    lineEdit->setObjectName("lineEdit");
    lineEdit_2->setObjectName("lineEdit_2");
    for (QLineEdit* l : {lineEdit, lineEdit_2}) l->setFixedWidth(160);
    for (QLabel* l : {label_3, label_4}) l->setFixedWidth(275);
    fila(v, {new QLabel("Desde cuenta:", this), lineEdit, label_3});
    fila(v, {new QLabel("Hasta cuenta:", this), lineEdit_2, label_4});
    radioButton = new QRadioButton("Lista todos los meses", this);
    radioButton_2 = new QRadioButton("Un mes en específico", this);
    radioButton->setChecked(true);
    v->addWidget(radioButton);
    v->addWidget(radioButton_2);
    comboBox = new QComboBox(this);
    comboBox->setEnabled(false);
    comboBox->setMinimumWidth(90);
    fila(v, {new QLabel("Mes a listar:", this), comboBox})->addStretch();
    pushButton = new QPushButton("Listar", this);
    pushButton->setFocusPolicy(Qt::NoFocus);
    pushButton->setAutoDefault(false);
    v->addWidget(pushButton);
    campo1_ = lineEdit;
    campo2_ = lineEdit_2;
    nombre1_ = label_3;
    nombre2_ = label_4;
    connect(pushButton, &QPushButton::clicked, this, [this] { listo(); });
    lineEdit->installEventFilter(this);
    lineEdit_2->installEventFilter(this);
    connect(radioButton, &QRadioButton::clicked, comboBox, [this] { comboBox->setEnabled(false); });
    connect(radioButton_2, &QRadioButton::clicked, comboBox, [this] { comboBox->setEnabled(true); });
    llenarMeses(comboBox);
    comboBox->setCurrentIndex(0);
}

void listaMayor::listo() {
    if (lineEdit->text().trimmed().isEmpty()) lineEdit->setText(informes::extremo(carpeta_, false, true).codigo);
    if (lineEdit_2->text().trimmed().isEmpty()) lineEdit_2->setText(informes::extremo(carpeta_, true, true).codigo);
    const bool a = validar(lineEdit, label_3);
    const bool b = validar(lineEdit_2, label_4);
    if (!a || !b) return;
    cDesde_ = lineEdit->text();
    cHasta_ = lineEdit_2->text();
    nMes_ = radioButton_2->isChecked() ? indexToMonth(comboBox->currentIndex()) : 0;
    done(1);
}

// ---- trial balance ------------------------------------------------------------------

listaBalance::listaBalance(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int& nColumnas,
                           bool& lSinCierre, int periodo, const QString& cPrograma)
    : filtroCuentas(parent, nCliente, periodo, cPrograma, false), cDesde_(cDesde), cHasta_(cHasta), nMes_(nMes),
      nColumnas_(nColumnas), lSinCierre_(lSinCierre) {
    setWindowTitle("Balance de Sumas y Saldos");
    resize(545, 178);
    setFixedWidth(545);
    mensajeRango_ = "Una de las cuentas no existe";
    auto* v = new QVBoxLayout(this);
    lineDesde = new QLineEdit(this);
    lineHasta = new QLineEdit(this);
    lblDesde = new QLabel(this);
    lblHasta = new QLabel(this);
    lineDesde->setObjectName("lineDesde");
    lineHasta->setObjectName("lineHasta");
    for (QLineEdit* l : {lineDesde, lineHasta}) l->setFixedWidth(160);
    auto* l1 = new QLabel("Desde cuenta:", this);
    auto* l2 = new QLabel("Hasta cuenta:", this);
    l1->setMaximumWidth(80);
    l2->setMaximumWidth(80);
    fila(v, {l1, lineDesde, lblDesde});
    fila(v, {l2, lineHasta, lblHasta});
    comboMes = new QComboBox(this);
    comboColumnas = new QComboBox(this);
    comboMes->setObjectName("comboMes");
    comboColumnas->setObjectName("comboColumnas");
    fila(v, {new QLabel("Mes:", this), comboMes});
    fila(v, {new QLabel("Columnas a mostrar:", this), comboColumnas});
    check_omiteCierre = new QCheckBox("Omite asientos de cierre", this);
    v->addWidget(check_omiteCierre);
    btnListar = new QPushButton("Listar", this);
    btnListar->setFocusPolicy(Qt::NoFocus);
    btnListar->setAutoDefault(false);
    v->addWidget(btnListar);
    llenarMeses(comboMes);
    comboMes->setCurrentIndex(comboMes->count() - 1);
    comboColumnas->addItems({"Mes y ejercicio", "Sólo ejercicio"});
    campo1_ = lineDesde;
    campo2_ = lineHasta;
    nombre1_ = lblDesde;
    nombre2_ = lblHasta;
    connect(btnListar, &QPushButton::clicked, this, [this] { listo(); });
    lineDesde->installEventFilter(this);
    lineHasta->installEventFilter(this);
    comboMes->installEventFilter(this);
    comboColumnas->installEventFilter(this);
}

bool listaBalance::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress && esEnter(static_cast<QKeyEvent*>(e))) {
        if (o == comboMes) {
            tab(comboMes);
            return true;
        }
        if (o == comboColumnas) {
            listo();
            return false;
        }
    }
    return filtroCuentas::eventFilter(o, e);
}

void listaBalance::listo() {
    cDesde_ = lineDesde->text();
    cHasta_ = lineHasta->text();
    if (!informes::hayCodigo(carpeta_, lineDesde->text())) cDesde_ = informes::extremo(carpeta_, false, false).codigo;
    if (!informes::hayCodigo(carpeta_, lineHasta->text())) cHasta_ = informes::extremo(carpeta_, true, false).codigo;
    nMes_ = indexToMonth(comboMes->currentIndex());
    nColumnas_ = comboColumnas->currentIndex();
    lSinCierre_ = check_omiteCierre->isChecked();
    done(1);
}
