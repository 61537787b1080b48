// What the account cell of the entry grid finds for a text, on two masks.
#include "celdacuenta.h"

#include <gtest/gtest.h>

namespace {

accounts::Cuenta cta(quint32 recno, const char* codigo, int alias, int subcuentas = 0) {
    accounts::Cuenta c;
    c.recno = recno;
    c.codigo = QString::fromLatin1(codigo);
    c.alias = alias;
    c.subcuentas = subcuentas;
    return c;
}

struct Caso {
    const char* mascara;
    const char* texto;
    const char* codigo;    // the code found, "" for none
    int alias;             // the alias found, 0 for none
};

TEST(CeldaCuenta, CodigoPuntuadoSinPuntosYAlias) {
    const QVector<accounts::Cuenta> m1122 = {
        cta(1, "1.0.00.00", 0, 1),  cta(2, "1.1.00.00", 0, 1), cta(3, "1.1.01.00", 0),
        cta(4, "1.2.00.00", 0), cta(5, "3.1.02.05", 12), cta(6, "2.0.00.00", 101, 0),
        cta(7, "4.0.00.00", 7, 2),  // a summary account's alias is never found
    };
    const QVector<accounts::Cuenta> m111220 = {
        cta(1, "1.1.1.01.01", 5), cta(2, "1.1.1.01.02", 0), cta(3, "1.1.1.01.00", 9, 2),
        cta(4, "2.1.1.01.01", 111),
    };
    const struct {
        const QVector<accounts::Cuenta>* cuentas;
        Caso c;
    } casos[] = {
        {&m1122, {"1122", "1101", "1.1.01.00", 0}},      // undotted, completed with zeros
        {&m1122, {"1122", "1.1.01", "1.1.01.00", 0}},    // dotted, completed
        {&m1122, {"1122", "1.1.01.00", "1.1.01.00", 0}},
        {&m1122, {"1122", "12", "1.2.00.00", 12}},       // both: the box asks
        {&m1122, {"1122", "012", "", 12}},               // alias only (code 0.1.20.00 absent)
        {&m1122, {"1122", "1.1", "", 0}},                // a summary account is not postable
        {&m1122, {"1122", "7", "", 0}},                  // neither
        {&m1122, {"1122", "101", "", 101}},
        {&m1122, {"1122", " 3102 ", "", 0}},             // blanks around are trimmed; 3.1.02.00 absent
        {&m111220, {"111220", "1110101", "1.1.1.01.01", 0}},
        {&m111220, {"111220", "1.1.1.01.02", "1.1.1.01.02", 0}},
        {&m111220, {"111220", "5", "", 5}},
        {&m111220, {"111220", "111", "", 111}},
        {&m111220, {"111220", "9", "", 0}},             // the alias of a summary account
        {&m111220, {"111220", "2.1.1.01.01", "2.1.1.01.01", 0}},
    };
    for (const auto& k : casos) {
        const journal::CandidatosCuenta r =
            journal::buscarCuenta(*k.cuentas, QString::fromLatin1(k.c.mascara), QString::fromLatin1(k.c.texto));
        const QString que = QStringLiteral("%1 '%2'").arg(k.c.mascara, k.c.texto);
        EXPECT_EQ(r.porCodigo.codigo, QString::fromLatin1(k.c.codigo)) << que.toStdString();
        EXPECT_EQ(r.porAlias.recno != 0 ? r.porAlias.alias : 0, k.c.alias) << que.toStdString();
        EXPECT_EQ(r.ninguna(), !*k.c.codigo && !k.c.alias) << que.toStdString();
    }
}

}  // namespace
