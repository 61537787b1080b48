"""Writes a data folder of the earlier product for the migration's tests.

Three companies: 1 keeps calendar years (2019 in upper-case file names, 2018 with two
entries whose totals differ, 1997 that is offered no box), 2 keeps a July-June
year ending in 2019, 3 a year of thirteen months. Names are stored encoded as the earlier product does.
Usage: anterior.py FOLDER
"""
import datetime
import os
import sys

import dbf

D = datetime.date


def encode(name):
    raw = name.encode('cp850')
    return bytes(((255 + i - b) & 0xFF) for i, b in enumerate(raw)).decode('cp850')


def table(path, fields, rows, deleted=()):
    t = dbf.Table(path, fields, codepage='cp850', dbf_type='db3')
    t.open(mode=dbf.READ_WRITE)
    for i, r in enumerate(rows, 1):
        t.append({k.lower(): v for k, v in r.items()})
        if i in deleted:
            dbf.delete(t[-1])
    t.close()


MESES = '; '.join('CTADEBM%02d N(14,2); CTAHABM%02d N(14,2)' % (i, i) for i in range(1, 13))
PC = 'CTACOD C(12); CTADESC C(40); CTALIAS N(3,0); CTASUB N(3,0); CTANIVEL N(1,0); ' + MESES
AS = 'ASINUMF N(6,0); ASIFECF C(10); ASIDESCF C(40); ASIBALDEB N(14,2); ASIBALHAB N(14,2)'
MO = 'MOVRECASI N(6,0); MOVIM N(3,0); MOVFECH N(6,0); MOVNROCTA C(12); MOVDETALL C(40); MOVIMPORT N(14,2)'


def chart(path, figures):
    """figures: {code: {month: (debit, credit)}}"""
    accounts = [('1.0.00.00', 'Activo', 0, 1, 1), ('1.1.00.00', 'Caja y bancos', 0, 1, 2),
                ('1.1.01.00', 'Caja', 0, 2, 3), ('1.1.01.01', 'Caja pesos', 1, 0, 4),
                ('1.1.01.02', 'Caja dólares', 2, 0, 4), ('2.0.00.00', 'Pasivo', 0, 1, 1),
                ('2.1.00.00', 'Deudas', 0, 1, 2), ('2.1.01.00', 'Proveedores', 0, 1, 3),
                ('2.1.01.01', 'Proveedores año', 3, 0, 4), ('', '', 0, 0, 0),
                ('1.1.1', 'Otra forma', 0, 0, 3)]
    rows = []
    for code, desc, alias, sub, level in accounts:
        r = {'CTACOD': code, 'CTADESC': desc, 'CTALIAS': alias, 'CTASUB': sub, 'CTANIVEL': level}
        for m, (deb, hab) in figures.get(code, {}).items():
            r['CTADEBM%02d' % m] = deb
            r['CTAHABM%02d' % m] = hab
        rows.append(r)
    table(path, PC, rows)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    j = lambda n: os.path.join(folder, n)
    table(j('teclas.dbf'), 'TECLA C(10)', [{'TECLA': 'F1'}])
    table(j('usuario.dbf'), 'USNOMBRE C(40); USX C(6); DFECHAINI D; DFECHAFIN D',
          [{'USNOMBRE': encode('Ñandú Químicos S.A.'), 'USX': '1122', 'DFECHAINI': D(2019, 1, 1),
            'DFECHAFIN': D(2019, 12, 31)},
           {'USNOMBRE': encode('Peña & Cía'), 'USX': '1122', 'DFECHAINI': D(2018, 7, 1),
            'DFECHAFIN': D(2019, 6, 30)},
           {'USNOMBRE': encode('Irregular SRL'), 'USX': '1122', 'DFECHAINI': D(2018, 3, 15),
            'DFECHAFIN': D(2019, 3, 14)}])

    # Company 1, 2019: entry 2 deleted with its lines; entry 3's lines do not
    # balance although its totals do.
    table(j('AS001_99.DBF'), AS,
          [{'ASINUMF': 1, 'ASIFECF': '02/01/19', 'ASIDESCF': 'Aporte', 'ASIBALDEB': 100, 'ASIBALHAB': 100},
           {'ASINUMF': 2, 'ASIFECF': '05/01/19', 'ASIDESCF': 'Borrado', 'ASIBALDEB': 7, 'ASIBALHAB': 7},
           {'ASINUMF': 3, 'ASIFECF': '15/03/19', 'ASIDESCF': 'Compra en dólares', 'ASIBALDEB': 50, 'ASIBALHAB': 50}],
          deleted=(2,))
    table(j('MO001_99.DBF'), MO,
          [{'MOVRECASI': 1, 'MOVIM': 1, 'MOVFECH': 190102, 'MOVNROCTA': '1.1.01.01', 'MOVDETALL': 'Caja', 'MOVIMPORT': 100},
           {'MOVRECASI': 1, 'MOVIM': 2, 'MOVFECH': 190102, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'Socio', 'MOVIMPORT': -100},
           {'MOVRECASI': 2, 'MOVIM': 1, 'MOVFECH': 190105, 'MOVNROCTA': '1.1.01.01', 'MOVDETALL': 'x', 'MOVIMPORT': 7},
           {'MOVRECASI': 2, 'MOVIM': 2, 'MOVFECH': 190105, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'x', 'MOVIMPORT': -7},
           {'MOVRECASI': 3, 'MOVIM': 1, 'MOVFECH': 190315, 'MOVNROCTA': '1.1.01.02', 'MOVDETALL': 'Dólares', 'MOVIMPORT': 50},
           {'MOVRECASI': 3, 'MOVIM': 2, 'MOVFECH': 190315, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'Deuda', 'MOVIMPORT': -40}],
          deleted=(3, 4))
    chart(j('PC001_99.DBF'), {'1.1.01.01': {1: (100, 0)}, '1.1.01.02': {3: (50, 0)},
                              '2.1.01.01': {1: (0, 100), 3: (0, 40)}})

    # Company 1, 2018: entries 12 and 40 have totals that differ.
    table(j('as001_88.dbf'), AS,
          [{'ASINUMF': 12, 'ASIFECF': '10/02/18', 'ASIDESCF': 'a', 'ASIBALDEB': 10, 'ASIBALHAB': 9},
           {'ASINUMF': 13, 'ASIFECF': '11/02/18', 'ASIDESCF': 'b', 'ASIBALDEB': 5, 'ASIBALHAB': 5},
           {'ASINUMF': 40, 'ASIFECF': '12/02/18', 'ASIDESCF': 'c', 'ASIBALDEB': 1, 'ASIBALHAB': 2}])
    table(j('mo001_88.dbf'), MO, [])
    chart(j('pc001_88.dbf'), {})

    # Company 1, 1997: before 2000, no box. Names that only look like a year's.
    table(j('as001_77.dbf'), AS, [{'ASINUMF': 1, 'ASIFECF': '03/03/97', 'ASIDESCF': 'v', 'ASIBALDEB': 0, 'ASIBALHAB': 0}])
    for other in ('as01_99.dbf', 'as001_9x.dbf', 'as001_99.dbf.bak', 'xas001_99.dbf'):
        table(j(other), AS, [{'ASINUMF': 1, 'ASIFECF': '01/01/15', 'ASIDESCF': 'no', 'ASIBALDEB': 0, 'ASIBALHAB': 0}])

    # Company 2, July 2018 - June 2019: row 1 holds no entry; the first entry is
    # in August 2018; September's figures in fiscal month 3.
    table(j('as002_89.dbf'), AS,
          [{'ASINUMF': 0, 'ASIFECF': '', 'ASIDESCF': '', 'ASIBALDEB': 0, 'ASIBALHAB': 0},
           {'ASINUMF': 1, 'ASIFECF': '15/08/18', 'ASIDESCF': 'Apertura', 'ASIBALDEB': 25, 'ASIBALHAB': 25},
           {'ASINUMF': 2, 'ASIFECF': '10/09/2018', 'ASIDESCF': 'Cobro', 'ASIBALDEB': 100, 'ASIBALHAB': 100}])
    table(j('mo002_89.dbf'), MO,
          [{'MOVRECASI': 2, 'MOVIM': 1, 'MOVFECH': 180815, 'MOVNROCTA': '1.1.01.01', 'MOVDETALL': 'a', 'MOVIMPORT': 25},
           {'MOVRECASI': 2, 'MOVIM': 2, 'MOVFECH': 180815, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'b', 'MOVIMPORT': -25},
           {'MOVRECASI': 3, 'MOVIM': 1, 'MOVFECH': 180910, 'MOVNROCTA': '1.1.01.01', 'MOVDETALL': 'c', 'MOVIMPORT': 100},
           {'MOVRECASI': 3, 'MOVIM': 2, 'MOVFECH': 180910, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'd', 'MOVIMPORT': -100}])
    chart(j('pc002_89.dbf'), {'1.1.01.01': {2: (25, 0), 3: (100, 0)}, '2.1.01.01': {2: (0, 25), 3: (0, 100)}})


    # Company 3, 15 March 2018 - 14 March 2019: thirteen calendar months.
    table(j('as003_89.dbf'), AS,
          [{'ASINUMF': 1, 'ASIFECF': '20/03/18', 'ASIDESCF': 'a', 'ASIBALDEB': 5, 'ASIBALHAB': 5}])
    table(j('mo003_89.dbf'), MO,
          [{'MOVRECASI': 1, 'MOVIM': 1, 'MOVFECH': 180320, 'MOVNROCTA': '1.1.01.01', 'MOVDETALL': 'a', 'MOVIMPORT': 5},
           {'MOVRECASI': 1, 'MOVIM': 2, 'MOVFECH': 180320, 'MOVNROCTA': '2.1.01.01', 'MOVDETALL': 'b', 'MOVIMPORT': -5}])
    chart(j('pc003_89.dbf'), {'1.1.01.01': {1: (5, 0)}, '2.1.01.01': {1: (0, 5)}})


if __name__ == '__main__':
    main(sys.argv[1])
