// The field names of the catalogue's tables, one namespace per table, for the
// code that reads and writes fields by name: campos::asimovim::CUENTA.
//
// The catalogue (catalog.cpp) declares the layouts with names of its own, and
// its tests hold these constants to them, table by table and in record order:
// were the catalogue built from these, a misspelt constant would misspell the
// file's layout as well and nothing would notice. Index tags and key
// expressions are the catalogue's, not these.
//
// A name is a constant in static storage that turns into a QString the way
// QStringLiteral's text does: the QString points at the constant's characters,
// so handing a name to dbserver::get or fieldPut allocates nothing, even once
// per record of a walk through a year's entries. The constants need no
// start-up code, so other constants of any file may be built from them.
#pragma once

#include <QString>
#include <utility>

namespace campos {

// A name of N characters, laid out as QStringLiteral lays out its text: a
// header whose reference count marks it static, then the characters. The
// QString it turns into shares that storage and never frees or copies it.
template <int N>
struct Nombre {
    QStaticStringData<N> datos;
    operator QString() const noexcept { return QString(QStringDataPtr{datos.data_ptr()}); }
};

namespace interno {
template <std::size_t N, std::size_t... I>
constexpr Nombre<int(N) - 1> nombre(const char (&texto)[N], std::index_sequence<I...>) {
    return {{Q_STATIC_STRING_DATA_HEADER_INITIALIZER(int(N) - 1), {char16_t(texto[I])...}}};
}
}  // namespace interno

// The constant for one field name (ASCII, as every field name is).
template <std::size_t N>
constexpr Nombre<int(N) - 1> nombre(const char (&texto)[N]) {
    return interno::nombre(texto, std::make_index_sequence<N>());
}

// The fields of a client from ID to USX, shared by usuario and papelera.
namespace clientes {
inline constexpr auto ID = nombre("ID");
inline constexpr auto CODIGO = nombre("CODIGO");
inline constexpr auto NOMBRE = nombre("NOMBRE");
inline constexpr auto DIRECCION = nombre("DIRECCION");
inline constexpr auto CODPROVI = nombre("CODPROVI");
inline constexpr auto LOCALIDAD = nombre("LOCALIDAD");
inline constexpr auto CODPOST = nombre("CODPOST");
inline constexpr auto TELEFONO = nombre("TELEFONO");
inline constexpr auto FAX = nombre("FAX");
inline constexpr auto EMAIL = nombre("EMAIL");
inline constexpr auto CONDIVA = nombre("CONDIVA");
inline constexpr auto CUIT = nombre("CUIT");
inline constexpr auto FECHAACT = nombre("FECHAACT");
inline constexpr auto FECHAINI = nombre("FECHAINI");
inline constexpr auto FECHAFIN = nombre("FECHAFIN");
inline constexpr auto IBNUMERO = nombre("IBNUMERO");
inline constexpr auto USX = nombre("USX");
}  // namespace clientes

// Program folder.

namespace usuario {
using namespace clientes;
inline constexpr auto LSINPUNTOS = nombre("LSINPUNTOS");
inline constexpr auto NUEVOASI = nombre("NUEVOASI");
}  // namespace usuario

namespace datos {
inline constexpr auto FECHACHECK = nombre("FECHACHECK");
inline constexpr auto ULTCOPIA = nombre("ULTCOPIA");
inline constexpr auto TIPOHOJA = nombre("TIPOHOJA");
inline constexpr auto TOKEN = nombre("TOKEN");
inline constexpr auto REFTOKEN = nombre("REFTOKEN");
inline constexpr auto PARENTID = nombre("PARENTID");
inline constexpr auto ULTINDICE = nombre("ULTINDICE");
}  // namespace datos

namespace config {
inline constexpr auto WORKSTAT = nombre("WORKSTAT");
inline constexpr auto ULTCLIENTE = nombre("ULTCLIENTE");
}  // namespace config

namespace lastusu {
inline constexpr auto ID = nombre("ID");
}  // namespace lastusu

namespace indices {
inline constexpr auto ID = nombre("ID");
inline constexpr auto NOMBRE = nombre("NOMBRE");
inline constexpr auto MENSUAL = nombre("MENSUAL");
}  // namespace indices

namespace inditem {
inline constexpr auto ID = nombre("ID");
inline constexpr auto FECHA = nombre("FECHA");
inline constexpr auto VALOR = nombre("VALOR");
}  // namespace inditem

namespace codprovi {
inline constexpr auto CPCODIGO = nombre("CPCODIGO");
inline constexpr auto CPNOMBRE = nombre("CPNOMBRE");
}  // namespace codprovi

namespace localidades {
inline constexpr auto PROVINCIA = nombre("PROVINCIA");
inline constexpr auto LOCALIDAD = nombre("LOCALIDAD");
inline constexpr auto CODPROVI = nombre("CODPROVI");
inline constexpr auto CODIGOPOST = nombre("CODIGOPOST");
}  // namespace localidades

// Removed clients.

namespace papelera {
using namespace clientes;
inline constexpr auto FECHAELIMI = nombre("FECHAELIMI");
inline constexpr auto HORAELIMI = nombre("HORAELIMI");
}  // namespace papelera

// Client folder.

namespace periodo {
inline constexpr auto PERIODO = nombre("PERIODO");
inline constexpr auto FECHAINI = nombre("FECHAINI");
inline constexpr auto FECHAFIN = nombre("FECHAFIN");
inline constexpr auto PERACTUAL = nombre("PERACTUAL");
inline constexpr auto ABIERTO = nombre("ABIERTO");
inline constexpr auto CERRADO = nombre("CERRADO");
inline constexpr auto MIGRADO = nombre("MIGRADO");
inline constexpr auto IDAPERTURA = nombre("IDAPERTURA");
inline constexpr auto IDASIINFLA = nombre("IDASIINFLA");
inline constexpr auto IDCIERREP = nombre("IDCIERREP");
inline constexpr auto IDCIERRER = nombre("IDCIERRER");
}  // namespace periodo

// Fiscal-year folder.

namespace planctas {
inline constexpr auto CODIGO = nombre("CODIGO");
inline constexpr auto DETALLE = nombre("DETALLE");
inline constexpr auto ALIAS = nombre("ALIAS");
inline constexpr auto NIVEL = nombre("NIVEL");
inline constexpr auto SUBCUENTAS = nombre("SUBCUENTAS");
inline constexpr auto INDICE1 = nombre("INDICE1");
}  // namespace planctas

namespace configen {
inline constexpr auto ULTIDASI = nombre("ULTIDASI");
inline constexpr auto ULTNUMASI = nombre("ULTNUMASI");
inline constexpr auto CTADESDE = nombre("CTADESDE");
inline constexpr auto CTAHASTA = nombre("CTAHASTA");
inline constexpr auto CTARESUL = nombre("CTARESUL");
inline constexpr auto CTAAJUSTE = nombre("CTAAJUSTE");
}  // namespace configen

namespace asientos {
inline constexpr auto ID = nombre("ID");
inline constexpr auto NUMERO = nombre("NUMERO");
inline constexpr auto FECHA = nombre("FECHA");
inline constexpr auto DETALLE = nombre("DETALLE");
inline constexpr auto DEBE = nombre("DEBE");
inline constexpr auto HABER = nombre("HABER");
}  // namespace asientos

namespace asimovim {
inline constexpr auto ID = nombre("ID");
inline constexpr auto ITEM = nombre("ITEM");
inline constexpr auto CUENTA = nombre("CUENTA");
inline constexpr auto FECHA = nombre("FECHA");
inline constexpr auto DETALLE = nombre("DETALLE");
inline constexpr auto IMPORTE = nombre("IMPORTE");
inline constexpr auto MOVIMIENTO = nombre("MOVIMIENTO");
}  // namespace asimovim

namespace asitipo {
inline constexpr auto NUMERO = nombre("NUMERO");
inline constexpr auto DETALLE = nombre("DETALLE");
}  // namespace asitipo

namespace movitipo {
inline constexpr auto MOVIMIENTO = nombre("MOVIMIENTO");
inline constexpr auto ITEM = nombre("ITEM");
inline constexpr auto CUENTA = nombre("CUENTA");
inline constexpr auto DETALLE = nombre("DETALLE");
}  // namespace movitipo

// balance and its copy _balance, taken before the closing entries.
namespace balance {
inline constexpr auto CUENTA = nombre("CUENTA");
inline constexpr auto MES = nombre("MES");
inline constexpr auto DEBE = nombre("DEBE");
inline constexpr auto HABER = nombre("HABER");
}  // namespace balance

}  // namespace campos
