// The entries page's adjustment button and the deletion of its entry, offscreen:
// the entry joins the list and the totals are rebuilt without a question; a
// second press names the entry; deleting it from the list frees the year for a
// new one.
#include "anio_ajuste.h"
#include "ppal.h"
#include "sesion.h"
#include "ventanas.h"

#include <QTest>

using anio::c;

namespace {

// Fixture for the adjustment button. It saves one entry on 2023-11-15 for 1000.00 and opens the
// main window on that client and year, with the entries list already filled.
class Boton : public anio::ConMensajes {
protected:
    void SetUp() override {
        ConMensajes::SetUp();
        cli.ipc();
        cli.asignar("1.1.01", 1);
        cli.guardar(QDate(2023, 11, 15), c("1000.00"));
        previo = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cli.path()));
        // The main window is built only after the working directory is the client's folder.
        // TearDown reverses this order: it destroys the window first, then restores the directory.
        p = std::make_unique<ppal>(false);
        p->oSesion->seleccionarCliente(cli.id());
        p->nCurCli = cli.id();
        p->nPeriodoActual = cli.anio();
        p->llenarAsientos();
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previo);
    }
    // The rows of the list, sorted.
    QStringList filas() const {
        QStringList out;
        for (int i = 0; i < p->treeAsientos->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = p->treeAsientos->topLevelItem(i);
            QStringList cols;
            for (int k = 0; k < 6; ++k) cols << it->text(k).trimmed();
            out << cols.join('|');
        }
        out.sort();
        return out;
    }
    QTreeWidgetItem* ajuste() const {
        // Matches by the start of column 1's text and returns nullptr when no row matches.
        const auto found = p->treeAsientos->findItems("Asiento de RECPAM", Qt::MatchStartsWith, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    // After the deletion the test expects this to read 0.
    qint64 idAjuste() const { return cli.diario(cli.anio()).datosPeriodo().idAjuste; }

    anio::ClienteAjuste cli;
    QString previo;
    std::unique_ptr<ppal> p;
};

TEST_F(Boton, TheEntryIsListedNamedOnASecondPressAndMadeAgainOnceDeleted) {
    QTest::mouseClick(p->btn_asiento_ajuste, Qt::LeftButton);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('\n').toStdString();
    EXPECT_TRUE(preguntas.isEmpty());
    EXPECT_EQ(p->oSnackLbl->text(), "Recálculo realizado con éxito");
    // value(1) is the adjustment's row because sorting puts the "1|…" row before the "2|…" row.
    EXPECT_EQ(filas().value(1), "2|Asiento de RECPAM|2024-04-30|87.00|87.00|0.00");
    ASSERT_GT(idAjuste(), 0);

    QTest::mouseClick(p->btn_asiento_ajuste, Qt::LeftButton);
    EXPECT_EQ(alertas, QStringList{"Ya existe asiento de RECPAM. Asiento nº 2"});

    ASSERT_NE(ajuste(), nullptr);
    p->treeAsientos->setCurrentItem(ajuste());
    QTest::mouseClick(p->btnEliminarAsiento, Qt::LeftButton);
    EXPECT_EQ(preguntas.value(0), "¿Está seguro de que desea eliminar el asiento 2?");
    EXPECT_EQ(idAjuste(), 0);
    EXPECT_EQ(filas(), QStringList{"1|Asiento|2023-11-15|1000.00|1000.00|0.00"});
    EXPECT_TRUE(cli.verificar(cli.anio()).isEmpty()) << cli.verificar(cli.anio()).join('\n').toStdString();

    // The entry is numbered 3, not 2, even though entry 2 was deleted. The alert count stays at 1,
    // so this press raises no new alert.
    QTest::mouseClick(p->btn_asiento_ajuste, Qt::LeftButton);
    EXPECT_EQ(alertas.size(), 1) << alertas.join('\n').toStdString();
    EXPECT_EQ(filas().value(1), "3|Asiento de RECPAM|2024-04-30|87.00|87.00|0.00");
    EXPECT_EQ(cli.diario(cli.anio()).leer(idAjuste()).numero, 3);
}

}  // namespace
