#!/usr/bin/python3
"""Checks the include lines of the tree against the layers: a folder includes
only from itself and from the folders below it.

    cmake/checks/layering.py [source-dir]

Prints every include that breaks a rule as "file:line: #include ...: why" and
exits with 1 if there is one. Uses nothing but the standard library, so that
Debian's /usr/bin/python3 runs it on a bare machine.
"""

import os
import re
import sys

# Every folder of the layout, the most specific first where one lies inside
# another. A folder that does not exist yet simply contributes no files.
# Each names the folders it may include besides itself; the names stand for
# the folder with everything below it that no more specific entry claims.
PLATFORM = ["platform"]
FOUNDATION = PLATFORM + ["foundation"]
MODEL = FOUNDATION + ["imaging/model"]
PROCESSING = MODEL + ["imaging/processing"]
# The I/O resamples and converts while it reads, so it stands above the
# processing kernels; the kernels never need the I/O. The codec interface
# lies below both the I/O that calls codecs and the codecs themselves, so
# that neither reaches into the other.
IO = PROCESSING + ["imaging/codec", "imaging/io"]
IMAGING = IO + ["imaging/formats", "imaging/secondary"]
CONTROLS = IMAGING + ["foundation/controls"]
ENGINE = FOUNDATION + ["script/engine"]
# Everything below the application: the libraries its windows build on.
BELOW_APP = CONTROLS + ["script/engine", "script/image_api", "script/libraries"]
APP_LIBRARIES = BELOW_APP + ["app/view", "app/vector", "app/paint"]
# The document apart from its window; the features' folders act on documents.
DOCUMENT = APP_LIBRARIES + ["app/document"]

LAYERS = [
    ("platform/testing", PLATFORM),
    ("platform", []),
    ("foundation/controls", IMAGING),
    ("foundation", PLATFORM),
    ("imaging/model", FOUNDATION),
    ("imaging/processing", MODEL),
    ("imaging/codec", MODEL),
    ("imaging/io", PROCESSING + ["imaging/codec"]),
    ("imaging/formats", IO),
    # The picture classes show BMP, ICO and JPEG through the codecs and
    # share the fax code tables of the TIFF reader.
    ("imaging/secondary", IO + ["imaging/formats"]),
    # The engine knows nothing of ours but the foundation and the platform;
    # hosts reach it, it never reaches them.
    ("script/engine", FOUNDATION),
    ("script/image_api", CONTROLS + ["script/engine"]),
    ("script/libraries", CONTROLS + ["script/engine"]),
    ("app/view", BELOW_APP),
    ("app/vector", BELOW_APP),
    ("app/paint", BELOW_APP),
    ("app/document", APP_LIBRARIES),
    # One folder per feature: its commands, dialogs, widgets and operations.
    # A feature reaches the main window only through the services it fills.
    ("app/browse", DOCUMENT),
    # The print dialog takes the browser's pictures and its folder scanner.
    ("app/print", DOCUMENT + ["app/browse"]),
    ("app/acquire", DOCUMENT),
    ("app/script_ui", DOCUMENT + ["script/image_api"]),
    # The designers are loaded by file name at run time, never linked.
    ("app/shell", DOCUMENT + ["app/browse", "app/print", "app/acquire", "app/script_ui"]),
    ("player", APP_LIBRARIES),
    # The puzzle designer shares the slideshow designer's project files,
    # picture list and self-running build.
    ("puzzler", APP_LIBRARIES + ["player"]),
    ("debugger", APP_LIBRARIES),
    ("assoc_tool", APP_LIBRARIES),
    # Benchmarks time the libraries, the document, every feature and the
    # designers' player against their peers.
    ("bench", DOCUMENT + ["app/browse", "app/print", "app/acquire", "app/script_ui", "player"]),
]

# Single headers that a folder's own code may not include although its
# layers allow their folder: a codec sees bytes, its job and its options,
# never the I/O component that calls it (the codecs' tests drive them
# through that component).
FORBIDDEN_HEADERS = {
    "imaging/formats": {"imaging/io/RasterIO.h": "a codec may not see the I/O component"},
    "imaging/secondary": {"imaging/io/RasterIO.h": "a codec may not see the I/O component"},
}
# Folders that may reach a library only through some of its headers:
# (the including folders, each with everything below it; the library's
# folder; each header they may include from it with the hosts, files or
# folders that may include it). A header not named is the library's own
# business, whatever the layer table allows.
#
# The script engine's hosts (script/engine/README.md, "Hosts") see its
# embedding API, never the tree, the symbols, the stack or the tokenizer
# behind it; the engine's own tests, fuzz targets and benchmarks are no
# hosts. Every host may include the unit-host set: what a unit's handlers
# need (the declarative units, the host handle, values and the binding of
# host objects, errors, text conversion), kept below 800 lines so that an
# author of a unit can read all of it. A few headers serve only the hosts
# named with them. Compiling, running and debugging programs is a set of its
# own, since it needs the component, its configuration, the message list and
# the ready units that no unit's handler needs: the program-host set, for the
# programs (app/, debugger/), the libraries' runner and tests, the bridge's
# tests and fuzz targets, and the script function list, which compiles a
# script to list what the units declare.
ENGINE_HOSTS = ("script/libraries", "script/image_api", "app", "debugger")
ENGINE_PROGRAM_HOSTS = ("app", "debugger", "script/libraries/tests", "script/libraries/tools",
                        "script/libraries/qhlib/ListScriptReference.cpp", "script/image_api/tests",
                        "script/image_api/fuzz")
ENGINE_UNIT_HOST_SET = ["vsHost.h", "vsCompUnits.h", "vsExprsProgramInfo.h", "vsVariant.h", "vsExternalObject.h",
                        "vsUnitIntf.h", "vsComponent.h", "vsHostErrors.h", "vsAnsiText.h"]
ENGINE_FEW_HOSTS = {
    # The bridge of native objects to script objects.
    "vsHostObjects.h": ("script/image_api",),
    # Units that declare records, arrays or forward classes.
    "vsCompUnitsTypes.h": ("script/image_api", "script/libraries/qhlib"),
    # Units that take or return the lists of the unit "Classes".
    "vsClassesData.h": ("script/libraries/qhlib",),
    # Units that write and read numbers and dates as the scripts do.
    "vsFormat.h": ("script/libraries/qhlib", "script/libraries/mail", "script/libraries/zip"),
    # The forms library follows the component it is attached to.
    "vsComp.h": ("script/image_api/vsQHVCLLibModule.cpp",),
}
ENGINE_PROGRAM_HOST_SET = ["vsHostProgram.h", "vsComp.h", "vsErrors.h", "vsCompilerConfig.h", "vsResult.h",
                           "vsStringResult.h", "vsClassesLib.h", "vsComConnector.h", "vsRun.h", "vsQHLoader.h"]
HOST_HEADERS = [
    (ENGINE_HOSTS, "script/engine",
     {**{Header: ENGINE_HOSTS for Header in ENGINE_UNIT_HOST_SET},
      **{Header: Users + ENGINE_PROGRAM_HOSTS for Header, Users in ENGINE_FEW_HOSTS.items()},
      **{Header: ENGINE_PROGRAM_HOSTS + ENGINE_FEW_HOSTS.get(Header, ()) for Header in ENGINE_PROGRAM_HOST_SET}}),
]


# The foundation's families. Every layer above the foundation may use the
# general ones (text, files, settings, system, program, ports); these three
# serve only the folders named (each with everything below it), besides
# their own family and the foundation's tests:
FAMILY_USERS = {
    # The formula calculator is reached through the controls' edits.
    "foundation/calc": ["foundation/controls"],
    # The exception handler: its windows, the programs that install it, and
    # the second family's readers that write its log.
    "foundation/crash": ["foundation/controls", "imaging/secondary", "app", "debugger", "player", "puzzler",
                         "assoc_tool"],
    # The line wire and the debugger's lock: the engine's remote debugging and
    # the debugger; the script interface tests the lock before it starts one.
    "foundation/remote": ["script/engine", "debugger", "app/script_ui"],
}
FAMILY_ALWAYS = ["foundation/tests", "foundation/fuzz", "bench"]


def FamilyRuleFault(Path, Target):
    """Why Path may not include Target under FAMILY_USERS, or None."""
    for Family, Users in FAMILY_USERS.items():
        if Target.startswith(Family + "/"):
            if not any(Path.startswith(User + "/") for User in [Family] + Users + FAMILY_ALWAYS):
                return f"only {', '.join(Users)} may use {Family}"
    return None


def Within(Path, Places):
    """True when Path is one of Places or lies in one of them."""
    return any(Path == Place or Path.startswith(Place + "/") for Place in Places)


def HeaderRuleFault(Path, Target):
    """Why Path may not include Target under HOST_HEADERS, or None."""
    for Hosts, Library, Headers in HOST_HEADERS:
        if Within(Path, Hosts) and Target.startswith(Library + "/"):
            Header = Target[len(Library) + 1:]
            if Header not in Headers:
                return f"a host may include from {Library} only its host headers ({', '.join(Headers)})"
            if not Within(Path, Headers[Header]):
                return f"{Header} is a host header of {Library} only for {', '.join(Headers[Header])}"
    return None


# Test support that every test, fuzz target and benchmark may use besides
# what its folder may include.
TEST_SUPPORT = ["platform/testing"]
# Test code of a folder that another folder's tests share: the second family
# of readers is checked against the same tool decodes as the codecs; the
# window tests of the main window and of the features answer their boxes and
# dialogs with the document's DialogAnswers, one copy below both.
SHARED_TEST_CODE = {"imaging/secondary": ["imaging/formats"], "app/shell": ["app/document"],
                    "app/script_ui": ["app/document"]}
TEST_FOLDERS = ("tests", "fuzz")
ALWAYS_TEST_CODE = ("bench",)

# Include paths other than the source folder that a target hands on: the
# test support library adds its own folder.
INCLUDE_DIRS = ["", "platform/testing"]

EXTENSIONS = (".h", ".hpp", ".inc", ".cpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def Layer(Path):
    """The layer a path (relative, with /) belongs to, or None."""
    for Name, _ in LAYERS:
        if Path == Name or Path.startswith(Name + "/"):
            return Name
    return None


def IsTestCode(Path, Name):
    Inside = Path[len(Name) + 1:].split("/")[:-1]
    return Name in ALWAYS_TEST_CODE or any(Part in TEST_FOLDERS for Part in Inside)


def Below(Name, TestCode):
    return sorted(set(dict(LAYERS)[Name] + (TEST_SUPPORT if TestCode else [])))


def SourceFiles(Top):
    for Root, Dirs, Files in os.walk(Top):
        # Build trees (wherever they lie) and hidden folders hold no sources
        # of ours.
        Dirs[:] = sorted(D for D in Dirs if not D.startswith(".") and
                         not os.path.exists(os.path.join(Root, D, "CMakeCache.txt")))
        for File in sorted(Files):
            if File.endswith(EXTENSIONS):
                yield os.path.relpath(os.path.join(Root, File), Top).replace(os.sep, "/")


def Resolve(Top, Path, Quote, Target):
    Dirs = ([os.path.dirname(Path)] if Quote == '"' else []) + INCLUDE_DIRS
    for Dir in Dirs:
        Candidate = os.path.normpath(os.path.join(Dir, Target)).replace(os.sep, "/")
        if not Candidate.startswith("../") and os.path.isfile(os.path.join(Top, Candidate)):
            return Candidate
    return None


def Check(Top):
    Faults = []
    Count = 0
    for Path in SourceFiles(Top):
        Count += 1
        Name = Layer(Path)
        if Name is None:
            Faults.append(f"{Path}: lies in no folder of the layer table in cmake/checks/layering.py")
            continue
        TestCode = IsTestCode(Path, Name)
        May = Below(Name, TestCode)
        with open(os.path.join(Top, Path), encoding="utf-8", errors="replace") as Source:
            for Number, Line in enumerate(Source, 1):
                Match = INCLUDE.match(Line)
                if not Match:
                    continue
                # Headers from outside the tree (Qt, the C libraries) and
                # generated ones resolve to no file of ours.
                Target = Resolve(Top, Path, Match.group(1), Match.group(2))
                if Target is None:
                    continue
                Text = Match.group(0).strip()
                TargetName = Layer(Target)
                if TargetName is None:
                    Faults.append(f"{Path}:{Number}: {Text}: {Target} lies in no folder of the layer table")
                elif TargetName != Name and TargetName not in May:
                    What = "test code of " + Name if TestCode else Name
                    Faults.append(f"{Path}:{Number}: {Text}: {What} may not include {TargetName} "
                                  f"(besides itself it may include only {', '.join(May) or 'nothing'})")
                elif not TestCode and Target in FORBIDDEN_HEADERS.get(Name, {}):
                    Faults.append(f"{Path}:{Number}: {Text}: {Name} may not include {Target} "
                                  f"({FORBIDDEN_HEADERS[Name][Target]})")
                elif FamilyRuleFault(Path, Target):
                    Faults.append(f"{Path}:{Number}: {Text}: {FamilyRuleFault(Path, Target)}")
                elif HeaderRuleFault(Path, Target):
                    Faults.append(f"{Path}:{Number}: {Text}: {HeaderRuleFault(Path, Target)}")
                elif (IsTestCode(Target, TargetName) and TargetName not in TEST_SUPPORT and
                      not (TestCode and TargetName in SHARED_TEST_CODE.get(Name, []))):
                    # A test's fixtures serve its own folder's tests only.
                    if not TestCode:
                        Faults.append(f"{Path}:{Number}: {Text}: {Name} may not include test code")
                    elif TargetName != Name:
                        Faults.append(f"{Path}:{Number}: {Text}: test code of {Name} may not include "
                                      f"the test code of {TargetName}")
    return Faults, Count


def main():
    Top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), "..", ".."))
    Faults, Count = Check(Top)
    for Fault in Faults:
        print(Fault)
    if Faults:
        print(f"layering: {len(Faults)} include(s) break the layers; where a lower folder needs to "
              "call a higher one, it declares an interface that the higher one implements")
        return 1
    print(f"layering: the includes of {Count} files keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
