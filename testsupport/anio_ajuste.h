// A client for the adjustment's tests: one fiscal year (by default 1 May 2023 to
// 30 April 2024, folder 2023) with a chart of two postable accounts under one
// parent and the adjustment account, and helpers for indices, their values and
// movements.
#pragma once

#include "ajuste.h"
#include "anio.h"
#include "tablas.h"
#include "textos.h"

#include <QDir>
#include <gtest/gtest.h>

namespace anio {

class ClienteAjuste : public Cliente {
public:
    explicit ClienteAjuste(int anio = 2023, const QDate& ini = QDate(2023, 5, 1), const QDate& fin = QDate(2024, 4, 30))
        : Cliente(11122, {anio}, {"1.1.01", "1.1.02", "5.1.01", "2.1.01"}), anio_(anio) {
        periodo(anio, [&](dbserver& p) {
            p.set("FECHAINI", ini);
            p.set("FECHAFIN", fin);
        });
        dbserver cfg(QDir(year(anio)).filePath("configen"), QDir(year(anio)).filePath("configen"));
        cfg.goTop();
        if (cfg.Eof()) EXPECT_TRUE(cfg.Append());
        else EXPECT_TRUE(cfg.RLock());
        cfg.set("CTAAJUSTE", "5.1.01");
    }
    int anio() const { return anio_; }
    void indice(qint64 id, const QString& nombre, bool mensual = true) {
        dbserver t(QDir(path()).filePath("indices"), QDir(path()).filePath("indices"));
        ASSERT_TRUE(t.Append());
        t.set("ID", id);
        t.set("NOMBRE", nombre);
        t.set("MENSUAL", mensual);
    }
    void valor(qint64 id, const QDate& f, const char* v) {
        dbserver t(QDir(path()).filePath("inditem"), QDir(path()).filePath("inditem"));
        ASSERT_TRUE(t.Append());
        t.set("ID", id);
        t.set("FECHA", f);
        engine::Decimal d;
        engine::Decimal::parse(QByteArray(v), &d);
        t.set("VALOR", QVariant::fromValue(d));
    }
    void asignar(const QString& code, qint64 id) {
        dbserver t(QDir(year(anio_)).filePath("planctas"), QDir(year(anio_)).filePath("planctas"));
        t.setOrder("codigo");
        ASSERT_TRUE(tablas::buscarCodigo(t, code));
        ASSERT_TRUE(t.RLock());
        t.set("INDICE1", id);
    }
    // Index 1 with a value for each month of the default year; the last six as given.
    void ipc() {
        indice(1, "IPC");
        const char* vs[] = {"95", "96", "97", "98", "99", "100.0", "101.2", "102.5", "104.1", "106.3", "108.7"};
        valor(1, QDate(2023, 4, 1), "94");
        for (int i = 0; i < 11; ++i) valor(1, QDate(2023, 5, 1).addMonths(i + 1), vs[i]);
        valor(1, QDate(2023, 5, 1), "94.5");
    }
    inflation::Ajuste ajuste() const { return inflation::Ajuste(path(), id(), anio_); }
    journal::Guardado guardar(const QDate& f, Centavos importe, const QString& de = "1.1.01",
                              const QString& a = "2.1.01", int numero = 1) {
        const journal::Guardado g = diario(anio_).guardar(asiento(f, {debe(de, importe), haber(a, importe)}, numero));
        EXPECT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
        return g;
    }
    // The entry saved as the year's opening entry.
    void apertura(const QDate& f, Centavos importe, const QString& de = "1.1.01") {
        const journal::Guardado g = guardar(f, importe, de);
        periodo(anio_, [&](dbserver& p) { p.set("IDAPERTURA", qlonglong(g.id)); });
    }

private:
    int anio_;
};

}  // namespace anio
