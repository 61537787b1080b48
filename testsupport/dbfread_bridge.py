"""The tests' one bridge to dbfread, an independent reader of DBF tables.

usage: dbfread_bridge.py records TABLE.dbf
       dbfread_bridge.py rows TABLE.dbf FIELD,FIELD...
       dbfread_bridge.py compare TABLE.dbf DUMP.txt

records: prints the table as JSON, {"fields": [...], "records": [{FIELD: value}]},
live records only; dates as YYYY-MM-DD, numbers as numbers, texts without
trailing blanks.

rows: prints one line per live record, "FIELD=value" pairs of the given fields
joined by "|", each value as Python shows it (str) without surrounding blanks, a
blank number empty.

compare: checks a `numerova-db dump` of the table against what dbfread reads
from it, every field of every record (deleted ones included, in file order).
When both agree the engine reads and writes the format as other programs do.
Prints each difference; exits 1 if any.
"""
import datetime
import decimal
import json
import sys

import dbfread


def plain(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.isoformat()
    if isinstance(v, decimal.Decimal):
        return float(v)
    if isinstance(v, str):
        return v.rstrip()
    return v


def records(path):
    table = dbfread.DBF(path, encoding="cp850", char_decode_errors="strict")
    print(json.dumps({
        "fields": table.field_names,
        "records": [{k: plain(v) for k, v in r.items()} for r in table],
    }))
    return 0


def rows(path, fields):
    names = fields.split(',')
    for r in dbfread.DBF(path, encoding='cp850', char_decode_errors='strict'):
        print('|'.join('%s=%s' % (f, str(r[f]).strip() if r[f] is not None else '') for f in names))
    return 0


def split_dump_line(line):
    parts, cur, i = [], [], 0
    escapes = {'\\': '\\', '|': '|', 'r': '\r', 'n': '\n'}
    while i < len(line):
        c = line[i]
        if c == '\\' and i + 1 < len(line):
            cur.append(escapes.get(line[i + 1], line[i + 1]))
            i += 2
            continue
        if c == '|':
            parts.append(''.join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    parts.append(''.join(cur))
    return parts


def expected(field, value):
    if field.type in 'CM':
        return (value or '').rstrip(' ')
    if field.type in 'NF':
        return None if value is None else decimal.Decimal(repr(value))
    if field.type == 'D':
        return value.strftime('%Y%m%d') if isinstance(value, datetime.date) else ''
    if field.type == 'L':
        return 'T' if value else 'F'
    raise ValueError(field.type)


def ours(field, text):
    if field.type in 'NF':
        return None if text == '' else decimal.Decimal(text)
    return text


def compare(path, dump_path):
    table = dbfread.DBF(path, encoding='cp850', load=True)
    with open(path, 'rb') as f:
        data = f.read()
    h = table.header
    flags = [data[h.headerlen + i * h.recordlen] for i in range(h.numrecords)]
    live, dead = iter(table.records), iter(table.deleted)
    records = [next(dead) if flag == 0x2A else next(live) for flag in flags]
    with open(dump_path, encoding='utf-8') as f:
        lines = f.read().split('\n')[:-1]
    errors = []
    if len(lines) != len(records):
        errors.append('dump has %d records, dbfread %d' % (len(lines), len(records)))
    # dbfread keeps one value per field name: a name that appears twice (it
    # happens in foreign tables) is compared at its last position only.
    last = {f.name: i for i, f in enumerate(table.fields)}
    for n, (line, rec) in enumerate(zip(lines, records), start=1):
        parts = split_dump_line(line)
        if parts[0] != str(n):
            errors.append('line %d has record number %s' % (n, parts[0]))
        if len(parts) - 1 != len(table.fields):
            errors.append('record %d: %d fields in the dump' % (n, len(parts) - 1))
            continue
        for i, field in enumerate(table.fields):
            if last[field.name] != i:
                continue
            theirs = rec[field.name]
            if ours(field, parts[i + 1]) != expected(field, theirs):
                errors.append('record %d field %s: dump %r, dbfread %r' % (n, field.name, parts[i + 1], theirs))
    for e in errors[:20]:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'records':
        sys.exit(records(sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == 'rows':
        sys.exit(rows(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 4 and sys.argv[1] == 'compare':
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    sys.exit(__doc__)
