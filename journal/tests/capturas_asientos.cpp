// capturas_asientos DIR: the entry dialog on a real X server (run it under
// xvfb-run), typed with keys as a user types, pictured in new, browse and modify
// modes into DIR/asientos-nuevo.png, -consulta.png and -modificacion.png.
#include "dialogasientos.h"

#include "anio.h"
#include "foto.h"
#include "messages.h"
#include "tablas.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace {

void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
void escribir(QWidget* w, const QString& t) {
    QTest::keyClicks(w, t);
    enter(w);
}
using testsupport::foto;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testsupport::comoElPrograma();
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    messages::MessageHook hook;
    hook.alerta = [](const QString& t, const QString&) { std::printf("alerta: %s\n", t.toUtf8().constData()); };
    hook.confirmar = [](const QString&, const QString&, QObject*) { return false; };
    messages::ScopedHook scoped(hook);
    anio::Cliente cli(111220, {2024}, {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "4.1.1.01.01"}, 1);
    {
        dbserver plan(QDir(cli.year(2024)).filePath("planctas"), QDir(cli.year(2024)).filePath("planctas"));
        plan.setOrder("codigo");
        const char* nombres[][2] = {{"1.1.1.01.01", "Caja"}, {"1.1.1.01.02", "Banco Nación cta. cte."},
                                    {"2.1.1.01.01", "Proveedores"}, {"4.1.1.01.01", "Ventas"}};
        for (auto& n : nombres)
            if (tablas::buscarCodigo(plan, n[0]) && plan.RLock()) plan.set("DETALLE", QString::fromUtf8(n[1]));
        if (tablas::buscarCodigo(plan, "1.1.1.01.02") && plan.RLock()) plan.set("ALIAS", qlonglong(12));
    }
    QTreeWidget lista;
    dialogasientos d(nullptr, cli.path(), cli.id(), &lista, false, 2024);
    d.widget()->resize(700, 420);  // 70 % of the main window's first size
    d.widget()->show();
    QApplication::setActiveWindow(d.widget());
    if (!QTest::qWaitForWindowActive(d.widget())) std::printf("window not active\n");
    d.fecha->setDate(QDate(2024, 3, 15));
    enter(d.fecha);
    escribir(d.detalle, "Venta de contado");
    escribir(d.aTextEdit[0].cuenta, "1110101");
    escribir(d.aTextEdit[0].detalle, "Cobro en efectivo");
    escribir(d.aTextEdit[0].debe, "100+50*2");
    escribir(d.aTextEdit[1].cuenta, "12");
    // QTest types ASCII only; the accented text is put in as a paste would.
    d.aTextEdit[1].detalle->setPlainText(QString::fromUtf8("Depósito"));
    enter(d.aTextEdit[1].detalle);
    escribir(d.aTextEdit[1].debe, "1,5+2,5");
    escribir(d.aTextEdit[2].cuenta, "4110101");
    enter(d.aTextEdit[2].detalle);
    enter(d.aTextEdit[2].debe);
    QTest::keyClicks(d.aTextEdit[2].haber, "204");
    bool ok = foto(d.widget(), dir + "/asientos-nuevo.png");
    enter(d.aTextEdit[2].haber);
    QTest::mouseClick(d.btnguardar, Qt::LeftButton);
    QTest::keyClick(d.widget(), Qt::Key_Escape);  // "No": browse the saved entry
    ok = foto(d.widget(), dir + "/asientos-consulta.png") && ok;
    QTest::keyClick(d.tableWidget, Qt::Key_M);
    ok = foto(d.widget(), dir + "/asientos-modificacion.png") && ok;
    d.lHuboCambios = false;
    return ok ? 0 : 1;
}
