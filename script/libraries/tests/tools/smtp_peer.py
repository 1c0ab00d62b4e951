#!/usr/bin/python3
"""A scripted SMTP peer for one conversation on 127.0.0.1.

Prints its port, takes one connection, writes every command line it gets
into the file given as the first argument (the message lines as "DATA n
lines"), and answers the final "." with the reply given as the second
argument (a relay that forwards answers 251). Ends after QUIT, when the
client leaves, or after 30 seconds.
"""
import socket
import sys

log_name, final_reply = sys.argv[1], sys.argv[2]
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
server.settimeout(30)
print(server.getsockname()[1], flush=True)
conn, _ = server.accept()
conn.settimeout(30)
stream = conn.makefile('rb')
log = []


def send(text):
    conn.sendall(text.encode() + b'\r\n')


send('220 peer ready')
try:
    while True:
        line = stream.readline()
        if not line:
            break
        command = line.rstrip(b'\r\n').decode('latin-1')
        verb = command.split(' ')[0].upper()
        log.append(command if verb not in ('EHLO', 'HELO') else verb)
        if verb == 'EHLO':
            send('250-peer')
            send('250 8BITMIME')
        elif verb in ('RSET', 'MAIL', 'HELO'):
            send('250 OK')
        elif verb == 'RCPT':
            send('251 User not local; will forward')
        elif verb == 'DATA':
            send('354 go on')
            count = 0
            while True:
                data = stream.readline()
                if not data or data.rstrip(b'\r\n') == b'.':
                    break
                count += 1
            log.append('DATA %d lines' % count)
            log.append('.')
            send(final_reply)
        elif verb == 'QUIT':
            send('221 bye')
            break
        else:
            send('502 unknown')
finally:
    open(log_name, 'w').write('\n'.join(log) + '\n')
