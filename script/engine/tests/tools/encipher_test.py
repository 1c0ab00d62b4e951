#!/usr/bin/python3
"""Checks the enciphered copies that `vsrun --encipher` writes against a
model of the cipher, with keys from the settings and with the defaults.

    encipher_test.py VSRUN
"""

import os
import subprocess
import sys
import tempfile

VSRUN = sys.argv[1]


def model(plain, primary, secondary, start):
    out, k = bytearray(), start
    for p in plain:
        c = p ^ (k >> 8)
        out.append(c)
        k = ((k + c) * primary + secondary) % 65536
    return bytes(out)


def trimmed_text(source):
    lines = source.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
    if source.endswith((b"\n", b"\r")):
        lines.pop()
    strip = bytes(range(33))
    return b"".join(l.strip(strip) + b"\r\n" for l in lines)


def run(folder, registry, name):
    env = dict(os.environ, VINDRAL_REGISTRY=registry)
    return subprocess.run([VSRUN, "--encipher", os.path.join(folder, name)], env=env).returncode


def main():
    folder = tempfile.mkdtemp()
    source = b"  begin x := 1;  \r\n\tPrintLn('Gr\xfc\xdfe')\n\n\x01end.\t \rlast"
    with open(os.path.join(folder, "x.vis"), "wb") as f:
        f.write(source)
    failures = []
    keys_file = os.path.join(folder, "keys.reg")
    with open(keys_file, "w") as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tarnwick\\Vindral\\Main]\r\n"
                "\"PrimaryKey\"=dword:0000c0de\r\n\"SecondaryKey\"=dword:00001234\r\n"
                "\"StartKey\"=dword:0000beef\r\n")
    # Another extension is looked up as the .vis source.
    if run(folder, keys_file, "x.txt") != 0:
        failures.append("no copy with keys")
    got = open(os.path.join(folder, "x.vsc"), "rb").read()
    if got != model(trimmed_text(source), 0xC0DE, 0x1234, 0xBEEF):
        failures.append("keyed copy differs from the model: %r" % got)
    # With the defaults the copy is the trimmed text; the old copy is replaced.
    with open(os.path.join(folder, "trimmed.txt"), "wb") as f:
        f.write(trimmed_text(source))
    # The new copy replaces the old file by name: a reader of the old one
    # (here a second link to it) never sees a half-written copy.
    os.link(os.path.join(folder, "x.vsc"), os.path.join(folder, "old.vsc"))
    if run(folder, os.path.join(folder, "none.reg"), "x.vis") != 0:
        failures.append("no copy with the defaults")
    if open(os.path.join(folder, "old.vsc"), "rb").read() != got:
        failures.append("the old copy was overwritten in place")
    if subprocess.run(["cmp", os.path.join(folder, "x.vsc"), os.path.join(folder, "trimmed.txt")]).returncode:
        failures.append("default copy differs from the trimmed text")
    # A blank line gives two bytes; an empty source or a missing one no copy.
    for name, content, code, size in [("blank", b"   \n", 0, 2), ("empty", b"", 1, None), ("missing", None, 1, None)]:
        if content is not None:
            with open(os.path.join(folder, name + ".vis"), "wb") as f:
                f.write(content)
        rc = run(folder, keys_file, name + ".vis")
        copy = os.path.join(folder, name + ".vsc")
        have = os.path.getsize(copy) if os.path.exists(copy) else None
        if rc != code or have != size:
            failures.append("%s: exit %d, copy of %r bytes" % (name, rc, have))
    leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
    if leftovers:
        failures.append("temporary files left: %r" % leftovers)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
