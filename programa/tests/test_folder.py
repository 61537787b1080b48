#!/usr/bin/python3
"""The program folder a build writes, read back by dbfread: what ships, where,
with which records, and text byte-exact in code page 850.

Usage: test_folder.py PROGRAM_FOLDER
"""
import struct
import sys
import unittest
from pathlib import Path

import dbfread

import checks

FOLDER = None

PROGRAM = ["usuario", "datos", "config", "lastusu", "indices", "inditem", "codprovi",
           "localidades"]
TEMPLATES = ["periodo", "planctas", "configen", "asientos", "asimovim", "asitipo", "movitipo",
             "balance"]
MEMO = {"datos", "asimovim", "movitipo"}


def table(relative):
    return dbfread.DBF(str(FOLDER / (relative + ".dbf")), encoding="cp850",
                       char_decode_errors="strict", load=True)


def raw_records(relative):
    """(field layout, record bytes) straight from the file, without a reader."""
    data = (FOLDER / (relative + ".dbf")).read_bytes()
    count, header_len, record_len = struct.unpack("<IHH", data[4:12])
    fields, offset, pos = {}, 1, 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode("ascii")
        width = data[pos + 16]
        fields[name] = (offset, width)
        offset += width
        pos += 32
    records = [data[header_len + i * record_len: header_len + (i + 1) * record_len]
               for i in range(count)]
    return data, fields, records


def raw_field(record, fields, name):
    offset, width = fields[name]
    return record[offset:offset + width]


class Files(unittest.TestCase):
    def test_every_shipped_table_is_where_the_program_looks(self):
        expected = ([p + ".dbf" for p in PROGRAM] + ["papelera/papelera.dbf"]
                    + ["0/" + t + ".dbf" for t in TEMPLATES]
                    + ["0/planctas/planctas.dbf", "0/planctas/configen.dbf"])
        for rel in expected:
            with self.subTest(rel):
                self.assertTrue((FOLDER / rel).is_file())
                memo = (FOLDER / rel).with_suffix(".fpt")
                self.assertEqual(memo.is_file(), Path(rel).stem in MEMO)
        self.assertEqual(list(FOLDER.rglob("*.cdx")), [], "index files are built by the program")
        self.assertEqual(sorted(p.name for p in (FOLDER / "img").iterdir()),
                         sorted(["icon-flechita.png", "icon-flechita2.png", "icon-flechita3.png",
                                 "icon-flechita4.png", "icon-modificar-cliente.png",
                                 "icon-eliminar-cliente.png"]))
        self.assertTrue((FOLDER / "translation" / "qtbase_es.qm").is_file())
        self.assertTrue((FOLDER / "copias").is_dir())

    def test_headers_are_foxpro_2_code_page_850(self):
        for rel in ["datos", "codprovi", "0/asimovim", "0/balance"]:
            with self.subTest(rel):
                data = (FOLDER / (rel + ".dbf")).read_bytes()
                self.assertEqual(data[0], 0xF5 if Path(rel).name in MEMO else 0x03)
                self.assertEqual(data[29], 0x02)


class Records(unittest.TestCase):
    def test_record_counts(self):
        counts = {"usuario": 0, "config": 0, "inditem": 0, "papelera/papelera": 0,
                  "datos": 1, "lastusu": 1, "indices": 1, "codprovi": 24,
                  "0/configen": 1, "0/planctas/configen": 1}
        counts.update({"0/" + t: 0 for t in TEMPLATES if t != "configen"})
        for rel, n in counts.items():
            with self.subTest(rel):
                self.assertEqual(len(table(rel)), n)

    def test_program_settings_start_blank(self):
        datos = table("datos").records[0]
        self.assertIsNone(datos["FECHACHECK"])
        self.assertIsNone(datos["ULTCOPIA"])
        self.assertEqual(datos["TIPOHOJA"], 0)
        for token in ("TOKEN", "REFTOKEN", "PARENTID"):
            self.assertFalse((datos[token] or "").strip(), token)
        self.assertEqual(table("lastusu").records[0]["ID"], 0)

    def test_price_index_one_is_the_cpi_and_the_counter_has_passed_it(self):
        # The download writes index 1; a user's first index must get id 2.
        indices = table("indices").records
        self.assertEqual([(r["ID"], r["NOMBRE"].strip(), r["MENSUAL"]) for r in indices],
                         [(1, "IPC", True)])
        self.assertEqual(table("datos").records[0]["ULTINDICE"], 1)

    def test_blank_settings_template(self):
        row = table("0/configen").records[0]
        self.assertTrue(all(v in (0, None, "") or (isinstance(v, str) and not v.strip())
                            for v in row.values()), row)

    def test_places(self):
        provinces = table("codprovi").records
        localities = table("localidades").records
        self.assertEqual(checks.check_places(provinces, localities), [])
        self.assertGreaterEqual(len(localities), 150)
        by_name = {r["CPNOMBRE"].strip(): r["CPCODIGO"] for r in provinces}
        self.assertEqual(by_name["Ciudad Autónoma de Buenos Aires"], "C")
        self.assertEqual(by_name["Tierra del Fuego"], "V")
        cities = {(r["LOCALIDAD"].strip(), r["CODPROVI"]): r["CODIGOPOST"] for r in localities}
        for town, code, postal in [("Córdoba", "X", 5000), ("Neuquén", "Q", 8300),
                                   ("Río Gallegos", "Z", 9400), ("Añatuya", "G", 3760),
                                   ("Malargüe", "M", 5613), ("La Plata", "B", 1900)]:
            with self.subTest(town):
                self.assertEqual(cities[(town, code)], postal)

    def test_accents_are_code_page_850_bytes(self):
        cases = [
            ("codprovi", "CPNOMBRE", "Neuquén", b"Neuqu\x82n"),
            ("codprovi", "CPNOMBRE", "Ciudad Autónoma de Buenos Aires",
             b"Ciudad Aut\xa2noma de Buenos Aires"),
            ("localidades", "LOCALIDAD", "Añatuya", b"A\xa4atuya"),
            ("localidades", "LOCALIDAD", "Malargüe", b"Malarg\x81e"),
            ("localidades", "LOCALIDAD", "Villa Ángela", b"Villa \xb5ngela"),
            ("0/planctas/planctas", "DETALLE", "CRÉDITOS POR VENTAS", b"CR\x90DITOS POR VENTAS"),
        ]
        for rel, field, text, expected in cases:
            with self.subTest(text):
                _, fields, records = raw_records(rel)
                stored = {raw_field(r, fields, field).rstrip(b" ") for r in records}
                self.assertIn(expected, stored)
                self.assertIn(text, {r[field].rstrip() for r in table(rel).records})

    def test_ready_made_chart(self):
        rows = table("0/planctas/planctas").records
        self.assertEqual(checks.check_chart(rows), [])
        self.assertGreater(len(rows), 150)
        self.assertEqual([r["DETALLE"].rstrip() for r in rows if r["NIVEL"] == 1],
                         ["ACTIVO", "PASIVO", "PATRIMONIO NETO", "RESULTADOS POSITIVOS",
                          "RESULTADOS NEGATIVOS"])
        configen = table("0/planctas/configen").records
        self.assertEqual(len(configen), 1)
        self.assertEqual(checks.check_settings(configen[0], rows), [])
        names = {r["CODIGO"]: r["DETALLE"].rstrip() for r in rows}
        self.assertEqual(names[configen[0]["CTARESUL"].strip()], "Resultado del ejercicio")
        self.assertEqual(names[configen[0]["CTAAJUSTE"].strip()], "RECPAM")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    FOLDER = Path(sys.argv.pop(1))
    unittest.main()
