// Finding the earlier product's data: its folders on the mounted volumes, its
// client companies and the fiscal years each one keeps.
//
// Its tables are named by a two-letter prefix, the company number in three
// digits, "_", the last digit of the fiscal year's start year and of its end
// year, and ".dbf"; names are compared without regard to case, and only names of
// exactly that shape count.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace migracion {

// The data folders under the given volume roots, in their order: for each root
// first MORVANE/TLQ, then TLQ, each when it holds usuario.dbf (any case). A root
// that does not answer within `msPorVolumen` (a slow or unreachable network
// mount) is left out instead of stopping the search.
QStringList buscarUbicaciones(const QStringList& raices, int msPorVolumen = 2000);
// The same with another look-up of one root (the tests' slow volume).
using BuscarEnVolumen = std::function<QStringList(const QString& raiz)>;
QStringList buscarUbicaciones(const QStringList& raices, int msPorVolumen, const BuscarEnVolumen& buscar);
// The roots of the mounted volumes that are ready, in the system's order.
QStringList volumenesMontados();
// Replaces the system's list for the page's tests; an empty function restores it.
void fijarVolumenes(std::function<QStringList()> lista);

// Whether a folder is a data folder of the earlier product (it holds teclas.dbf).
bool esCarpetaAnterior(const QString& carpeta);

struct Empresa {
    int numero = 0;  // the record number in usuario.dbf
    QString nombre;  // decoded
    QString texto() const;  // "7 - Nombre"
};

struct Empresas {
    QVector<Empresa> lista;
    QString error;  // usuario.dbf missing or damaged (named)
};
Empresas listarEmpresas(const QString& carpeta);

// The file of a company's year: prefix "as", "mo" or "pc", the company, the
// year's start and end. Empty when the folder has no such file.
QString archivoAnio(const QString& carpeta, const QString& prefijo, int empresa, int inicio, int fin);
// Its name as the earlier product writes it, in lower case.
QString nombreArchivo(const QString& prefijo, int empresa, int inicio, int fin);

struct Anios {
    QVector<int> anios;     // years (of the end date) offered, in file-name order
    QStringList problemas;  // files that could not be read, each named
};
// The fiscal years of a company: one per entries file of the right name whose
// first numbered entry is dated in 2000 or later.
Anios listarAnios(const QString& carpeta, int empresa);

}  // namespace migracion
