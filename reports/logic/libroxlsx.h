// The start and end every workbook export shares: the writer at the path the
// user chose, its four styles (heading, column titles, money, total), the sheet
// with its heading, and the close that says whether the file was written.
#pragma once

#include "centavos.h"
#include "excel.h"
#include "exportar.h"

namespace informes {

// A workbook whose rows cannot fit its sheet, refused before it is begun.
inline Exportado noCabe(const QString& ruta) {
    Exportado r;
    r.ruta = rutaXlsx(ruta);
    r.error = QStringLiteral("El listado no cabe en una hoja: supera las 1.048.576 filas");
    return r;
}

struct Libro {
    Libro(const Ejercicio& e, const QString& ruta, const QString& hoja, const QString& titulo)
        : destino(rutaXlsx(ruta)), w(destino), sinPuntos(clienteDe(e).sinPuntos) {
        header = w.AddStyle({{"bold", true}});
        title = w.AddStyle({{"bold", true}, {"bg_color", 8421504}, {"font_color", 16777215}, {"align", 2}});
        total = w.AddStyle({{"bold", true}, {"money", true}});
        money = w.AddStyle({{"money", true}});
        s = w.AddSheet(hoja);
        s->WriteHeader({titulo}, header);
    }
    QString codigo(const QString& c) const {
        QString t = c.trimmed();
        if (sinPuntos) t.remove('.');
        return t;
    }
    // The nearest double to the amount: its cents are exact in a double up to 2^53,
    // and the one division rounds once.
    void monto(int row, int col, Centavos importe, lxw_format* f) {
        s->WriteNumber(row, col, double(importe.valor()) / 100.0, f);
    }
    Exportado cerrar() {
        Exportado r;
        r.ruta = destino;
        if (cancelado) r.cancelado = true;
        else r.ok = w.Close(&r.error);
        return r;
    }
    // A row read, told to the Avance; false once it answered that the export
    // is to stop (the writer then leaves nothing behind).
    bool fila(const Avance& avance, qint64 hechos, qint64 filas) {
        if (!cancelado && avance && !avance(hechos, filas)) cancelado = true;
        return !cancelado;
    }
    bool cancelado = false;
    QString destino;
    TExcelWriter w;
    bool sinPuntos;
    TExcelWorkSheet* s = nullptr;
    lxw_format *header = nullptr, *title = nullptr, *total = nullptr, *money = nullptr;
};

}  // namespace informes
