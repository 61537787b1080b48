// The main window's client and fiscal-year work, driven as a user drives it: the
// wizard typed into and clicked through, the sidebar lists clicked, the message
// boxes answered through the message hook. What ends up on disk is read back by
// dbfread.
#include "ppal.h"

#include "altacliente.h"
#include "archivos.h"
#include "clientes.h"
#include "configuracion.h"
#include "ejercicios.h"
#include "enuso.h"
#include "dbfread.h"
#include "programfolder.h"

#include <dbserver.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using testsupport::dbfread::records;

struct Cliente {
    QString codigo;
    QString nombre;
    QString cuit;  // the eleven digits as typed; the input mask adds the dashes
    QDate inicio;
    QDate fin;
    QString mascara;
};

// Valid check digits: 20-12345678 weighs 148 (digit 6), 30-71111111 weighs 65 (digit 1).
const Cliente Acme{"ACME", "Acme SA", "20123456786", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
const Cliente Beta{"BETA", "Beta SRL", "30711111111", {2024, 7, 1}, {2025, 6, 30}, "1.1.1.01.00"};

// What the message boxes were asked, and how they are answered.
struct Cajas {
    QStringList alertas;
    QStringList preguntas;
    bool respuesta = true;
    messages::ScopedHook hook{messages::MessageHook{
        [this](const QString& t, const QString&) { alertas << t; },
        [this](const QString& t, const QString&, QObject*) {
            preguntas << t;
            return respuesta;
        },
        {}}};
};

class VentanaClientes : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("NUMEROVA_TERMINAL", "PUESTO-1");
        ASSERT_TRUE(QDir::setCurrent(programa.path()));
        abrir();
    }
    void TearDown() override { p.reset(); }

    void abrir() {
        p.reset();
        QDir::setCurrent(programa.path());
        p = std::make_unique<ppal>(false);
        p->resize(1100, 700);
        p->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p->MainWindow));
        QApplication::setActiveWindow(p->MainWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(p->MainWindow));
    }

    void escribir(QLineEdit* campo, const QString& texto) {
        campo->clear();
        campo->setFocus();
        campo->home(false);
        QTest::keyClicks(campo, texto);
    }

    // Types a client into the three pages, stopping at the first page whose
    // error label speaks. Returns that page (0 when the save went through, or
    // when `guardar` is false and the last page is filled but not confirmed).
    int cargar(const Cliente& c, bool guardar = true) {
        QTest::mouseClick(p->side_btnAgregarCliente, Qt::LeftButton);
        escribir(p->altaCliente_linecodigo, c.codigo);
        escribir(p->altaCliente_linenombre, c.nombre);
        escribir(p->altaCliente_linedireccion, "Belgrano 100");
        p->altaCliente_comboProvi->setCurrentIndex(p->altaCliente_comboProvi->findData("A"));
        escribir(p->altaCliente_linecodigopostal, "4400");
        QTest::mouseClick(p->altaCliente1_btnSiguiente, Qt::LeftButton);
        if (!p->altaCliente1_lblObligatorio->text().isEmpty()) return 1;
        escribir(p->altaCliente_linecuit, c.cuit);
        QTest::mouseClick(p->altaCliente2_btnSiguiente, Qt::LeftButton);
        if (!p->altaCliente2_lblObligatorio->text().isEmpty()) return 2;
        // Leaving the start date proposes an end, which the end date then overwrites.
        p->altaCliente_linefechaini->setFocus();
        p->altaCliente_linefechaini->setDate(c.inicio);
        p->altaCliente_linefechafin->setFocus();
        p->altaCliente_linefechafin->setDate(c.fin);
        escribir(p->altaCliente_linemascara, c.mascara);
        if (!guardar) return 0;
        QTest::mouseClick(p->altaCliente3_btnSiguiente, Qt::LeftButton);
        if (!p->altaCliente1_lblObligatorio->text().isEmpty()) return 1;
        if (!p->altaCliente2_lblObligatorio->text().isEmpty()) return 2;
        if (!p->altaCliente3_lblObligatorio->text().isEmpty()) return 3;
        return 0;
    }

    // Another workstation stores client "Otro N" with this code and CUIT.
    void otroCliente(const QString& codigo, const QString& cuit, int n) {
        altacliente::DatosCliente d;
        d.codigo = codigo;
        d.nombre = QString("Otro %1").arg(n);
        d.cuit = cuit;
        d.fechaIni = {2024, 1, 1};
        d.fechaFin = {2024, 12, 31};
        d.mascara = "1.1.1.01.00";
        int id = 0;
        EXPECT_TRUE(clientes::Clientes(programa.path()).agregar(d, false, &id).ok());
    }

    QString archivo(const QString& relativo) const { return programa.file(relativo); }
    QString dbf(const QString& relativo) const { return archivo(relativo + ".dbf"); }

    testsupport::ProgramFolder programa;
    std::unique_ptr<ppal> p;
};

QJsonObject unico(const QJsonArray& filas) {
    EXPECT_EQ(filas.size(), 1);
    return filas.isEmpty() ? QJsonObject() : filas.first().toObject();
}

TEST_F(VentanaClientes, TheFirstClientThroughTheWizardWithTheBaseChart) {
    Cajas cajas;
    ASSERT_TRUE(p->frame_altacliente1->isVisibleTo(p->MainWindow));
    ASSERT_EQ(cargar(Acme), 0);
    EXPECT_EQ(cajas.preguntas, QStringList{"¿Desea importar un plan de cuentas base?"});
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join("; ").toStdString();

    // The window: the client and year current, the chart page, the list open.
    EXPECT_EQ(p->nCurCli, 1);
    EXPECT_EQ(p->nPeriodoActual, 2024);
    EXPECT_TRUE(p->btnPlan->isEnabled());
    EXPECT_TRUE(p->altaCliente1_btnVolver->isEnabled());
    EXPECT_TRUE(p->frame_plandecuentas->isVisibleTo(p->MainWindow));
    EXPECT_EQ(p->side_lblCliente->text(), "Acme SA");
    EXPECT_EQ(p->side_lblPeriodo->text(), "PERÍODO 2024");
    EXPECT_FALSE(p->frame_clientes->isHidden());
    EXPECT_EQ(p->hBotones.keys(), QList<int>{1});
    EXPECT_EQ(p->hBotones[1]->text(), "1 - Acme SA");
    EXPECT_EQ(p->altaCliente_linecodigo->text(), "") << "the wizard was cleared";
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(archivo("1/2024")).canonicalPath());

    // The tables, as another reader sees them.
    EXPECT_EQ(unico(records(dbf("lastusu")))["ID"].toInt(), 1);
    const QJsonObject u = unico(records(dbf("usuario")));
    EXPECT_EQ(u["ID"].toInt(), 1);
    EXPECT_EQ(u["CODIGO"].toString(), "ACME");
    EXPECT_EQ(u["NOMBRE"].toString(), "Acme SA");
    EXPECT_EQ(u["CUIT"].toString(), "20-12345678-6");
    EXPECT_EQ(u["CODPROVI"].toString(), "A");
    EXPECT_EQ(u["CODPOST"].toInt(), 4400);
    EXPECT_EQ(u["USX"].toInt(), 111220);
    EXPECT_EQ(u["FECHAINI"].toString(), "2024-01-01");
    EXPECT_EQ(u["FECHAFIN"].toString(), "2024-12-31");
    const QJsonObject cfg = unico(records(dbf("config")));
    EXPECT_EQ(cfg["WORKSTAT"].toString(), "PUESTO-1");
    EXPECT_EQ(cfg["ULTCLIENTE"].toInt(), 1);
    const QJsonObject per = unico(records(dbf("1/periodo")));
    EXPECT_EQ(per["PERIODO"].toInt(), 2024);
    EXPECT_EQ(per["FECHAINI"].toString(), "2024-01-01");
    EXPECT_EQ(per["FECHAFIN"].toString(), "2024-12-31");
    EXPECT_TRUE(per["PERACTUAL"].toBool());
    EXPECT_TRUE(QFile::exists(archivo("1/periodo.cdx")));

    for (const char* t : {"asientos", "asimovim", "asitipo", "movitipo", "balance", "configen", "planctas"}) {
        EXPECT_TRUE(QFile::exists(archivo(QString("1/2024/%1.dbf").arg(t)))) << t;
        EXPECT_TRUE(QFile::exists(archivo(QString("1/2024/%1.cdx").arg(t)))) << t;
    }
    for (const char* t : {"asimovim.fpt", "movitipo.fpt"})
        EXPECT_TRUE(QFile::exists(archivo(QString("1/2024/") + t))) << t;
    const QJsonArray plan = records(dbf("1/2024/planctas"));
    EXPECT_GT(plan.size(), 5);
    EXPECT_EQ(plan, records(dbf("0/planctas/planctas")));
    EXPECT_EQ(records(dbf("1/2024/configen")), records(dbf("0/planctas/configen")));

    // Every table says in its header whether its index file is there, so other
    // programs open the one it has and do not look for one it lacks.
    QDirIterator tablas(programa.path(), {"*.dbf"}, QDir::Files, QDirIterator::Subdirectories);
    int conIndice = 0;
    while (tablas.hasNext()) {
        const QString t = tablas.next();
        QFile f(t);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const bool marcada = quint8(f.read(32).at(28)) & 0x01;
        const bool tieneIndice = QFile::exists(t.left(t.size() - 4) + ".cdx");
        EXPECT_EQ(marcada, tieneIndice) << t.toStdString();
        conIndice += tieneIndice;
    }
    EXPECT_GT(conIndice, 10);
}

TEST_F(VentanaClientes, AnotherMaskIsNotAskedAboutAndStartsWithAnEmptyChart) {
    Cajas cajas;
    Cliente c = Acme;
    c.mascara = "1.1.1.1.01";
    ASSERT_EQ(cargar(c), 0);
    EXPECT_TRUE(cajas.preguntas.isEmpty());
    EXPECT_EQ(unico(records(dbf("usuario")))["USX"].toInt(), 111120);
    EXPECT_TRUE(records(dbf("1/2024/planctas")).isEmpty());
}

// Each bad input stops at its page with its message, and nothing is stored.
TEST_F(VentanaClientes, TheWizardsErrorLabels) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    struct Caso {
        const char* que;
        Cliente cliente;
        int pagina;
        QString texto;
    };
    auto con = [](auto cambio) {
        Cliente c = Beta;
        cambio(c);
        return c;
    };
    const std::vector<Caso> casos = {
        {"blank code", con([](Cliente& c) { c.codigo = "   "; }), 1, altacliente::kFaltanObligatorios},
        {"no name", con([](Cliente& c) { c.nombre = ""; }), 1, altacliente::kFaltanObligatorios},
        {"code taken", con([](Cliente& c) { c.codigo = "ACME"; }), 1,
         QString(altacliente::kCodigoExiste) + "Acme SA"},
        {"CUIT taken", con([](Cliente& c) { c.cuit = Acme.cuit; }), 2,
         QString(altacliente::kCuitExiste) + "Acme SA"},
        {"ten digits", con([](Cliente& c) { c.cuit = "3071111111"; }), 2, altacliente::kCuitIncompleto},
        {"empty CUIT", con([](Cliente& c) { c.cuit = ""; }), 2, altacliente::kCuitIncompleto},
        {"zeros", con([](Cliente& c) { c.cuit = "00000000000"; }), 2, altacliente::kCuitInvalido},
        {"check digit", con([](Cliente& c) { c.cuit = "20123456785"; }), 2, altacliente::kCuitInvalido},
        {"same day", con([](Cliente& c) { c.fin = c.inicio; }), 3, altacliente::kFinAntesDeInicio},
        {"a day too long", con([](Cliente& c) { c.inicio = {2023, 1, 1}; c.fin = {2024, 1, 1}; }), 3,
         altacliente::kMasDeUnAnio},
        {"no mask", con([](Cliente& c) { c.mascara = ""; }), 3, altacliente::kSinMascara},
        {"mask without dots", con([](Cliente& c) { c.mascara = "123"; }), 3, altacliente::kMascaraInvalida},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        for (QLabel* l : {p->altaCliente1_lblObligatorio, p->altaCliente2_lblObligatorio,
                          p->altaCliente3_lblObligatorio})
            l->clear();
        EXPECT_EQ(cargar(c.cliente), c.pagina);
        QLabel* etiquetas[] = {p->altaCliente1_lblObligatorio, p->altaCliente2_lblObligatorio,
                               p->altaCliente3_lblObligatorio};
        QFrame* paginas[] = {p->frame_altacliente1, p->frame_altacliente2, p->frame_altacliente3};
        EXPECT_EQ(etiquetas[c.pagina - 1]->text(), c.texto);
        EXPECT_TRUE(paginas[c.pagina - 1]->isVisibleTo(p->MainWindow));
        EXPECT_EQ(p->altaCliente_linenombre->text(), c.cliente.nombre) << "fields stay as typed";
    }
    EXPECT_EQ(records(dbf("usuario")).size(), 1);
    EXPECT_EQ(unico(records(dbf("lastusu")))["ID"].toInt(), 1);
    EXPECT_TRUE(cajas.alertas.isEmpty());
}

// Another workstation stores a client with the same code or CUIT after the
// wizard's own check: the save refuses it before the question when it is there
// already, after the answer when it came while the question was up; either way
// nothing is stored, the wizard is cleared and the page stays where it was.
TEST_F(VentanaClientes, ACodeOrCuitTakenMeanwhileIsRefusedBeforeTheQuestion) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    struct Caso {
        const char* que;
        Cliente asistente;
        const char* codigoOtro;
        const char* cuitOtro;
        bool mientrasPregunta;
        QString aviso;
    };
    const Cliente c1{"C1", "Uno SA", "20333333334", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
    const Cliente c2{"C2", "Dos SA", "20444444445", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
    const Cliente c3{"C3", "Tres SA", "27555555550", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
    const std::vector<Caso> casos = {
        {"code, before", c1, "C1", "23-66666666-6", false, QString(altacliente::kCodigoExiste) + "Otro 1"},
        {"CUIT, before", c2, "X2", "20-44444444-5", false, QString(altacliente::kCuitExiste) + "Otro 2"},
        {"code, while asked", c3, "C3", "30-71111111-1", true, QString(altacliente::kCodigoExiste) + "Otro 3"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        ++n;
        cajas.alertas.clear();
        cajas.preguntas.clear();
        auto otro = [&] { otroCliente(c.codigoOtro, c.cuitOtro, n); };
        const std::size_t antes = records(dbf("usuario")).size();
        if (c.mientrasPregunta) {
            messages::MessageHook hook{[&](const QString& t, const QString&) { cajas.alertas << t; },
                                       [&](const QString& t, const QString&, QObject*) {
                                           cajas.preguntas << t;
                                           otro();
                                           return true;
                                       },
                                       {}};
            messages::ScopedHook scoped(hook);
            ASSERT_EQ(cargar(c.asistente), 0);
            EXPECT_EQ(cajas.preguntas, QStringList{"¿Desea importar un plan de cuentas base?"});
        } else {
            ASSERT_EQ(cargar(c.asistente, false), 0);
            otro();
            p->agregarCliente();
            EXPECT_TRUE(cajas.preguntas.isEmpty());
        }
        EXPECT_EQ(cajas.alertas, QStringList{c.aviso});
        EXPECT_EQ(std::size_t(records(dbf("usuario")).size()), antes + 1) << "only the other workstation's";
        EXPECT_EQ(p->nCurCli, 1);
        EXPECT_EQ(p->side_lblCliente->text(), "Acme SA");
        EXPECT_TRUE(p->frame_altacliente3->isVisibleTo(p->MainWindow));
        EXPECT_FALSE(p->frame_plandecuentas->isVisibleTo(p->MainWindow));
        EXPECT_EQ(p->altaCliente_linecodigo->text(), "") << "the wizard was cleared";
        EXPECT_EQ(p->hBotones.size(), n + 1) << "the list rebuilt";
    }
}

// The same taken code or CUIT met by the wizard's last button, whose check looks
// before the save does: the wizard goes back to the page of the field with the
// message, keeps what was typed, and the list shows the other workstation's client.
TEST_F(VentanaClientes, ACodeOrCuitTakenMeanwhileShowsTheOtherClientInTheList) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    struct Caso {
        const char* que;
        Cliente asistente;
        const char *codigoOtro, *cuitOtro;
        QFrame* pagina;
        QLabel* etiqueta;
        QString aviso;
    };
    const Cliente c1{"C1", "Uno SA", "20333333334", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
    const Cliente c2{"C2", "Dos SA", "20444444445", {2024, 1, 1}, {2024, 12, 31}, "1.1.1.01.00"};
    const std::vector<Caso> casos = {
        {"code", c1, "C1", "23-66666666-6", p->frame_altacliente1, p->altaCliente1_lblObligatorio,
         QString(altacliente::kCodigoExiste) + "Otro 1"},
        {"CUIT", c2, "X2", "20-44444444-5", p->frame_altacliente2, p->altaCliente2_lblObligatorio,
         QString(altacliente::kCuitExiste) + "Otro 2"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        ++n;
        cajas.preguntas.clear();
        ASSERT_EQ(cargar(c.asistente, false), 0);
        otroCliente(c.codigoOtro, c.cuitOtro, n);
        QTest::mouseClick(p->altaCliente3_btnSiguiente, Qt::LeftButton);
        EXPECT_TRUE(c.pagina->isVisibleTo(p->MainWindow));
        EXPECT_EQ(c.etiqueta->text(), c.aviso);
        EXPECT_EQ(p->altaCliente_linecodigo->text(), c.asistente.codigo) << "what was typed is kept";
        EXPECT_EQ(p->hBotones.size(), n + 1) << "the list rebuilt";
        EXPECT_TRUE(cajas.preguntas.isEmpty());
        p->limpiarAltaCliente();
        for (QLabel* l : {p->altaCliente1_lblObligatorio, p->altaCliente2_lblObligatorio}) l->clear();
    }
}

// The edits take what their fields hold and no more, so what is stored is what
// the user sees: nothing is cut or zeroed on the way to the table.
TEST_F(VentanaClientes, TheWizardsFieldsTakeWhatTheTableHolds) {
    Cajas cajas;
    struct Caso {
        QLineEdit* campo;
        QString tecleado;
        QString queda;
    };
    const std::vector<Caso> casos = {
        {p->altaCliente_linecodigo, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {p->altaCliente_linenombre, QString(94, 'n'), QString(80, 'n')},
        {p->altaCliente_linetelefono, QString(40, '4'), QString(30, '4')},
        {p->altaCliente_linecodigopostal, "123456789", "12345678"},
        {p->altaCliente_linecodigopostal, "B1900-x", "1900"},
        {p->altaCliente_lineingbrutos, QString(25, '9'), QString(20, '9')},
        {p->altaCliente_linemascara, "1.1.1.01.01.0001", "1.1.1.01.01.000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo->objectName().toStdString());
        escribir(c.campo, c.tecleado);
        EXPECT_EQ(c.campo->text(), c.queda);
    }

    Cliente largo = Acme;
    largo.codigo = "ABCDEFGHIJKLMNOPQRST";
    largo.nombre = QString(94, 'n');
    ASSERT_EQ(cargar(largo), 0);
    const QJsonObject u = unico(records(dbf("usuario")));
    EXPECT_EQ(u["CODIGO"].toString(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(u["NOMBRE"].toString(), QString(80, 'n'));
    // A longer code that begins with it cannot be typed: the user sees the code
    // that is taken.
    Cliente otro = Beta;
    otro.codigo = "ABCDEFGHIJKLMNOXYZ";
    EXPECT_EQ(cargar(otro), 1);
    EXPECT_EQ(p->altaCliente_linecodigo->text(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(p->altaCliente1_lblObligatorio->text(), QString(altacliente::kCodigoExiste) + QString(80, 'n'));
    EXPECT_TRUE(cajas.alertas.isEmpty());
}

// Spanish throughout, whatever the system's language: lists in Spanish order
// (the index files keep the code page's byte order other programs read), dates
// and calendars in Spanish.
TEST_F(VentanaClientes, TheWizardSpeaksSpanish) {
    QStringList provincias;
    for (int i = 0; i < p->altaCliente_comboProvi->count(); ++i) provincias << p->altaCliente_comboProvi->itemText(i);
    ASSERT_EQ(provincias.size(), 24);
    EXPECT_LT(provincias.indexOf("Córdoba"), provincias.indexOf("Corrientes"));
    EXPECT_LT(provincias.indexOf("Entre Ríos"), provincias.indexOf("Formosa"));
    // Each province keeps its own code, whatever its place.
    EXPECT_EQ(p->altaCliente_comboProvi->itemData(provincias.indexOf("Córdoba")).toString(), "X");
    EXPECT_EQ(p->altaCliente_comboProvi->itemData(provincias.indexOf("Corrientes")).toString(), "W");
    // The index file itself keeps code page 850's byte order, as other programs read it.
    {
        dbserver t(archivo("codprovi"));
        t.setOrder("cpnombre");
        QStringList enIndice;
        for (t.goTop(); !t.Eof(); t.skip()) enIndice << t.get("CPNOMBRE").toString().trimmed();
        EXPECT_LT(enIndice.indexOf("Corrientes"), enIndice.indexOf("Córdoba"));
    }

    p->altaCliente_comboProvi->setCurrentIndex(p->altaCliente_comboProvi->findData("S"));
    QStringList localidades;
    for (int i = 0; i < p->altaCliente_comboLocalidad->count(); ++i)
        localidades << p->altaCliente_comboLocalidad->itemText(i);
    EXPECT_LT(localidades.indexOf("Cañada de Gómez"), localidades.indexOf("Casilda"));
    EXPECT_GE(localidades.indexOf("Cañada de Gómez"), 0);

    QDateEdit* fecha = p->altaCliente_linefechaini;
    fecha->setDate(QDate(2026, 12, 12));
    EXPECT_EQ(fecha->text(), "12/12/2026");
    EXPECT_EQ(fecha->calendarWidget()->locale().monthName(12), "diciembre");
    // A year is typed whole: nothing is left for a century to be guessed from.
    fecha->setFocus();
    fecha->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(fecha, "1999");
    QTest::keyClick(fecha, Qt::Key_Tab);
    EXPECT_EQ(fecha->date(), QDate(1999, 12, 12));
}

// The wizard's longest messages fit the window at its start size, 1000 x 600.
TEST_F(VentanaClientes, TheWizardsMessagesFitTheWindow) {
    p->resize(1000, 600);
    // A name of the 80 characters NOMBRE holds, in words as names come.
    const QString titular =
        "Cooperativa de Provisión de Servicios Públicos y Vivienda Wenceslao Escalante Lt";
    ASSERT_EQ(titular.size(), 80);
    struct Caso {
        QFrame* pagina;
        QLabel* etiqueta;
        QString texto;
    };
    const std::vector<Caso> casos = {
        {p->frame_altacliente1, p->altaCliente1_lblObligatorio, altacliente::kCodigoExiste + titular},
        {p->frame_altacliente1, p->altaCliente1_lblObligatorio, "Dirección: se admiten hasta 80 caracteres"},
        {p->frame_altacliente2, p->altaCliente2_lblObligatorio, "Número de ingresos brutos: se admiten hasta 20 caracteres"},
        {p->frame_altacliente2, p->altaCliente2_lblObligatorio, altacliente::kCuitExiste + titular},
        {p->frame_altacliente3, p->altaCliente3_lblObligatorio, altacliente::kMasDeUnAnio},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        for (QFrame* f : {p->frame_altacliente1, p->frame_altacliente2, p->frame_altacliente3})
            f->setVisible(f == c.pagina);
        c.etiqueta->setText(c.texto);
        QApplication::processEvents();
        ASSERT_TRUE(c.etiqueta->isVisible());
        const QRect dentro = c.etiqueta->contentsRect();
        const QRect necesita = c.etiqueta->fontMetrics().boundingRect(
            QRect(0, 0, dentro.width(), 10000), c.etiqueta->wordWrap() ? Qt::TextWordWrap : 0, c.texto);
        EXPECT_LE(necesita.width(), dentro.width());
        EXPECT_LE(necesita.height(), dentro.height());
        // The label stays inside the window.
        const QRect enVentana(c.etiqueta->mapTo(p->MainWindow, QPoint(0, 0)), c.etiqueta->size());
        EXPECT_TRUE(p->MainWindow->rect().contains(enVentana))
            << enVentana.x() << "," << enVentana.y() << " " << enVentana.width() << "x" << enVentana.height();
        c.etiqueta->clear();
    }
}

TEST_F(VentanaClientes, SwitchingClientsAndYearsThroughTheSidebar) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    ASSERT_EQ(cargar(Beta), 0);
    ASSERT_EQ(p->nCurCli, 2);
    EXPECT_EQ(p->nPeriodoActual, 2025);

    // The list: one row per client, by id, keeping the ids in the buttons.
    QTest::mouseClick(p->side_btnSelecCliente, Qt::LeftButton);  // open (it was open: closes)
    if (p->frame_clientes->isHidden()) QTest::mouseClick(p->side_btnSelecCliente, Qt::LeftButton);
    ASSERT_FALSE(p->frame_clientes->isHidden());
    EXPECT_EQ(p->hFrames.size(), 2);
    EXPECT_EQ(p->aBtnClientes->id(p->hBotones[2]), 2);
    EXPECT_EQ(p->frame_clientes->maximumHeight(), 50 + 2 * 35);

    // The row under the mouse shows its buttons, and hides them when it leaves.
    QFrame* fila = p->hFrames[1];
    QEvent entrar(QEvent::Enter);
    QApplication::sendEvent(fila, &entrar);
    EXPECT_EQ(p->focusedFrame, fila);
    EXPECT_FALSE(p->hBtnEditar[1]->isHidden());
    EXPECT_FALSE(p->hBtnEliminar[1]->isHidden());
    EXPECT_TRUE(p->hBtnEditar[2]->isHidden());
    QEvent salir(QEvent::Leave);
    QApplication::sendEvent(fila, &salir);
    EXPECT_TRUE(p->hBtnEditar[1]->isHidden());

    QTest::mouseClick(p->hBotones[1], Qt::LeftButton);
    EXPECT_EQ(p->nCurCli, 1);
    EXPECT_EQ(p->nPeriodoActual, 2024);
    EXPECT_EQ(p->side_lblCliente->text(), "Acme SA");
    EXPECT_TRUE(p->frame_clientes->isHidden());
    EXPECT_EQ(unico(records(dbf("config")))["ULTCLIENTE"].toInt(), 1);

    // The next year through its button: the question names its end.
    QTest::mouseClick(p->side_btnAgregarPeriodo, Qt::LeftButton);
    EXPECT_EQ(cajas.preguntas.last(), "¿Crear ejercicio con fecha de cierre 31/12/2025?");
    EXPECT_EQ(p->nPeriodoActual, 2025);
    EXPECT_EQ(p->side_lblPeriodo->text(), "PERÍODO 2025");
    EXPECT_TRUE(QFile::exists(archivo("1/2025/planctas.cdx")));
    EXPECT_EQ(records(dbf("1/2025/planctas")), records(dbf("1/2024/planctas")));
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(archivo("1/2025")).canonicalPath());
    // 2024 is not closed: a third year is refused, naming it, before any question.
    const int preguntas = cajas.preguntas.size();
    QTest::mouseClick(p->side_btnAgregarPeriodo, Qt::LeftButton);
    EXPECT_EQ(cajas.alertas, QStringList{QString(ejercicios::kCerrarAntes) + "2024"});
    EXPECT_EQ(cajas.preguntas.size(), preguntas);
    EXPECT_EQ(records(dbf("1/periodo")).size(), 2);

    // The year list, opened twice: its buttons in order, one handler each time.
    for (int vez = 0; vez < 2; ++vez) {
        QTest::mouseClick(p->btnPeriodo, Qt::LeftButton);
        ASSERT_FALSE(p->frame_periodos->isHidden());
        EXPECT_EQ(p->aBotonesPeriodo->buttons().size(), 2);
        EXPECT_EQ(p->oWiring.handlerCount(p->aBotonesPeriodo), 1);
        if (vez == 0) QTest::mouseClick(p->btnPeriodo, Qt::LeftButton);
    }
    QTest::mouseClick(p->hBtnPeriodos[2024], Qt::LeftButton);
    EXPECT_EQ(p->nPeriodoActual, 2024);
    EXPECT_EQ(p->side_lblPeriodo->text(), "PERÍODO 2024");
    EXPECT_TRUE(p->frame_periodos->isHidden());
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(archivo("1/2024")).canonicalPath());

    // Another start on this workstation opens its stored client and that
    // client's current year.
    abrir();
    EXPECT_EQ(p->nCurCli, 1);
    EXPECT_EQ(p->nPeriodoActual, 2024);
    EXPECT_EQ(p->side_lblCliente->text(), "Acme SA");
}

TEST_F(VentanaClientes, RemovingClientsThroughTheirRows) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    ASSERT_EQ(cargar(Beta), 0);
    ASSERT_EQ(p->nCurCli, 2);
    auto borrar = [&](int id) {
        p->desplegarClientes(true);
        QEvent entrar(QEvent::Enter);
        QApplication::sendEvent(p->hFrames[id], &entrar);
        p->hBtnEliminar[id]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // "No" keeps everything.
    cajas.respuesta = false;
    borrar(2);
    EXPECT_EQ(cajas.preguntas.last(), "¿Está seguro de que desea eliminar al cliente Beta SRL?");
    EXPECT_TRUE(QFile::exists(archivo("2/periodo.dbf")));

    // Another workstation working in client 1: refused, nothing moves.
    cajas.respuesta = true;
    {
        enuso::BloqueoCliente otra;
        ASSERT_TRUE(otra.compartir(archivo("1")));
        borrar(1);
        EXPECT_EQ(cajas.alertas, QStringList{clientes::kNoSePuedeEliminar});
        EXPECT_TRUE(QFile::exists(archivo("1/2024/planctas.dbf")));
        EXPECT_EQ(p->hFrames.size(), 2);
    }

    // The current client goes: the other becomes current, the list shrinks.
    borrar(2);
    EXPECT_EQ(p->nCurCli, 1);
    EXPECT_EQ(p->side_lblCliente->text(), "Acme SA");
    EXPECT_EQ(p->hFrames.keys(), QList<int>{1});
    EXPECT_FALSE(QDir(archivo("2")).exists());
    EXPECT_TRUE(QFile::exists(archivo("papelera/2/periodo.dbf")));
    const QJsonObject papelera = unico(records(dbf("papelera/papelera")));
    EXPECT_EQ(papelera["ID"].toInt(), 2);
    EXPECT_EQ(papelera["NOMBRE"].toString(), "Beta SRL");
    EXPECT_EQ(papelera["FECHAELIMI"].toString(), QDate::currentDate().toString(Qt::ISODate));

    // The last one: back to the no-client state.
    borrar(1);
    EXPECT_EQ(p->nCurCli, 0);
    EXPECT_TRUE(p->frame_altacliente1->isVisibleTo(p->MainWindow));
    EXPECT_FALSE(p->btnPlan->isEnabled());
    EXPECT_FALSE(p->altaCliente1_btnVolver->isEnabled());
    EXPECT_EQ(p->side_lblCliente->text(), "");
    EXPECT_TRUE(p->frame_clientes->isHidden());
    EXPECT_EQ(cajas.alertas.size(), 1);
}

TEST_F(VentanaClientes, ModifyingAClientThroughItsRow) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    p->hBtnEditar[1]->click();
    EXPECT_EQ(p->lblAltaCliente_1->text(), "Modificar cliente");
    EXPECT_FALSE(p->altaCliente_linecodigo->isEnabled());
    EXPECT_EQ(p->altaCliente_linecodigo->text(), "ACME");
    EXPECT_EQ(p->altaCliente_linecuit->text(), "20-12345678-6");
    EXPECT_EQ(p->altaCliente_comboProvi->currentData().toString(), "A");
    EXPECT_EQ(p->altaCliente_linemascara->text(), "1.0.0.00.00");
    EXPECT_TRUE(p->altaCliente_linemascara->isReadOnly()) << "the base chart holds accounts";
    EXPECT_FALSE(p->altaCliente_linefechafin->isReadOnly());

    escribir(p->altaCliente_linenombre, "Acme Argentina SA");
    QTest::mouseClick(p->altaCliente1_btnSiguiente, Qt::LeftButton);
    QTest::mouseClick(p->altaCliente2_btnSiguiente, Qt::LeftButton);
    // The start alone: leaving it proposes 30 June 2025 as the end.
    p->altaCliente_linefechaini->setFocus();
    p->altaCliente_linefechaini->setDate({2024, 7, 1});
    p->altaCliente_linemascara->setFocus();
    EXPECT_EQ(p->altaCliente_linefechafin->date(), QDate(2025, 6, 30));
    QTest::mouseClick(p->altaCliente3_btnSiguiente, Qt::LeftButton);
    EXPECT_EQ(p->altaCliente3_lblObligatorio->text(), "");
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join("; ").toStdString();
    EXPECT_EQ(p->side_lblCliente->text(), "Acme Argentina SA");
    EXPECT_EQ(p->nPeriodoActual, 2025);
    EXPECT_TRUE(QFile::exists(archivo("1/2025/planctas.dbf")));
    EXPECT_FALSE(QDir(archivo("1/2024")).exists());
    EXPECT_EQ(unico(records(dbf("1/periodo")))["PERIODO"].toInt(), 2025);
    EXPECT_EQ(records(dbf("usuario")).size(), 1);
    EXPECT_EQ(p->altaCliente_linenombre->text(), "") << "the wizard was cleared";
    QTest::mouseClick(p->side_btnAgregarCliente, Qt::LeftButton);
    EXPECT_TRUE(p->altaCliente_linecodigo->isEnabled()) << "new mode again";
    EXPECT_EQ(p->lblAltaCliente_1->text(), "Agregar cliente");
}

// A stored locality the list of localities no longer holds is kept by a
// modification that does not touch it, not wiped.
TEST_F(VentanaClientes, AModificationKeepsALocalityTheListLacks) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    {
        dbserver u(archivo("usuario"));
        ASSERT_TRUE(u.isOpen());
        u.setOrder("id");
        ASSERT_TRUE(u.seek(qlonglong(1)));
        ASSERT_TRUE(u.RLock());
        u.set("LOCALIDAD", QString("Paraje Viejo"));
    }
    p->hBtnEditar[1]->click();
    EXPECT_EQ(p->altaCliente_comboLocalidad->currentText(), "Paraje Viejo");
    escribir(p->altaCliente_linetelefono, "4210000");
    QTest::mouseClick(p->altaCliente1_btnSiguiente, Qt::LeftButton);
    QTest::mouseClick(p->altaCliente2_btnSiguiente, Qt::LeftButton);
    QTest::mouseClick(p->altaCliente3_btnSiguiente, Qt::LeftButton);
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join("; ").toStdString();
    const QJsonObject u = unico(records(dbf("usuario")));
    EXPECT_EQ(u["TELEFONO"].toString(), "4210000");
    EXPECT_EQ(u["LOCALIDAD"].toString(), "Paraje Viejo");
    QTest::mouseClick(p->side_btnAgregarCliente, Qt::LeftButton);
    EXPECT_EQ(p->altaCliente_comboLocalidad->findText("Paraje Viejo"), -1) << "not offered to a new client";
}

// The settings page: what it shows for the base chart, its checks in order, and
// a save read back by dbfread.
TEST_F(VentanaClientes, TheSettingsPage) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    QTest::mouseClick(p->btnConfig, Qt::LeftButton);
    ASSERT_TRUE(p->frame_config->isVisibleTo(p->MainWindow));
    EXPECT_EQ(p->comboPatriDesde->count(), 5);
    EXPECT_EQ(p->comboPatriDesde->currentText(), "1.0.0.00.00 - ACTIVO");
    EXPECT_EQ(p->comboPatriHasta->currentText(), "3.0.0.00.00 - PATRIMONIO NETO");
    EXPECT_EQ(p->comboCuentaResultado->currentData().toString(), "3.2.2.01.02");
    EXPECT_EQ(p->comboCuentaAjuste->currentData().toString(), "5.4.2.01.01");
    EXPECT_EQ(p->comboAsientoApertura->currentIndex(), -1);
    EXPECT_EQ(p->comboTipoPapel->count(), 3);
    EXPECT_EQ(p->lblUltimaCopia->text(), "Hasta ahora no se han realizado copias de seguridad");

    auto elegir = [](QComboBox* c, const QString& codigo) {
        c->setCurrentIndex(codigo.isEmpty() ? -1 : c->findData(codigo));
        ASSERT_TRUE(codigo.isEmpty() || c->currentIndex() >= 0) << codigo.toStdString();
    };
    struct Caso {
        const char* desde;
        const char* hasta;
        const char* resultado;
        const char* ajuste;
        QStringList mensajes;
    };
    using namespace configuracion;
    const std::vector<Caso> casos = {
        {"", "3.0.0.00.00", "3.1.1.01.01", "", {kFaltanCampos}},
        {"1.0.0.00.00", "5.0.0.00.00", "3.1.1.01.01", "", {kTodasPatrimoniales}},
        {"2.0.0.00.00", "4.0.0.00.00", "3.1.1.01.01", "", {kPrimeraOUltima}},
        {"3.0.0.00.00", "1.0.0.00.00", "1.1.1.01.01", "", {kDesdeMayor, kPrimeraOUltima, kResultadoFuera}},
        {"1.0.0.00.00", "3.0.0.00.00", "4.1.1.01.01", "", {kResultadoFuera}},
        {"1.0.0.00.00", "3.0.0.00.00", "3.1.1.01.01", "2.1.1.01.01", {kRecpamPatrimonial}},
        {"1.0.0.00.00", "2.0.0.00.00", "2.1.1.01.01", "", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QString("%1 %2 %3 %4").arg(c.desde, c.hasta, c.resultado, c.ajuste).toStdString());
        cajas.alertas.clear();
        elegir(p->comboPatriDesde, c.desde);
        elegir(p->comboPatriHasta, c.hasta);
        elegir(p->comboCuentaResultado, c.resultado);
        elegir(p->comboCuentaAjuste, c.ajuste);
        p->comboTipoPapel->setCurrentIndex(2);
        p->config_checkPuntos->setChecked(true);
        QTest::mouseClick(p->btnGuardarConfig, Qt::LeftButton);
        EXPECT_EQ(cajas.alertas, c.mensajes);
        const QJsonObject cfg = unico(records(dbf("1/2024/configen")));
        const bool guardado = c.mensajes.isEmpty();
        EXPECT_EQ(cfg["CTAHASTA"].toString(), guardado ? c.hasta : "3.0.0.00.00");
        EXPECT_EQ(!p->oSnackFrame->isHidden(), guardado);
        if (guardado) {
            EXPECT_EQ(p->oSnackLbl->text(), kGuardado);
            EXPECT_EQ(p->oSnackFrame->width(), 282);
            EXPECT_EQ(cfg["CTARESUL"].toString(), c.resultado);
            EXPECT_EQ(cfg["CTAAJUSTE"].toString(), "");
            EXPECT_EQ(unico(records(dbf("datos")))["TIPOHOJA"].toInt(), 2);
            EXPECT_TRUE(unico(records(dbf("usuario")))["LSINPUNTOS"].toBool());
            EXPECT_EQ(unico(records(dbf("1/periodo")))["IDAPERTURA"].toInt(), 0);
        }
    }

    // Shown again, the page has what was saved.
    p->showFrame("planCuentas");
    p->showFrame("config");
    EXPECT_EQ(p->comboPatriHasta->currentData().toString(), "2.0.0.00.00");
    EXPECT_EQ(p->comboCuentaAjuste->currentIndex(), -1);
    EXPECT_EQ(p->comboTipoPapel->currentIndex(), 2);
    EXPECT_TRUE(p->config_checkPuntos->isChecked());
}

// The opening-entry combo lists the entries of the year the window is in, and
// selects the stored opening entry, whenever the page is shown: first shown,
// shown while the year changes, and shown again after a change made elsewhere.
// A save keeps the opening entry; a page not shown saves nothing, since it holds
// another year's choices.
TEST_F(VentanaClientes, TheOpeningEntryComboFollowsTheYearTheWindowIsIn) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    {
        dbserver a(archivo("1/2024/asientos"));
        ASSERT_TRUE(a.isOpen());
        ASSERT_TRUE(a.Append({{"ID", qlonglong(12)}, {"NUMERO", qlonglong(2)}, {"DETALLE", QString("Ventas  ")}}));
        ASSERT_TRUE(a.Append());  // a deleted entry
        ASSERT_TRUE(a.Append({{"ID", qlonglong(11)}, {"NUMERO", qlonglong(1)}, {"DETALLE", QString("Apertura")}}));
        dbserver pe(archivo("1/periodo"));
        pe.setOrder("periodo");
        ASSERT_TRUE(pe.seek(qlonglong(2024)));
        ASSERT_TRUE(pe.RLock());
        pe.set("IDAPERTURA", qlonglong(12));
    }
    auto combo = [this] {
        QStringList items;
        for (int i = 0; i < p->comboAsientoApertura->count(); ++i)
            items << QString("%1=%2").arg(p->comboAsientoApertura->itemText(i))
                         .arg(p->comboAsientoApertura->itemData(i).toLongLong());
        return QString("%1 [%2]").arg(items.join(", "), p->comboAsientoApertura->currentText());
    };
    auto apertura = [this](int fila) { return records(dbf("1/periodo"))[fila].toObject()["IDAPERTURA"].toInt(); };

    QTest::mouseClick(p->btnConfig, Qt::LeftButton);
    EXPECT_EQ(combo(), "1 - Apertura=11, 2 - Ventas=12 [2 - Ventas]");
    QTest::mouseClick(p->btnGuardarConfig, Qt::LeftButton);
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join("; ").toStdString();
    EXPECT_EQ(p->oSnackLbl->text(), configuracion::kGuardado);
    EXPECT_EQ(apertura(0), 12);

    // A new year while the page is shown: its own entries, none.
    QTest::mouseClick(p->side_btnAgregarPeriodo, Qt::LeftButton);
    ASSERT_EQ(p->nPeriodoActual, 2025);
    EXPECT_EQ(combo(), " []");

    // Back in 2024 from another page: the settings page still holds 2025's.
    p->showFrame("planCuentas");
    QTest::mouseClick(p->btnPeriodo, Qt::LeftButton);
    QTest::mouseClick(p->hBtnPeriodos[2024], Qt::LeftButton);
    ASSERT_EQ(p->nPeriodoActual, 2024);
    p->oSnackFrame->hide();
    p->guardarConfig();
    EXPECT_TRUE(p->oSnackFrame->isHidden());
    EXPECT_EQ(apertura(0), 12);
    EXPECT_EQ(apertura(1), 0);

    // Shown again after another workstation renamed an entry.
    {
        dbserver a(archivo("1/2024/asientos"));
        a.setOrder("id");
        ASSERT_TRUE(a.seek(qlonglong(11)));
        ASSERT_TRUE(a.RLock());
        a.set("DETALLE", QString("Apertura 2024"));
    }
    QTest::mouseClick(p->btnConfig, Qt::LeftButton);
    EXPECT_EQ(combo(), "1 - Apertura 2024=11, 2 - Ventas=12 [2 - Ventas]");
}

// The checks take the chart as it is when the user saves, not as the page was
// filled: a level-1 account another workstation added meanwhile makes a range that
// ended at the last account a range in the middle, which the closing entries
// cannot use.
TEST_F(VentanaClientes, TheSettingsAreCheckedAgainstTheChartAsItIsNow) {
    Cajas cajas;
    ASSERT_EQ(cargar(Acme), 0);
    QTest::mouseClick(p->btnConfig, Qt::LeftButton);
    ASSERT_EQ(p->comboPatriHasta->itemData(p->comboPatriHasta->count() - 1).toString(), "5.0.0.00.00");
    {
        dbserver plan(archivo("1/2024/planctas"));  // another workstation
        ASSERT_TRUE(plan.isOpen());
        ASSERT_TRUE(plan.Append());
        plan.set("CODIGO", QString("6.0.0.00.00"));
        plan.set("DETALLE", QString("CUENTAS DE ORDEN"));
        plan.set("NIVEL", qlonglong(1));
    }
    p->comboPatriDesde->setCurrentIndex(p->comboPatriDesde->findData("4.0.0.00.00"));
    p->comboPatriHasta->setCurrentIndex(p->comboPatriHasta->findData("5.0.0.00.00"));
    p->comboCuentaResultado->setCurrentIndex(p->comboCuentaResultado->findData("4.1.1.01.01"));
    p->comboCuentaAjuste->setCurrentIndex(-1);
    QTest::mouseClick(p->btnGuardarConfig, Qt::LeftButton);
    EXPECT_EQ(cajas.alertas, QStringList({configuracion::kPrimeraOUltima}));
    EXPECT_EQ(unico(records(dbf("1/2024/configen")))["CTAHASTA"].toString(), "3.0.0.00.00");

    // A chart that cannot be read is said to be busy, not taken for a wrong range:
    // the handler gets the busy table's error (the real one shows it with Retry).
    QStringList ocupadas;
    engine::ErrorHandler antes = engine::setErrorHandler([&](const engine::AppError& e) {
        if (e.kind == engine::KindNotOpen) ocupadas << e.description;
        return engine::silentRules(e) == engine::ErrorAction::Raise ? engine::ErrorAction::Default
                                                                    : engine::silentRules(e);
    });
    cajas.alertas.clear();
    p->comboPatriHasta->setCurrentIndex(p->comboPatriHasta->findData("3.0.0.00.00"));
    p->comboPatriDesde->setCurrentIndex(p->comboPatriDesde->findData("1.0.0.00.00"));
    p->comboCuentaResultado->setCurrentIndex(p->comboCuentaResultado->findData("3.1.1.01.01"));
    {
        dbserver plan(archivo("1/2024/planctas"), archivo("1/2024/planctas"), false);
        ASSERT_TRUE(plan.isOpen());
        QTest::mouseClick(p->btnGuardarConfig, Qt::LeftButton);
    }
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join('|').toStdString();
    EXPECT_EQ(ocupadas, QStringList({tablaEnUso("planctas")}));

    // Nor is a client's mask that cannot be read: the result account would not
    // climb to its level-1 account and would be taken for one outside the range.
    cajas.alertas.clear();
    ocupadas.clear();
    {
        dbserver usuario(archivo("usuario"), archivo("usuario"), false);
        ASSERT_TRUE(usuario.isOpen());
        QTest::mouseClick(p->btnGuardarConfig, Qt::LeftButton);
    }
    engine::setErrorHandler(antes);
    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join('|').toStdString();
    EXPECT_EQ(ocupadas, QStringList({tablaEnUso("usuario")}));
}

}  // namespace
