// The entry dialog's buttons at the program's face, in the dialog's first size
// (70 % of a 1000 x 600 main window): each shows its whole text, its icon
// included, at scale 1 and again, in a child run of this test, at scale 2.
#include "dialogasientos.h"

#include "ventanas.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace anio;

namespace {

class Botones : public ConMensajes {
protected:
    Cliente cli{111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01"}, 1};
    QTreeWidget lista;
};

TEST_F(Botones, EveryButtonShowsItsWholeTextInTheDialogsFirstSize) {
    QWidget principal;
    principal.resize(1000, 600);
    dialogasientos d(&principal, cli.path(), cli.id(), &lista, false, 2024);
    d.widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.widget()));
    // The parent is 1000 x 600, so the dialog's first size of 700 x 420 is 70 % of it.
    EXPECT_EQ(d.widget()->size(), QSize(700, 420));
    for (QPushButton* b : {d.btnguardar, d.btnaddmov, d.btndelmov, d.btntipo, d.btnCargaTipo}) {
        // A width and height at least the size hint leave the button's text and icon uncut.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
        // The button's top-left corner is mapped into the dialog's coordinates, so the containment
        // check works wherever the layout nests it.
        const QRect enDialogo(b->mapTo(d.widget(), QPoint()), b->size());
        EXPECT_TRUE(d.widget()->rect().contains(enDialogo)) << b->objectName().toStdString();
    }
    const QStringList textos = {"Guardar asiento", "Agrega movimiento", "Elimina movimiento",
                                "Guardar como asiento tipo", "Importar asiento tipo"};
    QStringList vistos;
    for (QPushButton* b : {d.btnguardar, d.btnaddmov, d.btndelmov, d.btntipo, d.btnCargaTipo}) vistos << b->text();
    EXPECT_EQ(vistos, textos);
}

TEST_F(Botones, AtScaleTwoToo) {
    // The child run has QT_SCALE_FACTOR set and skips here, which keeps it from starting another
    // child.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) GTEST_SKIP() << "this is the run at scale 2";
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    hijo.setProcessEnvironment(env);
    // The child is this same executable, filtered to the size test alone, so the same checks run
    // at scale 2.
    hijo.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=Botones.EveryButtonShowsItsWholeTextInTheDialogsFirstSize"});
    // The child may take up to 120 seconds; on a failure its stdout shows which checks failed.
    ASSERT_TRUE(hijo.waitForFinished(120000));
    EXPECT_EQ(hijo.exitCode(), 0) << hijo.readAllStandardOutput().toStdString();
}

}  // namespace
