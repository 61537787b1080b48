// capturas_listados DIR: the filters of the journal book, the ledgers and the
// trial balance and the ledger window on a real X server (run it under
// xvfb-run) over the listings' small year, pictured into DIR/filtro-diario.png,
// DIR/filtro-mayor.png, DIR/filtro-balance.png and DIR/ventana-mayor.png.
#include "filtros.h"
#include "mayor.h"

#include "ejercicio.h"
#include "foto.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace {

// The listings' year outside a test: its entries written as the tests write them.
struct Datos : ejercicio::Anio {
    void TestBody() override {}
    using Anio::asientos;
    using Anio::cli;
};

using testsupport::mostrar;

// An account field accepted as the user accepts it, so its name shows beside it.
void aceptar(QLineEdit* campo, const QString& texto) {
    campo->setFocus();
    campo->setText(texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    testsupport::comoElPrograma();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Datos d;
    d.asientos();
    const auto& cli = d.cli;

    QDate d1, d2;
    int n1 = 0, n2 = 0;
    listaAsi diario(nullptr, d1, d2, QDate(2024, 1, 1), QDate(2024, 12, 31), n1, n2, 2024, cli.year(2024));
    bool ok = mostrar(diario.widget(), dir + "/filtro-diario.png");
    diario.hide();

    QString desde, hasta;
    int mes = 0, columnas = 0;
    bool sinCierre = false;
    listaMayor mayor(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
    mayor.show();
    aceptar(mayor.lineEdit, ejercicio::kCaja);
    aceptar(mayor.lineEdit_2, ejercicio::kGastos);
    mayor.radioButton_2->click();
    ok = ok && mostrar(mayor.widget(), dir + "/filtro-mayor.png");
    mayor.hide();

    listaBalance balance(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
    balance.show();
    aceptar(balance.lineDesde, "1.0.0.00.00");
    aceptar(balance.lineHasta, ejercicio::kGastos);
    ok = ok && mostrar(balance.widget(), dir + "/filtro-balance.png");
    balance.hide();

    Mayor ventana(ejercicio::kCaja, cli.id(), 2024, cli.path());
    ok = ok && mostrar(ventana.widget(), dir + "/ventana-mayor.png");
    return ok ? 0 : 1;
}
