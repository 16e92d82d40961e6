# Rewrites a competition file through python3-dbf with its fields laid
# out otherwise, the records' values unchanged:
#   rewrite_fields.py MODE SOURCE TARGET
# MODE: reorder (all fields in reverse order), extra (fields of other
# names between NAME and JAHRGANG, ORT and PUNKTE, PUNKTE and WERTUNG),
# width (PUNKTE N(4,0)), type (JAHRGANG C(4)), missing (no ORT).
import sys, dbf
mode, source, target = sys.argv[1:4]
src = dbf.Table(source, codepage='cp850')
src.open()
fields = [(n, src.field_info(n)) for n in dbf.field_names(src)]
def spec_of(name, info):
    t = chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type)
    if t in 'DL': return '%s %s' % (name.upper(), t)
    if t == 'N': return '%s N(%d,%d)' % (name.upper(), info.length, info.decimal)
    return '%s %s(%d)' % (name.upper(), t, info.length)
specs = [spec_of(n, i) for n, i in fields]
names = [n for n, i in fields]
def at(name): return names.index(name)
if mode == 'reorder':
    specs.reverse()
elif mode == 'extra':
    specs.insert(at('punkte') + 1, 'NOTIZ C(7)')
    specs.insert(at('punkte'), 'ZUSATZ N(5,0)')
    specs.insert(at('jahrgang'), 'VORNAME C(12)')
elif mode == 'width':
    specs[at('punkte')] = 'PUNKTE N(4,0)'
elif mode == 'type':
    specs[at('jahrgang')] = 'JAHRGANG C(4)'
elif mode == 'missing':
    del specs[at('ort')]
out = dbf.Table(target, '; '.join(specs), codepage='cp850', dbf_type='db3')
out.open(dbf.READ_WRITE)
kept = [s.split()[0].lower() for s in specs]
for rec in src:
    values = {}
    for n in names:
        if n in kept and not (mode == 'type' and n == 'jahrgang'):
            values[n] = rec[n]
    if mode == 'type': values['jahrgang'] = '' if rec['jahrgang'] is None else str(rec['jahrgang'])
    out.append(values)
out.close()
