// The start and end every workbook export shares: the writer at the path the
// user chose, its four styles (heading, column titles, money, total), the sheet
// with its heading, and the close that says whether the file was written.
#pragma once

#include "excel.h"
#include "exportar.h"

namespace informes {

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
    void monto(int row, int col, qint64 cents, lxw_format* f) { s->WriteNumber(row, col, double(cents) / 100.0, f); }
    Exportado cerrar() {
        Exportado r;
        r.ruta = destino;
        r.ok = w.Close(&r.error);
        return r;
    }
    QString destino;
    TExcelWriter w;
    bool sinPuntos;
    TExcelWorkSheet* s = nullptr;
    lxw_format *header = nullptr, *title = nullptr, *total = nullptr, *money = nullptr;
};

}  // namespace informes
