"""A Hudson message base built and read byte by byte from the published
record layouts: MSGINFO.BBS (406), MSGIDX.BBS (3), MSGTOIDX.BBS (36),
MSGHDR.BBS (187), MSGTXT.BBS (256-byte String[255] blocks)."""

import os
import struct

FILES = ("MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS")


def _pstr(text, size, fill=b"\0"):
    data = text.encode("cp437") if isinstance(text, str) else text
    return bytes([len(data)]) + data + fill * (size - len(data))


def write_base(directory, messages=(), low=1, high=None):
    """messages: (number, board, to, from, text) tuples. Unused string slots
    hold junk, as in real bases."""
    os.makedirs(directory, exist_ok=True)
    high = max((m[0] for m in messages), default=0) if high is None else high
    boards = [0] * 200
    idx = toidx = hdr = txt = b""
    for number, board, to, frm, text in messages:
        boards[board - 1] += 1
        data = text.encode("cp437")
        blocks = [data[i:i + 255] for i in range(0, len(data), 255)]
        idx += struct.pack("<HB", number, board)
        toidx += _pstr(to, 35, b"?")
        h = struct.pack("<HHHHHHhhhhBBH", number, 0, 0, 0, len(txt) // 256, len(blocks),
                        0, 0, 0, 0, 0, 0, 0)
        h += bytes([0x48, 0, board]) + _pstr("10:00", 5) + _pstr("01-02-94", 8)
        h += _pstr(to, 35, b"?") + _pstr(frm, 35, b"?") + _pstr("old", 72, b"?")
        assert len(h) == 187
        hdr += h
        for block in blocks:
            txt += _pstr(block, 255, b"#")
    info = struct.pack("<HHH", low, high, len(messages)) + struct.pack("<200H", *boards)
    contents = {"MSGINFO.BBS": info, "MSGIDX.BBS": idx, "MSGTOIDX.BBS": toidx,
                "MSGHDR.BBS": hdr, "MSGTXT.BBS": txt}
    for name, data in contents.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def snapshot(directory):
    out = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = f.read()
    return out


def _str(data, off):
    return data[off + 1:off + 1 + data[off]].decode("cp437")


def read_info(directory):
    with open(os.path.join(directory, "MSGINFO.BBS"), "rb") as f:
        data = f.read()
    low, high, total = struct.unpack_from("<HHH", data, 0)
    return {"low": low, "high": high, "total": total, "boards": list(struct.unpack_from("<200H", data, 6))}


def read_messages(directory):
    """Every message as a dict of its header fields, its MSGIDX and MSGTOIDX
    records and its text."""
    base = snapshot(directory)
    hdr, idx, toidx, txt = base["MSGHDR.BBS"], base["MSGIDX.BBS"], base["MSGTOIDX.BBS"], base["MSGTXT.BBS"]
    assert len(hdr) % 187 == 0 and len(idx) == len(hdr) // 187 * 3 and len(toidx) == len(hdr) // 187 * 36
    messages = []
    for r in range(len(hdr) // 187):
        h = hdr[r * 187:(r + 1) * 187]
        (num, prev, nxt, read, start, count, dnet, dnode, onet, onode, dzone, ozone,
         cost) = struct.unpack_from("<HHHHHHhhhhBBH", h, 0)
        text = b""
        for b in range(start, start + count):
            block = txt[b * 256:(b + 1) * 256]
            text += block[1:1 + block[0]]
        messages.append({
            "number": num, "prev_reply": prev, "next_reply": nxt, "times_read": read,
            "start_block": start, "num_blocks": count,
            "net": (dnet, dnode, onet, onode, dzone, ozone, cost),
            "msg_attr": h[24], "net_attr": h[25], "board": h[26],
            "time": _str(h, 27), "date": _str(h, 33), "to": _str(h, 42), "from": _str(h, 78),
            "subject": _str(h, 114),
            "idx": struct.unpack_from("<HB", idx, r * 3), "toidx": _str(toidx, r * 36),
            "text": text,
        })
    return messages
