#!/usr/bin/python3
"""Lists a folder cache file with olefile, an independent compound-file reader.

    inspect_cache.py CACHE [PICT-OUT-FOLDER]

Prints one JSON object: "entries" (every stream and storage path, as olefile
lists them, with its kind), "version" (the int32 of "Version"), "files" (the
bytes of "Files" as latin-1 text), "index" (the int32s of "Index") and "data"
(storage name -> its "Data" bytes as latin-1 text). With a folder, every
storage's "Pict" is written there as <storage>.jpg.
"""

import json
import os
import struct
import sys

import olefile

path = sys.argv[1]
out = sys.argv[2] if len(sys.argv) > 2 else None
ole = olefile.OleFileIO(path)
entries = []
for e in ole.listdir(streams=True, storages=True):
    kind = "storage" if ole.get_type(e) == olefile.STGTY_STORAGE else "stream"
    entries.append(["/".join(e), kind])
result = {"entries": sorted(entries)}
result["version"] = struct.unpack("<i", ole.openstream("Version").read()[:4])[0]
result["files"] = ole.openstream("Files").read().decode("latin-1")
raw = ole.openstream("Index").read()
result["index"] = list(struct.unpack("<%di" % (len(raw) // 4), raw))
result["data"] = {}
for e in ole.listdir(streams=True, storages=False):
    if len(e) == 2 and e[1] == "Data":
        result["data"][e[0]] = ole.openstream(e).read().decode("latin-1")
    if len(e) == 2 and e[1] == "Pict" and out:
        with open(os.path.join(out, e[0] + ".jpg"), "wb") as f:
            f.write(ole.openstream(e).read())
ole.close()
print(json.dumps(result))
