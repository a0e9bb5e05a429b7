"""Helpers for driving the real door: drop files built from their published
byte offsets, a door installation in a temporary directory, and runners on
pipes and under a pseudo-terminal.

Environment: GTVD holds the path of the built door.
"""
import os
import struct
import subprocess
import zlib

import pexpect

from pty_spawn import spawn

EXITINFO_SIZE = 2363
# RemoteAccess 2.00 EXITINFO.BBS offsets (0-based, little-endian).
OFF_NAME = 241          # String[35]
OFF_PASSWORD_CRC = 624  # LongInt
OFF_VOICE_PHONE = 644   # String[15]
OFF_ATTRIBUTE = 675     # Byte, bit 3 ANSI
OFF_FLAGS = 677         # Byte[4], sets A to D
OFF_TIME_LIMIT = 1293   # Word
OFF_RIPMODE = 2276      # Boolean

# Code page 437 small letters that the password check value folds.
_FOLD = {0x84: 0x8E, 0x82: 0x90, 0x94: 0x99, 0x81: 0x9A}


def gtvd():
    return os.environ["GTVD"]


def check_value(password):
    """The BBS's PasswordCRC of a password (bytes or str in code page 437)."""
    data = password.encode("cp437") if isinstance(password, str) else bytes(password)
    folded = bytes(b - 32 if 0x61 <= b <= 0x7A else _FOLD.get(b, b) for b in data)
    return zlib.crc32(folded) ^ 0xFFFFFFFF


def short_string(text, capacity):
    data = text.encode("cp437") if isinstance(text, str) else bytes(text)
    data = data[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def exitinfo(name="John Doe", password_crc=None, password="SECRET", voice="555-123-4567",
             flags=(0, 0, 0, 0), rip=False, ansi=False, time_limit=60, size=EXITINFO_SIZE):
    """A RemoteAccess 2.00 EXITINFO.BBS record (cut or padded to `size`)."""
    rec = bytearray(EXITINFO_SIZE)
    rec[OFF_NAME:OFF_NAME + 36] = short_string(name, 35)
    crc = check_value(password) if password_crc is None else password_crc
    struct.pack_into("<I", rec, OFF_PASSWORD_CRC, crc)
    rec[OFF_VOICE_PHONE:OFF_VOICE_PHONE + 16] = short_string(voice, 15)
    if ansi:
        rec[OFF_ATTRIBUTE] |= 0x08
    rec[OFF_FLAGS:OFF_FLAGS + 4] = bytes(flags)
    struct.pack_into("<H", rec, OFF_TIME_LIMIT, time_limit)
    rec[OFF_RIPMODE] = 1 if rip else 0
    data = bytes(rec)
    return data[:size] if size <= len(data) else data + bytes(size - len(data))


def dorinfo(bbs="GRANDTUSK BBS", sysop_first="Ellis", sysop_last="Tusk", port="COM0",
            settings="0", first="JOHN", last="DOE", location="Springfield", graphics="1",
            security="100", minutes="60", lines=None):
    """DORINFO1.DEF text, thirteen CR LF lines (or only the first `lines`).
    Texts are taken byte for byte: write code page 437 characters as "\\xNN"."""
    rows = [bbs, sysop_first, sysop_last, port, settings, "0", first, last, location,
            graphics, security, minutes, "-1"]
    if lines is not None:
        rows = rows[:lines]
    return "".join(r + "\r\n" for r in rows).encode("latin-1")


def install(tmp_path, cfg="BOARD=1\r\n", drop=None, exit_info=None, files=None):
    """A door directory (with GTVD.CFG unless cfg is None) and a node
    directory holding the drop files. Returns (door_dir, node_dir).
    A text `cfg` is written as the bytes of file names, so that a MSGPATH
    built from a test directory names that directory whatever letters its
    path holds."""
    door_dir = tmp_path / "door"
    node_dir = tmp_path / "node1"
    door_dir.mkdir()
    node_dir.mkdir()
    if cfg is not None:
        (door_dir / "GTVD.CFG").write_bytes(os.fsencode(cfg) if isinstance(cfg, str) else cfg)
    if drop is not False:
        (node_dir / "DORINFO1.DEF").write_bytes(dorinfo() if drop is None else drop)
    if exit_info is not False:
        (node_dir / "EXITINFO.BBS").write_bytes(exitinfo() if exit_info is None else exit_info)
    for name, data in (files or {}).items():
        (door_dir / name).write_bytes(data)
    return door_dir, node_dir


def vault_public_key_path(door_dir):
    """Where a test's vault keeps its public key: beside the door directory,
    never the machine's own /etc/gtv."""
    return door_dir.parent / "vault-keys" / "VAULT.PUB"


def door_env(door_dir, node_dir=None, **extra):
    """Environment of a test run: no waits, RA set (RemoteAccess 2.00), the
    vault's public key looked for beside the door directory."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("GTVD_", "LC_", "GTV_VAULT_"))}
    env.update({"GTV_HOME": str(door_dir), "GTVD_WAIT_SCALE": "0", "RA": str(node_dir or door_dir),
                "LANG": "C", "TERM": "xterm",
                "GTV_VAULT_PUB": str(vault_public_key_path(door_dir))})
    env.pop("GTV_CLOCK", None)
    for k, v in extra.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = str(v)
    return env


def run_door_pipes(node_dir, door_dir, args=("/S",), keys=b"", env=None, timeout=20):
    """Runs the door with the caller on pipes (stdin/stdout) and `keys` as
    his input, closed afterwards. Returns (exit code, stdout bytes, stderr)."""
    proc = subprocess.run([gtvd(), *args], cwd=node_dir, input=keys, capture_output=True,
                          env=env if env is not None else door_env(door_dir, node_dir),
                          timeout=timeout)
    return proc.returncode, proc.stdout, proc.stderr


def spawn_door_pty(node_dir, door_dir, args=(), env=None, timeout=10):
    """Starts the door under a pseudo-terminal (80 x 25) and returns the
    pexpect child; read its bytes with expect(), end with wait_exit()."""
    return spawn([gtvd(), *args], cwd=str(node_dir),
                         env=env if env is not None else door_env(door_dir, node_dir),
                         dimensions=(25, 80), timeout=timeout)


def wait_exit(child, timeout=10):
    """Reads the rest of the child's output; returns (exit code, all bytes
    since the last expect)."""
    child.expect(pexpect.EOF, timeout=timeout)
    rest = child.before
    child.close()
    code = child.exitstatus if child.exitstatus is not None else 128 + child.signalstatus
    return code, rest


def usage_log_lines(door_dir):
    """GTVDUSE.LOG as a list of lines (CR LF split), or None when absent."""
    path = door_dir / "GTVDUSE.LOG"
    if not path.exists():
        return None
    data = path.read_bytes()
    assert data.endswith(b"\r\n") or not data
    return data.decode("cp437").split("\r\n")[:-1]
