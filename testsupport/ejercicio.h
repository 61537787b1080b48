// A small fiscal year with known amounts for the listings' tests, written
// through the journal: a chart with names, four entries over three months (two on
// one date saved against their numbers' order) and readers of the results.
#pragma once

#include "anio.h"
#include "informes.h"
#include "tablas.h"
#include "textos.h"

namespace ejercicio {

const QString kCaja = "1.1.1.01.01";
const QString kBanco = "1.1.1.01.02";
const QString kCapital = "3.1.1.01.01";
const QString kResultado = "3.2.1.01.01";
const QString kVentas = "4.1.1.01.01";
const QString kGastos = "5.1.1.01.01";

inline void nombres(anio::Cliente& cli, int y, const QMap<QString, QString>& n) {
    dbserver t(QDir(cli.year(y)).filePath("planctas"), QDir(cli.year(y)).filePath("planctas"));
    t.setOrder("codigo");
    for (auto it = n.cbegin(); it != n.cend(); ++it) {
        ASSERT_TRUE(tablas::buscarCodigo(t, it.key())) << it.key().toStdString();
        ASSERT_TRUE(t.RLock());
        t.set("DETALLE", it.value());
    }
}

inline journal::Linea linea(const QString& cta, const char* importe, const QString& detalle = QString()) {
    const Centavos v = anio::c(importe);
    return journal::Linea{cta, detalle, v > Centavos() ? v : Centavos(), v < Centavos() ? -v : Centavos()};
}

class Anio : public ::testing::Test {
protected:
    explicit Anio(int y = 2024)
        : y_(y), cli(111220, {y}, {kCaja, kBanco, kCapital, kResultado, kVentas, kGastos}) {
        nombres(cli, y, {{kCaja, "Caja"},
                         {kBanco, "Banco"},
                         {kCapital, "Capital"},
                         {kResultado, "Resultado"},
                         {kVentas, "Ventas"},
                         {kGastos, "Gastos"},
                         {"1.0.0.00.00", "ACTIVO"},
                         {"1.1.0.00.00", "Activo corriente"}});
        cli.configen(y, "1.0.0.00.00", "3.0.0.00.00", kResultado);
    }
    // The entries of the default year.
    void asientos() {
        journal::Diario d = cli.diario(y_);
        guardar(d, QDate(2024, 1, 2), 1, "Aporte", {linea(kCaja, "1000.00"), linea(kCapital, "-1000.00")});
        // Saved before number 2 on the same date: the print lists it after.
        guardar(d, QDate(2024, 3, 5), 3, "Compra",
                {linea(kGastos, "120.00", "Papeleria"), linea(kCaja, "-120.00")});
        guardar(d, QDate(2024, 3, 5), 2, "Venta",
                {linea(kCaja, "500.00", "Cobro en efectivo"), linea(kVentas, "-500.00")});
        guardar(d, QDate(2024, 7, 2), 4, "Deposito", {linea(kBanco, "300.00"), linea(kCaja, "-300.00")});
    }
    void guardar(journal::Diario& d, const QDate& f, int n, const QString& det, const QVector<journal::Linea>& l) {
        const journal::Guardado g = d.guardar(anio::asiento(f, l, n, det));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
    }
    // The header of entry 4 given another id, so its ledger lines point at no entry.
    void desprenderAsiento4() {
        dbserver t(QDir(cli.year(2024)).filePath("asientos"), QDir(cli.year(2024)).filePath("asientos"));
        t.setOrder("numero");
        ASSERT_TRUE(t.seek(qlonglong(4)));
        ASSERT_TRUE(t.RLock());
        t.set("ID", qlonglong(99));
    }
    informes::Ejercicio ej() const { return informes::Ejercicio{cli.path(), cli.id(), y_}; }

    int y_;
    anio::Cliente cli;
};

}  // namespace ejercicio
