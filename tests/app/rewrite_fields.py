# Rewrites a competition file through python3-dbf with its fields laid
# out otherwise, the records' values unchanged:
#   rewrite_fields.py MODE SOURCE TARGET
# MODE: reorder (all fields in reverse order), extra (fields of other
# names between NAME and JAHRGANG, ORT and PUNKTE, PUNKTE and WERTUNG),
# width (PUNKTE N(4,0)), type (JAHRGANG C(4)), missing (no ORT), renamed
# (other names for the six fields, JAHRGANG as C(4)), wide (NAME C(30),
# VEREIN C(28)), fitted (NAME, VEREIN and ORT as wide as their longest
# value), toowide (VEREIN C(30), the first record's club 28 long).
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
elif mode == 'renamed':
    for old, new in (('name', 'NACHNAME'), ('jahrgang', 'GEBJAHR'), ('verein', 'CLUB'),
                     ('ort', 'STADT'), ('punkte', 'PKT'), ('wertung', 'WERT')):
        specs[at(old)] = new + specs[at(old)][len(old):]
    specs[at('jahrgang')] = 'GEBJAHR C(4)'
elif mode == 'wide':
    specs[at('name')] = 'NAME C(30)'
    specs[at('verein')] = 'VEREIN C(28)'
elif mode == 'fitted':
    for name in ('name', 'verein', 'ort'):
        longest = max(len(rec[name].rstrip()) for rec in src)
        specs[at(name)] = '%s C(%d)' % (name.upper(), longest)
elif mode == 'toowide':
    specs[at('verein')] = 'VEREIN C(30)'
out = dbf.Table(target, '; '.join(specs), codepage='cp850', dbf_type='db3')
out.open(dbf.READ_WRITE)
renames = {'name': 'nachname', 'jahrgang': 'gebjahr', 'verein': 'club', 'ort': 'stadt',
           'punkte': 'pkt', 'wertung': 'wert'} if mode == 'renamed' else {}
kept = [s.split()[0].lower() for s in specs]
text_year = mode in ('type', 'renamed')
for number, rec in enumerate(src):
    values = {}
    for n in names:
        target = renames.get(n, n)
        if target in kept and not (text_year and n == 'jahrgang'):
            values[target] = rec[n].rstrip() if mode == 'fitted' and n in ('name', 'verein', 'ort') else rec[n]
    if text_year:
        values[renames.get('jahrgang', 'jahrgang')] = '' if rec['jahrgang'] is None else str(rec['jahrgang'])
    if mode == 'toowide' and number == 0: values['verein'] = 'Turn- und Sportverein 1880 e'
    out.append(values)
out.close()
