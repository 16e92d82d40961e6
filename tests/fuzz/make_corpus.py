#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: run_sort_fuzz's into
tests/fuzz/corpus, posix_run_fuzz's into tests/fuzz/posix_corpus.

A seed is: the memory in paragraphs (two bytes, low byte first), a flag
byte (bit 0: the input file is given twice; for posix_run_fuzz bits 1-2
also choose 2 to 5 threads, bits 3-4 a budget of 64 to 256 KB for kept
passes and bits 5-6 how often the input bytes are repeated, 1 to 4
times), the control statements, a zero byte, the input file's bytes. One
seed per file type and statement family the engine knows, a few with
memory small enough for work files and merges; posix_run_fuzz reads both
corpora, its own seeds being inputs of many passes (up to 32 KB, the
fuzzing's longest input) repeated up to four times under small budgets,
so that kept passes go to temporary files.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
POSIX_CORPUS = os.path.join(HERE, "posix_corpus")


def seed(name, paragraphs, control, data, twice=False, threads=2, budget_kb=64, repeats=1, corpus=CORPUS):
    flags = (1 if twice else 0) | ((threads - 2) << 1) | ((budget_kb // 64 - 1) << 3) | ((repeats - 1) << 5)
    body = struct.pack("<H", paragraphs) + bytes([flags]) + control.encode() + b"\0" + data
    assert len(body) <= 32768, name
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(body)


def posix_seed(name, paragraphs, control, data, twice=False, threads=4, budget_kb=64, repeats=4):
    seed("threads_" + name, paragraphs, control, data, twice, threads, budget_kb, repeats, POSIX_CORPUS)


def lines(n, width=10, seed_value=7):
    out = []
    x = seed_value
    for i in range(n):
        x = (x * 1103515245 + 12345) % (1 << 31)
        text = "%06d" % (x % 1000000) + ("x" if i % 7 == 0 else "-")
        out.append(text[: width - 2].ljust(width - 2, ".") + "\r\n")
    return "".join(out).encode()


def dbase3(records, fields=((b"NAME", b"C", 6), (b"PTS", b"N", 3)), stated=None):
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(f[2] for f in fields)
    head = bytearray(32)
    head[0] = 3
    struct.pack_into("<IHH", head, 4, len(records) if stated is None else stated, header_length, record_length)
    for name, kind, length in fields:
        d = bytearray(32)
        d[: len(name)] = name
        d[11] = kind[0]
        d[16] = length
        head += d
    head += b"\r"
    for r in records:
        head += b" " + b"".join(v.ljust(f[2])[: f[2]] for v, f in zip(r, fields))
    return bytes(head) + b"\x1a"


def main():
    os.makedirs(CORPUS, exist_ok=True)
    seed("txt_sort_in_passes", 600, "S(1,6,C,A)", lines(300))
    seed("txt_intermediate_merge", 600, "S(1,1,C,D)", b"".join(b"%c\r\n" % (97 + i % 26) for i in range(8800)))
    seed("txt_select_reformat", 46561, 'INCL (7,1,C,EQ,x) OUTR (1,6," ",RRN,CRLF)', lines(60))
    seed("txt_twice_omit", 700, "S(1,3,C,D, 4,3,C,A) OMIT (7,1,C,NE,-)", lines(120), twice=True)
    seed("txt_addr_rba", 46561, "ADDR (RBA)", lines(20))
    seed("txt_keyo", 46561, "KEYO (RRN) S(1,3,C,A, 5,2,C,D)", lines(20))
    seed("txt_bypass_limit", 46561, "BYPA (4,R) LIMI (5) S(1,2,C,D)", b"HEAD" + lines(20))
    seed("txt_user_work_paus", 600, "S(1,2,C,A) USER (7) WORK (B) PAUS", lines(200))
    seed("db3_sorted", 600, "FILETYPE (DB3) S(2,6,C,A)",
         dbase3([(b"N%d" % ((i * 37) % 100), b"%d" % i) for i in range(400)]))
    seed("db3_memory_files", 46561, "FILETYPE (DB3 M) S(8,3,N,D)", dbase3([(b"A", b"1"), (b"B", b"22")]))
    seed("dbi", 46561, "FILETYPE (DBI)", bytes([2, 2, 0, 1, 15, 24, 5, 0, 13]) + b" " * 512 + b" AAAA BBBB\x1a")
    seed("fix_include_outrec", 46561, 'FILETYPE (FIX, 8) INCL (1,1,C,EQ,A OR 2,1,C,GT,M) OUTR (1,4,"-",5,4,CRLF)',
         b"".join(b"%c%c%06d" % (65 + i % 5, 70 + i % 13, i) for i in range(64)))
    seed("fix_numeric_keys", 46561, "FILETYPE (FIX, 16) S(1,4,BIN,A, 5,4,P,D, 9,8,Z,A)",
         b"".join(struct.pack("<I", (i * 7919) % 65536) + b"\x00\x01\x23\x4c" + b"%08d" % (i % 97) for i in range(80)))
    seed("fix_outf", 46561, "FILETYPE (FIX, 10) OUTF (CR) S(1,3,C,A)", b"".join(b"%010d" % (i * 13 % 1000) for i in range(30)))
    seed("fe_reco", 46561, "FILETYPE (FE, 35) RECO (4) S(1,4,C,D)", b"AAAABBBBCCCC#rest")
    seed("ci_sorted", 46561, "FILETYPE (CI) S(3,2,C,A)", b"\x05\x00abc\x04\x00de\x06\x00zzzz\x02\x00")
    seed("cs_ms", 46561, "FILETYPE (CS) S(3,1,C,D)", b"\x00\x03abc\x00\x01d\x00\x02ef")
    seed("cr_header", 46561, "FILETYPE (CR)", bytes([0, 4, 0x55, 0x66, 3, 0]) + b"AAAABBBBCCCC")
    seed("gp_delimited", 46561, "FILETYPE (GP (59) (35 35)) S(1,2,C,A)", b"bb;aa;cc;##rest")
    seed("rv_prefix", 46561, "FILETYPE (RV) S(1,2,C,A)", b"RV\x0a\x00\x03abc\x03\x02zy\x02")
    seed("mi_slots", 46561, "FILETYPE (MI) S(5,2,C,A)",
         bytes([6, 0]) + b"hhhhhh" + bytes([0, 0, 3, 0]) + b"ABC" + bytes([0]) + bytes([0, 0x80, 9, 9]) + b"XXXX")
    seed("fu_blocks", 46561, "FILETYPE (FU)", b"H\x03abcd\x81" + b"m" * 129 + b"\x01qq")
    seed("tab_pcb", 46561, "FILETYPE (TAB) S(9,3,C,A)", b"a\tbcd\r\nef\tghi\r\n\tzz\r\n")
    seed("alternate_sequence", 46561, "ALTS (IN) S(1,2,ALT,A)",
         bytes([0xAC]) + bytes(8) + bytes(range(255, -1, -1)) + b"\r\n" + lines(20))
    seed("too_little_memory", 15, "S(1,1,C,A)", b"b\r\na\r\n")

    os.makedirs(POSIX_CORPUS, exist_ok=True)
    posix_seed("txt_spill_threads", 600, "S(1,6,C,A)", lines(2500, 12))
    posix_seed("txt_two_keys_twice", 600, "S(1,3,C,D, 4,3,C,A)", lines(1200, 12), twice=True, threads=3)
    posix_seed("txt_equal_keys", 600, "S(7,1,C,A)", lines(2500, 12), threads=5, budget_kb=128)
    posix_seed("txt_omit_outrec", 700, 'OMIT (7,1,C,EQ,x) S(2,4,C,D) OUTR (1,6," ",RRN,CRLF)', lines(2000, 12))
    posix_seed("txt_user_set", 600, "S(1,2,C,A) USER (5)", lines(2000, 12), threads=2, budget_kb=128, repeats=3)
    posix_seed("txt_alternate", 600, "ALTS (IN) S(1,2,ALT,D)",
               bytes([0xAC]) + bytes(8) + bytes(range(255, -1, -1)) + b"\r\n" + lines(2000, 12))
    posix_seed("fix_numeric_keys", 600, "FILETYPE (FIX, 16) S(1,4,BIN,A, 5,4,P,D, 9,8,Z,A)",
               b"".join(struct.pack("<I", (i * 7919) % 65536) + b"\x00\x01\x23\x4c" + b"%08d" % (i % 97)
                        for i in range(1800)), repeats=2)
    posix_seed("db3_sorted", 600, "FILETYPE (DB3) S(2,6,C,A)",
               dbase3([(b"N%d" % ((i * 37) % 1000), b"%d" % (i % 1000)) for i in range(2500)]), threads=3)
    posix_seed("ci_variable", 600, "FILETYPE (CI) S(3,4,C,D)",
               b"".join(struct.pack("<H", 6 + i % 9) + (b"%09d" % (i * 7 % 100000))[: 6 + i % 9]
                        for i in range(2000)))


if __name__ == "__main__":
    main()
