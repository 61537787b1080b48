// A workstation for the journal's process tests: runs journal operations on one
// fiscal year and reports on stdout what it saved. Built with the kill points
// (NUMEROVA_CORTE=N in the environment kills it at the N-th write).
//
//   diario_child PROGRAM CLIENT YEAR alta NUMBER | modificar ID | baja ID
//                | recalculo | renumeracion | cierre | bajacierre | apertura
//   diario_child PROGRAM CLIENT YEAR altas COUNT          (waits for a line on stdin)
//   diario_child PROGRAM CLIENT YEAR mezcla SEED COUNT    (waits for a line on stdin)
//
// With NUMEROVA_ESPERA set it stops at the journal's wait points (corte.h); with
// NUMEROVA_JUNTOS set it stops the same way before it opens anything.
// Output lines: "alta ID NUMBER", "baja ID". Exit 0 when every operation went
// through, 1 with the refusal on stderr otherwise.
#include "diario.h"
#include "engine/error.h"
#include "textos.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

const char* const kCuentas[] = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "4.1.1.01.01", "5.1.1.01.01"};

journal::Asiento hecho(QRandomGenerator& r, int numero) {
    journal::Asiento a;
    a.numero = numero;
    a.fecha = QDate(2024, 1 + int(r.bounded(12)), 1 + int(r.bounded(28)));
    a.detalle = QStringLiteral("Asiento de prueba");
    const int n = 2 + int(r.bounded(3));
    Centavos total;
    for (int i = 0; i < n - 1; ++i) {
        const Centavos v(1 + qint64(r.bounded(100000)));
        total += v;
        a.lineas << journal::Linea{kCuentas[r.bounded(5)], QStringLiteral("línea"), v, Centavos()};
    }
    a.lineas << journal::Linea{kCuentas[r.bounded(5)], QString(), Centavos(), total};
    return a;
}

bool hecho(const journal::Razon& r) {
    if (r.ok()) return true;
    std::fprintf(stderr, "%s\n", journal::mensaje(r).texto.toUtf8().constData());
    return false;
}

bool hecho(const journal::Guardado& g) {
    if (g.ok()) return true;
    std::fprintf(stderr, "%s\n", journal::mensaje(g.razon).texto.toUtf8().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) return 2;
    if (std::getenv("NUMEROVA_JUNTOS")) {
        std::fputs("espera\n", stdout);
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    }
    journal::Diario d(a[1], a[2].toInt(), a[3].toInt());
    const QString op = a[4];
    QRandomGenerator r(a.size() > 5 ? a[5].toUInt() : 1);
    bool ok = true;
    auto alta = [&](int numero) {
        journal::Guardado g;
        engine::guarded([&] { g = d.guardar(hecho(r, numero)); });
        if (g.ok()) std::printf("alta %lld %d\n", qlonglong(g.id), g.numero);
        std::fflush(stdout);
        return hecho(g);
    };
    auto esperar = [] {
        std::string line;
        std::getline(std::cin, line);
    };
    engine::guarded([&] {
        if (op == "alta") ok = alta(a[5].toInt());
        else if (op == "modificar") {
            journal::Asiento m = hecho(r, 0);
            m.id = a[5].toLongLong();
            ok = hecho(d.guardar(m));
        } else if (op == "baja") ok = hecho(d.eliminarAsiento(a[5].toLongLong()));
        else if (op == "recalculo") ok = hecho(d.recalcularBalance());
        else if (op == "renumeracion") ok = hecho(d.renumerarAsientos());
        else if (op == "cierre") ok = hecho(d.cierres());
        else if (op == "bajacierre") ok = hecho(d.eliminarCierres());
        else if (op == "apertura") ok = hecho(d.apertura());
        else if (op == "altas") {
            esperar();
            for (int i = 0; i < a[5].toInt() && ok; ++i) ok = alta(1);
        } else if (op == "mezcla") {
            esperar();
            QVector<qint64> mios;
            r = QRandomGenerator(a[5].toUInt());
            for (int i = 0; i < a[6].toInt() && ok; ++i) {
                const quint32 k = r.bounded(10);
                if (k < 6 || mios.isEmpty()) {
                    journal::Guardado g;
                    engine::guarded([&] { g = d.guardar(hecho(r, 1 + int(r.bounded(50)))); });
                    ok = hecho(g);
                    if (ok) {
                        mios << g.id;
                        std::printf("alta %lld %d\n", qlonglong(g.id), g.numero);
                    }
                } else if (k < 8) {
                    journal::Asiento m = hecho(r, 0);
                    m.id = mios[int(r.bounded(mios.size()))];
                    journal::Guardado g;
                    engine::guarded([&] { g = d.guardar(m); });
                    ok = hecho(g);
                } else {
                    const qint64 id = mios.takeAt(int(r.bounded(mios.size())));
                    engine::guarded([&] { ok = hecho(d.eliminarAsiento(id)); });
                    if (ok) std::printf("baja %lld\n", qlonglong(id));
                }
                std::fflush(stdout);
            }
        } else {
            ok = false;
        }
    });
    return ok ? 0 : 1;
}
