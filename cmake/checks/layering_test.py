#!/usr/bin/python3
"""Runs the layering check on small made-up trees, so that a check that lets
every include through cannot pass unnoticed."""

import os
import sys
import tempfile

# Keeps the source tree free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layering  # noqa: E402

# (including file, include line, file the include names, expected fault or None)
CASES = [
    ("imaging/io/A.cpp", '#include "imaging/model/B.h"', "imaging/model/B.h", None),
    ("imaging/model/A.cpp", '#include "imaging/io/B.h"', "imaging/io/B.h", "imaging/model may not include imaging/io"),
    ("platform/rtl/A.cpp", '#include "foundation/B.h"', "foundation/B.h", "platform may not include foundation"),
    ("script/engine/A.cpp", '#include "imaging/model/B.h"', "imaging/model/B.h",
     "script/engine may not include imaging/model"),
    ("script/engine/A.cpp", '#  include "foundation/B.h"', "foundation/B.h", None),
    ("foundation/controls/A.cpp", '#include "imaging/io/B.h"', "imaging/io/B.h", None),
    ("foundation/A.cpp", '#include "foundation/controls/B.h"', "foundation/controls/B.h",
     "foundation may not include foundation/controls"),
    ("imaging/formats/A.cpp", '#include "script/libraries/B.h"', "script/libraries/B.h",
     "imaging/formats may not include script/libraries"),
    ("app/view/A.cpp", '#include "app/shell/B.h"', "app/shell/B.h", "app/view may not include app/shell"),
    ("app/shell/A.cpp", '#include "app/paint/B.h"', "app/paint/B.h", None),
    ("app/paint/A.cpp", '#include "app/vector/B.h"', "app/vector/B.h", "app/paint may not include app/vector"),
    ("player/A.cpp", '#include "app/shell/B.h"', "app/shell/B.h", "player may not include app/shell"),
    ("bench/imaging/A.cpp", '#include "script/engine/B.h"', "script/engine/B.h", None),
    ("bench/imaging/A.cpp", '#include "app/view/B.h"', "app/view/B.h", None),
    ("bench/imaging/A.cpp", '#include "app/shell/B.h"', "app/shell/B.h", "bench may not include app/shell"),
    # Relative includes resolve beside the including file first.
    ("imaging/model/A.cpp", '#include "../io/B.h"', "imaging/io/B.h", "imaging/model may not include imaging/io"),
    ("imaging/model/A.cpp", '#include "B.h"', "imaging/model/B.h", None),
    # Test support serves tests, fuzz targets and benchmarks only.
    ("foundation/tests/A.cpp", '#include "TestSupport.h"', "platform/testing/TestSupport.h", None),
    ("imaging/io/fuzz/A.cpp", '#include "platform/testing/B.h"', "platform/testing/B.h", None),
    ("foundation/A.cpp", '#include "TestSupport.h"', "platform/testing/TestSupport.h",
     "foundation may not include platform/testing"),
    ("imaging/io/tests/A.cpp", '#include "imaging/formats/B.h"', "imaging/formats/B.h",
     "test code of imaging/io may not include imaging/formats"),
    ("imaging/io/A.cpp", '#include "imaging/io/tests/B.h"', "imaging/io/tests/B.h", "imaging/io may not include test code"),
    ("imaging/formats/tests/A.cpp", '#include "imaging/io/tests/B.h"', "imaging/io/tests/B.h",
     "may not include the test code of imaging/io"),
    # Angle brackets name our files too, but never the including file's folder.
    ("imaging/model/A.cpp", "#include <imaging/io/B.h>", "imaging/io/B.h", "imaging/model may not include imaging/io"),
    ("imaging/model/A.cpp", "#include <QImage>", None, None),
    ("misc/A.cpp", "", None, "lies in no folder of the layer table"),
    # A codec never sees the I/O component (its tests may drive it through
    # the component); the codec interface lies below both.
    ("imaging/formats/A.cpp", '#include "imaging/io/RasterIO.h"', "imaging/io/RasterIO.h",
     "imaging/formats may not include imaging/io/RasterIO.h"),
    ("imaging/secondary/A.cpp", '#include "imaging/io/RasterIO.h"', "imaging/io/RasterIO.h",
     "imaging/secondary may not include imaging/io/RasterIO.h"),
    ("imaging/formats/jpeg/A.cpp", '#include "../../io/RasterIO.h"', "imaging/io/RasterIO.h",
     "imaging/formats may not include imaging/io/RasterIO.h"),
    ("imaging/formats/tests/A.cpp", '#include "imaging/io/RasterIO.h"', "imaging/io/RasterIO.h", None),
    ("imaging/formats/A.cpp", '#include "imaging/io/IOParamsVals.h"', "imaging/io/IOParamsVals.h", None),
    ("imaging/formats/A.cpp", '#include "imaging/codec/ImageCodec.h"', "imaging/codec/ImageCodec.h", None),
    ("imaging/io/A.cpp", '#include "imaging/codec/ImageCodec.h"', "imaging/codec/ImageCodec.h", None),
    ("imaging/io/A.cpp", '#include "imaging/formats/B.h"', "imaging/formats/B.h",
     "imaging/io may not include imaging/formats"),
    ("imaging/codec/A.h", '#include "imaging/io/B.h"', "imaging/io/B.h", "imaging/codec may not include imaging/io"),
    # The foundation's families: the general ones serve every layer above;
    # the calculator, the exception handler and the debugger's wire only
    # their users.
    ("imaging/io/A.cpp", '#include "foundation/text/B.h"', "foundation/text/B.h", None),
    ("app/view/A.cpp", '#include "foundation/calc/B.h"', "foundation/calc/B.h",
     "only foundation/controls may use foundation/calc"),
    ("foundation/controls/A.cpp", '#include "foundation/calc/B.h"', "foundation/calc/B.h", None),
    ("imaging/io/A.cpp", '#include "foundation/crash/B.h"', "foundation/crash/B.h", "may use foundation/crash"),
    ("app/shell/A.cpp", '#include "foundation/crash/B.h"', "foundation/crash/B.h", None),
    ("app/shell/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h", "may use foundation/remote"),
    ("script/libraries/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h",
     "may use foundation/remote"),
    ("script/engine/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h", None),
    ("debugger/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h", None),
    ("foundation/files/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h",
     "may use foundation/remote"),
    ("foundation/tests/A.cpp", '#include "foundation/remote/B.h"', "foundation/remote/B.h", None),
    # Hosts reach the script engine through its host headers only, their
    # tests too; the engine's own tests and the benchmarks see everything.
    ("script/libraries/qhlib/A.cpp", '#include "script/engine/vsSymbols.h"', "script/engine/vsSymbols.h",
     "a host may include from script/engine only its host headers"),
    ("script/libraries/qhlib/A.cpp", '#include "script/engine/vsHost.h"', "script/engine/vsHost.h", None),
    ("script/libraries/tests/A.cpp", '#include "script/engine/vsExprsProgram.h"', "script/engine/vsExprsProgram.h",
     "a host may include from script/engine only its host headers"),
    ("app/shell/A.cpp", '#include "script/engine/vsStack.h"', "script/engine/vsStack.h",
     "a host may include from script/engine only its host headers"),
    ("app/script_ui/A.cpp", '#include "script/engine/vsHostProgram.h"', "script/engine/vsHostProgram.h", None),
    ("script/image_api/A.cpp", '#include "script/engine/vsCells.h"', "script/engine/vsCells.h",
     "a host may include from script/engine only its host headers"),
    ("debugger/A.cpp", '#include "script/engine/vsRemoteDebugServer.h"', "script/engine/vsRemoteDebugServer.h",
     "a host may include from script/engine only its host headers"),
    ("script/libraries/zip/A.cpp", '#include "script/engine/vsCells.h"', "script/engine/vsCells.h",
     "a host may include from script/engine only its host headers"),
    # Every host sees the unit-host set; a few headers serve the hosts named
    # with them, the program-host set the programs that compile and run.
    ("script/libraries/zip/A.cpp", '#include "script/engine/vsAnsiText.h"', "script/engine/vsAnsiText.h", None),
    ("script/libraries/mail/A.cpp", '#include "script/engine/vsHostProgram.h"', "script/engine/vsHostProgram.h",
     "vsHostProgram.h is a host header of script/engine only for app, debugger"),
    ("script/libraries/qhlib/A.cpp", '#include "script/engine/vsErrors.h"', "script/engine/vsErrors.h",
     "vsErrors.h is a host header of script/engine only for"),
    ("script/libraries/mail/A.cpp", '#include "script/engine/vsClassesData.h"', "script/engine/vsClassesData.h",
     "vsClassesData.h is a host header of script/engine only for script/libraries/qhlib"),
    ("script/libraries/qhlib/A.cpp", '#include "script/engine/vsClassesData.h"', "script/engine/vsClassesData.h",
     None),
    ("script/image_api/A.cpp", '#include "script/engine/vsComp.h"', "script/engine/vsComp.h",
     "vsComp.h is a host header of script/engine only for"),
    ("script/image_api/vsQHVCLLibModule.cpp", '#include "script/engine/vsComp.h"', "script/engine/vsComp.h", None),
    ("script/libraries/qhlib/ListScriptReference.cpp", '#include "script/engine/vsHostProgram.h"',
     "script/engine/vsHostProgram.h", None),
    ("script/libraries/tools/A.cpp", '#include "script/engine/vsRun.h"', "script/engine/vsRun.h", None),
    ("script/image_api/tests/A.cpp", '#include "script/engine/vsHostProgram.h"', "script/engine/vsHostProgram.h",
     None),
    ("debugger/A.cpp", '#include "script/engine/vsHostProgram.h"', "script/engine/vsHostProgram.h", None),
    ("script/image_api/tests/A.cpp", '#include "script/engine/vsSymbols.h"', "script/engine/vsSymbols.h",
     "a host may include from script/engine only its host headers"),
    ("script/engine/tests/A.cpp", '#include "script/engine/vsSymbols.h"', "script/engine/vsSymbols.h", None),
    ("bench/script/A.cpp", '#include "script/engine/vsExprsProgram.h"', "script/engine/vsExprsProgram.h", None),
    # The document stands below every feature and knows none of them; a
    # feature reaches the main window only through the services it fills.
    ("app/document/A.cpp", '#include "app/shell/B.h"', "app/shell/B.h", "app/document may not include app/shell"),
    ("app/document/A.cpp", '#include "app/browse/B.h"', "app/browse/B.h", "app/document may not include app/browse"),
    ("app/view/A.cpp", '#include "app/document/B.h"', "app/document/B.h", "app/view may not include app/document"),
    ("app/browse/A.cpp", '#include "app/document/B.h"', "app/document/B.h", None),
    ("app/browse/A.cpp", '#include "app/print/B.h"', "app/print/B.h", "app/browse may not include app/print"),
    ("app/print/A.cpp", '#include "app/browse/B.h"', "app/browse/B.h", None),
    ("app/acquire/A.cpp", '#include "app/shell/B.h"', "app/shell/B.h", "app/acquire may not include app/shell"),
    ("app/script_ui/A.cpp", '#include "script/image_api/B.h"', "script/image_api/B.h", None),
    ("app/script_ui/A.cpp", '#include "app/print/B.h"', "app/print/B.h", "app/script_ui may not include app/print"),
    ("app/shell/A.cpp", '#include "app/acquire/B.h"', "app/acquire/B.h", None),
]


def main():
    Failures = 0
    for File, Line, Target, Expected in CASES:
        with tempfile.TemporaryDirectory() as Top:
            for Path, Text in ((File, Line + "  // why\n"), (Target, "")):
                if Path:
                    os.makedirs(os.path.join(Top, os.path.dirname(Path)), exist_ok=True)
                    with open(os.path.join(Top, Path), "w") as Out:
                        Out.write(Text)
            Faults = [F for F in layering.Check(Top)[0] if F.startswith(File)]
            if Expected is None:
                Good = not Faults
            else:
                Good = len(Faults) == 1 and Expected in Faults[0] and \
                    (not Line or Faults[0].startswith(f"{File}:1: {Line}:"))
            if not Good:
                Failures += 1
                print(f"FAIL {File}: {Line!r}: expected {Expected!r}, got {Faults}")
    print(f"layering_test: {len(CASES) - Failures} of {len(CASES)} cases pass")
    return 1 if Failures else 0


if __name__ == "__main__":
    sys.exit(main())
