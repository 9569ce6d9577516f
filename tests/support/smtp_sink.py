#!/usr/bin/env python3
"""An SMTP sink on loopback for the mail tests.

Usage: smtp_sink.py OUTDIR [--user USER --password PASSWORD] [--refuse DOMAIN] [--silent | --hang-up]

Listens on 127.0.0.1 on a free port, prints "PORT <n>" once it accepts connections, and writes
each message it receives to OUTDIR as <n>.json: envelope, login, headers, body and attachments
(name, type, size, SHA-256). With --user, a login is required (over plain SMTP: loopback only)
and only that user and password are accepted. Recipients of DOMAIN are refused. With --silent
it takes each message whole and then never answers it (a server that goes quiet before it
confirms), writing <n>.taken instead of <n>.json; with --hang-up it closes the connection
instead of answering. Stops when its
standard input closes, on SIGTERM, or after two minutes at most.
"""
import argparse
import asyncio
import email
import email.policy
import hashlib
import json
import os
import signal
import socket
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, outdir, refuse, silent=False, hang_up=False):
        self.outdir = outdir
        self.refuse = refuse
        self.silent = silent or hang_up
        self.hang_up = hang_up
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and address.lower().endswith("@" + self.refuse):
            return "550 5.1.1 Destinatario desconocido"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.silent:
            with self.lock:
                self.count += 1
                name = os.path.join(self.outdir, "%d.taken" % self.count)
            with open(name, "wb") as f:
                f.write(envelope.original_content)
            if self.hang_up:
                server.transport.close()
            await asyncio.sleep(3600)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        attachments = []
        body = ""
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment" or part.get_filename():
                data = part.get_payload(decode=True) or b""
                attachments.append({
                    "filename": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "size": len(data),
                    "sha256": hashlib.sha256(data).hexdigest(),
                })
            elif part.get_content_type() == "text/plain" and not body:
                body = part.get_content()
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "message_id": str(message["Message-ID"]),
            "body": body,
            "attachments": attachments,
        }
        with self.lock:
            self.count += 1
            name = os.path.join(self.outdir, "%d.json" % self.count)
        with open(name + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(name + ".part", name)
        return "250 Mensaje aceptado"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--hang-up", action="store_true")
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    handler = Handler(args.outdir, args.refuse, args.silent, args.hang_up)
    options = {}
    if args.user:
        options = dict(authenticator=authenticate, auth_required=True, auth_require_tls=False)
    controller = Controller(handler, hostname="127.0.0.1", port=free_port(), **options)
    controller.start()
    print("PORT %d" % controller.port, flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait(timeout=120)
    controller.stop()


if __name__ == "__main__":
    main()
