#!/usr/bin/python3
"""A fake script host that connects to the debugger's listener (run by
listener_probe) and checks every byte the debugger sends.

    fake_host_test.py LISTENER_PROBE

With FAKE_HOST_RECORD=DIR each conversation's bytes from the host are
written to DIR/<case> (the starting corpus of the debugger reader's fuzz target).
"""

import os
import socket
import struct
import subprocess
import sys
import threading
import time

PROBE = sys.argv[1]


def wire(text):
    return text.encode("cp1252") + b"\r\n"


class Probe:
    def __init__(self, mode):
        env = dict(os.environ, BRANNIX_PORT="0")
        self.proc = subprocess.Popen([PROBE, mode], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        first = self.proc.stdout.readline().decode()
        assert first.startswith("PORT "), first
        self.port = int(first.split()[1])
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode("utf-8").rstrip("\n"))
                self.cond.notify_all()

    def wait_for(self, prefix, timeout=10):
        end = time.time() + timeout
        with self.cond:
            while True:
                for l in self.lines:
                    if l.startswith(prefix):
                        self.lines.remove(l)
                        return l
                left = end - time.time()
                if left <= 0:
                    raise AssertionError("probe printed no %r; has %r" % (prefix, self.lines))
                self.cond.wait(left)

    def close(self):
        self.proc.stdin.close()
        if self.proc.wait(timeout=10) != 0:
            raise AssertionError("probe exit %d" % self.proc.returncode)


class Host:
    def __init__(self, probe, name):
        self.name = name
        self.sock = socket.create_connection(("127.0.0.1", probe.port), timeout=10)
        self.sent = b""

    def send(self, *items):
        data = b"".join(wire(i) if isinstance(i, str) else i for i in items)
        self.sent += data
        self.sock.sendall(data)

    def expect(self, raw):
        got = b""
        while len(got) < len(raw):
            chunk = self.sock.recv(len(raw) - len(got))
            if not chunk:
                break
            got += chunk
        if got != raw:
            raise AssertionError("%s: expected %r, got %r" % (self.name, raw, got))

    def expect_lines(self, *lines):
        self.expect(b"".join(wire(l) for l in lines))

    def expect_nothing_more(self):
        self.sock.settimeout(0.3)
        try:
            extra = self.sock.recv(100)
        except socket.timeout:
            extra = b""
        self.sock.settimeout(10)
        if extra:
            raise AssertionError("%s: unexpected %r" % (self.name, extra))

    def expect_closed(self):
        if self.sock.recv(100) != b"":
            raise AssertionError("%s: the debugger kept the connection" % self.name)

    def stop(self, line, col, pos, name="*MainModule*"):
        self.send("DODEBUG", struct.pack(">iii", line, col, pos), name)

    def serve_stop(self, line, name="*MainModule*", block=(2, ["x := 5;", "Größe"])):
        """Answers the requests of the probe's stop handler."""
        self.expect_lines("GETREMOTEXPRCLASS")
        self.send("TAssignExpr")
        self.expect_lines("GETVARIABLE", "x")
        self.send("5")
        self.expect_lines("GETSOURCECODE", name)
        self.send(struct.pack(">i", block[0]), *block[1])
        self.expect_lines("GETCALLSTACK")
        self.send("TFuncExpr;")
        self.expect_lines("GETADAPTERRESULT")
        self.send("1", "TvsDefaultResult")
        self.expect(wire("SETBREAKPOINT") + wire(name))
        self.expect(struct.pack(">i", line))
        self.send("V")
        self.expect_lines("EXECSTATE", "STEPOVER", "QUIT")

    def close(self):
        record = os.environ.get("FAKE_HOST_RECORD")
        if record:
            open(os.path.join(record, self.name), "wb").write(self.sent)
        self.sock.close()


def start_replies():
    for mode, start in [("nohandler", ["QUIT"]),
                        ("refuse", ["CONTINUEDEBUG", "F", "SETSTEPEXPEVAL", "F", "QUIT"]),
                        ("debug", ["CONTINUEDEBUG", "V", "SETSTEPEXPEVAL", "F", "QUIT"])]:
        p = Probe(mode)
        h = Host(p, "start_" + mode)
        h.expect_lines(*start)
        h.expect_nothing_more()
        # Any line is answered with "QUIT" and nothing else.
        for line in ["HELLO", "", "dodebug", "Größe"]:
            h.send(line)
            h.expect_lines("QUIT")
        h.expect_nothing_more()
        h.close()
        if mode != "nohandler":
            p.wait_for("START 1")
        p.wait_for("CLOSED 1")
        p.close()


def a_whole_run():
    p = Probe("debug")
    h = Host(p, "whole_run")
    h.expect_lines("CONTINUEDEBUG", "V", "SETSTEPEXPEVAL", "F", "QUIT")
    h.stop(7, 3, 120)
    h.serve_stop(7)
    stop = p.wait_for("STOP 1 ")
    want = ("STOP 1 7 3 120 *MainModule* class=TAssignExpr x=5 source=x := 5;|Größe| stack=TFuncExpr; "
            "adapter=TvsDefaultResult| bp=V count=1")
    if stop != want:
        raise AssertionError("probe saw %r" % stop)
    h.expect_nothing_more()
    h.send("STOPDEBUG")
    h.expect_lines("QUIT")
    p.wait_for("END 1")
    h.close()
    closed = p.wait_for("CLOSED 1")
    if closed != "CLOSED 1 ":
        raise AssertionError("a normal end reported %r" % closed)
    p.close()


def two_hosts_and_bad_ones():
    p = Probe("debug")
    a = Host(p, "host_a")
    b = Host(p, "host_b")
    for h in (a, b):
        h.expect_lines("CONTINUEDEBUG", "V", "SETSTEPEXPEVAL", "F", "QUIT")
    # Both stopped at once; b answers first.
    a.stop(1, 1, 1)
    b.stop(2, 2, 2, "/tmp/inc.vis")
    b.serve_stop(2, "/tmp/inc.vis")
    a.serve_stop(1)
    # Session numbers follow the peer threads' start, not the connect order.
    stops = sorted(p.wait_for("STOP ").split()[2] for _ in "ab")
    if stops != ["1", "2"]:
        raise AssertionError("stops at lines %r" % stops)
    # Bad hosts: a huge count, a line without end, an abrupt close.
    bad = []
    for case in ["huge_count", "long_line", "abrupt_close", "bad_adapter_count"]:
        h = Host(p, case)
        h.expect_lines("CONTINUEDEBUG", "V", "SETSTEPEXPEVAL", "F", "QUIT")
        if case == "huge_count":
            h.stop(1, 1, 1)
            h.expect_lines("GETREMOTEXPRCLASS")
            h.send("TAssignExpr")
            h.expect_lines("GETVARIABLE", "x")
            h.send("1")
            h.expect_lines("GETSOURCECODE", "*MainModule*")
            h.send(struct.pack(">i", 0x7FFFFFFF))
        elif case == "long_line":
            h.send(b"D" * 40000)
        elif case == "bad_adapter_count":
            h.stop(1, 1, 1)
            h.expect_lines("GETREMOTEXPRCLASS")
            h.send("TAssignExpr")
            h.expect_lines("GETVARIABLE", "x")
            h.send("1")
            h.expect_lines("GETSOURCECODE", "*MainModule*")
            h.send(struct.pack(">i", 0))
            h.expect_lines("GETCALLSTACK")
            h.send("")
            h.expect_lines("GETADAPTERRESULT")
            h.send("99999999999999999999")
        else:
            h.stop(1, 1, 1)
            h.sock.shutdown(socket.SHUT_WR)
        bad.append(h)
    # The sessions end in any order, each with its message.
    ended = sorted(p.wait_for("CLOSED").split(" ", 2)[2] for _ in bad)
    want = sorted(["Ungültige Zeilenanzahl vom Host: 2147483647", "Max. Zeilenlänge überschritten.",
                   "Verbindung getrennt.", "Ungültige Zeilenanzahl vom Host: 99999999999999999999"])
    if ended != want:
        raise AssertionError("sessions ended with %r" % ended)
    for h in bad:
        h.close()
    # The good hosts go on unharmed.
    for h in (a, b):
        h.send("STOPDEBUG")
        h.expect_lines("QUIT")
        p.wait_for("END ")
        h.close()
    p.close()


def main():
    failed = 0
    for test in [start_replies, a_whole_run, two_hosts_and_bad_ones]:
        try:
            test()
            print("ok  ", test.__name__)
        except Exception as e:
            failed += 1
            print("FAIL", test.__name__, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
