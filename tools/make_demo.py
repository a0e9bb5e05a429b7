#!/usr/bin/env python3
"""Lays out a demo installation of the password bank in the directory given:

    DIR/GTVD.CFG              the door's configuration
    DIR/node1/DORINFO1.DEF    a local caller (COM0), "Demo User", ANSI
    DIR/node1/EXITINFO.BBS    his RemoteAccess 2.00 record (2363 bytes) whose
                              PasswordCRC is the check value of DEMO1234
    DIR/msgbase/              an empty Hudson message base for the sysop note

The drop files and the message base are written anew on every run; deposits,
logs and the manager's files already in DIR are left as they are.
"""
import struct
import sys
import zlib
from pathlib import Path

EXITINFO_SIZE = 2363
OFF_NAME = 241          # String[35]
OFF_PASSWORD_CRC = 624  # LongInt
OFF_VOICE_PHONE = 644   # String[15]
OFF_ATTRIBUTE = 675     # Byte: bit 3 ANSI
OFF_FLAGS = 677         # Byte[4]
OFF_SECURITY = 691      # Word
OFF_TIME_LIMIT = 1293   # Word

MSGINFO_SIZE = 406
MSGPATH_MAX = 79


def check_value(password):
    """The BBS's PasswordCRC: a-z folded to capitals, CRC-32 without the final inversion."""
    folded = bytes(b - 32 if 0x61 <= b <= 0x7A else b for b in password.encode("cp437"))
    return zlib.crc32(folded) ^ 0xFFFFFFFF


def short_string(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def exitinfo():
    rec = bytearray(EXITINFO_SIZE)
    rec[OFF_NAME:OFF_NAME + 36] = short_string("Demo User", 35)
    struct.pack_into("<I", rec, OFF_PASSWORD_CRC, check_value("DEMO1234"))
    rec[OFF_VOICE_PHONE:OFF_VOICE_PHONE + 16] = short_string("555-123-4567", 15)
    rec[OFF_ATTRIBUTE] = 0x08
    struct.pack_into("<H", rec, OFF_SECURITY, 100)
    struct.pack_into("<H", rec, OFF_TIME_LIMIT, 60)
    return bytes(rec)


def dorinfo():
    lines = ["GRANDTUSK DEMO BBS", "Ellis", "Tusk", "COM0", "0", "0", "DEMO", "USER",
             "Springfield", "1", "100", "60", "-1"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_demo.py DIRECTORY")
    demo = Path(sys.argv[1]).resolve()
    node = demo / "node1"
    msgbase = demo / "msgbase"
    for d in (demo, node, msgbase):
        d.mkdir(parents=True, exist_ok=True)
    # The door reads at most 79 characters of MSGPATH; a deeper demo
    # directory names the message base from the node directory instead.
    msgpath = f"{msgbase}/"
    if len(msgpath.encode("cp437")) > MSGPATH_MAX:
        msgpath = "../msgbase/"
    (demo / "GTVD.CFG").write_bytes(
        (";Grandtusk Password Bank door, demo set-up\r\n"
         "FLIPFLAG\r\n"
         "SETFLAG=D8\r\n"
         "BOARD=1\r\n"
         f"MSGPATH={msgpath}\r\n").encode("cp437"))
    (node / "DORINFO1.DEF").write_bytes(dorinfo())
    (node / "EXITINFO.BBS").write_bytes(exitinfo())
    (msgbase / "MSGINFO.BBS").write_bytes(bytes(MSGINFO_SIZE))
    for name in ("MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"):
        (msgbase / name).write_bytes(b"")
    print(f"Demo installation in {demo} (caller Demo User, password DEMO1234)")


if __name__ == "__main__":
    main()
