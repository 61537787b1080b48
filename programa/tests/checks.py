"""Rules the shipped tables must keep, written independently of the program.

Each check takes rows as dictionaries (field name -> value, as read from the
text sources or from the DBF files by dbfread) and returns a list of problems,
empty when the rows are sound.
"""

MASK = "111220"
MAX_NAME = 30  # what the chart editor lets a user type


def widths(mask):
    return [int(d) for d in mask if d != "0"]


def zero_code(mask):
    return ".".join("0" * w for w in widths(mask))


def groups(code):
    return code.split(".")


def level(code):
    """1 + the number of non-zero groups after the first, stopping at a zero group."""
    g = groups(code)
    n = 1
    for part in g[1:]:
        if int(part) == 0:
            break
        n += 1
    return n


def parent(code, mask):
    """The code with its last significant group zeroed; None for a level-1 code."""
    n = level(code)
    if n == 1:
        return None
    g = groups(code)
    g[n - 1] = "0" * len(g[n - 1])
    return ".".join(g)


def is_complete(code, mask):
    """Every group of the mask present at its width, and zeros after the level."""
    w = widths(mask)
    g = groups(code)
    if len(g) != len(w) or any(len(p) != n or not p.isdigit() for p, n in zip(g, w)):
        return False
    if int(g[0]) == 0:
        return False
    return all(int(p) == 0 for p in g[level(code):])


def as_int(value):
    if value is None or value == "":
        return 0
    return int(value)


def check_chart(rows, mask=MASK):
    problems = []
    codes = [str(r["CODIGO"]).strip() for r in rows]
    if codes != sorted(codes):
        problems.append("codes are not in code order")
    seen = set()
    for c in codes:
        if c in seen:
            problems.append(f"{c}: duplicate code")
        seen.add(c)
    children = {}
    for c in codes:
        if is_complete(c, mask):
            p = parent(c, mask)
            if p is not None:
                children[p] = children.get(p, 0) + 1
    aliases = {}
    for r, code in zip(rows, codes):
        name = str(r["DETALLE"]).rstrip()
        if not is_complete(code, mask):
            problems.append(f"{code}: not a complete code under {mask}")
            continue
        p = parent(code, mask)
        if p is not None and p not in seen:
            problems.append(f"{code}: parent {p} missing")
        if as_int(r["NIVEL"]) != level(code):
            problems.append(f"{code}: NIVEL {r['NIVEL']} but level {level(code)}")
        subs = as_int(r["SUBCUENTAS"])
        if subs != children.get(code, 0):
            problems.append(f"{code}: SUBCUENTAS {subs} but {children.get(code, 0)} sub-accounts")
        if not name:
            problems.append(f"{code}: no name")
        if len(name) > MAX_NAME:
            problems.append(f"{code}: name longer than {MAX_NAME}")
        alias = as_int(r["ALIAS"])
        if alias:
            if subs:
                problems.append(f"{code}: alias {alias} on a summary account")
            if not 1 <= alias <= 999:
                problems.append(f"{code}: alias {alias} out of range")
            if alias in aliases:
                problems.append(f"{code}: alias {alias} also on {aliases[alias]}")
            aliases[alias] = code
    return problems


def check_settings(configen, rows, mask=MASK):
    """The balance-sheet range, result account and RECPAM account as the settings
    page would accept them."""
    problems = []
    by_code = {str(r["CODIGO"]).strip(): r for r in rows}
    top = sorted(c for c in by_code if level(c) == 1)
    d = str(configen["CTADESDE"]).strip()
    h = str(configen["CTAHASTA"]).strip()
    r = str(configen["CTARESUL"]).strip()
    j = str(configen["CTAAJUSTE"]).strip()

    def ancestor(code):
        while level(code) > 1:
            code = parent(code, mask)
        return code

    for label, code in (("CTADESDE", d), ("CTAHASTA", h)):
        if code not in top:
            problems.append(f"{label} {code!r} is not a level-1 account")
    for label, code in (("CTARESUL", r), ("CTAAJUSTE", j)):
        if code not in by_code:
            problems.append(f"{label} {code!r} is not in the chart")
        elif as_int(by_code[code]["SUBCUENTAS"]):
            problems.append(f"{label} {code} is not postable")
    if problems:
        return problems
    if int(groups(h)[0]) < int(groups(d)[0]):
        problems.append("range from after range to")
    first, last = d == top[0], h == top[-1]
    if not (first or last):
        problems.append("range neither starts at the first nor ends at the last account")
    if first and last:
        problems.append("every account is a balance-sheet account")
    if not d <= ancestor(r) <= h:
        problems.append("result account outside the balance-sheet range")
    if d <= ancestor(j) <= h:
        problems.append("RECPAM account inside the balance-sheet range")
    return problems


# The capital of every province and the autonomous city.
CAPITALS = {
    "A": "Salta", "B": "La Plata", "C": "Ciudad Autónoma de Buenos Aires", "D": "San Luis",
    "E": "Paraná", "F": "La Rioja", "G": "Santiago del Estero", "H": "Resistencia",
    "J": "San Juan", "K": "San Fernando del Valle de Catamarca", "L": "Santa Rosa",
    "M": "Mendoza", "N": "Posadas", "P": "Formosa", "Q": "Neuquén", "R": "Viedma",
    "S": "Santa Fe", "T": "San Miguel de Tucumán", "U": "Rawson", "V": "Ushuaia",
    "W": "Corrientes", "X": "Córdoba", "Y": "San Salvador de Jujuy", "Z": "Río Gallegos",
}


def check_places(provinces, localities):
    problems = []
    names = {}
    for p in provinces:
        code = str(p["CPCODIGO"]).strip()
        if code in names:
            problems.append(f"province code {code} twice")
        names[code] = str(p["CPNOMBRE"]).strip()
    if set(names) != set(CAPITALS):
        problems.append(f"province codes {sorted(names)}")
    by_province = {}
    for row in localities:
        code = str(row["CODPROVI"]).strip()
        town = str(row["LOCALIDAD"]).strip()
        if code not in names:
            problems.append(f"{town}: unknown province {code!r}")
            continue
        if str(row["PROVINCIA"]).strip() != names[code]:
            problems.append(f"{town}: PROVINCIA {row['PROVINCIA']!r} is not {names[code]!r}")
        if not 1000 <= as_int(row["CODIGOPOST"]) <= 9999:
            problems.append(f"{town}: postal code {row['CODIGOPOST']}")
        if town in by_province.setdefault(code, set()):
            problems.append(f"{town}: twice in {code}")
        by_province[code].add(town)
    for code, capital in CAPITALS.items():
        if capital not in by_province.get(code, set()):
            problems.append(f"{code}: capital {capital} missing")
    return problems
