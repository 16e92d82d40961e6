"""A Python program of a user of the installed module sortengine: a sort,
a list of inputs, LF line ends, and the exception of a failing run. Run in
an empty directory; exit code 0 when all is as it should be."""

import os
import sys

import sortengine

prefix = sys.argv[1]
faults = []


def check(ok, what):
    if not ok:
        faults.append(what)


# The module and the library it loaded come from the fresh prefix.
check(os.path.realpath(sortengine.__file__).startswith(os.path.realpath(prefix)), "module from the prefix")
with open("/proc/self/maps") as maps:
    loaded = [line.split()[-1] for line in maps if "libsortengine" in line]
check(loaded and all(os.path.realpath(p).startswith(os.path.realpath(prefix)) for p in loaded),
      "library from the prefix: %s" % loaded)

with open("IN.TXT", "wb") as f:
    f.write(b"b\r\nc\r\na\r\n")
with open("MORE TXT", "wb") as f:  # a name with a blank
    f.write(b"d\r\n")

check(sortengine.sort("IN.TXT", "OUT.TXT", "SORT (1,1,C,D)") == 3, "count of a sort")
check(open("OUT.TXT", "rb").read() == b"c\r\nb\r\na\r\n\x1a", "bytes of a sort")
check(sortengine.sort(["IN.TXT", "MORE TXT"], "OUT2.TXT", "SORT (1,1,C,A)", threads=2, memory=1 << 20) == 4,
      "count of a list of inputs")
check(open("OUT2.TXT", "rb").read() == b"a\r\nb\r\nc\r\nd\r\n\x1a", "bytes of a list of inputs")
with open("LF.TXT", "wb") as f:
    f.write(b"y\nx\n")
check(sortengine.sort("LF.TXT", "OUT3.TXT", b"SORT (1,1,C,A)", lf_line_ends=True) == 2, "count with LF")
check(open("OUT3.TXT", "rb").read() == b"x\ny\n", "bytes with LF")

# A failing run: the exception names the status and its meaning.
try:
    sortengine.sort("NOFILE.TXT", "OUT4.TXT", "SORT (1,1,C,A)")
    check(False, "a missing input raises SortError")
except sortengine.SortError as e:
    check(e.status == 214 and e.count == 0, "status and count of the failure")
    check(str(e) == "sort run failed with status 214: an input file could not be opened", "text: %s" % e)
check(not os.path.exists("OUT4.TXT"), "no output of the failed run")
try:
    sortengine.sort("IN.TXT", "OUT5.TXT", "SORT (1,1,X,A)")
    check(False, "a bad key type raises SortError")
except sortengine.SortError as e:
    check(e.status == 204 and "key or condition type" in str(e), "text: %s" % e)
# Options out of their range, or of the wrong kind, are refused before
# the run; none wraps around to another value.
for bad in ({"output": "A\0B"}, {"threads": -1}, {"threads": 257}, {"threads": 2**32 + 1}, {"threads": 2.0},
            {"threads": True}, {"memory": -1}, {"memory": 2**64}, {"memory": "1M"}, {"lf_line_ends": 2},
            {"long_names": "yes"}):
    arguments = {"output": "OUT6.TXT", "control": "SORT (1,1,C,A)"}
    arguments.update(bad)
    try:
        sortengine.sort("IN.TXT", **arguments)
        check(False, "refused: %r" % bad)
    except ValueError as e:
        check(str(e).startswith("sortengine: ") and list(bad)[0] in str(e), "the refusal names it: %s" % e)
check(not os.path.exists("OUT6.TXT"), "no output of a refused call")
check(sortengine.sort("IN.TXT", "OUT7.TXT", threads=256, memory=2**64 - 1) == 3, "the largest options")

# Names as long as the system takes them, by default: an absolute path
# well over the 63 characters of run_sort(3).
deep = os.path.join(os.getcwd(), "a-folder-whose-name-alone-is-longer-than-the-old-limit-of-names")
os.mkdir(deep)
long_input = os.path.join(deep, "IN.TXT")
with open(long_input, "wb") as f:
    f.write(b"2\r\n1\r\n")
check(len(long_input) > 63, "the name is long")
check(sortengine.sort(long_input, os.path.join(deep, "OUT.TXT"), "SORT (1,1,C,A)") == 2, "a long name")
check(open(os.path.join(deep, "OUT.TXT"), "rb").read() == b"1\r\n2\r\n\x1a", "bytes under a long name")
try:
    sortengine.sort(long_input, "OUT8.TXT", "SORT (1,1,C,A)", long_names=False)
    check(False, "long_names=False keeps the short names")
except sortengine.SortError as e:
    check(e.status == 214, "a long name refused with long_names=False: %s" % e)
check(sortengine.status_text(0) == "success", "status_text")
check(sortengine.status_text(10210) == "unknown status", "a number that is no status code")

# Warnings: a text file with LF lines, read without lf_line_ends, sorted
# into a new file is one incomplete line; sorted onto itself it is refused
# and stays as it was.
import warnings

unix = b"pear,3\nfig,10\napple,2\n"
with open("fruit.txt", "wb") as f:
    f.write(unix)
with warnings.catch_warnings(record=True) as heard:
    warnings.simplefilter("always")
    check(sortengine.sort("fruit.txt", "OUT7.TXT", "S(1,3,C,A)") == 0, "count of an LF file without LF")
kinds = sorted((w.category, w.message.kind, w.message.bytes) for w in heard)
check(kinds == [(sortengine.SortWarning, "LF line ends", 0), (sortengine.SortWarning, "partial line", 22)],
      "warnings of an LF file: %r" % kinds)
check(all(w.message.file == b"fruit.txt" for w in heard), "warnings name the file")
with warnings.catch_warnings(record=True) as heard:
    warnings.simplefilter("always")
    try:
        sortengine.sort("fruit.txt", "fruit.txt", "S(1,3,C,A)")
        check(False, "an in-place sort that would lose bytes raises SortError")
    except sortengine.SortError as e:
        check(e.status == 326, "status of the in-place sort: %d" % e.status)
check(len(heard) == 2, "its warnings come before the error: %d" % len(heard))
check(open("fruit.txt", "rb").read() == unix, "the input stays as it was")
check(sortengine.sort("fruit.txt", "fruit.txt", "S(1,3,C,A)", lf_line_ends=True) == 3, "in place with LF")
check(open("fruit.txt", "rb").read() == b"apple,2\nfig,10\npear,3\n", "bytes in place with LF")

if faults:
    print("FAIL: " + "; ".join(faults))
    sys.exit(1)
print("sortengine: sorts, warns, and a failing run raises SortError")
