#!/usr/bin/python3
"""Writes the fuzzers' starting inputs: small sound files of every format the
harnesses read, laid out from the published byte offsets.

usage: make_seeds.py OUTPUT_DIR   (one folder per fuzz target)
"""
import os
import struct
import sys


def short_string(text, capacity, fill=b"\0"):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + fill * (capacity - len(data))


def record(size, fields):
    """A zero record of `size` bytes with (offset, bytes) pairs put in."""
    out = bytearray(size)
    for offset, data in fields:
        out[offset:offset + len(data)] = data
    return bytes(out)


def dorinfo():
    lines = ["THE BBS", "Sysop", "Name", "COM1", "19200 BAUD-R,N,8,1", "0", "JOHN", "SMITH",
             "Springfield", "1", "100", "45", "-1"]
    local = list(lines)
    local[3], local[4], local[9] = "COM0", "0", "0"
    return {
        "crlf.def": "\r\n".join(lines).encode() + b"\r\n",
        "local_lf.def": "\n".join(local).encode() + b"\n",
        "short.def": "\r\n".join(lines[:8]).encode(),
        "blanks.def": "\r\n".join(" %s " % l for l in lines).encode(),
    }


def exitinfo():
    # The first byte chooses the layout the harness gives the rest (see
    # the exitinfo target): 1 QuickBBS 2.75, 2 SuperBBS 1.17, 3 QuickBBS
    # 2.76, 4 QuickBBS 2.80, 5 RemoteAccess 1.10, 6 RemoteAccess 2.00.
    ra200 = record(2363, [(241, short_string("John Smith", 35)), (624, struct.pack("<I", 0x12345678)),
                          (644, short_string("555-1234", 15)), (677, b"\x01\x02\x04\x08"),
                          (2276, b"\x01")])
    seeds = {"ra200.bin": b"\x06" + ra200, "ra200_as_is.bin": b"\x00" + ra200,
             "odd_size.bin": b"\x00" + ra200[:645]}
    for selector, size, name in [(1, 644, "qbbs275"), (2, 644, "sbbs117"), (3, 702, "qbbs276"),
                                 (4, 903, "qbbs280"), (5, 1493, "ra110")]:
        body = bytes((i * 7 + 3) & 0xFF for i in range(size))
        seeds[name + ".bin"] = bytes([selector]) + record(size, [(0, body[:size // 2])])
        seeds[name + "_zero.bin"] = bytes([selector]) + bytes(size)
    return seeds


def gtvd_cfg():
    return {
        "full.cfg": b"; door settings\r\nFLIPFLAG\r\nSETFLAG=A1\r\nBOARD=12\r\nMSGPATH=C:\\RA\\MSGBASE\\\r\n",
        "odd.cfg": b"flipflag=no\nSetFlag=d8\nBOARD= 7 ; sysop\nmsgpath=/bbs/msg/   \n;BOARD=5\n",
        "long.cfg": b"MSGPATH=" + b"x" * 300 + b"\r\nBOARD=300\r\n",
    }


def hudson_base(messages):
    """The five files of a base holding `messages` one-block messages on board 1."""
    info = bytearray(406)
    if messages:
        struct.pack_into("<HHH", info, 0, 1, messages, messages)
        struct.pack_into("<H", info, 6, messages)
    idx = b"".join(struct.pack("<HB", n, 1) for n in range(1, messages + 1))
    to = b"".join(short_string("Sysop", 35) for _ in range(messages))
    hdr = b""
    txt = b""
    for n in range(1, messages + 1):
        hdr += record(187, [(0, struct.pack("<H", n)), (8, struct.pack("<HH", n - 1, 1)),
                            (24, b"\x48"), (26, b"\x01"), (27, short_string("12:00", 5)),
                            (33, short_string("12-22-26", 8)), (42, short_string("Sysop", 35)),
                            (78, short_string("GTVD", 35)), (114, short_string("A note", 72))])
        txt += short_string("Hello\r", 255)
    return bytes(info), idx, to, hdr, txt


def hudson():
    # A board byte, a text length byte, then MSGINFO, MSGIDX, MSGTOIDX and
    # MSGHDR each behind a 16-bit length, then MSGTXT to the end.
    seeds = {}
    for name, messages, board, text in [("empty", 0, 0, 4), ("two", 2, 41, 40), ("long_text", 1, 1, 255)]:
        info, idx, to, hdr, txt = hudson_base(messages)
        data = bytes([board, text])
        for part in (info, idx, to, hdr):
            data += struct.pack("<H", len(part)) + part
        seeds[name + ".bin"] = data + txt
    return seeds




def upw_record(name, voice, maiden, password, date):
    return (short_string(name, 35) + short_string(voice, 18) + short_string(maiden, 15) +
            short_string(password, 15) + short_string(date, 8))


def upw_dat():
    two = upw_record("John Smith", "555-1234", "JONES", "SECRET", "12-22-26") + \
          upw_record("", "", "", "", "13-45-xx")
    return {"two.dat": two, "tail.dat": two + b"\x05abc"}


def gtv_cfg():
    reserved = bytes(range(1, 50))
    return {"set.cfg": struct.pack("<I", 0x1234ABCD) + reserved,
            "unset_longer.cfg": b"\xff\xff\xff\xff" + bytes(49) + b"second record"}


def dbf(fields, records, version=3):
    """A dBASE III table: fields are (name, type, length, decimals)."""
    header_length = 32 * len(fields) + 33
    record_length = 1 + sum(f[2] for f in fields)
    out = bytearray(32)
    out[0] = version
    out[1:4] = bytes([126, 12, 22])
    struct.pack_into("<IHH", out, 4, len(records), header_length, record_length)
    for name, kind, length, decimals in fields:
        d = bytearray(32)
        d[0:len(name)] = name.encode()
        d[11] = ord(kind)
        d[16], d[17] = length, decimals
        out += d
    out += b"\r"
    for rec in records:
        assert len(rec) == record_length
        out += rec
    return bytes(out + b"\x1a")


GTV_FIELDS = [("NAME", "C", 35, 0), ("VOICE", "C", 18, 0), ("MAIDEN", "C", 15, 0),
              ("PASSWRD", "C", 15, 0), ("ENTRYDATE", "D", 8, 0)]


def gtv_row(flag, name, voice, maiden, password, date):
    return (flag + name.ljust(35) + voice.ljust(18) + maiden.ljust(15) + password.ljust(15) +
            date.ljust(8)).encode()


def dbf_table():
    rows = [gtv_row(" ", "John Smith", "555-1234", "JONES", "SECRET", "20261222"),
            gtv_row("*", "Ann Able", "", "", "", "")]
    every_type = [("TEXT", "C", 5, 0), ("WHEN", "D", 8, 0), ("COUNT", "N", 4, 0), ("PRICE", "F", 8, 2),
                  ("OK", "L", 1, 0), ("NOTES", "M", 10, 0)]
    row = b" hello20260101  42    1.50T         1"
    dbase2 = bytearray(521)
    dbase2[0] = 2
    struct.pack_into("<HBBBH", dbase2, 1, 1, 12, 22, 126, 6)
    dbase2[8:12] = b"NAME"
    dbase2[8 + 11] = ord("C")
    dbase2[8 + 12] = 5
    dbase2[8 + 16] = 0x0D
    return {"empty.dbf": dbf(GTV_FIELDS, []), "two.dbf": dbf(GTV_FIELDS, rows),
            "unflushed.dbf": dbf(GTV_FIELDS, rows)[:-1] + rows[0],
            "every_type.dbf": dbf(every_type, [row], version=0x83),
            "dbase2.dbf": bytes(dbase2) + b" hello\x1a"}


def index_file(keys, key_length, table_count):
    """An index built as the toolkit builds it: keys[r-1] is record r's key."""
    pairs = sorted(((k, r) for r, k in enumerate(keys, 1)), key=lambda p: (p[0], p[1] & 0xFFFF))
    node_size = key_length + 21
    nodes = {}
    counter = [1]

    def build(lo, hi, n, parent):
        if lo > hi:
            return
        m = (lo + hi) // 2
        while m > lo and pairs[m - 2][0] == pairs[m - 1][0]:
            m -= 1
        left = right = 0
        if m - 1 >= lo:
            counter[0] += 1
            left = counter[0]
        if m + 1 <= hi:
            counter[0] += 1
            right = counter[0]
        key, rec = pairs[m - 1]
        nodes[n] = struct.pack("<iiiiiB", rec, n, right, left, parent, key_length) + key
        build(lo, m - 1, left, n)
        build(m + 1, hi, right, n)

    if pairs:
        build(1, len(pairs), 1, 0)
        first, last = pairs[0][1], pairs[-1][1]
    else:
        nodes[1] = struct.pack("<iiiiiB", 0, 1, 0, 0, 0, key_length) + bytes(key_length)
        first = last = 0
    header = struct.pack("<HiiBHii", 0x5431, first, last, key_length, 0, table_count, 0)
    out = header.ljust(node_size, b"\0")
    for n in range(1, len(nodes) + 1):
        out += nodes[n]
    return out


def dbf_index():
    # Keys of the harness's table: the name upper-cased in 35 places, then
    # the record number right-aligned in five.
    names = ["Baker", "Adams", "Baker", "Clark", "Able"]
    keys = [(n.upper().ljust(35) + str(r).rjust(5)).encode() for r, n in enumerate(names, 1)]
    built = index_file(keys, 40, 5)
    return {"pname.ind": built, "header_only.ind": built[:21],
            "wrong_count.ind": built[:13] + struct.pack("<i", 4) + built[17:]}


def usage_log():
    lines = ["12-22-26 14:55:11 GTVD 1.01 Node 01 John Smith",
             "\tLogon\tat 14:55", "x" * 300, "", "last line without an end"]
    return {"log.txt": "\r\n".join(lines).encode("cp437"),
            "lf_tabs.txt": b"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t" + b"a\n" * 40,
            "cp437.txt": bytes(range(1, 256)) + b"\r\n\x1a\r\nafter eof"}


def upw_sea():
    """Records of UPW.SEA's layout: magic, version, a key id, a box."""
    record = b"GTVS" + bytes([1, 0, 0, 0]) + bytes(range(16)) + bytes(180)
    return {"two.sea": record + record, "tail.sea": record + b"GTVS", "empty.sea": b""}


def gtv_vlt():
    header = b"GTV-VLT\x1a" + struct.pack("<HH", 1, 0) + bytes(16) + struct.pack("<Q", 3) + \
        bytes(24)
    return {"header.vlt": header + bytes(4 + 16), "short.vlt": header[:40], "none.vlt": b""}


def vault_keys():
    pub = b"GTV-PUB\x1a" + struct.pack("<HH", 1, 0) + bytes(48)
    key = b"GTV-KEY\x1a" + struct.pack("<HBBI", 1, 2, 0, 2) + struct.pack("<QQ", 3, 256 << 20) + \
        bytes(16 + 24 + 220)
    weak = key[:16] + struct.pack("<QQ", 1, 8 << 20) + key[32:]
    return {"pub.bin": pub, "recovery.key": key, "weak.key": weak}


# Harness name -> its seeds; the table seeds also start the generic table harness.
SEEDS = {"dorinfo": dorinfo, "exitinfo": exitinfo, "gtvd_cfg": gtvd_cfg, "hudson": hudson,
         "upw_dat": upw_dat, "gtv_cfg": gtv_cfg, "dbf_table": dbf_table, "gtv_dbf": dbf_table,
         "gtv_index": dbf_index, "usage_log": usage_log, "upw_sea": upw_sea, "gtv_vlt": gtv_vlt,
         "vault_keys": vault_keys}


def main():
    root = sys.argv[1]
    for target, make in SEEDS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
