// Price indices and their use in a year for the inflation tests, made through the
// index logic itself (ids from the counter, one value a month).
#pragma once

#include "dbserver.h"
#include "indices.h"
#include "tablas.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace indicesprueba {

// A new index with a value for each month from `desde` on, in order; "" leaves
// that month without one. Its id.
inline qint64 indice(const QString& programa, const QString& nombre, const QDate& desde, const QStringList& valores) {
    qint64 id = 0;
    EXPECT_TRUE(inflation::crearIndice(programa, nombre, &id).ok());
    for (int i = 0; i < valores.size(); ++i) {
        if (valores[i].isEmpty()) continue;
        qint64 v = 0;
        EXPECT_TRUE(inflation::leerValor(valores[i], &v)) << valores[i].toStdString();
        EXPECT_TRUE(inflation::agregarValor(programa, id, desde.addMonths(i), v).ok());
    }
    return id;
}

// The account `code` of the year's chart carries index `id`.
inline void asignar(const QString& anio, const QString& code, qint64 id) {
    dbserver t(QDir(anio).filePath("planctas"), QDir(anio).filePath("planctas"));
    t.setOrder("codigo");
    ASSERT_TRUE(tablas::buscarCodigo(t, code)) << code.toStdString();
    ASSERT_TRUE(t.RLock());
    t.set("INDICE1", id);
}

// The year's account for the result from exposure to inflation.
inline void cuentaDeAjuste(const QString& anio, const QString& code) {
    dbserver t(QDir(anio).filePath("configen"), QDir(anio).filePath("configen"));
    t.goTop();
    if (t.Eof()) ASSERT_TRUE(t.Append());
    else ASSERT_TRUE(t.RLock());
    t.set("CTAAJUSTE", code);
}

}  // namespace indicesprueba
