# A workbook as openpyxl reads it, one line per fact:
#   sheet <name>
#   width <first column>[:<last column>] <width as typed, whole characters>
#   <cell> <type> <value> [bold] [fill=<rgb>] [font=<rgb>] [center] [fmt=<number format>]
import sys
from openpyxl import load_workbook
from openpyxl.utils import get_column_letter

wb = load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("sheet", ws.title)
    # The file keeps the width plus the cell padding; the typed width is its whole part.
    for letter, dim in sorted(ws.column_dimensions.items()):
        if dim.width:
            span = get_column_letter(dim.min) if dim.min == dim.max else "%s:%s" % (
                get_column_letter(dim.min), get_column_letter(dim.max))
            print("width", span, int(dim.width))
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            parts = [cell.coordinate, cell.data_type, repr(cell.value)]
            if cell.font is not None and cell.font.b:
                parts.append("bold")
            if cell.fill is not None and cell.fill.fill_type == "solid":
                parts.append("fill=" + str(cell.fill.fgColor.rgb)[-6:])
            if cell.font is not None and cell.font.color is not None and cell.font.color.rgb not in (None, "FF000000"):
                if isinstance(cell.font.color.rgb, str):
                    parts.append("font=" + cell.font.color.rgb[-6:])
            if cell.alignment is not None and cell.alignment.horizontal == "center":
                parts.append("center")
            if cell.number_format != "General":
                parts.append("fmt=" + cell.number_format)
            print(" ".join(parts))
