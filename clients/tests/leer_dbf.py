# Prints a DBF table as JSON for the tests, read by dbfread (an independent
# reader): {"fields": [...], "records": [{FIELD: value}]}. Dates as YYYY-MM-DD,
# numbers as numbers, texts without trailing blanks.
import datetime
import decimal
import json
import sys

from dbfread import DBF


def plain(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.isoformat()
    if isinstance(v, decimal.Decimal):
        return float(v)
    if isinstance(v, str):
        return v.rstrip()
    return v


table = DBF(sys.argv[1], encoding="cp850", char_decode_errors="strict")
print(json.dumps({
    "fields": table.field_names,
    "records": [{k: plain(v) for k, v in r.items()} for r in table],
}))
