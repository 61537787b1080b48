// Another workstation holding a table's lock against the main window, on a real
// X server under a window manager (bloqueos_xvfb.sh): a start, a save of an
// entry, a closing and a renumbering, each against each lock kind, held by a
// plain holder written without our engine (testsupport/retenedor.py). The real
// boxes are shown (the program's own message hook and error box) and answered
// as a person would: "Sí" to a question, OK to a message, and Retry in the busy
// box once the holder has let go. Each operation must answer within about 10 s
// with the busy box or a message of its own, never ask a question twice, and
// go through once the lock is gone (at once after Retry, or when the user does
// it again after a message).
#include "anio.h"
#include "dataman.h"
#include "dialogasientos.h"
#include "errorsys.h"
#include "ppal.h"
#include "retenedor.h"
#include "sesion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace anio;

namespace {

const QString kCaja = "1.1.1.01.01";
const QString kVentas = "4.1.1.01.01";

// One box the operation showed: when (ms after the operation began), its title
// and text.
struct Caja {
    qint64 ms;
    QString titulo;
    QString texto;
};

// Answers the real boxes while an operation runs: records each, lets the holder
// go at the first busy box and then answers it Retry; "Sí" to a question; OK to
// a message. Never Abort.
class Contestador : public QObject {
public:
    Contestador(testsupport::Retenedor& otra) : otra_(otra) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { mirar(); });
        timer_.start();
        reloj.start();
    }
    QVector<Caja> cajas;
    QElapsedTimer reloj;

    // Questions shown again among the first `hasta` boxes.
    int preguntasRepetidas(int hasta) const {
        QStringList vistas;
        int repetidas = 0;
        for (const Caja& c : cajas.mid(0, hasta)) {
            if (!c.texto.startsWith(QStringLiteral("¿"))) continue;
            if (vistas.contains(c.texto)) ++repetidas;
            vistas << c.texto;
        }
        return repetidas;
    }

private:
    void mirar() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == ultima_) return;
        ultima_ = box;
        cajas.append({reloj.elapsed(), box->windowTitle(), box->text()});
        if (QAbstractButton* reintentar = box->button(QMessageBox::Retry)) {
            otra_.release();
            reintentar->click();
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Sí")) return b->click();
        // A message: its one button. The holder is let go as the user, told
        // the table was busy, would wait for the other workstation.
        otra_.release();
        const QList<QAbstractButton*> botones = box->buttons();
        if (botones.size() == 1) botones.first()->click();
    }

    testsupport::Retenedor& otra_;
    QTimer timer_;
    QMessageBox* ultima_ = nullptr;
};

struct Caso {
    const char* nombre;     // operation_kind, the ctest entry's name
    const char* operacion;  // inicio, guardar, cierre, renumerar
    const char* tabla;      // the table held, in the client's folder or its year's
    const char* tipo;       // abierta, archivo, indice, cabecera
};

class Bloqueos : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override {
        // A year that can be closed and renumbered: entries 1, 5 and 9.
        cli.configen(2024, "1.0.0.00.00", "2.9.9.99.99", "1.2.0.00.00");
        journal::Diario d = cli.diario(2024);
        const int numeros[] = {1, 5, 9};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(d.guardar(asiento(QDate(2024, 3 + i, 2), {debe(kCaja, 10000), haber(kVentas, 10000)},
                                          numeros[i]))
                            .ok());
        previo = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cli.path()));
        // As the program's start installs them: the handler, the real boxes.
        errorsys::MYERRORSYS(cli.path());
        messages::MessageHook boxes = dataman::messageBoxes();
        boxes.errorBox = errorsys::showErrorBox;
        scoped = std::make_unique<messages::ScopedHook>(boxes);
    }
    void TearDown() override {
        p.reset();
        scoped.reset();
        engine::setErrorHandler({});
        QDir::setCurrent(previo);
    }
    QString tablaRetenida() const {
        const Caso& c = GetParam();
        const QString carpeta = QString(c.tabla) == "periodo" ? cli.clientFolder(1) : cli.year(2024);
        return QDir(carpeta).filePath(QString(c.tabla) + ".dbf");
    }
    void abrirVentana() {
        p = std::make_unique<ppal>(false);
        p->resize(1000, 600);
        p->show();
    }
    bool hecho() {
        const QString op = GetParam().operacion;
        if (op == "inicio") return p && p->oSesion->nCurCli == 1 && p->oSesion->nPeriodoActual == 2024;
        journal::Diario d = cli.diario(2024);
        if (op == "guardar") return d.idDeNumero(10) > 0;
        if (op == "cierre") return d.datosPeriodo().cerrado;
        return d.idDeNumero(2) > 0 && d.idDeNumero(3) > 0 && d.idDeNumero(9) == 0;  // renumerar
    }
    // The operation as the user does it in the window.
    void operar() {
        const QString op = GetParam().operacion;
        if (op == "inicio") {
            if (!p) return abrirVentana();
            // Again, as the user would: the client picked in the sidebar.
            QTest::mouseClick(p->side_btnSelecCliente, Qt::LeftButton);
            if (QAbstractButton* b = p->aBtnClientes->button(1)) QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        if (op == "cierre") return QTest::mouseClick(p->btnAsientosCierre, Qt::LeftButton);
        if (op == "renumerar") return QTest::mouseClick(p->btnRenumerar, Qt::LeftButton);
        // guardar: the next entry (number 10) typed in the entry dialog and saved
        // with its button.
        QTest::mouseClick(p->btnAgregarAsiento, Qt::LeftButton);
        QDialog* w = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->windowTitle() == "Asientos" && t->isVisible()) w = qobject_cast<QDialog*>(t);
        if (!w) return;  // the dialog told why it could not open
        auto* grid = w->findChild<QTableWidget*>("tableWidget");
        w->findChild<QDateEdit*>("fecha")->setDate(QDate(2024, 6, 1));
        auto escribir = [](QWidget* c, const QString& t) {
            if (!t.isEmpty()) QTest::keyClicks(c, t);
            QTest::keyClick(c, Qt::Key_Return);
        };
        escribir(grid->cellWidget(0, 0), "1110101");
        escribir(grid->cellWidget(0, 2), "");
        escribir(grid->cellWidget(0, 3), "10");
        escribir(grid->cellWidget(1, 0), "4110101");
        escribir(grid->cellWidget(1, 2), "");
        escribir(grid->cellWidget(1, 3), "");
        escribir(grid->cellWidget(1, 4), "10");
        QTest::mouseClick(w->findChild<QPushButton*>("btnguardar"), Qt::LeftButton);
        delete w;  // closed without its question: what was saved is saved
    }

    Cliente cli{111220, {2024}, {kCaja, "1.2.0.00.00", "2.1.1.01.01", kVentas}, 1};
    QString previo;
    std::unique_ptr<messages::ScopedHook> scoped;
    std::unique_ptr<ppal> p;
};

TEST_P(Bloqueos, AnswersWithinAboutTenSecondsAsksOnceAndGoesThroughOnceFree) {
    const Caso& c = GetParam();
    if (QString(c.operacion) != "inicio") abrirVentana();
    testsupport::Retenedor otra(RETENEDOR_PY);
    ASSERT_TRUE(otra.hold(tablaRetenida(), c.tipo));

    Contestador contestador(otra);
    operar();
    const int cajas = contestador.cajas.size();
    QVector<Caja> dichas;  // what was told, the questions aside
    for (const Caja& k : contestador.cajas)
        if (!k.texto.startsWith(QStringLiteral("¿"))) dichas << k;
    for (const Caja& k : contestador.cajas)
        std::printf("  %6lld ms  %s: %s\n", static_cast<long long>(k.ms), qPrintable(k.titulo), qPrintable(k.texto));
    EXPECT_EQ(contestador.preguntasRepetidas(cajas), 0);
    if (dichas.isEmpty()) {
        // A lock the operation does not need (the header lock of a table it
        // does not append to) keeps nothing back.
        EXPECT_TRUE(hecho()) << "nothing told and nothing done while another workstation held the table";
        return;
    }
    const Caja& primera = dichas.first();
    EXPECT_LE(primera.ms, 15000);
    EXPECT_TRUE(primera.texto.contains(QStringLiteral("en otra terminal"))) << primera.texto.toStdString();
    if (primera.titulo == QString::fromUtf8(errorsys::kBusyBoxTitle)) {
        EXPECT_EQ(primera.texto, QStringLiteral("La tabla %1 está en uso en otra terminal.").arg(c.tabla));
    }

    // Told with a message instead of the busy box: the user does it again once
    // the other workstation has let go.
    otra.release();
    if (!hecho()) operar();
    EXPECT_TRUE(hecho());
}

const Caso kCasos[] = {
    {"inicio_abierta", "inicio", "periodo", "abierta"},
    {"inicio_archivo", "inicio", "periodo", "archivo"},
    {"inicio_indice", "inicio", "periodo", "indice"},
    {"inicio_cabecera", "inicio", "periodo", "cabecera"},
    {"guardar_abierta", "guardar", "asientos", "abierta"},
    {"guardar_archivo", "guardar", "asientos", "archivo"},
    {"guardar_indice", "guardar", "asientos", "indice"},
    {"guardar_cabecera", "guardar", "asientos", "cabecera"},
    {"cierre_abierta", "cierre", "asientos", "abierta"},
    {"cierre_archivo", "cierre", "asientos", "archivo"},
    {"cierre_indice", "cierre", "balance", "indice"},
    {"cierre_cabecera", "cierre", "balance", "cabecera"},
    {"renumerar_abierta", "renumerar", "asientos", "abierta"},
    {"renumerar_archivo", "renumerar", "asientos", "archivo"},
    {"renumerar_indice", "renumerar", "asientos", "indice"},
    {"renumerar_cabecera", "renumerar", "asientos", "cabecera"},
};

std::string nombre(const ::testing::TestParamInfo<Caso>& i) { return i.param.nombre; }

INSTANTIATE_TEST_SUITE_P(Todos, Bloqueos, ::testing::ValuesIn(kCasos), nombre);

}  // namespace
