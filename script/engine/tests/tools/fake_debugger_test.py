#!/usr/bin/python3
"""A fake debugger program on 127.0.0.1 that drives `vsrun --debug` and checks
every byte the host sends against the remote-debug protocol.

    fake_debugger_test.py VSRUN SCRIPT

SCRIPT is tests/data/debug/watch.vis; its line numbers are used below.
With FAKE_DEBUGGER_RECORD=DIR every conversation is written to DIR as
<case>.to_host and <case>.to_debugger (the fuzz targets' seeds).
"""

import os

import socket
import struct
import subprocess
import sys
import threading
import time

VSRUN, SCRIPT = sys.argv[1], sys.argv[2]
SOURCE = open(SCRIPT, encoding="utf-8").read()
SOURCE_LINES = SOURCE.splitlines()
MAIN = "*MainModule*"


def pos_of(line, col):
    """The host's character position: from 1, counted over the whole text."""
    return sum(len(l) + 1 for l in SOURCE_LINES[: line - 1]) + col


def wire(text):
    return text.encode("cp1252") + b"\r\n"


def text_block(text):
    lines = text.splitlines()
    return struct.pack(">i", len(lines)) + b"".join(wire(l) for l in lines)


class Run:
    def __init__(self, name, delay_listen=0.0):
        self.name = name
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        if delay_listen:
            probe.close()
        self.proc = subprocess.Popen([VSRUN, "--debug", "127.0.0.1:%d" % port, SCRIPT],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if delay_listen:
            time.sleep(delay_listen)
            probe = socket.socket()
            probe.bind(("127.0.0.1", port))
        probe.listen(1)
        probe.settimeout(15)
        self.sock, _ = probe.accept()
        probe.close()
        self.sock.settimeout(15)
        self.sent = b""
        self.received = b""

    def send(self, *lines):
        data = b"".join(wire(l) if isinstance(l, str) else l for l in lines)
        self.sent += data
        self.sock.sendall(data)

    def send_int(self, value):
        self.sent += struct.pack(">i", value)
        self.sock.sendall(struct.pack(">i", value))

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                break
            data += chunk
        self.received += data
        return data

    def expect(self, raw, what=""):
        got = self.read(len(raw))
        if got != raw:
            raise AssertionError("%s: %s: expected %r, got %r" % (self.name, what, raw, got))

    def expect_line(self, text):
        self.expect(wire(text), "line")

    def expect_stop(self, line, col):
        self.expect(b"DODEBUG\r\n" + struct.pack(">iii", line, col, pos_of(line, col)) + wire(MAIN),
                    "stop at %d:%d" % (line, col))

    def ask(self, request, *args):
        self.send(request, *args)

    def expect_eof(self):
        rest = self.sock.recv(100)
        if rest:
            raise AssertionError("%s: expected the host to close, got %r" % (self.name, rest))

    def finish(self, code, stdout=b"4\n", stderr_has=b""):
        self.sock.close()
        record = os.environ.get("FAKE_DEBUGGER_RECORD")
        if record:
            base = os.path.join(record, self.name.replace(" ", "_"))
            open(base + ".to_host", "wb").write(self.sent)
            open(base + ".to_debugger", "wb").write(self.received)
        out, err = self.proc.communicate(timeout=15)
        if self.proc.returncode != code or (stdout is not None and out != stdout) or stderr_has not in err:
            raise AssertionError("%s: exit %d (want %d), stdout %r, stderr %r" %
                                 (self.name, self.proc.returncode, code, out, err))

    def end_normally(self):
        self.send("EXECSTATE", "RUN", "QUIT")
        self.expect_line("STOPDEBUG")
        self.send("QUIT")
        self.expect_eof()
        self.finish(0)


def watch(run, expr, expected):
    run.ask("GETVARIABLE", expr)
    run.expect(expected if isinstance(expected, bytes) else wire(expected), "GETVARIABLE " + expr)


def start_without_handler():
    # Only "QUIT": debugging goes on and the first statement stops.
    r = Run("start without handler")
    r.send("QUIT")
    r.expect_stop(18, 3)
    r.ask("GETREMOTEXPRCLASS")
    r.expect_line("TAssignExpr")
    r.ask("GETSOURCECODE", MAIN)
    r.expect(text_block(SOURCE), "source block")
    r.ask("GETMAINSOURCECODE")
    r.expect(text_block(SOURCE), "main source block")
    r.ask("GETSOURCECODE", "/no/such/include.vis")
    r.expect(struct.pack(">i", 0), "empty block")
    r.ask("GETCALLSTACK")
    r.expect_line("")
    r.ask("GETADAPTERRESULT")
    r.expect(wire("1") + wire("TStreamResult"), "adapter result")
    r.end_normally()


def start_refused():
    # "F": the host hangs up after "QUIT" and runs without stops and STOPDEBUG.
    r = Run("start refused")
    r.send("CONTINUEDEBUG", "F", "SETSTEPEXPEVAL", "F", "QUIT")
    r.expect_eof()
    r.finish(0)


def start_with_requests():
    r = Run("start with requests")
    r.send("", "CONTINUEDEBUG", "V", "SETSTEPEXPEVAL", "F", "GETMAINSOURCECODE")
    r.expect(text_block(SOURCE), "main source at start")
    r.send("GETSOURCECODE", "nothing.vis")
    r.expect(struct.pack(">i", 0), "empty block at start")
    r.send("QUIT")
    r.expect_stop(18, 3)
    r.end_normally()


def breakpoints_and_variables():
    r = Run("breakpoints and variables")
    r.send("QUIT")
    r.expect_stop(18, 3)
    for _ in range(3):  # set, removed again, set
        r.send("SETBREAKPOINT", MAIN)
        r.send_int(26)
        r.expect_line("V")
    r.send("EXECSTATE", "RUN", "QUIT")
    r.expect_stop(26, 1)
    for expr, value in [("i", "2"), ("f", "1.5"), ("s", "'Grüße'"), ("b", "true"),
                        ("r", "[ a : 7, s : '']:TRec"), ("r.a", "7"), ("R.A", "7"),
                        ("a", "[ 0, 9, 0]:TArr"), ("a[2]", "9"), ("a[1+1]", "9"),
                        ("a[4]", "Error : index out of bounds"), ("o", "[ X : 3, Name : '']:TPoint"),
                        ("nosuch", "Error : unknow identificator nosuch"),
                        ("Bump", "Error : you can not call a function here"),
                        ("i.x", "Error : not a record"), ("i[1]", "Error : not a array"),
                        ("r.zz", "Error : unknow member"), ("1..2", "Error : Invalid number"),
                        ("1+2", "3"), ("10-2-3", "5"), ("'a'+'b'", "'ab'"), ("i*3", "6"),
                        ("2*'a'", "Operator * not applicable"), ("'a'-1", "Operator - not applicable"),
                        ("-5", "-5"), ("-i+1", "-1"), ("8/2/2", "2"), ("", "")]:
        watch(r, expr, value)
    r.send("EXECSTATE", "STEPINTO", "QUIT")
    r.expect_stop(16, 5)
    watch(r, "v", "2")  # a var parameter shows the argument's value
    watch(r, "i", "2")
    r.ask("GETCALLSTACK")
    r.expect_line("TFuncExpr;")
    r.send("EXECSTATE", "RUNRETURN", "QUIT")
    r.expect_stop(27, 1)
    r.end_normally()


def stepping():
    r = Run("stepping")
    r.send("QUIT")
    r.expect_stop(18, 3)
    r.send("EXECSTATE", "RUNRETURN", "QUIT")  # at the top level: like STEPINTO
    r.expect_stop(19, 3)
    r.send("RUNTOLINE", MAIN)
    r.send_int(26)
    r.send("EXECSTATE", "STEPINTO", "QUIT")  # the target alone changes nothing
    r.expect_stop(20, 3)
    r.send("EXECSTATE", "RUNCURSOR", "QUIT")
    r.expect_stop(26, 1)
    r.send("EXECSTATE", "STEPOVER", "QUIT")  # no stop inside Bump
    r.expect_stop(27, 1)
    r.end_normally()


def two_statements_on_a_line():
    r = Run("two statements on a line")
    r.send("SETSTEPEXPEVAL", "V", "QUIT")
    r.expect_stop(18, 3)
    r.send("EXECSTATE", "STEPINTO", "QUIT")
    r.expect_stop(18, 11)
    r.send("EXECSTATE", "STEPINTO", "QUIT")
    r.expect_stop(19, 3)
    r.end_normally()


def connect_retried():
    # The debugger program starts listening only after the host tried.
    r = Run("connect retried", delay_listen=1.0)
    r.send("CONTINUEDEBUG", "F", "QUIT")
    r.expect_eof()
    r.finish(0)


def failures():
    cases = [
        ("unknown request at a stop", ["QUIT"], ["FOO"], b"unknown request"),
        ("unknown mode word", ["QUIT"], ["EXECSTATE", "FLY"], b"unknown request"),
        ("unknown request at the start", ["HELLO"], None, b"unknown request"),
        ("over-long line", [b"A" * 20000 + b"\r\n"], None, "Max. Zeilenlänge überschritten.".encode()),
        ("over-long line at a stop", ["QUIT"], [b"GETVARIABLE\r\n" + b"x" * 16385 + b"\r\n"],
         "Max. Zeilenlänge überschritten.".encode()),
        ("hang-up at the start", [], None, "Verbindung getrennt.".encode()),
        ("hang-up at a stop", ["QUIT"], [], "Verbindung getrennt.".encode()),
    ]
    for name, start, at_stop, message in cases:
        r = Run(name)
        r.send(*start)
        if at_stop is not None:
            r.expect_stop(18, 3)
            r.send(*at_stop)
        if at_stop == [] or start == []:
            r.sock.shutdown(socket.SHUT_WR)
        r.finish(2, stdout=None, stderr_has=message)


def main():
    tests = [start_without_handler, start_refused, start_with_requests, breakpoints_and_variables,
             stepping, two_statements_on_a_line, connect_retried, failures]
    failed = 0
    for test in tests:
        try:
            test()
            print("ok  ", test.__name__)
        except Exception as e:  # report every case, then fail
            failed += 1
            print("FAIL", test.__name__, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
