#!/usr/bin/env python3
"""The tests' own HOME and XDG folders (cmake/NumerovaTestHomes.cmake), read from
what ctest says of every test (ctest --show-only=json-v1).

hogares.py preparar CTEST BUILD
    Makes empty the folders under BUILD/test-homes that every test points its
    HOME and XDG variables at, the runtime one for its owner only, as XDG asks,
    and removes the rest.
hogares.py comprobar CTEST BUILD REGEX
    Every test but preparar's has folders of its own under BUILD/test-homes for
    HOME and the four XDG variables, and waits for preparar. Then each test whose
    name REGEX matches (ones that write settings) runs as ctest runs it, in an
    environment whose HOME is a folder of this check's and with no XDG variable:
    that folder must stay empty.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

VARIABLES = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")
PREPARAR = "numerova.homes"


def pruebas(ctest, build):
    salida = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True, capture_output=True).stdout
    out = []
    for t in json.loads(salida)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        # A test program not built yet stands for its tests under this name.
        if not t["name"].endswith("_NOT_BUILT"):
            out.append((t["name"], t.get("command", []), props))
    return out


def lista(valor):
    return valor if isinstance(valor, list) else [valor]


def modificaciones(props):
    """ENVIRONMENT_MODIFICATION as (variable, operation, value)."""
    out = []
    for m in lista(props.get("ENVIRONMENT_MODIFICATION", [])):
        variable, _, resto = m.partition("=")
        operacion, _, valor = resto.partition(":")
        out.append((variable, operacion, valor))
    return out


def carpetas(props):
    return {v: valor for v, op, valor in modificaciones(props) if op == "set" and v in VARIABLES}


def vaciar(carpeta):
    """Leaves the folder empty: most are already (removing and making thousands
    of folders on every run is what takes time), so only what is in it goes."""
    if os.path.islink(carpeta) or (os.path.exists(carpeta) and not os.path.isdir(carpeta)):
        os.remove(carpeta)
    os.makedirs(carpeta, exist_ok=True)
    with os.scandir(carpeta) as dentro:
        for e in dentro:
            if e.is_dir(follow_symlinks=False):
                shutil.rmtree(e.path)
            else:
                os.remove(e.path)


def preparar(ctest, build):
    raiz = os.path.join(build, "test-homes")
    usadas = set()
    for _, _, props in pruebas(ctest, build):
        for variable, carpeta in carpetas(props).items():
            vaciar(carpeta)
            if variable == "XDG_RUNTIME_DIR":
                os.chmod(carpeta, 0o700)
            usadas.add(os.path.dirname(os.path.realpath(carpeta)))
    # The folders of tests there are no more.
    with os.scandir(raiz) as dentro:
        for e in dentro:
            if os.path.realpath(e.path) not in usadas:
                shutil.rmtree(e.path) if e.is_dir(follow_symlinks=False) else os.remove(e.path)
    return 0


def comprobar(ctest, build, regex):
    raiz = os.path.realpath(os.path.join(build, "test-homes")) + os.sep
    faltas = []
    duenos = {}
    elegidas = []
    for nombre, comando, props in pruebas(ctest, build):
        if nombre == PREPARAR:
            continue
        propias = carpetas(props)
        for variable in VARIABLES:
            carpeta = propias.get(variable)
            if carpeta is None:
                faltas.append(f"{nombre}: {variable} is not set to a folder of its own")
            elif not os.path.realpath(carpeta).startswith(raiz):
                faltas.append(f"{nombre}: {variable} is {carpeta}, outside {raiz}")
            elif carpeta in duenos:
                faltas.append(f"{nombre}: {variable} is {carpeta}, {duenos[carpeta]}'s too")
            else:
                duenos[carpeta] = nombre
        if PREPARAR not in lista(props.get("FIXTURES_REQUIRED", [])):
            faltas.append(f"{nombre}: runs without {PREPARAR} making its folders first")
        if re.search(regex, nombre):
            elegidas.append((nombre, comando, props))
    if not elegidas:
        faltas.append(f"no test matches {regex}")

    casa = tempfile.mkdtemp(prefix="casa-vigilada-")
    try:
        base = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        base["HOME"] = casa
        for nombre, comando, props in elegidas:
            env = dict(base)
            for asignacion in lista(props.get("ENVIRONMENT", [])):
                variable, _, valor = asignacion.partition("=")
                env[variable] = valor
            for variable, operacion, valor in modificaciones(props):
                if operacion == "set":
                    env[variable] = valor
                elif operacion == "unset":
                    env.pop(variable, None)
                else:
                    faltas.append(f"{nombre}: ENVIRONMENT_MODIFICATION {operacion} is not read here")
            r = subprocess.run(comando, cwd=props.get("WORKING_DIRECTORY", build), env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            if r.returncode != 0:
                faltas.append(f"{nombre} failed:\n{r.stdout.decode(errors='replace')[-3000:]}")
            escritos = [os.path.relpath(os.path.join(d, f), casa)
                        for d, subs, archivos in os.walk(casa) for f in archivos + subs]
            if escritos:
                faltas.append(f"{nombre} wrote in the user's HOME: {', '.join(sorted(escritos))}")
                shutil.rmtree(casa)
                os.mkdir(casa)
    finally:
        shutil.rmtree(casa, ignore_errors=True)
    for f in faltas:
        print("FAIL:", f)
    if not faltas:
        print(f"ok: every test has its own folders; {len(elegidas)} run left HOME untouched")
    return 1 if faltas else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "preparar":
        sys.exit(preparar(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 5 and sys.argv[1] == "comprobar":
        sys.exit(comprobar(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(__doc__)
