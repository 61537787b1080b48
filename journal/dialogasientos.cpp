/*
 * Dialog for typing, browsing and modifying the journal entries of one client's period, and for
 * saving the typed lines as templates. It works in three modes. nuevo starts an editable blank
 * entry, mostrar shows a stored one read-only, and modificar turns the shown one editable. lEdit,
 * nIdActual_ and nIdModifica_ record which mode is active. Each grid row is a Fila of widgets kept
 * in aTextEdit at the same index as its tableWidget row, so every removal or insertion must touch
 * both. guardar validates the grid, hands a journal::Asiento to oDiario_, refreshes the entries
 * tree passed in, and returns to a new entry.
 */
#include "dialogasientos.h"

#include "anchos.h"

#include "arbolasientos.h"
#include "campos.h"
#include "celdacuenta.h"
#include "centavos.h"
#include "chart.h"
#include "importe.h"
#include "listaasientos.h"
#include "plantillas.h"
#include "tablas.h"
#include "textos.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableWidgetItem>
#include <QTextCursor>
#include <QTimer>

namespace {

// The most characters a line's detail keeps; controlarLongitud cuts any text beyond it.
constexpr int kDetalleMax = 30;
// Used both for the read-only amount items and for the amount line edits, so both kinds of row
// align alike.
const Qt::Alignment kAlineaImporte = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignBottom;
const char* const kEstiloNombre = "background-color:#F0F0F0; color:#787878";
const char* const kEstiloNormal = "background-color:#FFFFFF; color:#000000";
// The date a new entry starts with when puntoDePartida finds no dated entry.
const QDate kFechaSinAsientos(1995, 7, 2);

bool esEnter(const QKeyEvent* e, bool conTab) {
    // The keypad flag is masked so keypad Enter counts as Enter. Any other modifier, such as Shift
    // with Tab, makes the key not count.
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    if (m != Qt::NoModifier) return false;
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || (conTab && e->key() == Qt::Key_Tab);
}

// The value a typed amount stands for, 0 when it is blank or not an amount yet.
Centavos valor(const QLineEdit* celda) {
    // Unfinished text such as "12+" gives 0 here, so the totals ignore it until it is complete.
    const journal::Importe i = journal::evaluarImporte(celda->text());
    return i.ok() ? i.centavos : Centavos();
}

// The number at the start of a cell being typed ("12+" is 12): what decides
// while typing whether the opposite cell may take an amount too.
double valorInicial(const QString& texto) {
    static const QRegularExpression inicio(QStringLiteral("^\\s*(-?\\d+([.,]\\d*)?)"));
    const auto m = inicio.match(texto);
    return m.hasMatch() ? m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : 0.0;
}

QString rutaTabla(const QString& carpeta, const char* tabla) { return QDir(carpeta).filePath(QLatin1String(tabla)); }

// The numbered rows of the entries or the templates, in number order, for their
// pickers; `campoNumero` is the table's number field.
selectores::Registros listaNumerada(const QString& tabla, const QString& campoNumero, int cliente,
                                    const QString& mascara) {
    selectores::Registros pedido;
    pedido.tabla = tabla;
    pedido.modo = 2;
    pedido.cliente = cliente;
    pedido.orden = "numero";
    // Records numbered 0 or less are left out of the picker.
    pedido.filtro = [campoNumero](const dbserver& t) { return tablas::numero(t.get(campoNumero)) > 0; };
    pedido.mascara = mascara;
    return pedido;
}

// The journal's words for a refusal it gives too: the dialog checks first, as the
// journal would, so the rows at fault can be marked.
journal::Mensaje mensajeDe(journal::Razon::Tipo tipo) { return journal::mensaje(journal::Razon::de(tipo)); }

// Another workstation deleted an entry this one still lists: the list as the
// table holds it now.
void rellenarLista(QTreeWidget* lista, const QString& carpetaAnio) {
    // A null tree, or a failed read of the rows, leaves the list as it was.
    QVector<journal::FilaAsiento> filas;
    if (lista && journal::filasAsientos(carpetaAnio, &filas)) journal::llenarArbol(lista, filas);
}

}  // namespace

// Marks a cell at fault. buscarCuenta puts kEstiloNormal back on an account cell, and the amount
// cells clear their style sheet once they read as an amount.
const char* const dialogasientos::kEstiloAviso = "background-color:#FFFF00; color:#FF2222";

dialogasientos::dialogasientos(QWidget* parent, const QString& cPrograma, int nCurCli_, QTreeWidget* oTree,
                               bool lModifica_, int nPeriodo)
    : nCurCli(nCurCli_), oTreeAsientos(oTree), lModifica(lModifica_), nPeriodoActual(nPeriodo),
      oDiario_(QDir(cPrograma).absolutePath(), nCurCli_, nPeriodo) {
    ui_asientos::init(parent);
    Dataman::init(Dialog);
    // The dialog opens at 70% of the parent's width and height.
    if (parent) Dialog->resize(parent->width() * 7 / 10, parent->height() * 7 / 10);
    // These stay disabled until nuevo or modificar enables the ones their mode allows.
    for (QPushButton* b : {btnguardar, btntipo, btnaddmov, btndelmov}) b->setEnabled(false);
    fecha->setReadOnly(true);
    fecha->setDisplayFormat("dd/MM/yyyy");
    numero->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), numero));
    numero->setMaxLength(6);
    anchos::asegurar(fecha, anchos::digitosAnchos(fecha->fontMetrics(), QStringLiteral("00/00/0000")));
    anchos::asegurar(numero, anchos::digitosAnchos(numero->fontMetrics(), QStringLiteral("000000")));
    limitarAlCampo(detalle, "asientos", campos::asientos::DETALLE);
    // The account mask taken from the journal is used by every chart read and by the account
    // cells' validators.
    cUsx = oDiario_.mascara();

    tableWidget->setColumnCount(5);
    tableWidget->setHorizontalHeaderLabels(
        {"Número de cuenta", "Nombre de cuenta", "Detalle", "Debe", "Haber"});
    tableWidget->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ajustarColumnas();

    // The pickers and the code-or-alias question are called through these members, never directly.
    elegirRegistro = [this](const selectores::Registros& r) { return selectores::elegirRegistro(Dialog, r); };
    elegirModo = [this](const QString& codigo, int alias) {
        QMessageBox box(Dialog);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle("Seleccionar modo de búsqueda");
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("¿Utilizar cuenta con alias <font color = red>%1</font> o con código "
                                   "<font color = red>%2</font> ?")
                        .arg(alias)
                        .arg(codigo));
        QPushButton* porCodigo = box.addButton("Código " + codigo, QMessageBox::AcceptRole);
        box.addButton("Alias " + QString::number(alias), QMessageBox::RejectRole);
        box.exec();
        // Any outcome other than pressing the code button, including closing the box, gives 1 and
        // so chooses the alias.
        return box.clickedButton() == porCodigo ? 0 : 1;
    };

    // Browse mode first shows the entry with the highest number.
    nIdActual_ = journal::puntoDePartida(carpetaAnio()).idMayorNumero;

    oWiring_.connect(Dialog, QEvent::Close, [this](QEvent* e) { return cerrarVentana(e); });
    oWiring_.connect(btnguardar, "clicked()", [this] { guardar(); });
    oWiring_.connect(btntipo, "clicked()", [this] { guardatipo(); });
    oWiring_.connect(btnCargaTipo, "clicked()", [this] { carga(); });
    oWiring_.connect(btnaddmov, "clicked()", [this] { agregamovi(); });
    oWiring_.connect(btndelmov, "clicked()", [this] { delrow(); });
    // Both handlers return false, so the key still reaches the table and the number field after f1
    // sees it.
    oWiring_.connect(tableWidget, QEvent::KeyPress, [this](QEvent* e) {
        f1(static_cast<QKeyEvent*>(e));
        return false;
    });
    oWiring_.connect(numero, QEvent::KeyPress, [this](QEvent* e) {
        f1(static_cast<QKeyEvent*>(e));
        return false;
    });
    oWiring_.connect(numero, "returnPressed()", [this] { buscaAsi(); });
    oWiring_.connect(fecha, QEvent::KeyPress, [this](QEvent* e) { return teclaFecha(static_cast<QKeyEvent*>(e)); });
    oWiring_.connect(detalle, QEvent::KeyPress,
                     [this](QEvent* e) { return teclaDetalle(static_cast<QKeyEvent*>(e)); });
    oWiring_.connect(Dialog, QEvent::KeyPress, [this](QEvent* e) { return ignore(static_cast<QKeyEvent*>(e)); });
    // Control is held from its press, seen in f1, until its release; lCtrl tracks this for
    // Control+B.
    oWiring_.connect(Dialog, QEvent::KeyRelease, [this](QEvent* e) {
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Control) lCtrl = false;
        return false;
    });

    if (!lModifica) nuevo();
}

// The caller must not use the returned pointer after the window closes.
dialogasientos* dialogasientos::abrir(QWidget* parent, const QString& cPrograma, int nCurCli, QTreeWidget* oTree,
                                      bool lModifica, int nPeriodo) {
    auto* d = new dialogasientos(parent, cPrograma, nCurCli, oTree, lModifica, nPeriodo);
    d->Dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deleting the widget on close fires destroyed, and the C++ object is then deleted on the next
    // pass of the event loop rather than inside that signal.
    QObject::connect(d->Dialog, &QObject::destroyed, [d] { QTimer::singleShot(0, [d] { delete d; }); });
    return d;
}

dialogasientos* dialogasientos::abrirModificacion(QWidget* parent, const QString& cPrograma, int nCurCli,
                                                  QTreeWidget* oTree, int nPeriodo, qint64 nId) {
    const journal::Diario diario(QDir(cPrograma).absolutePath(), nCurCli, nPeriodo);
    // The entry is checked with a Diario of its own before any window exists, so a deleted entry
    // only refreshes the list and gives nullptr.
    if (diario.leer(nId).numero <= 0) {
        const journal::Mensaje m = mensajeDe(journal::Razon::Tipo::AsientoEliminado);
        Dataman().Alerta(m.texto, m.titulo, parent);
        rellenarLista(oTree, diario.carpeta());
        return nullptr;
    }
    dialogasientos* d = abrir(parent, cPrograma, nCurCli, oTree, true, nPeriodo);
    d->mostrarId(nId);
    if (!d->modificar()) {  // deleted in the moment between: told, and the window goes
        d->Dialog->close();
        return nullptr;
    }
    d->show();
    return d;
}

// ---- modes -----------------------------------------------------------------------------

void dialogasientos::nuevo() {
    // The starting point supplies the highest-numbered entry, the last entry's date and the number
    // proposed for the new entry.
    const journal::Punto punto = journal::puntoDePartida(carpetaAnio());
    const journal::DatosPeriodo per = oDiario_.datosPeriodo();
    lEdit = true;
    nIdModifica_ = 0;
    nIdActual_ = punto.idMayorNumero;
    fecha->setReadOnly(false);
    // The date is held to the period only when both ends are known.
    if (per.fechaIni.isValid() && per.fechaFin.isValid()) fecha->setDateRange(per.fechaIni, per.fechaFin);
    fecha->setDate(punto.fechaUltimoId.isValid() ? punto.fechaUltimoId : kFechaSinAsientos);
    detalle->setReadOnly(false);
    detalle->clear();
    numero->setReadOnly(false);
    numero->setText(QString::number(punto.propuesto));
    numero->setFocus();
    for (QLabel* l : {lbldebe, lblhaber, lblsaldo}) l->setText("0");
    vaciarGrilla();
    // A new entry starts with one empty editable row.
    insertRow(0, true);
    enableButtons(false);
    for (QPushButton* b : {btnguardar, btnaddmov, btndelmov, btnCargaTipo}) b->setEnabled(true);
    btntipo->setEnabled(false);
    // This later call wins over the focus given to the number, so typing starts at the date.
    fecha->setFocus();
}

void dialogasientos::mostrarId(qint64 nId) {
    nIdActual_ = nId;
    mostrar();
}

void dialogasientos::mostrar() {
    // An id with no stored entry reads back with id 0; the fields are then shown blank.
    const journal::AsientoGuardado a = oDiario_.leer(nIdActual_);
    // Browse mode shows the stored date as it is, not brought into the year.
    fecha->clearMinimumDate();
    fecha->clearMaximumDate();
    if (a.id > 0 && !a.fecha.isValid())
        Alerta(QStringLiteral("El asiento %1 no tiene una fecha válida").arg(a.numero), "Error");
    // An invalid stored date is reported, and the field then shows this fixed date, because it
    // cannot hold an invalid one.
    fecha->setDate(a.fecha.isValid() ? a.fecha : QDate(2000, 2, 1));
    numero->setText(a.id > 0 ? QString::number(a.numero) : QString());
    detalle->setText(a.detalle.trimmed());
    lbldebe->setText(a.debe.impreso());
    lblhaber->setText(a.haber.impreso());
    lblsaldo->setText((a.debe - a.haber).impreso());
    vaciarGrilla();
    QHash<QString, QString> nombres;
    for (const accounts::Cuenta& c : accounts::Chart(carpetaAnio(), cUsx).cuentas())
        nombres.insert(c.codigo.trimmed(), c.detalle.trimmed());
    for (const journal::LineaGuardada& l : a.lineas) {
        const QString cta = l.cuenta.trimmed();
        // The sign of a stored amount chooses its column. For example, -150,00 shows as 0 in Debe
        // and 150,00 in Haber.
        insertRow(tableWidget->rowCount(), false,
                  {cta, nombres.value(cta), l.detalle.trimmed(),
                   l.importe > Centavos() ? l.importe.impreso() : QStringLiteral("0"),
                   l.importe < Centavos() ? (-l.importe).impreso() : QStringLiteral("0")});
        tableWidget->item(tableWidget->rowCount() - 1, 2)->setToolTip(l.detalle.trimmed());
    }
    tableWidget->setFocus();
}

void dialogasientos::buscaAsi() {
    // While an entry is typed, Return in the number moves on to the day part of the date instead
    // of looking the number up.
    if (lEdit) {
        fecha->setFocus();
        fecha->setSelectedSection(QDateTimeEdit::DaySection);
        return;
    }
    // Text that is no number gives 0, and that reaches the alert below just as an unknown number
    // does.
    const int n = numero->text().toInt();
    const qint64 id = n > 0 ? oDiario_.idDeNumero(n) : 0;
    if (id == 0) {
        Alerta("No existe el asiento indicado", "Error");
        return;
    }
    mostrarId(id);
}

bool dialogasientos::modificar() {
    // Deleted by another workstation since it was shown: said now, as the save
    // would say it, rather than after typing, over a blank entry.
    if (oDiario_.leer(nIdActual_).numero <= 0) {
        alerta(journal::Razon::Tipo::AsientoEliminado);
        rellenarLista(oTreeAsientos, carpetaAnio());
        return false;
    }
    const journal::DatosPeriodo per = oDiario_.datosPeriodo();
    btnCargaTipo->setEnabled(false);
    nIdModifica_ = nIdActual_;
    // In a closed period that is not migrated, the entry stays shown with every field read-only.
    // The method still returns true, so the window stays open.
    if (per.cerrado && !per.migrado) {
        for (QPushButton* b : {btnguardar, btnaddmov, btndelmov, btntipo}) b->setEnabled(false);
        numero->setReadOnly(true);
        detalle->setReadOnly(true);
        fecha->setReadOnly(true);
        return true;
    }
    lEdit = true;
    // Read before setDateRange, which moves a date outside the range to its nearest end; the
    // comparison below needs the stored date.
    const QDate guardada = fecha->date();
    fecha->setReadOnly(false);
    if (per.fechaIni.isValid() && per.fechaFin.isValid()) {
        fecha->setDateRange(per.fechaIni, per.fechaFin);
        // The field cannot show a date outside the year; the user is told which
        // date a save would store instead of the one kept.
        if (fecha->date() != guardada)
            Alerta(QStringLiteral("La fecha del asiento (%1) está fuera del ejercicio; se muestra %2. "
                                  "Verifíquela antes de guardar")
                       .arg(guardada.toString("dd/MM/yyyy"), fecha->date().toString("dd/MM/yyyy")),
                   "Fecha");
    }
    detalle->setReadOnly(false);
    numero->setReadOnly(true);
    enableButtons(false);
    for (QPushButton* b : {btnguardar, btntipo, btnaddmov, btndelmov}) b->setEnabled(true);
    // Each read-only row is rebuilt as an editable row at the same index with the same texts. Rows
    // that already hold widgets are skipped.
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        if (tableWidget->cellWidget(r, 0)) continue;  // already editable
        QStringList textos;
        for (int c = 0; c < 5; ++c) textos << (tableWidget->item(r, c) ? tableWidget->item(r, c)->text() : QString());
        tableWidget->removeRow(r);
        insertRow(r, true, textos);
    }
    return true;
}

// Back to browse mode on nIdActual_. nIdModifica_ is cleared before mostrar and lEdit after it, so
// the next save reads as a new entry.
void dialogasientos::graba() {
    enableButtons(true);
    for (QPushButton* b : {btnguardar, btnaddmov, btndelmov, btntipo}) b->setEnabled(false);
    fecha->setReadOnly(true);
    detalle->setReadOnly(true);
    detalle->clear();
    numero->clear();
    numero->setReadOnly(false);
    vaciarGrilla();
    nIdModifica_ = 0;
    mostrar();
    lEdit = false;
    lHuboCambios = false;
}

// ---- saving -----------------------------------------------------------------------------

void dialogasientos::alerta(const journal::Razon& razon) {
    const journal::Mensaje m = journal::mensaje(razon);
    Alerta(m.texto, m.titulo);
}

void dialogasientos::alerta(journal::Razon::Tipo tipo) { alerta(journal::Razon::de(tipo)); }

journal::Linea dialogasientos::lineaDe(int r) const {
    const Fila& f = aTextEdit[r];
    // The account is trimmed but the detail is passed as typed; each blank or unfinished amount
    // counts as 0.
    return journal::Linea{f.cuenta->text().trimmed(), f.detalle->toPlainText(), valor(f.debe), valor(f.haber)};
}

void dialogasientos::guardar() {
    const journal::DatosPeriodo per = oDiario_.datosPeriodo();
    // Only modificar leaves the number read-only while editing, so that is how a modification is
    // recognised here.
    const bool modificacion = numero->isReadOnly();
    using T = journal::Razon::Tipo;
    if (per.cerrado && !per.migrado) return alerta(T::EjercicioCerrado);
    // The entry being modified is read again, because another workstation may have deleted it
    // since it was shown.
    if (modificacion && (nIdModifica_ <= 0 || oDiario_.leer(nIdModifica_).numero <= 0))
        return alerta(T::AsientoEliminado);
    calcula();
    // Rows without amounts go, also when the save is refused afterwards. A cell
    // whose text is no amount is not 0: its row stays and is reported below.
    for (int r = aTextEdit.size() - 1; r >= 0; --r) {
        const journal::Importe d = journal::evaluarImporte(aTextEdit[r].debe->text());
        const journal::Importe h = journal::evaluarImporte(aTextEdit[r].haber->text());
        if (d.ok() && h.ok() && d.centavos == Centavos() && h.centavos == Centavos()) {
            tableWidget->removeRow(r);
            aTextEdit.removeAt(r);
        }
    }
    // The chart is keyed by trimmed code to match the trimmed account text of each row.
    QHash<QString, accounts::Cuenta> plan;
    for (const accounts::Cuenta& c : accounts::Chart(carpetaAnio(), cUsx).cuentas()) plan.insert(c.codigo.trimmed(), c);
    bool incorrecta = false, noImputable = false, incompleto = false, ancho = false;
    for (int r = 0; r < aTextEdit.size(); ++r) {
        const QString cta = aTextEdit[r].cuenta->text().trimmed();
        if (!control(r, false)) {
            incorrecta = true;
        } else if (plan.value(cta).subcuentas > 0) {
            noImputable = true;
            aTextEdit[r].cuenta->setStyleSheet(kEstiloAviso);
        }
        for (QLineEdit* celda : {aTextEdit[r].debe, aTextEdit[r].haber}) {
            const journal::Importe i = journal::evaluarImporte(celda->text());
            if (i.ok()) continue;
            (i.estado == journal::Importe::Estado::Ancho ? ancho : incompleto) = true;
            celda->setStyleSheet(kEstiloAviso);
        }
    }
    // Refusals follow this order: unknown accounts, parent accounts, incomplete amounts, amounts
    // too wide, an unbalanced total, an invalid date and an all-zero entry. Only the first one
    // found is shown.
    if (incorrecta) return alerta(T::CuentaIncorrecta);
    if (noImputable) return alerta(T::CuentaNoImputable);
    // A cell's text that is no amount is the grid's own fault, told under the
    // title of the grid's other faults.
    if (incompleto) return void(Alerta("Hay un importe incompleto", "Error al grabar"));
    if (ancho) return void(Alerta(mensajeDe(T::ImporteGrande).texto, "Error al grabar"));
    // The balance label is filled by calcula just above. For example, Debe 100,00 against Haber
    // 90,00 leaves a balance other than "0,00", so the save is refused.
    if (lblsaldo->text().trimmed() != "0,00") return alerta(T::SaldoDistinto);
    if (!fecha->date().isValid()) return alerta(T::FechaInvalida);
    if (lbldebe->text().trimmed() == "0,00" && lblhaber->text().trimmed() == "0,00") return alerta(T::DebeHaberCero);

    journal::Asiento a;
    a.id = modificacion ? nIdModifica_ : 0;
    const int tecleado = numero->text().toInt();
    // 0 is the number of a blank header: an entry never takes it.
    a.numero = std::max(tecleado, 1);
    a.fecha = fecha->date();
    a.detalle = detalle->text();
    for (int r = 0; r < aTextEdit.size(); ++r) a.lineas << lineaDe(r);
    // The journal may give the entry another number than the one typed; numeroMovido below then
    // shows both numbers.
    const journal::Guardado g = oDiario_.guardar(a);
    if (!g.ok()) return alerta(g.razon);

    // graba shows the saved entry, then nuevo starts the next one.
    nIdActual_ = g.id;
    graba();
    actualizarLista(g, !modificacion);
    if (g.numeroMovido) {
        const journal::Mensaje m = journal::avisoNumero(g.numeroPedido, g.numero);
        Alerta(m.texto, m.titulo);
    }
    lModifica = false;
    nuevo();
}

void dialogasientos::actualizarLista(const journal::Guardado& g, bool lNuevo) {
    if (!oTreeAsientos) return;
    const journal::AsientoGuardado a = oDiario_.leer(g.id);
    journal::FilaAsiento f{a.id, a.numero, a.detalle, a.fecha, a.debe, a.haber};
    if (lNuevo) {
        // A new item takes the number width of the first item in the list, so its zero padding
        // matches; an empty list uses width 1.
        const int ancho = oTreeAsientos->topLevelItemCount() > 0
                              ? oTreeAsientos->topLevelItem(0)->text(0).size()
                              : 1;
        auto* item = new QTreeWidgetItem(journal::textosFila(f, ancho));
        item->setData(0, journal::kIdRole, g.id);
        oTreeAsientos->addTopLevelItem(item);
        ensancharColumnas(item);
        return;
    }
    // A modified entry keeps its number, so only the columns after the first are rewritten in
    // every item carrying its id.
    for (int i = 0; i < oTreeAsientos->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = oTreeAsientos->topLevelItem(i);
        if (item->data(0, journal::kIdRole).toLongLong() != g.id) continue;
        const QStringList t = journal::textosFila(f, 1);
        for (int c = 1; c < t.size(); ++c) item->setText(c, t[c]);
        ensancharColumnas(item);
    }
}

// The list's columns grow to show a saved entry's texts; they never shrink here.
void dialogasientos::ensancharColumnas(const QTreeWidgetItem* item) {
    const QFontMetrics fm(oTreeAsientos->font());
    for (int c = 0; c < oTreeAsientos->columnCount(); ++c)
        oTreeAsientos->setColumnWidth(
            c, std::max(oTreeAsientos->columnWidth(c),
                        fm.horizontalAdvance(item->text(c)) + 2 * fm.horizontalAdvance(QLatin1Char('M'))));
}

// ---- the grid ---------------------------------------------------------------------------

int dialogasientos::filaDe(const QObject* celda) const {
    // The row is found by searching rather than stored, because removals shift rows; -1 means the
    // widget is not in the grid.
    for (int r = 0; r < aTextEdit.size(); ++r) {
        const Fila& f = aTextEdit[r];
        if (celda == f.cuenta || celda == f.nombre || celda == f.detalle || celda == f.debe || celda == f.haber)
            return r;
    }
    return -1;
}

void dialogasientos::vaciarGrilla() {
    aTextEdit.clear();
    tableWidget->setRowCount(0);
}

void dialogasientos::insertRow(int nPos, bool lEditable, const QStringList& aTextos) {
    tableWidget->insertRow(nPos);
    if (!lEditable) {
        for (int c = 0; c < 5; ++c) {
            // Missing texts leave the name and detail blank and show 0 in the amounts.
            auto* item = new QTableWidgetItem(aTextos.value(c, c >= 3 ? QStringLiteral("0") : QString()));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (c >= 3) item->setTextAlignment(int(kAlineaImporte));
            tableWidget->setItem(nPos, c, item);
        }
        tableWidget->scrollToBottom();
        ajustarColumnas();
        return;
    }
    // Amounts may be typed as expressions, such as "10+5*2" or "-3".
    static const QRegularExpression importe(
        QStringLiteral("-?\\d+[.,]?\\d*(\\s*[-+*/]\\s*( -)?\\d+[.,]?\\d*)*"));
    const QRegularExpression cuentaRe(
        QStringLiteral("(\\d\\d\\d)|(%1)|(%2)").arg(validator(cUsx), validator2(cUsx)));
    Fila f;
    f.cuenta = new QLineEdit(aTextos.value(0));
    f.cuenta->setValidator(new QRegularExpressionValidator(cuentaRe, f.cuenta));
    f.nombre = new QLineEdit(aTextos.value(1));
    f.nombre->setReadOnly(true);
    f.nombre->setStyleSheet(kEstiloNombre);
    f.detalle = new QPlainTextEdit;
    // A new blank row takes the previous row's detail.
    if (aTextos.isEmpty() && nPos > 0 && nPos - 1 < aTextEdit.size())
        f.detalle->setPlainText(aTextEdit[nPos - 1].detalle->toPlainText());
    else
        f.detalle->setPlainText(aTextos.value(2));
    f.debe = new QLineEdit(aTextos.value(3));
    f.haber = new QLineEdit(aTextos.value(4));
    for (QLineEdit* e : {f.debe, f.haber}) {
        e->setAlignment(kAlineaImporte);
        e->setValidator(new QRegularExpressionValidator(importe, e));
    }
    // A row loaded with Haber 50 and Debe 0 gets a read-only Debe, so a row carries an amount on
    // one side only.
    const double d = valorInicial(aTextos.value(3)), h = valorInicial(aTextos.value(4));
    f.debe->setReadOnly(d == 0 && h > 0);
    f.haber->setReadOnly(h == 0 && d > 0);

    tableWidget->setCellWidget(nPos, 0, f.cuenta);
    tableWidget->setCellWidget(nPos, 1, f.nombre);
    tableWidget->setCellWidget(nPos, 2, f.detalle);
    tableWidget->setCellWidget(nPos, 3, f.debe);
    tableWidget->setCellWidget(nPos, 4, f.haber);
    // The index is capped so that a position past the list's end appends the row.
    aTextEdit.insert(std::min(nPos, int(aTextEdit.size())), f);

    // Every handler finds its row when it runs, so rows removed above it never
    // leave it acting on a stale position.
    auto marca = [this] { lHuboCambios = true; };
    const int cols[] = {0, 2, 3, 4};
    QWidget* celdas[] = {f.cuenta, f.detalle, f.debe, f.haber};
    for (int i = 0; i < 4; ++i) {
        QWidget* w = celdas[i];
        const int col = cols[i];
        oWiring_.connect(w, QEvent::KeyPress,
                         [this, w, col](QEvent* e) { return focus(static_cast<QKeyEvent*>(e), w, col); });
    }
    // The name cell is included, so a name filled in by a lookup also counts as a change.
    for (QLineEdit* e : {f.cuenta, f.nombre, f.debe, f.haber}) oWiring_.connect(e, "textChanged(QString)", marca);
    QPlainTextEdit* det = f.detalle;
    oWiring_.connect(det, "textChanged()", [this, det] {
        lHuboCambios = true;
        const int r = filaDe(det);
        // Every change to a detail is cut to kDetalleMax at once.
        if (r >= 0) controlarLongitud(r);
    });
    QLineEdit* debe = f.debe;
    QLineEdit* haber = f.haber;
    // textEdited fires only for typing, not for setText, so the formatting done after Enter does
    // not run this again.
    oWiring_.connect(debe, "textEdited(QString)", [this, debe] {
        const int r = filaDe(debe);
        if (r >= 0) edit(r, true);
    });
    oWiring_.connect(haber, "textEdited(QString)", [this, haber] {
        const int r = filaDe(haber);
        if (r >= 0) edit(r, false);
    });
    // A cell left with the mouse or for another window is not entered with Enter
    // or Tab, and a text the validator holds unfinished ("", "-") ends no
    // editing; yet its amount counts in the totals all the same.
    for (QLineEdit* e : {debe, haber})
        oWiring_.connect(e, QEvent::FocusOut, [this, e](QEvent* ev) {
            importeDejado(e, static_cast<QFocusEvent*>(ev)->reason());
            return false;
        });
    tableWidget->scrollToBottom();
    ajustarColumnas();
    f.cuenta->setFocus();
    // The grid can be saved as a template only once it has more than one row.
    if (tableWidget->rowCount() > 1) btntipo->setEnabled(true);
}

bool dialogasientos::focus(QKeyEvent* e, const QObject* celda, int nCol) {
    // Returning true consumes the key. In the detail column this keeps Enter from adding a new
    // line to the text.
    if (!esEnter(e, true)) return false;
    const int r = filaDe(celda);
    if (r < 0) return false;
    switch (nCol) {
    case 0:
        // An empty account opens the chart picker; any typed text is looked up as a code or an
        // alias.
        if (aTextEdit[r].cuenta->text().trimmed().isEmpty()) {
            pickerCuentas(r);
            return false;
        }
        buscarCuenta(r);
        // Tab would move the focus once more, away from where the lookup put it.
        return e->key() == Qt::Key_Tab;
    case 2:
        aTextEdit[r].debe->setFocus();
        return true;
    default:
        importeIngresado(r, nCol == 3);
        return e->key() == Qt::Key_Tab;
    }
}

void dialogasientos::pickerCuentas(int r) {
    // The picker opens only when the chart has at least one postable account with a code.
    const QVector<accounts::Cuenta> cuentas = accounts::Chart(carpetaAnio(), cUsx).cuentas();
    bool hay = false;
    for (const accounts::Cuenta& c : cuentas) hay = hay || (c.subcuentas == 0 && !c.codigo.trimmed().isEmpty());
    if (!hay) return void(Alerta("No existen cuentas imputables", "Lista vacía"));
    selectores::Registros pedido;
    pedido.tabla = rutaTabla(carpetaAnio(), "planctas");
    pedido.campos = QStringList{"codigo", "detalle", "alias"};
    pedido.titulos = QStringList{"Código", "Detalle", "Alias"};
    pedido.cliente = nCurCli;
    pedido.orden = "codigo";
    pedido.filtro = [](const dbserver& t) {
        return tablas::numero(t.get(campos::planctas::SUBCUENTAS)) == 0 &&
               !t.get(campos::planctas::CODIGO).toString().trimmed().isEmpty();
    };
    pedido.agregar = selectores::Registros::Agregar::Activo;
    pedido.mascara = cUsx;
    const quint32 recno = elegirRegistro(pedido);
    // A recno of 0 means the picker was left. The row may also have gone while the picker was
    // open.
    if (recno == 0 || r >= aTextEdit.size()) return;
    for (const accounts::Cuenta& c : accounts::Chart(carpetaAnio(), cUsx).cuentas()) {
        if (c.recno != recno) continue;
        aTextEdit[r].cuenta->setText(c.codigo.trimmed());
        aTextEdit[r].nombre->setText(c.detalle.trimmed());
    }
    ajustarColumnas();
}

void dialogasientos::buscarCuenta(int r) {
    const journal::CandidatosCuenta c = journal::buscarCuenta(accounts::Chart(carpetaAnio(), cUsx).cuentas(), cUsx,
                                                              aTextEdit[r].cuenta->text());
    if (c.ninguna()) return void(Alerta("La cuenta solicitada no existe", "Error"));
    // A match by code comes first. When both a code and an alias match, the question decides
    // between them.
    accounts::Cuenta elegida = c.porCodigo.recno != 0 ? c.porCodigo : c.porAlias;
    if (c.ambas() && elegirModo(c.codigo, c.alias) == 1) elegida = c.porAlias;
    // The row is checked again because it may have been removed while the question was open.
    if (r >= aTextEdit.size()) return;
    Fila& f = aTextEdit[r];
    f.cuenta->setStyleSheet(kEstiloNormal);
    f.cuenta->setText(elegida.codigo.trimmed());
    f.nombre->setText(elegida.detalle.trimmed());
    ajustarColumnas();
    f.detalle->setFocus();
    f.detalle->selectAll();
}

void dialogasientos::importeIngresado(int r, bool lDebe) {
    QLineEdit* celda = lDebe ? aTextEdit[r].debe : aTextEdit[r].haber;
    QLineEdit* otra = lDebe ? aTextEdit[r].haber : aTextEdit[r].debe;
    const journal::Importe i = journal::evaluarImporte(celda->text());
    if (!i.ok()) {
        // Kept as typed and marked: the save refuses it until it is mended.
        celda->setStyleSheet(kEstiloAviso);
        calcula();
        return;
    }
    celda->setStyleSheet(QString());
    celda->setText(i.centavos.impreso());
    // While typing only the leading number was known ("10/0" looked like 10);
    // the value decides now which side may still take an amount.
    edit(r, lDebe);
    // An amount changed to 0 changes the totals as much as any other.
    calcula();
    // A zero amount sends the focus to the other side of the same row, where the amount is
    // expected.
    if (i.centavos == Centavos()) {
        otra->setFocus();
        otra->selectAll();
        return;
    }
    const journal::Importe o = journal::evaluarImporte(otra->text());
    if (o.ok()) otra->setText(o.centavos.impreso());
    // Only the last row adds a new one, and only when its account is in the chart and it has an
    // amount; other rows move to the next row's account.
    if (r == aTextEdit.size() - 1) {
        if (!control(r)) return;
        insertRow(tableWidget->rowCount(), true);
        aTextEdit.last().cuenta->setFocus();
    } else {
        aTextEdit[r + 1].cuenta->setFocus();
    }
}

void dialogasientos::importeDejado(QLineEdit* celda, Qt::FocusReason razon) {
    const int r = filaDe(celda);
    // A cell left for another of the dialog reads as Enter reads it, without
    // moving on; one left for a menu or another window is still being typed.
    if (r >= 0 && !celda->isReadOnly() && razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
        const journal::Importe i = journal::evaluarImporte(celda->text());
        if (i.ok()) {
            celda->setStyleSheet(QString());
            if (celda->text() != i.centavos.impreso()) celda->setText(i.centavos.impreso());
            edit(r, celda == aTextEdit[r].debe);
        } else {
            celda->setStyleSheet(kEstiloAviso);
        }
    }
    calcula();
}

void dialogasientos::edit(int r, bool lDebe) {
    QLineEdit* celda = lDebe ? aTextEdit[r].debe : aTextEdit[r].haber;
    QLineEdit* otra = lDebe ? aTextEdit[r].haber : aTextEdit[r].debe;
    // For example, typing 25 in Debe makes Haber read-only. Clearing Debe, or typing a negative
    // amount, makes Haber editable again.
    otra->setReadOnly(valorInicial(celda->text()) > 0);
    celda->setReadOnly(valorInicial(otra->text()) > 0);
}

void dialogasientos::calcula() {
    Centavos debe, haber;
    for (const Fila& f : aTextEdit) {
        debe += valor(f.debe);
        haber += valor(f.haber);
    }
    lbldebe->setText(journal::textoTotal(debe));
    lblhaber->setText(journal::textoTotal(haber));
    lblsaldo->setText(journal::textoSaldo(debe, haber));
}

bool dialogasientos::control(int r, bool lImportes) const {
    if (r < 0 || r >= aTextEdit.size()) return false;
    const QString cta = aTextEdit[r].cuenta->text().trimmed();
    // The full code of an account of the chart: a part of a code is not one.
    if (cta.isEmpty() || accounts::Chart(carpetaAnio(), cUsx).cuenta(cta).recno == 0) return false;
    return !lImportes || valor(aTextEdit[r].debe) != Centavos() || valor(aTextEdit[r].haber) != Centavos();
}

void dialogasientos::controlarLongitud(int r) {
    QPlainTextEdit* d = aTextEdit[r].detalle;
    const QString t = d->toPlainText();
    // Setting the shortened text fires textChanged again. That second call finds the text within
    // the limit and stops, and the cursor is then put at the end of it.
    if (t.size() <= kDetalleMax) return;
    d->setPlainText(t.left(kDetalleMax));
    QTextCursor c = d->textCursor();
    c.setPosition(kDetalleMax);
    d->setTextCursor(c);
}

void dialogasientos::delrow() {
    // The row of the focused widget is preferred; the table's current row is used only when no
    // grid widget has the focus.
    int r = filaDe(QApplication::focusWidget());
    if (r < 0) r = tableWidget->currentRow();
    if (r < 0 || r >= tableWidget->rowCount()) return;
    tableWidget->removeRow(r);
    if (r < aTextEdit.size()) aTextEdit.removeAt(r);
    calcula();
    // An empty grid may take a template again, but it cannot be saved as one.
    if (tableWidget->rowCount() == 0) {
        btnCargaTipo->setEnabled(true);
        btntipo->setEnabled(false);
    }
}

void dialogasientos::agregamovi() {
    for (int r = 0; r < aTextEdit.size(); ++r)
        if (!control(r, false)) return;
    insertRow(tableWidget->rowCount(), true);
    btnCargaTipo->setEnabled(false);
    btntipo->setEnabled(true);
    btnguardar->setEnabled(true);
}

// The header sizes a column to its items only; the editable rows hold widgets,
// so the account and name columns are sized to their texts here.
void dialogasientos::ajustarColumnas() {
    const QFontMetrics fm(tableWidget->font());
    for (int c = 0; c < 2; ++c) {
        // 24 pixels are added to the header text and 16 to each cell text to leave room around
        // them.
        int ancho = fm.horizontalAdvance(tableWidget->horizontalHeaderItem(c)->text()) + 24;
        for (int r = 0; r < tableWidget->rowCount(); ++r) {
            const auto* e = qobject_cast<const QLineEdit*>(tableWidget->cellWidget(r, c));
            const QString t = e ? e->text() : (tableWidget->item(r, c) ? tableWidget->item(r, c)->text() : QString());
            ancho = std::max(ancho, fm.horizontalAdvance(t) + 16);
        }
        tableWidget->setColumnWidth(c, ancho);
    }
}

// ---- keys -------------------------------------------------------------------------------

bool dialogasientos::ignore(QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape) return false;
    if (lEdit) {
        // Answering yes saves the entry, and a refused save keeps it open for editing. Answering
        // no returns to browse mode.
        if (confirmar("¿Desea grabar el asiento?", "¿Desea grabar el asiento?", Dialog)) {
            guardar();
        } else {
            // A new entry discarded: the entry with the highest number as the table
            // holds it now, another workstation's included.
            if (nIdModifica_ == 0) nIdActual_ = journal::puntoDePartida(carpetaAnio()).idMayorNumero;
            graba();
        }
        return true;
    }
    // A close request, so the unsaved changes are asked about as when closing.
    Dialog->close();
    return true;
}

bool dialogasientos::teclaFecha(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        detalle->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Up:
        numero->setFocus(Qt::BacktabFocusReason);
        return true;
    default:
        return false;
    }
}

bool dialogasientos::teclaDetalle(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Down) &&
        !aTextEdit.isEmpty())
        aTextEdit.first().cuenta->setFocus();
    return false;
}

void dialogasientos::f1(QKeyEvent* e) {
    // F1 in the number field picks a stored entry while browsing, and a template while an entry is
    // typed.
    if (e->key() == Qt::Key_F1 && numero->hasFocus()) {
        if (!lEdit)
            pickerAsientos();
        else
            pickerPlantillas();
        return;
    }
    if (e->key() == Qt::Key_Control) {
        lCtrl = true;
        return;
    }
    // Control+B in browse mode deletes nothing here: entries are deleted from the
    // entries page, which asks first.
    if (!lEdit && lCtrl && e->key() == Qt::Key_B) return;
    // M turns the shown entry into a modification only when the number is editable and an entry is
    // shown.
    if (!lEdit && e->key() == Qt::Key_M && !numero->isReadOnly() && nIdActual_ > 0) modificar();
}

void dialogasientos::pickerAsientos() {
    QVector<journal::FilaAsiento> filas;
    journal::filasAsientos(carpetaAnio(), &filas);
    if (filas.isEmpty()) return void(Alerta("No hay registros para mostrar", "Lista vacía"));
    selectores::Registros pedido =
        listaNumerada(rutaTabla(carpetaAnio(), "asientos"), campos::asientos::NUMERO, nCurCli, cUsx);
    pedido.campos = QStringList{"numero", "fecha", "detalle", "debe", "haber"};
    pedido.titulos = QStringList{"Número", "Fecha", "Detalle", "Debe", "Haber"};
    // The picker gives a record number, and idDeRegistro turns it into the entry's id; an id of 0
    // or less shows nothing.
    const qint64 id = journal::idDeRegistro(carpetaAnio(), elegirRegistro(pedido));
    if (id > 0) mostrarId(id);
}

void dialogasientos::pickerPlantillas() {
    selectores::Registros pedido =
        listaNumerada(rutaTabla(carpetaAnio(), "asitipo"), campos::asitipo::NUMERO, nCurCli, cUsx);
    pedido.campos = QStringList{"numero", "detalle"};
    pedido.titulos = QStringList{"Número", "Detalle"};
    pedido.agregar = selectores::Registros::Agregar::Oculto;
    pedido.titulo = "Asientos tipo";
    const quint32 recno = elegirRegistro(pedido);
    if (recno > 0) importar(recno);
}

bool dialogasientos::cerrarVentana(QEvent* e) {
    // The event is always reported as handled. Declining the question ignores the close, so the
    // window stays open.
    if (lHuboCambios &&
        !confirmar("Si cierra la ventana perderá los cambios no guardados. ¿Desea continuar?", "Confirmar", Dialog)) {
        e->ignore();
        return true;
    }
    e->accept();
    return true;
}

// ---- templates --------------------------------------------------------------------------

void dialogasientos::guardatipo() {
    // The question comes before any check, so the answer applies even if the template is then
    // refused.
    const bool tambien = confirmar("¿Guardar también como asiento común?", "Confirmación", Dialog);
    calcula();
    QVector<journal::LineaPlantilla> lineas;
    for (int r = 0; r < aTextEdit.size(); ++r)
        lineas << journal::LineaPlantilla{r + 1, aTextEdit[r].cuenta->text(), aTextEdit[r].detalle->toPlainText()};
    QStringList detalles;
    for (const journal::LineaPlantilla& l : lineas) detalles << l.detalle;
    const journal::Razon caracter = journal::caracterNoGuardable(detalle->text(), detalles);
    if (!caracter.ok()) return alerta(caracter);
    int n = 0;
    const Resultado res = journal::Plantillas(carpetaAnio()).guardar(detalle->text(), lineas, &n);
    if (!res.ok()) return void(Alerta(res.error, "Error"));
    // guardar starts a new entry when it succeeds; without it, nuevo discards the grid just saved
    // as a template.
    if (tambien)
        guardar();
    else
        nuevo();
}

void dialogasientos::carga() {
    pickerPlantillas();
}

void dialogasientos::importar(quint32 nRegistro) {
    const journal::Plantilla p = journal::Plantillas(carpetaAnio()).leerRegistro(nRegistro);
    // A record that cannot be read gives recno 0, and nothing changes.
    if (p.recno == 0) return;
    // In browse mode the template starts a new entry: its rows never mix with
    // the entry shown, and M never turns them into a modification of it.
    if (!lEdit) nuevo();
    detalle->setText(p.detalle);
    vaciarGrilla();
    QHash<QString, QString> nombres;
    for (const accounts::Cuenta& c : accounts::Chart(carpetaAnio(), cUsx).cuentas())
        nombres.insert(c.codigo.trimmed(), c.detalle.trimmed());
    for (const journal::LineaPlantilla& l : p.lineas) {
        insertRow(tableWidget->rowCount(), true);
        Fila& f = aTextEdit.last();
        f.cuenta->setText(l.cuenta);
        // The name is looked up with the account as stored in the template, against the chart's
        // trimmed codes.
        f.nombre->setText(nombres.value(l.cuenta));
        f.detalle->setPlainText(l.detalle);
    }
    ajustarColumnas();
    // An imported template counts as unsaved, so closing the window asks first.
    lHuboCambios = true;
    btnCargaTipo->setEnabled(false);
    btntipo->setEnabled(true);
}
