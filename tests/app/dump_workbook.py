# Prints a workbook as openpyxl reads it, for the tests to compare:
#   dump_workbook.py FILE
# Per sheet a line "sheet<TAB>NAME<TAB>FREEZE", a line "widths<TAB>W1<TAB>..."
# with the width of every used column, then one line per row, its cells
# separated by tabs, each "n:" and an integer, "s:" and a text, or "e:"
# for an empty cell. With --page-setup the print settings of each sheet
# follow its "sheet" line: "page<TAB>ORIENTATION<TAB>PAPER<TAB>FIT<TAB>
# WIDE<TAB>TALL<TAB>TITLE ROWS", then "head<TAB>LEFT<TAB>CENTRE<TAB>RIGHT"
# and "foot<TAB>LEFT<TAB>CENTRE<TAB>RIGHT" (each part FONT|TEXT).
import sys

import openpyxl
from openpyxl.utils import get_column_letter

page_setup = '--page-setup' in sys.argv[1:]
names = [a for a in sys.argv[1:] if a != '--page-setup']
book = openpyxl.load_workbook(names[0])


def parts(header_footer):
    return '\t'.join('%s|%s' % (part.font or '', part.text or '')
                     for part in (header_footer.left, header_footer.center, header_footer.right))


out = []
for sheet in book.worksheets:
    out.append('sheet\t%s\t%s' % (sheet.title, sheet.freeze_panes))
    if page_setup:
        setup = sheet.page_setup
        fit = sheet.sheet_properties.pageSetUpPr
        # An absent fitToWidth or fitToHeight is 1, the format's default.
        wide = 1 if setup.fitToWidth is None else setup.fitToWidth
        tall = 1 if setup.fitToHeight is None else setup.fitToHeight
        out.append('page\t%s\t%s\t%s\t%s\t%s\t%s' % (
            setup.orientation, setup.paperSize, bool(fit and fit.fitToPage), wide, tall,
            sheet.print_title_rows))
        out.append('head\t' + parts(sheet.oddHeader))
        out.append('foot\t' + parts(sheet.oddFooter))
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
