// The entry dialog offscreen, driven by keys: typing, saving, browsing and
// modifying an entry; the save's refusals in their order; the account cell's
// lookup; templates.
#include "dialogo.h"

#include "AsientosTipo.h"
#include "plantillas.h"
#include "recordlist.h"

#include <QApplication>
#include <QTest>

using namespace anio;

namespace {

// The rows a picker lists for the dialog's request.
int filasPedidas(const selectores::Registros& r) {
    return accounts::RecordList(r.tabla, r.campos, r.orden, r.filtro).cargar().size();
}

TEST_F(Dialogo, NuevoGuardarRecorrerModificarGuardar) {
    lista.setColumnCount(6);
    auto d = abrir();
    EXPECT_TRUE(d->lEdit);
    EXPECT_EQ(d->numero->text(), "1");
    EXPECT_EQ(d->fecha->date(), QDate(2024, 1, 1));  // no entry yet: the year's first day
    d->fecha->setDate(QDate(2024, 3, 5));
    enter(d->fecha);
    EXPECT_TRUE(d->detalle->hasFocus());
    escribir(d->detalle, "Venta contado");
    EXPECT_TRUE(d->aTextEdit[0].cuenta->hasFocus());

    escribir(d->aTextEdit[0].cuenta, "1110101");  // undotted code
    EXPECT_EQ(d->aTextEdit[0].cuenta->text(), "1.1.1.01.01");
    EXPECT_TRUE(d->aTextEdit[0].detalle->hasFocus());
    enter(d->aTextEdit[0].detalle);
    escribir(d->aTextEdit[0].debe, "100+50*2");
    EXPECT_EQ(d->aTextEdit[0].debe->text(), "200.00");
    EXPECT_EQ(d->aTextEdit[0].haber->text(), "0.00");
    EXPECT_EQ(d->lbldebe->text(), "        200,00");
    EXPECT_EQ(d->lblsaldo->text(), "200,00d");
    ASSERT_EQ(d->aTextEdit.size(), 2);  // the row passed its check: a new one below
    EXPECT_TRUE(d->aTextEdit[1].cuenta->hasFocus());
    EXPECT_EQ(d->aTextEdit[1].detalle->toPlainText(), "");

    fila(*d, 1, "5", "", "1,5+198,5");  // by alias
    EXPECT_EQ(d->aTextEdit[1].cuenta->text(), "1.1.1.01.02");
    EXPECT_EQ(d->aTextEdit[1].nombre->text(), "Cuenta 1.1.1.01.02");
    EXPECT_EQ(d->aTextEdit[1].haber->text(), "200.00");
    EXPECT_EQ(d->lblsaldo->text(), "0,00");
    ASSERT_EQ(d->aTextEdit.size(), 3);

    QTest::mouseClick(d->btnguardar, Qt::LeftButton);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('|').toStdString();
    const qint64 id = cli.diario(2024).idDeNumero(1);
    ASSERT_GT(id, 0);
    const journal::AsientoGuardado a = cli.diario(2024).leer(id);
    EXPECT_EQ(a.fecha, QDate(2024, 3, 5));
    EXPECT_EQ(a.detalle.trimmed(), "Venta contado");
    ASSERT_EQ(a.lineas.size(), 2);  // the empty third row went
    EXPECT_EQ(a.lineas[0].importe, Centavos(20000));
    EXPECT_EQ(a.lineas[1].importe, Centavos(-20000));
    ASSERT_EQ(lista.topLevelItemCount(), 1);
    EXPECT_EQ(lista.topLevelItem(0)->data(0, Qt::UserRole).toLongLong(), id);
    EXPECT_EQ(lista.topLevelItem(0)->text(2), "2024-03-05");
    // Straight on to the next entry, dated as the last one.
    EXPECT_EQ(d->numero->text(), "2");
    EXPECT_EQ(d->fecha->date(), QDate(2024, 3, 5));
    EXPECT_EQ(d->aTextEdit.size(), 1);

    // Esc, "No": the typing goes and the entry with the highest number is shown.
    responder = false;
    QTest::keyClick(d->widget(), Qt::Key_Escape);
    EXPECT_EQ(preguntas.value(0), "¿Desea grabar el asiento?");
    EXPECT_FALSE(d->lEdit);
    EXPECT_TRUE(d->widget()->isVisible());
    EXPECT_EQ(d->numero->text(), "1");
    ASSERT_EQ(d->tableWidget->rowCount(), 2);
    EXPECT_EQ(d->tableWidget->item(1, 4)->text(), "200.00");
    EXPECT_FALSE(d->btnguardar->isEnabled());

    // Control+B deletes nothing; M modifies the entry shown.
    QTest::keyClick(d->tableWidget, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(cli.diario(2024).leer(id).numero, 1);
    QTest::keyClick(d->tableWidget, Qt::Key_M);
    ASSERT_TRUE(d->lEdit);
    EXPECT_TRUE(d->numero->isReadOnly());
    ASSERT_EQ(d->aTextEdit.size(), 2);
    d->aTextEdit[0].debe->clear();
    escribir(d->aTextEdit[0].debe, "300");
    d->aTextEdit[1].haber->clear();
    escribir(d->aTextEdit[1].haber, "300");
    QTest::mouseClick(d->btnguardar, Qt::LeftButton);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('|').toStdString();
    const journal::AsientoGuardado b = cli.diario(2024).leer(id);
    EXPECT_EQ(b.numero, 1);
    EXPECT_EQ(b.debe, Centavos(30000));
    EXPECT_EQ(lista.topLevelItemCount(), 1);
    EXPECT_EQ(lista.topLevelItem(0)->text(3), "300.00");
    EXPECT_EQ(cli.verificar(2024), QStringList());

    // Closing after typing an amount asks; "No" keeps the window open.
    escribir(d->aTextEdit[0].cuenta, "1110101");
    enter(d->aTextEdit[0].detalle);
    escribir(d->aTextEdit[0].debe, "1");
    responder = false;
    d->widget()->close();
    EXPECT_EQ(preguntas.last(), "Si cierra la ventana perderá los cambios no guardados. ¿Desea continuar?");
    EXPECT_TRUE(d->widget()->isVisible());
}

TEST_F(Dialogo, BusquedaDeCuenta) {
    auto d = abrir();
    d->elegirModo = [&](const QString& codigo, int alias) {
        preguntas << QString("%1 %2").arg(codigo).arg(alias);
        return 1;
    };
    const struct {
        const char* texto;
        const char* cuenta;  // the cell afterwards
        const char* pregunta;
        const char* alerta;
    } casos[] = {
        {"1.1.1.01.01", "1.1.1.01.01", "", ""},
        {"1110102", "1.1.1.01.02", "", ""},
        {"5", "1.1.1.01.02", "", ""},
        {"12", "2.1.1.01.01", "1.2.0.00.00 12", ""},  // both: the box; the alias chosen
        {"1.1.1.01", "1.1.1.01", "", "La cuenta solicitada no existe"},  // a summary account
        {"77", "77", "", "La cuenta solicitada no existe"},
    };
    for (const auto& c : casos) {
        preguntas.clear();
        alertas.clear();
        d->aTextEdit[0].cuenta->clear();
        escribir(d->aTextEdit[0].cuenta, c.texto);
        EXPECT_EQ(d->aTextEdit[0].cuenta->text(), c.cuenta) << c.texto;
        EXPECT_EQ(preguntas.join(""), c.pregunta) << c.texto;
        EXPECT_EQ(alertas.join(""), c.alerta) << c.texto;
    }
}

// F1 in the number field in browse mode: the entries picker; Enter on a number.
TEST_F(Dialogo, ElegirYBuscarAsientos) {
    auto d = abrir(true);
    d->graba();  // browse mode on a year without entries
    d->numero->setFocus();
    QTest::keyClick(d->numero, Qt::Key_F1);
    EXPECT_EQ(alertas.value(0), "No hay registros para mostrar");
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 4))
                    .ok());
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 2, 9), {debe("1.1.1.01.01", 900), haber("2.1.1.01.01", 900)}, 9))
                    .ok());
    quint32 recno9 = 0;
    d->elegirRegistro = [&](const selectores::Registros& r) {
        EXPECT_EQ(filasPedidas(r), 2);
        dbserver t(QDir(cli.year(2024)).filePath("asientos"), QDir(cli.year(2024)).filePath("asientos"));
        t.setOrder("numero");
        EXPECT_TRUE(t.seek(qlonglong(9)));
        return recno9 = t.RecNo();
    };
    QTest::keyClick(d->numero, Qt::Key_F1);
    EXPECT_GT(recno9, 0u);
    EXPECT_EQ(d->numero->text(), "9");
    EXPECT_EQ(d->tableWidget->item(0, 3)->text(), "9.00");
    d->numero->setText("4");
    enter(d->numero);
    EXPECT_EQ(d->idMostrado(), cli.diario(2024).idDeNumero(4));
    d->numero->setText("5");
    enter(d->numero);
    EXPECT_EQ(alertas.last(), "No existe el asiento indicado");
}

// A stored date outside the year cannot be shown in the modification's date
// field: the user is told which date a save would store.
TEST_F(Dialogo, FechaGuardadaFueraDelEjercicio) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 1));
    ASSERT_TRUE(g.ok());
    {
        dbserver t(QDir(cli.year(2024)).filePath("asientos"), QDir(cli.year(2024)).filePath("asientos"));
        t.setOrder("id");
        ASSERT_TRUE(t.seek(qlonglong(g.id)));
        ASSERT_TRUE(t.RLock());
        t.set("FECHA", QDate(2023, 12, 30));
    }
    auto d = abrir(true);
    d->mostrarId(g.id);
    EXPECT_EQ(d->fecha->date(), QDate(2023, 12, 30));  // browse shows it as stored
    EXPECT_TRUE(alertas.isEmpty());
    d->modificar();
    EXPECT_EQ(alertas.value(0),
              "La fecha del asiento (30/12/2023) está fuera del ejercicio; se muestra 01/01/2024. "
              "Verifíquela antes de guardar");
}

TEST_F(Dialogo, RechazosDelGuardadoEnSuOrden) {
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 1))
                    .ok());
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 2))
                    .ok());
    using Filas = QVector<QStringList>;  // account, debit, credit
    const struct {
        Filas filas;
        const char* alerta;
        int filasQuedan;  // rows of the grid afterwards
        int marcada;  // the row whose account or amount turns yellow, -1 for none
    } casos[] = {
        {{{"9.9.9.99.99", "5", ""}, {"1.1.1.01.00", "", "5"}}, "Hay una cuenta incorrecta", 2, 1},
        {{{"1.1.1.01.00", "5", ""}, {"2.1.1.01.01", "", "9"}}, "Hay una cuenta no imputable", 2, 0},
        {{{"1.1.1.01.01", "5+ ", ""}, {"2.1.1.01.01", "", "9"}}, "Hay un importe incompleto", 2, 0},
        {{{"1.1.1.01.01", "100000000000", ""}, {"2.1.1.01.01", "", "1"}}, "Hay un importe demasiado grande", 2, 0},
        {{{"1.1.1.01.01", "100", ""}, {"2.1.1.01.01", "", "99.99"}, {"1.1.1.01.02", "", ""}},
         "No puede guardar un asiento con saldo distinto de cero", 2, -1},
        {{{"1.1.1.01.01", "0", ""}, {"2.1.1.01.01", "", "0.00"}},
         "No se puede guardar un asiento con debe y haber en cero", 0, -1},
        {{{"1.1.1.01.01", "7", ""}, {"2.1.1.01.01", "", "7"}},
         "El número 1 ya está en uso. Se guardará el asiento con número 3", 1, -1},  // saved: a new entry
    };
    for (const auto& c : casos) {
        auto d = abrir();
        d->numero->setText("1");
        d->fecha->setDate(QDate(2024, 4, 1));
        d->tableWidget->setRowCount(0);
        d->aTextEdit.clear();
        for (const QStringList& f : c.filas) d->insertRow(d->tableWidget->rowCount(), true, {f[0], "", "", f[1], f[2]});
        d->calcula();
        alertas.clear();
        padres.clear();
        QTest::mouseClick(d->btnguardar, Qt::LeftButton);
        EXPECT_EQ(alertas.join('|'), c.alerta);
        EXPECT_EQ(padres, QList<QObject*>({d->widget()})) << c.alerta;  // over the dialog, not the screen
        if (c.marcada >= 0) {
            const auto& f = d->aTextEdit[c.marcada];
            const bool importe = QString(c.alerta).contains("importe");
            EXPECT_EQ((importe ? f.debe : f.cuenta)->styleSheet(), dialogasientos::kEstiloAviso) << c.alerta;
            for (int r = 0; r < d->aTextEdit.size(); ++r)
                if (r != c.marcada) {
                    EXPECT_EQ(d->aTextEdit[r].cuenta->styleSheet(), "") << c.alerta;
                }
        }
        EXPECT_EQ(d->tableWidget->rowCount(), c.filasQuedan) << c.alerta;
    }
    EXPECT_EQ(cli.diario(2024).idDeNumero(3) > 0, true);
    EXPECT_EQ(cli.contadores(2024), "3/3");

    // A modification of an entry deleted meanwhile; then a closed year.
    auto d = abrir(true);
    d->mostrarId(cli.diario(2024).idDeNumero(2));
    d->modificar();
    ASSERT_TRUE(cli.diario(2024).eliminarAsiento(cli.diario(2024).idDeNumero(2)).ok());
    alertas.clear();
    QTest::mouseClick(d->btnguardar, Qt::LeftButton);
    EXPECT_EQ(alertas.join('|'),
              "No se puede modificar el asiento ya que el mismo fue eliminado. Por favor cree un asiento nuevo");
    cli.periodo(2024, [](dbserver& t) { t.set("CERRADO", true); });
    alertas.clear();
    QTest::mouseClick(d->btnguardar, Qt::LeftButton);
    EXPECT_EQ(alertas.join('|'), "No se puede guardar el asiento ya que el ejercicio está cerrado");
    // View only: M on an entry of a closed year that was not migrated.
    auto v = abrir(true);
    v->mostrarId(cli.diario(2024).idDeNumero(1));
    QTest::keyClick(v->tableWidget, Qt::Key_M);
    EXPECT_FALSE(v->lEdit);
    EXPECT_FALSE(v->btnguardar->isEnabled());
    EXPECT_TRUE(v->detalle->isReadOnly());
}

// What another workstation did, as the table holds it now: after a discarded new
// entry the highest number shown is its entry; M on an entry it deleted says so
// at once and lists the entries again.
TEST_F(Dialogo, AsientosDeOtraTerminal) {
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 1))
                    .ok());
    auto d = abrir();
    const journal::Guardado otra = cli.diario(2024).guardar(
        asiento(QDate(2024, 5, 1), {debe("1.1.1.01.01", 700), haber("2.1.1.01.01", 700)}, 7));
    ASSERT_TRUE(otra.ok());
    responder = false;
    QTest::keyClick(d->widget(), Qt::Key_Escape);
    EXPECT_EQ(d->idMostrado(), otra.id);
    EXPECT_EQ(d->numero->text(), "7");
    EXPECT_EQ(d->fecha->date(), QDate(2024, 5, 1));

    ASSERT_TRUE(cli.diario(2024).eliminarAsiento(otra.id).ok());
    lista.setColumnCount(6);
    alertas.clear();
    padres.clear();
    QTest::keyClick(d->tableWidget, Qt::Key_M);
    EXPECT_EQ(alertas, QStringList({"No se puede modificar el asiento ya que el mismo fue eliminado. "
                                    "Por favor cree un asiento nuevo"}));
    EXPECT_EQ(padres, QList<QObject*>({d->widget()}));
    EXPECT_FALSE(d->lEdit);
    EXPECT_FALSE(d->numero->isReadOnly());
    ASSERT_EQ(lista.topLevelItemCount(), 1);
    EXPECT_EQ(lista.topLevelItem(0)->text(0), "1");
}

// A character the tables cannot hold is refused before the save, named with the
// place it is in, and nothing is stored in its stead; letters they hold are kept.
TEST_F(Dialogo, CaracteresQueLasTablasNoGuardan) {
    const struct {
        const char* detalle;
        const char* detalleLinea2;
        bool plantilla;    // saved as a template instead of an entry
        const char* alerta;  // empty: saved as typed
    } casos[] = {
        {"Cobro € (10%)", "", false,
         "No se puede guardar el carácter € (U+20AC) del detalle del asiento. Cámbielo por otro"},
        {"Cobro", "uno — dos", false,
         "No se puede guardar el carácter — (U+2014) del detalle de la línea 2. Cámbielo por otro"},
        {"Cobro", "ok 😀", true,
         "No se puede guardar el carácter 😀 (U+1F600) del detalle de la línea 2. Cámbielo por otro"},
        {"Sueldos 会计", "", true,
         "No se puede guardar el carácter 会 (U+4F1A) del detalle del asiento. Cámbielo por otro"},
        {"Cañería ¿sí? ¡ya! º ª ü", "Peña Ñandú", false, ""},
    };
    int guardados = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.detalle);
        auto d = abrir();
        d->fecha->setDate(QDate(2024, 4, 1));
        d->detalle->setText(QString::fromUtf8(c.detalle));
        d->tableWidget->setRowCount(0);
        d->aTextEdit.clear();
        d->insertRow(0, true, {"1.1.1.01.01", "", "", "5", ""});
        d->insertRow(1, true, {"2.1.1.01.01", "", QString::fromUtf8(c.detalleLinea2), "", "5"});
        d->calcula();
        alertas.clear();
        responder = false;  // a template only
        QTest::mouseClick(c.plantilla ? d->btntipo : d->btnguardar, Qt::LeftButton);
        EXPECT_EQ(alertas.join('|'), QString::fromUtf8(c.alerta));
        if (*c.alerta) {
            EXPECT_EQ(d->detalle->text(), QString::fromUtf8(c.detalle)) << "what was typed stays to be changed";
            continue;
        }
        const journal::AsientoGuardado a = cli.diario(2024).leer(cli.diario(2024).idDeNumero(++guardados));
        EXPECT_EQ(a.detalle.trimmed(), QString::fromUtf8(c.detalle));
        ASSERT_EQ(a.lineas.size(), 2);
        EXPECT_EQ(a.lineas[1].detalle.trimmed(), QString::fromUtf8(c.detalleLinea2));
    }
    EXPECT_EQ(guardados, 1);
    EXPECT_EQ(cli.diario(2024).idDeNumero(2), 0);
    EXPECT_EQ(journal::Plantillas(cli.year(2024)).leer(1).recno, 0u);
}

TEST_F(Dialogo, Plantillas) {
    auto d = abrir();
    d->detalle->setText("Sueldos");
    d->tableWidget->setRowCount(0);
    d->aTextEdit.clear();
    d->insertRow(0, true, {"", "", "", "", ""});
    d->insertRow(1, true, {"1.1.1.01.01", "", "uno", "", ""});
    d->insertRow(2, true, {"2.1.1.01.01", "", "dos", "", ""});
    EXPECT_TRUE(d->btntipo->isEnabled());
    responder = false;  // not as an entry too
    QTest::mouseClick(d->btntipo, Qt::LeftButton);
    EXPECT_EQ(preguntas.value(0), "¿Guardar también como asiento común?");
    const journal::Plantilla t = journal::Plantillas(cli.year(2024)).leer(1);
    ASSERT_EQ(t.lineas.size(), 2);
    EXPECT_EQ(t.lineas[0].item, 2);
    EXPECT_EQ(d->aTextEdit.size(), 1);  // a new empty entry
    EXPECT_EQ(d->detalle->text(), "");

    // Loaded into the new entry through the picker.
    d->elegirRegistro = [&](const selectores::Registros& r) {
        EXPECT_EQ(filasPedidas(r), 1);
        return t.recno;
    };
    QTest::mouseClick(d->btnCargaTipo, Qt::LeftButton);
    EXPECT_EQ(d->detalle->text(), "Sueldos");
    ASSERT_EQ(d->aTextEdit.size(), 2);
    EXPECT_EQ(d->aTextEdit[1].cuenta->text(), "2.1.1.01.01");
    EXPECT_EQ(d->aTextEdit[1].nombre->text(), "Cuenta 2.1.1.01.01");
    EXPECT_EQ(d->aTextEdit[1].detalle->toPlainText(), "dos");
    EXPECT_TRUE(d->lHuboCambios);
    EXPECT_FALSE(d->btnCargaTipo->isEnabled());

    // The templates window: the list, one template's lines, deletion.
    AsientosTipo v(cli.year(2024));
    ASSERT_EQ(v.tree_asientos->topLevelItemCount(), 1);
    EXPECT_EQ(v.tree_asientos->topLevelItem(0)->text(1), "Sueldos");
    v.visualizarAsiento(1);
    ASSERT_EQ(v.tree_movimientos->topLevelItemCount(), 2);
    EXPECT_EQ(v.tree_movimientos->topLevelItem(1)->text(1), "Cuenta 2.1.1.01.01");
    EXPECT_TRUE(v.frame_asientos->isHidden());
    v.atras();
    v.tree_asientos->setCurrentItem(v.tree_asientos->topLevelItem(0));
    responder = true;
    QTest::mouseClick(v.btn_eliminar, Qt::LeftButton);
    EXPECT_EQ(preguntas.last(), "¿Desea dar de baja el asiento tipo 1?");
    EXPECT_EQ(v.tree_asientos->topLevelItemCount(), 0);
    EXPECT_EQ(journal::Plantillas(cli.year(2024)).leer(1).recno, 0u);
}

TEST_F(Dialogo, GrillaDetalleYFilasBorradas) {
    auto d = abrir();
    d->tableWidget->setRowCount(0);
    d->aTextEdit.clear();
    for (int i = 0; i < 3; ++i) d->insertRow(i, true, {"1.1.1.01.01", "", QString("d%1").arg(i), "", ""});
    d->aTextEdit[1].cuenta->setFocus();
    QTest::mouseClick(d->btndelmov, Qt::LeftButton);
    ASSERT_EQ(d->aTextEdit.size(), 2);
    EXPECT_EQ(d->aTextEdit[1].detalle->toPlainText(), "d2");
    // The old third row, now second, keeps the limit of 30 characters.
    d->aTextEdit[1].detalle->setPlainText(QString(45, 'x'));
    EXPECT_EQ(d->aTextEdit[1].detalle->toPlainText(), QString(30, 'x'));
    // 10/0 is 0: the focus goes to the credit cell.
    escribir(d->aTextEdit[1].debe, "10/0");
    EXPECT_EQ(d->aTextEdit[1].debe->text(), "0.00");
    EXPECT_TRUE(d->aTextEdit[1].haber->hasFocus());
    // An amount on the last row whose account is empty adds no row.
    d->aTextEdit[1].cuenta->clear();
    escribir(d->aTextEdit[1].haber, "12.5+");
    EXPECT_EQ(d->aTextEdit[1].haber->text(), "12.50");
    EXPECT_EQ(d->aTextEdit.size(), 2);
    // An incomplete amount stays as typed, marked.
    d->aTextEdit[0].debe->setText("-");
    enter(d->aTextEdit[0].debe);
    EXPECT_EQ(d->aTextEdit[0].debe->text(), "-");
    EXPECT_EQ(d->aTextEdit[0].debe->styleSheet(), dialogasientos::kEstiloAviso);
}

// The running totals are the sum of the cells however an amount is changed and the
// cell left: to 0 as well, and by a click elsewhere as well as by Enter.
TEST_F(Dialogo, TotalesSiempreSumaDeLasCeldas) {
    struct Caso {
        const char* nombre;
        const char* importe;
        bool conEnter;
        const char *debe, *saldo;
    } casos[] = {
        {"cero", "0", true, "         70,00", "30,00h"},
        {"division por cero", "10/0", true, "         70,00", "30,00h"},
        {"otro importe", "5", true, "         75,00", "25,00h"},
        {"cero y clic en otra celda", "0", false, "         70,00", "30,00h"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto d = abrir();
        fila(*d, 0, "1110101", "70", "");
        fila(*d, 1, "1110102", "", "70");
        fila(*d, 2, "1110101", "30", "");
        fila(*d, 3, "1110102", "", "30");
        ASSERT_EQ(d->lbldebe->text(), "        100,00");
        ASSERT_EQ(d->lblsaldo->text(), "0,00");
        QLineEdit* celda = d->aTextEdit[2].debe;
        celda->setFocus();
        celda->selectAll();
        QTest::keyClicks(celda, c.importe);
        if (c.conEnter)
            enter(celda);
        else
            QTest::mouseClick(d->aTextEdit[0].detalle->viewport(), Qt::LeftButton);
        EXPECT_FALSE(celda->hasFocus());
        EXPECT_EQ(d->lbldebe->text(), QString(c.debe));
        EXPECT_EQ(d->lblhaber->text(), "        100,00");
        EXPECT_EQ(d->lblsaldo->text(), QString(c.saldo));
    }
}

// However a debit cell is left (Tab, Enter, a click on another cell, another
// window taking the focus), the totals are those of its text, an emptied cell or
// a lone "-" too. Left for another cell of the dialog it shows its amount as
// Enter does; another window leaves it as typed.
TEST_F(Dialogo, TotalesAlDejarLaCeldaDeCualquierModo) {
    enum Modo { Tab, Enter, Clic, OtraVentana };
    const struct {
        const char* texto;
        const char* formateado;  // the cell's text left for another cell
        const char *debe, *saldo;
    } textos[] = {
        {"", "0.00", "          0,00", "0,00"},
        {"-", "-", "          0,00", "0,00"},
        {"250", "250.00", "        250,00", "250,00d"},
        {"100+50", "150.00", "        150,00", "150,00d"},
    };
    QWidget otra;
    for (Modo modo : {Tab, Enter, Clic, OtraVentana}) {
        for (const auto& t : textos) {
            SCOPED_TRACE(QString("modo %1, texto '%2'").arg(int(modo)).arg(t.texto).toStdString());
            auto d = abrir();
            fila(*d, 0, "1110101", "100", "");
            ASSERT_EQ(d->lbldebe->text(), "        100,00");
            ASSERT_EQ(d->lblsaldo->text(), "100,00d");
            QLineEdit* celda = d->aTextEdit[0].debe;
            celda->setFocus();
            celda->selectAll();
            QTest::keyClick(celda, Qt::Key_Backspace);
            QTest::keyClicks(celda, t.texto);
            ASSERT_EQ(celda->text(), QString(t.texto));
            switch (modo) {
            case Tab: QTest::keyClick(celda, Qt::Key_Tab); break;
            case Enter: enter(celda); break;
            case Clic: QTest::mouseClick(d->aTextEdit[0].detalle->viewport(), Qt::LeftButton); break;
            case OtraVentana:
                otra.show();
                QApplication::setActiveWindow(&otra);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&otra));
                break;
            }
            EXPECT_EQ(d->lbldebe->text(), QString(t.debe));
            EXPECT_EQ(d->lblhaber->text(), "          0,00");
            EXPECT_EQ(d->lblsaldo->text(), QString(t.saldo));
            EXPECT_EQ(celda->text(), QString(modo == OtraVentana ? t.texto : t.formateado));
            otra.hide();
        }
    }
}

}  // namespace
