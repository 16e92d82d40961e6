# Prints a workbook as openpyxl reads it, for the tests to compare:
#   dump_workbook.py FILE
# Per sheet a line "sheet<TAB>NAME<TAB>FREEZE", a line "widths<TAB>W1<TAB>..."
# with the width of every used column, then one line per row, its cells
# separated by tabs, each "n:" and an integer, "s:" and a text, or "e:"
# for an empty cell.
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    out.append('sheet\t%s\t%s' % (sheet.title, sheet.freeze_panes))
    widths = []
    for column in range(1, sheet.max_column + 1):
        widths.append('%g' % (sheet.column_dimensions[get_column_letter(column)].width or 0))
    out.append('widths\t' + '\t'.join(widths))
    for row in sheet.iter_rows(values_only=True):
        cells = []
        for value in row:
            if value is None:
                cells.append('e:')
            elif isinstance(value, bool) or not isinstance(value, (int, float, str)):
                cells.append('?:%r' % (value,))
            elif isinstance(value, (int, float)):
                cells.append('n:%d' % value if float(value).is_integer() else 'f:%r' % value)
            else:
                cells.append('s:' + value)
        out.append('\t'.join(cells))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
