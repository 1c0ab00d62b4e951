#!/usr/bin/python3
"""A loopback POP3 server for the mail tests.

Serves two mails: 1 with a text part and attachments named "../x" and
"/etc/passwd", 2 a plain text mail. User "leser", password from the second
argument; a wrong password is refused with a reply that echoes it, so the
client must hide it. Prints its port; serves one connection after another
until standard input closes. Every command line it gets goes to the file
named by the first argument.
"""
import socket
import sys
import threading
from email.message import EmailMessage

log_name, password = sys.argv[1], sys.argv[2]


def mails():
    m = EmailMessage()
    m['From'] = 'Jörg Müller <joerg@example.org>'
    m['Sender'] = 'Büro <buero@example.org>'
    m['To'] = 'leser@example.org'
    m['Subject'] = 'Grüße aus Köln'
    m['Date'] = 'Thu, 17 Dec 2026 10:30:00 +0000'
    m['X-Kennung'] = 'abc-123'
    m.set_content('Erste Zeile\n.Punktzeile\nÄrger über Öl\n')
    m.add_attachment(b'\x00\x01\x02binaer\xff', maintype='application', subtype='octet-stream', filename='../x')
    m.add_attachment(b'root:x:0:0\n', maintype='text', subtype='plain', filename='/etc/passwd')
    p = EmailMessage()
    p['From'] = 'a@example.org'
    p['Subject'] = 'Nur Text'
    p['Date'] = 'Fri, 18 Dec 2026 08:00:00 +0000'
    p.set_content('Hallo\n')
    return [bytes(m).replace(b'\r\n', b'\n').replace(b'\n', b'\r\n'), bytes(p).replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')]


MAILS = mails()


def stuffed(data):
    lines = data.split(b'\r\n')
    if lines and lines[-1] == b'':
        lines.pop()
    return b''.join((b'.' + l if l.startswith(b'.') else l) + b'\r\n' for l in lines) + b'.\r\n'


def serve(conn):
    f = conn.makefile('rb')
    deleted = set()
    conn.sendall(b'+OK POP3 bereit\r\n')
    user = None
    authed = False
    for raw in f:
        line = raw.rstrip(b'\r\n').decode('utf-8', 'replace')
        with open(log_name, 'a') as log:
            log.write(line + '\n')
        cmd, _, arg = line.partition(' ')
        cmd = cmd.upper()
        def ok(text=''):
            conn.sendall(('+OK ' + text).rstrip().encode() + b'\r\n')
        def err(text):
            conn.sendall(('-ERR ' + text).encode() + b'\r\n')
        if cmd == 'USER':
            user = arg
            ok()
        elif cmd == 'PASS':
            if user == 'leser' and arg == password:
                authed = True
                ok('angemeldet')
            else:
                err('Anmeldung abgelehnt fuer ' + arg)
        elif cmd == 'QUIT':
            ok('tschuess')
            break
        elif not authed:
            err('erst anmelden')
        elif cmd == 'STAT':
            live = [m for i, m in enumerate(MAILS) if i + 1 not in deleted]
            ok('%d %d' % (len(live), sum(len(m) for m in live)))
        elif cmd == 'LIST' and arg:
            n = int(arg)
            if 1 <= n <= len(MAILS) and n not in deleted:
                ok('%d %d' % (n, len(MAILS[n - 1])))
            else:
                err('keine solche Nachricht')
        elif cmd == 'LIST':
            ok()
            conn.sendall(b''.join(b'%d %d\r\n' % (i + 1, len(m)) for i, m in enumerate(MAILS) if i + 1 not in deleted) + b'.\r\n')
        elif cmd in ('RETR', 'TOP'):
            n = int(arg.split()[0])
            if not (1 <= n <= len(MAILS)) or n in deleted:
                err('keine solche Nachricht')
                continue
            data = MAILS[n - 1]
            if cmd == 'TOP':
                data = data.split(b'\r\n\r\n', 1)[0] + b'\r\n\r\n'
            ok()
            conn.sendall(stuffed(data))
        elif cmd == 'DELE':
            n = int(arg)
            if 1 <= n <= len(MAILS) and n not in deleted:
                deleted.add(n)
                ok('geloescht')
            else:
                err('keine solche Nachricht')
        elif cmd == 'RSET':
            deleted.clear()
            ok()
        elif cmd == 'NOOP':
            ok()
        else:
            err('unbekannt')
    conn.close()


server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(5)
print(server.getsockname()[1], flush=True)


def accept():
    while True:
        try:
            conn, _ = server.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
sys.stdin.read()
