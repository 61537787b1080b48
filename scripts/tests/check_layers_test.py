#!/usr/bin/python3
"""check-layers on small trees, each with the one include or link that matters."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers")

BASE = {
    "data/tablas.h": "#pragma once\n#include <QString>\n",
    "ui/wiring.h": '#pragma once\n#include "tablas.h"\n#include <QWidget>\n',
    "accounts/chart.h": '#pragma once\n#include "tablas.h"\n',
    "accounts/altacuenta.h": '#pragma once\n#include "chart.h"\n#include "wiring.h"\n',
    "shell/ppal.h": '#pragma once\n#include "altacuenta.h"\n#include "wiring.h"\n',
    "testsupport/testsupport.h": '#pragma once\n#include "tablas.h"\n',
}

# name, files added to BASE, passes, text the output must hold
CASES = [
    ("floors used downwards only", {}, True, "Layers: no faults."),
    ("a subsystem includes the shell",
     {"accounts/dialog.cpp": '#include "ppal.h"\n'}, False,
     "includes the shell: accounts/dialog.cpp: ppal.h"),
    ("a subsystem's test includes the shell",
     {"accounts/tests/gui_page.cpp": '#include "ppal.h"\n'}, False,
     "includes the shell: accounts/tests/gui_page.cpp"),
    ("the benchmarks time the whole program",
     {"bench/bench_start.cpp": '#include "ppal.h"\n'}, True, "bench -> shell: 1"),
    ("data includes a widgets header",
     {"data/box.cpp": "#include <QMessageBox>\n"}, False,
     "data/ includes a widgets header: data/box.cpp: <QMessageBox>"),
    ("data includes a widgets header by module",
     {"data/box.cpp": "#include <QtWidgets/QDialog>\n"}, False, "data/box.cpp"),
    ("data links widgets",
     {"data/CMakeLists.txt": "target_link_libraries(numerova_data PUBLIC Qt5::Widgets)\n"},
     False, "data/ links a widgets library: data/CMakeLists.txt:1"),
    ("data's CMake only speaks of widgets in a comment",
     {"data/CMakeLists.txt": "# no Qt5::Widgets here\ntarget_link_libraries(d Qt5::Core)\n"},
     True, "Layers: no faults."),
    ("two folders include each other",
     {"journal/diario.h": '#pragma once\n#include "ajuste.h"\n',
      "inflation/ajuste.h": '#pragma once\n#include "diario.h"\n'}, False,
     "include cycle between inflation, journal"),
    ("a cycle through a third folder",
     {"journal/diario.h": '#pragma once\n#include "informes.h"\n',
      "reports/informes.h": '#pragma once\n#include "ajuste.h"\n',
      "inflation/ajuste.h": '#pragma once\n#include "diario.h"\n'}, False,
     "include cycle between inflation, journal, reports"),
    ("a folder's tests and the shared test helpers sit above it",
     {"data/tests/test_tablas.cpp": '#include "testsupport.h"\n#include "tablas.h"\n'},
     True, "data/tests -> testsupport: 1"),
    ("a folder's tests include another folder's test helper",
     {"journal/tests/anio.h": '#pragma once\n#include "tablas.h"\n',
      "reports/tests/test_libro.cpp": '#include "anio.h"\n'}, False,
     "includes another folder's tests: reports/tests/test_libro.cpp: anio.h "
     "(journal/tests/anio.h)"),
    ("the shared test helpers include a folder's test helper",
     {"journal/tests/anio.h": '#pragma once\n#include "tablas.h"\n',
      "testsupport/ejercicio.h": '#pragma once\n#include "anio.h"\n'}, False,
     "includes another folder's tests: testsupport/ejercicio.h"),
    ("a folder's tests include their own helper and the shared ones",
     {"journal/tests/anio.h": '#pragma once\n#include "testsupport.h"\n',
      "journal/tests/test_guardar.cpp": '#include "anio.h"\n#include "chart.h"\n'},
     True, "Layers: no faults."),
    ("a folder's tests put another folder's tests on their include path",
     {"reports/tests/CMakeLists.txt":
      "target_include_directories(reports_libro PRIVATE\n  ${CMAKE_SOURCE_DIR}/journal/tests)\n"},
     False, "includes another folder's tests: reports/tests/CMakeLists.txt: journal/tests"),
    ("a folder's tests put their own folder on their include path",
     {"journal/tests/CMakeLists.txt":
      "# not ${CMAKE_SOURCE_DIR}/reports/tests\n"
      "target_include_directories(t PRIVATE ${CMAKE_SOURCE_DIR}/journal/tests)\n"},
     True, "Layers: no faults."),
    ("a subsystem's dialog includes another's window",
     {"journal/dialog.cpp": '#include "wiring.h"\n#include "altacuenta.h"\n'}, False,
     "includes another subsystem's window: journal/dialog.cpp: altacuenta.h "
     "(accounts/altacuenta.h)"),
    ("a subsystem's test includes another's window, a form class behind a header",
     {"accounts/lista.h": '#pragma once\n#include "recordlist.h"\n#include "ui_lista.h"\n',
      "accounts/picker.h": '#pragma once\n#include "lista.h"\n',
      "accounts/recordlist.h": '#pragma once\n#include "tablas.h"\n',
      "reports/tests/test_filtros.cpp": '#include "recordlist.h"\n#include "picker.h"\n'}, False,
     "includes another subsystem's window: reports/tests/test_filtros.cpp: picker.h"),
    ("a subsystem includes another's header on widgets",
     {"accounts/arbol.h": "#pragma once\n#include <QTreeWidget>\n",
      "inflation/rango.cpp": '#include <arbol.h>\n'}, False,
     "includes another subsystem's window: inflation/rango.cpp: arbol.h"),
    ("subsystems' windows use another's logic, the shell and the test helpers its windows",
     {"journal/dialog.cpp": '#include "chart.h"\n#include "wiring.h"\n',
      "journal/dialog.h": '#pragma once\n#include "ui_dialog.h"\n',
      "testsupport/dialogo.h": '#pragma once\n#include "dialog.h"\n#include "altacuenta.h"\n',
      "shell/main.cpp": '#include "dialog.h"\n'}, True, "Layers: no faults."),
    ("a name in two folders is the includer's own",
     {"ui/dataman/util.h": "#pragma once\n", "shell/util.h": "#pragma once\n",
      "ui/wiring.cpp": '#include "util.h"\n'}, True, "Layers: no faults."),
    ("a path with folders is found by its tail",
     {"data/engine/error.h": "#pragma once\n",
      "ui/formclass.cpp": '#include "engine/error.h"\n'}, True, "ui -> data: 2"),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, files, passes, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                for path, body in {**BASE, **files}.items():
                    os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(tree, path), "w") as f:
                        f.write(body)
                run = subprocess.run([sys.executable, SCRIPT, tree],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, passes, run.stdout + run.stderr)
                self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main()
