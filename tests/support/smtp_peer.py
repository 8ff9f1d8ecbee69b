#!/usr/bin/env python3
"""An SMTP server on 127.0.0.1 for the mail tests: stores every message it accepts in a
Maildir, refuses recipients starting "refuse", never answers for recipients starting
"stall" and answers recipients starting "slow" after a second. Usage: smtp_peer.py PORT MAILDIR [CERT KEY]  (with CERT and KEY it offers
STARTTLS with that certificate)."""
import asyncio
import mailbox
import os
import ssl
import sys
import time

from aiosmtpd.controller import Controller


class Peer:
    def __init__(self, maildir):
        for sub in ('new', 'cur', 'tmp'):
            os.makedirs(os.path.join(maildir, sub), exist_ok=True)
        self.box = mailbox.Maildir(maildir, create=False)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith('refuse'):
            return '550 5.1.1 <%s>: Recipient address rejected: User unknown' % address
        if address.startswith('stall'):
            await asyncio.sleep(3600)
        if address.startswith('slow'):
            await asyncio.sleep(1)
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode('utf-8')
        head = ('X-Envelope-To: %s\r\n' % ', '.join(envelope.rcpt_tos)).encode('ascii')
        self.box.add(head + data)
        return '250 2.0.0 Message accepted for delivery'


def main():
    port, maildir = int(sys.argv[1]), sys.argv[2]
    kwargs = {}
    if len(sys.argv) > 4:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        kwargs = {'tls_context': context, 'require_starttls': False}
    controller = Controller(Peer(maildir), hostname='127.0.0.1', port=port, **kwargs)
    controller.start()
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == '__main__':
    main()
