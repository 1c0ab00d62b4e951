#!/usr/bin/python3
"""Reads an INI file the way an independent reader sees it and prints every
value as section/key=value, one a line, in file order.

    read_ini.py FILE [ENCODING]

Interpolation is off, keys keep their case, values are decoded from the
given encoding (cp1252 by default). Exits with 1 when configparser refuses
the file."""

import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str
try:
    with open(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else "cp1252") as f:
        parser.read_file(f)
except Exception as e:  # noqa: BLE001 - any refusal is the finding
    print(e, file=sys.stderr)
    sys.exit(1)
out = sys.stdout.buffer
for section in parser.sections():
    for key, value in parser.items(section):
        out.write(f"{section}/{key}={value}\n".encode("utf-8"))
