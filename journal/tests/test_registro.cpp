// A record of an unfinished operation that is not this year's, or not one the
// journal writes, is set aside whole and told once; the year's tables stay as
// they were to the byte. The same record with the year's identity is applied.
#include "anio.h"

#include "identidad.h"
#include "pendiente.h"
#include "testsupport.h"
#include "textos.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "4.1.1.01.01", "5.1.1.01.01"};

// Every table file of the year and the client's periodo, by name.
QMap<QString, QByteArray> tablas(const Cliente& cli, int y) {
    QMap<QString, QByteArray> out;
    for (const QString& f : QDir(cli.year(y)).entryList({"*.dbf", "*.cdx", "*.fpt"}, QDir::Files))
        out.insert(f, testsupport::readFile(QDir(cli.year(y)).filePath(f)));
    for (const char* f : {"periodo.dbf", "periodo.cdx"})
        out.insert(f, testsupport::readFile(QDir(cli.clientFolder(cli.id())).filePath(f)));
    return out;
}

QJsonObject identidadDe(const Cliente& cli, int y) {
    const journal::DatosPeriodo p = cli.diario(y).datosPeriodo();
    return journal::identidad(journal::Ejercicio{cli.id(), y, p.fechaIni, p.fechaFin},
                              journal::leerSello(cli.year(y)));
}

// The year with three entries (ids 1..3) and its records as its operations write them.
struct Anio2024 {
    Cliente cli{111220, {2024, 2025}, kHojas};
    Anio2024() {
        journal::Diario d = cli.diario(2024);
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(d.guardar(asiento(QDate(2024, 3, i), {debe("1.1.1.01.01", 1000 * i),
                                                              haber("4.1.1.01.01", 1000 * i)}))
                            .ok());
    }
    QJsonObject alta() const {
        return {{"op", "alta"}, {"ids", QJsonArray{"3"}}, {"ultidasi", "2"}, {"ultnumasi", "2"},
                {"ejercicio", identidadDe(cli, 2024)}};
    }
    QJsonObject modificacion() const {
        const QJsonObject linea{{"item", 1}, {"cuenta", "1.1.1.01.02"}, {"fecha", "20240302"},
                                {"importe", "700"}, {"detalle", ""}};
        const QJsonObject contra{{"item", 2}, {"cuenta", "4.1.1.01.01"}, {"fecha", "20240302"},
                                 {"importe", "-700"}, {"detalle", ""}};
        return {{"op", "modificacion"}, {"ids", QJsonArray{"2"}}, {"ultidasi", "3"}, {"ultnumasi", "3"},
                {"anterior", QJsonObject{{"numero", 2}, {"fecha", "20240302"}, {"detalle", "Antes"},
                                         {"lineas", QJsonArray{linea, contra}}}},
                {"ejercicio", identidadDe(cli, 2024)}};
    }
    QJsonObject cierre() const {
        return {{"op", "cierre"}, {"ids", QJsonArray{"4", "5"}}, {"ultidasi", "3"}, {"ultnumasi", "3"},
                {"periodo", QJsonObject{{"cerrado", false}, {"migrado", false}, {"abierto", false},
                                        {"idcierrer", "0"}, {"idcierrep", "0"}, {"idapertura", "0"}}},
                {"ejercicio", identidadDe(cli, 2024)}};
    }
};

// Sets one value of the record at a path of keys ("anterior/lineas/0/cuenta").
void poner(QJsonObject& o, const QStringList& ruta, const QJsonValue& v) {
    if (ruta.size() == 1) {
        if (v.isUndefined()) o.remove(ruta[0]);
        else o[ruta[0]] = v;
        return;
    }
    QJsonValue hijo = o[ruta[0]];
    if (hijo.isArray()) {
        QJsonArray a = hijo.toArray();
        QJsonObject e = a[ruta[1].toInt()].toObject();
        poner(e, ruta.mid(2), v);
        a[ruta[1].toInt()] = e;
        o[ruta[0]] = a;
    } else {
        QJsonObject e = hijo.toObject();
        poner(e, ruta.mid(1), v);
        o[ruta[0]] = e;
    }
}

struct Caso {
    const char* que;
    const char* base;  // alta, modificacion, cierre
    const char* ruta;  // the value changed, empty for none
    QJsonValue valor;
    bool aplicado = false;
};

TEST(Registro, OnlyThisYearsWellFormedRecordIsApplied) {
    const Caso casos[] = {
        {"this year's new entry", "alta", "", {}, true},
        {"this year's modification", "modificacion", "", {}, true},
        {"this year's closing", "cierre", "", {}, true},
        {"another stamp", "alta", "ejercicio/sello", QString(32, '0')},
        {"another client", "alta", "ejercicio/cliente", 8},
        {"other dates", "alta", "ejercicio/fechafin", "20241130"},
        {"no identity (an older version's)", "alta", "ejercicio", QJsonValue::Undefined},
        {"unknown operation", "alta", "op", "borrado"},
        {"an id as a number", "alta", "ids", QJsonArray{3}},
        {"an id not positive", "alta", "ids", QJsonArray{"-3"}},
        {"a counter not a number", "alta", "ultidasi", "dos"},
        {"a parent account", "modificacion", "anterior/lineas/0/cuenta", "1.1.1.01"},
        {"an account the chart lacks", "modificacion", "anterior/lineas/0/cuenta", "9.9.9.99.99"},
        {"a date outside the year", "modificacion", "anterior/lineas/1/fecha", "20230302"},
        {"an amount not whole", "modificacion", "anterior/lineas/0/importe", "7.5"},
        {"an entry number as text", "modificacion", "anterior/numero", "2"},
        {"a periodo flag as text", "cierre", "periodo/cerrado", "no"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.que);
        Anio2024 a;
        const QString b = k.base;
        QJsonObject r = b == "alta" ? a.alta() : b == "modificacion" ? a.modificacion() : a.cierre();
        if (*k.ruta) poner(r, QString(k.ruta).split('/'), k.valor);
        const QMap<QString, QByteArray> antes = tablas(a.cli, 2024);
        const QString contadores = a.cli.contadores(2024);
        journal::Pendiente(a.cli.year(2024)).escribir(r);
        const QByteArray puesto = testsupport::readFile(QDir(a.cli.year(2024)).filePath("diario.pendiente"));
        const QString apartado = QDir(a.cli.year(2024)).filePath("diario.pendiente.apartado");

        const journal::Recuperacion rec = a.cli.diario(2024).recuperar();
        EXPECT_TRUE(rec.hubo);
        EXPECT_FALSE(journal::Pendiente(a.cli.year(2024)).existe());
        EXPECT_TRUE(a.cli.verificar(2024).isEmpty()) << a.cli.verificar(2024).join('\n').toStdString();
        if (k.aplicado) {
            EXPECT_EQ(rec.aviso, "");
            EXPECT_FALSE(QFile::exists(apartado));
            if (b == "alta") {
                EXPECT_EQ(a.cli.diario(2024).leer(3).id, 0);
                EXPECT_EQ(a.cli.contadores(2024), "2/2");
            } else if (b == "modificacion") {
                EXPECT_EQ(a.cli.diario(2024).leer(2).detalle, "Antes");
                EXPECT_EQ(a.cli.diario(2024).leer(2).debe, Centavos(700));
            }
            continue;
        }
        EXPECT_TRUE(rec.aviso.contains(apartado)) << rec.aviso.toStdString();
        EXPECT_EQ(testsupport::readFile(apartado), puesto);
        EXPECT_TRUE(tablas(a.cli, 2024) == antes);
        EXPECT_EQ(a.cli.contadores(2024), contadores);
        // Told once: nothing is left to find.
        EXPECT_FALSE(a.cli.diario(2024).recuperar().hubo);
    }
}

// A record copied from another year's folder, and one its own operation left
// behind once committed (a copy brought back from an older copy of the folder),
// carry a stamp the year no longer has.
TEST(Registro, ACopyFromAnotherYearOrFromBeforeACommitIsSetAside) {
    for (const bool deOtroAnio : {true, false}) {
        SCOPED_TRACE(deOtroAnio ? "another year's" : "stale");
        Anio2024 a;
        QJsonObject r = a.alta();
        if (deOtroAnio) {
            ASSERT_TRUE(a.cli.diario(2025).recalcularBalance().ok());  // 2025 gets its stamp
            r["ejercicio"] = identidadDe(a.cli, 2025);
        } else {
            ASSERT_TRUE(a.cli.diario(2024).recalcularBalance().ok());
        }
        const QMap<QString, QByteArray> antes = tablas(a.cli, 2024);
        journal::Pendiente(a.cli.year(2024)).escribir(r);
        EXPECT_NE(a.cli.diario(2024).recuperar().aviso, "");
        EXPECT_TRUE(tablas(a.cli, 2024) == antes);
        EXPECT_NE(a.cli.diario(2024).leer(3).id, 0);
    }
}

// The notice of a record set aside tells what the year's check then finds in
// Spanish, the index check's findings too: here the asientos index that lost the
// keys of an entry saved after it was copied.
TEST(Registro, TheNoticeTellsTheChecksFindingsInSpanish) {
    Anio2024 a;
    const QString cdx = QDir(a.cli.year(2024)).filePath("asientos.cdx");
    const QByteArray antes = testsupport::readFile(cdx);
    ASSERT_TRUE(a.cli.diario(2024)
                    .guardar(asiento(QDate(2024, 3, 4), {debe("1.1.1.01.01", 500), haber("4.1.1.01.01", 500)}))
                    .ok());
    testsupport::writeFile(cdx, antes);
    QJsonObject r = a.alta();
    r.remove("ejercicio");
    journal::Pendiente(a.cli.year(2024)).escribir(r);
    const QString aviso = a.cli.diario(2024).recuperar().aviso;
    EXPECT_TRUE(aviso.contains("La verificación del ejercicio encontró lo siguiente:")) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains("- Falta el registro 4 en el índice ID de la tabla asientos (asientos.cdx)"))
        << aviso.toStdString();
    for (const char* ingles : {"record", "missing", "entry", "balance ", "line "})
        EXPECT_FALSE(aviso.contains(ingles)) << ingles << ": " << aviso.toStdString();
}

// An operation that finds a record to set aside is refused with the notice and
// writes nothing; done again, it goes through.
TEST(Registro, AnOperationThatSetsARecordAsideIsRefusedOnce) {
    Anio2024 a;
    QJsonObject r = a.alta();
    r.remove("ejercicio");
    const QMap<QString, QByteArray> antes = tablas(a.cli, 2024);
    journal::Pendiente(a.cli.year(2024)).escribir(r);
    const journal::Asiento e =
        asiento(QDate(2024, 5, 1), {debe("1.1.1.01.02", c("5.00")), haber("2.1.1.01.01", c("5.00"))}, 4);
    const journal::Guardado g = a.cli.diario(2024).guardar(e);
    const QString texto = journal::mensaje(g.razon).texto;
    EXPECT_TRUE(texto.contains("diario.pendiente.apartado")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("no se realizó"));
    EXPECT_TRUE(tablas(a.cli, 2024) == antes);
    EXPECT_TRUE(a.cli.diario(2024).guardar(e).ok());
}

// Copies set aside before, and names planted where the next one would go, never
// use the names up: the record is still moved to a name of its own, nothing set
// aside before is touched, and the operation, done again, goes through.
TEST(Registro, ARecordIsSetAsideHoweverManyNamesAreTaken) {
    Anio2024 a;
    const QDir anio(a.cli.year(2024));
    QStringList puestos;
    for (int i = 1; i <= 100; ++i)
        puestos << "diario.pendiente.apartado" + (i > 1 ? QString::number(i) : QString())
                << QString("diario.pendiente.apartado-%1").arg(i);
    for (const QString& n : puestos) testsupport::writeFile(anio.filePath(n), "viejo");
    QJsonObject r = a.alta();
    r.remove("ejercicio");
    journal::Pendiente(a.cli.year(2024)).escribir(r);
    const QByteArray puesto = testsupport::readFile(anio.filePath("diario.pendiente"));
    const journal::Asiento e =
        asiento(QDate(2024, 5, 1), {debe("1.1.1.01.02", c("5.00")), haber("2.1.1.01.01", c("5.00"))}, 4);
    const QString texto = journal::mensaje(a.cli.diario(2024).guardar(e).razon).texto;
    QStringList nuevos;
    for (const QString& n : anio.entryList({"diario.pendiente.apartado*"}, QDir::Files))
        if (puestos.contains(n)) EXPECT_EQ(testsupport::readFile(anio.filePath(n)), "viejo") << n.toStdString();
        else nuevos << n;
    ASSERT_EQ(nuevos.size(), 1) << texto.toStdString();
    EXPECT_EQ(testsupport::readFile(anio.filePath(nuevos[0])), puesto);
    EXPECT_TRUE(texto.contains(nuevos[0])) << texto.toStdString();
    EXPECT_TRUE(a.cli.diario(2024).guardar(e).ok());
}

}  // namespace
