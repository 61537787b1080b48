// A program folder with one client and its fiscal years for the journal's tests:
// the chart written from a list of postable codes (their ancestors added), the
// settings of the closing entries, and readers of what the journal wrote.
#pragma once

#include "dbfread.h"
#include "programfolder.h"

#include "accountcodes.h"
#include "catalog.h"
#include "centavos.h"
#include "dbserver.h"
#include "diario.h"
#include "engine/table.h"
#include "indexbuild.h"
#include "verificar.h"

#include <QMap>
#include <QSet>

namespace anio {

using testsupport::Avances;

// The amount "123.45".
inline Centavos c(const char* text) {
    Centavos out;
    Centavos::leer(QByteArray(text), &out);
    return out;
}

class Cliente : public testsupport::ProgramFolder {
public:
    Cliente(int mask, const QVector<int>& years, const QStringList& hojas, int id = 7) : id_(id), mask_(mask) {
        addClient(id, "C1", "Cliente", mask, years, false);
        for (int y : years) plan(y, hojas);
    }

    int id() const { return id_; }
    QString year(int y) const { return yearFolder(id_, y); }
    journal::Diario diario(int y) const { return journal::Diario(path(), id_, y); }

    // The chart of a year: the postable codes and every ancestor of them.
    void plan(int y, const QStringList& hojas) {
        const QString m = QString::number(mask_);
        QSet<QString> todas;
        for (const QString& h : hojas)
            for (QString cur = h; !cur.isEmpty(); cur = accountcodes::buscaMadre(cur, m)) todas.insert(cur);
        dbserver t(QDir(year(y)).filePath("planctas"), QDir(year(y)).filePath("planctas"));
        for (const QString& code : todas) {
            int hijos = 0;
            for (const QString& o : todas) hijos += accountcodes::buscaMadre(o, m) == code;
            ASSERT_TRUE(t.Append());
            t.set("CODIGO", code);
            t.set("NIVEL", qlonglong(accountcodes::profundidadMadre(code, accountcodes::anchos(m)) + 1));
            t.set("SUBCUENTAS", qlonglong(hijos));
        }
    }

    void configen(int y, const QString& desde, const QString& hasta, const QString& resul) {
        dbserver t(QDir(year(y)).filePath("configen"), QDir(year(y)).filePath("configen"));
        t.goTop();
        if (t.Eof()) ASSERT_TRUE(t.Append());
        else ASSERT_TRUE(t.RLock());
        t.set("CTADESDE", desde);
        t.set("CTAHASTA", hasta);
        t.set("CTARESUL", resul);
    }

    void periodo(int y, const std::function<void(dbserver&)>& cambio) {
        dbserver t(QDir(clientFolder(id_)).filePath("periodo"), QDir(clientFolder(id_)).filePath("periodo"));
        t.setOrder("periodo");
        ASSERT_TRUE(t.seek(qlonglong(y)));
        ASSERT_TRUE(t.RLock());
        cambio(t);
    }

    // configen's counters as "ULTIDASI/ULTNUMASI".
    QString contadores(int y) const {
        dbserver t(QDir(year(y)).filePath("configen"));
        t.goTop();
        return QString("%1/%2").arg(t.get("ULTIDASI").toLongLong()).arg(t.get("ULTNUMASI").toLongLong());
    }

    // Non-blank balance rows: "CODE MES" -> "DEBE/HABER".
    QMap<QString, QString> balance(int y, const QString& tabla = "balance") const {
        QMap<QString, QString> out;
        dbserver t(QDir(year(y)).filePath(tabla));
        for (t.goTop(); !t.Eof(); t.skip(1)) {
            const QString cta = t.get("CUENTA").toString().trimmed();
            const qint64 mes = t.get("MES").toLongLong();
            if (cta.isEmpty() && mes == 0) continue;
            out.insert(QString("%1 %2").arg(cta).arg(mes),
                       t.get("DEBE").value<engine::Decimal>().toString() + "/" +
                           t.get("HABER").value<engine::Decimal>().toString());
        }
        return out;
    }

    quint32 registros(int y, const QString& tabla) const {
        engine::Table t;
        t.open(QDir(year(y)).filePath(tabla), engine::OpenMode::ReadOnly);
        return t.recCount();
    }

    QStringList verificar(int y) const { return journal::verificarEjercicio(year(y)); }

    // `n` entries of two lines written straight into a year of 2024's dates, as a
    // year carried over from elsewhere may hold them: no monthly totals posted,
    // ids 1..n numbered n..1, dates spread over the year by a fixed rule.
    void sinPostear(int y, int n, const QString& cDebe, const QString& cHaber) {
        dbserver cab(QDir(year(y)).filePath("asientos"), QDir(year(y)).filePath("asientos"));
        dbserver mov(QDir(year(y)).filePath("asimovim"), QDir(year(y)).filePath("asimovim"));
        for (int i = 1; i <= n; ++i) {
            const QDate fecha = QDate(2024, 1, 1).addDays((i * 37) % 366);
            const QVariant importe = QVariant::fromValue(engine::Decimal::fromCents(100 + i));
            ASSERT_TRUE(cab.Append());
            cab.set("ID", qlonglong(i));
            cab.set("NUMERO", qlonglong(n + 1 - i));
            cab.set("FECHA", fecha);
            cab.set("DEBE", importe);
            cab.set("HABER", importe);
            int item = 0;
            for (const QString& cuenta : {cDebe, cHaber}) {
                ASSERT_TRUE(mov.Append());
                mov.set("ID", qlonglong(i));
                mov.set("ITEM", qlonglong(++item));
                mov.set("FECHA", fecha);
                mov.set("CUENTA", cuenta);
                mov.set("IMPORTE", QVariant::fromValue(engine::Decimal::fromCents(item == 1 ? 100 + i : -100 - i)));
            }
        }
        dbserver cfg(QDir(year(y)).filePath("configen"));
        cfg.goTop();
        if (cfg.Eof()) ASSERT_TRUE(cfg.Append());
        else ASSERT_TRUE(cfg.RLock());
        cfg.set("ULTIDASI", qlonglong(n));
        cfg.set("ULTNUMASI", qlonglong(n));
    }

    // `n` blank rows at the end of a year's monthly totals, as a year keeps them
    // for the accounts and months whose lines all went: written straight, the
    // index built again.
    void filasBlancas(int y, int n) {
        const QString archivo = QDir(year(y)).filePath("balance.dbf");
        {
            engine::Table t;
            t.open(archivo, engine::OpenMode::Exclusive);
            for (int i = 0; i < n; ++i) t.append();
        }
        ASSERT_TRUE(indexbuild::buildIndex(archivo, catalog::tagsFor("balance", catalog::Builder::NewFiscalYear),
                                           indexbuild::WhenPresent::Replace));
    }

private:
    int id_;
    int mask_;
};

inline journal::Asiento asiento(const QDate& fecha, const QVector<journal::Linea>& lineas, int numero = 1,
                                const QString& detalle = "Asiento") {
    journal::Asiento a;
    a.numero = numero;
    a.fecha = fecha;
    a.detalle = detalle;
    a.lineas = lineas;
    return a;
}

inline journal::Linea debe(const QString& cta, Centavos importe) { return {cta, QString(), importe, {}}; }
inline journal::Linea haber(const QString& cta, Centavos importe) { return {cta, QString(), {}, importe}; }
// The same from a number of cents.
inline journal::Linea debe(const QString& cta, qint64 cents) { return debe(cta, Centavos(cents)); }
inline journal::Linea haber(const QString& cta, qint64 cents) { return haber(cta, Centavos(cents)); }

}  // namespace anio
