#!/usr/bin/python3
"""The text sources of the shipped program folder keep the rules of checks.py.

Usage: test_sources.py TABLAS_FOLDER
"""
import csv
import sys
import unittest
from pathlib import Path

import checks

TABLAS = None


def read(relative):
    with open(TABLAS / relative, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


def chart_row(code, name="Cuenta", alias=0, nivel=None, subs=0):
    return {"CODIGO": code, "DETALLE": name, "ALIAS": alias,
            "NIVEL": checks.level(code) if nivel is None else nivel, "SUBCUENTAS": subs}


class CheckerFindsFaults(unittest.TestCase):
    """A checker that finds nothing proves nothing: each broken chart here must be caught."""

    def sound(self):
        return [chart_row("1.0.0.00.00", subs=1), chart_row("1.1.0.00.00", subs=1),
                chart_row("1.1.1.00.00", subs=1), chart_row("1.1.1.01.00", subs=1),
                chart_row("1.1.1.01.01", alias=1)]

    def test_sound_chart_passes(self):
        self.assertEqual(checks.check_chart(self.sound()), [])

    def test_each_fault_is_reported(self):
        cases = {
            "parent 1.1.1.01.00 missing": lambda r: r.pop(3),
            "NIVEL 4 but level 5": lambda r: r[4].update(NIVEL=4),
            "SUBCUENTAS 2 but 1": lambda r: r[2].update(SUBCUENTAS=2),
            "alias 7 on a summary": lambda r: r[3].update(ALIAS=7),
            "name longer than 30": lambda r: r[4].update(DETALLE="X" * 31),
            "not a complete code": lambda r: r[4].update(CODIGO="1.1.1.01.1"),
            "not in code order": lambda r: r.reverse(),
        }
        for expected, damage in cases.items():
            with self.subTest(expected):
                rows = self.sound()
                damage(rows)
                report = "\n".join(checks.check_chart(rows))
                self.assertIn(expected, report)

    def test_duplicate_alias(self):
        rows = self.sound()
        rows[3]["SUBCUENTAS"] = 2
        rows[4]["ALIAS"] = 5
        rows.append(chart_row("1.1.1.01.02", alias=5))
        self.assertIn("alias 5 also on 1.1.1.01.01", "\n".join(checks.check_chart(rows)))

    def test_zero_group_ends_the_code(self):
        self.assertEqual(checks.level("1.0.1.00.00"), 1)
        self.assertFalse(checks.is_complete("1.0.1.00.00", checks.MASK))
        self.assertIsNone(checks.parent("1.0.0.00.00", checks.MASK))
        self.assertEqual(checks.parent("1.1.1.01.01", checks.MASK), "1.1.1.01.00")

    def test_settings_faults(self):
        rows = [chart_row(c, subs=s) for c, s in
                (("1.0.0.00.00", 0), ("2.0.0.00.00", 0), ("3.0.0.00.00", 1),
                 ("3.1.0.00.00", 0), ("4.0.0.00.00", 0))]
        good = {"CTADESDE": "1.0.0.00.00", "CTAHASTA": "3.0.0.00.00",
                "CTARESUL": "3.1.0.00.00", "CTAAJUSTE": "4.0.0.00.00"}
        self.assertEqual(checks.check_settings(good, rows), [])
        cases = [
            ({"CTAHASTA": "4.0.0.00.00"}, "every account"),
            ({"CTADESDE": "2.0.0.00.00", "CTAHASTA": "3.0.0.00.00"}, "neither starts"),
            ({"CTAHASTA": "3.1.0.00.00"}, "not a level-1 account"),
            ({"CTARESUL": "4.0.0.00.00"}, "result account outside"),
            ({"CTARESUL": "3.0.0.00.00"}, "not postable"),
            ({"CTAAJUSTE": "2.0.0.00.00"}, "RECPAM account inside"),
            ({"CTAAJUSTE": ""}, "not in the chart"),
        ]
        for change, expected in cases:
            with self.subTest(change):
                report = "\n".join(checks.check_settings({**good, **change}, rows))
                self.assertIn(expected, report)


class ShippedSources(unittest.TestCase):
    def test_ready_made_chart(self):
        rows = read("0/planctas/planctas.csv")
        self.assertEqual(checks.check_chart(rows), [])
        top = [r["DETALLE"] for r in rows if checks.level(r["CODIGO"]) == 1]
        self.assertEqual(top, ["ACTIVO", "PASIVO", "PATRIMONIO NETO", "RESULTADOS POSITIVOS",
                               "RESULTADOS NEGATIVOS"])
        self.assertTrue(all(r["INDICE1"] == "0" for r in rows))

    def test_chart_settings(self):
        configen = read("0/planctas/configen.csv")
        self.assertEqual(len(configen), 1)
        self.assertEqual(checks.check_settings(configen[0], read("0/planctas/planctas.csv")), [])

    def test_blank_template_settings(self):
        configen = read("0/configen.csv")
        self.assertEqual(len(configen), 1)
        self.assertTrue(all(v in ("", "0") for v in configen[0].values()))

    def test_provinces_and_localities(self):
        provinces = read("codprovi.csv")
        self.assertEqual(len(provinces), 24)
        self.assertEqual(checks.check_places(provinces, read("localidades.csv")), [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TABLAS = Path(sys.argv.pop(1))
    unittest.main()
