#!/usr/bin/python3
"""A loopback SMTP server (aiosmtpd) for the mail tests.

Prints its port, then writes each message it takes into the folder given
as the first argument: N.json with the envelope and N.eml with the data.
Runs until standard input closes.
"""
import json
import os
import socket
import sys

from aiosmtpd.controller import Controller

folder = sys.argv[1]


class Sink:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Sink.count += 1
        base = os.path.join(folder, str(Sink.count))
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content)
        with open(base + '.json', 'w') as f:
            json.dump({'from': envelope.mail_from, 'rcpt': envelope.rcpt_tos}, f)
        return '250 OK'


probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Sink(), hostname='127.0.0.1', port=port)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
