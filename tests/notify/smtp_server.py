#!/usr/bin/python3
"""A real SMTP server for the notification tests (aiosmtpd on loopback).

Prints "READY <port>" once it accepts connections, then serves until its
standard input closes or it is terminated. Every message it accepts is
appended to --out as one JSON line: envelope sender and recipients, the raw
message, whether the session was encrypted and who logged in.

  --tls DIR       offer STARTTLS with a certificate from a test CA made here;
                  DIR receives ca.pem (the CA the client may trust)
  --cert-host H   the host name the certificate is issued for (127.0.0.1)
  --require-tls   refuse everything but STARTTLS, EHLO, NOOP, QUIT before TLS
  --implicit-tls  TLS from the first byte (SMTPS) instead of STARTTLS; needs --tls
  --auth U:P      require AUTH LOGIN (after TLS when --require-tls) as U with P
"""
import argparse
import email
import email.policy
import email.utils
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        login = None
        if isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        from_name, from_addr = email.utils.parseaddr(str(message["From"]))
        record = {
            "subject": str(message["Subject"]),
            "from_name": from_name,
            "from_addr": from_addr,
            "to": str(message["To"]),
            "body": message.get_content(),
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data": envelope.original_content.decode("utf-8", "replace"),
            "tls": session.ssl is not None
                   or server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
            "login": login,
        }
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--tls")
    p.add_argument("--cert-host", default="127.0.0.1")
    p.add_argument("--require-tls", action="store_true")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--auth")
    a = p.parse_args()

    kwargs = {}
    if a.tls:
        import trustme
        ca = trustme.CA()
        ca.cert_pem.write_to_path(os.path.join(a.tls, "ca.pem"))
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ca.issue_cert(a.cert_host).configure_cert(context)
        if a.implicit_tls:
            kwargs["ssl_context"] = context
        else:
            kwargs["tls_context"] = context
            kwargs["require_starttls"] = a.require_tls
    if a.auth:
        user, password = a.auth.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
                  and auth_data.login == user.encode() and auth_data.password == password.encode())
            return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        # On an implicit TLS connection the whole session is encrypted.
        kwargs["auth_require_tls"] = a.require_tls and not a.implicit_tls
        kwargs["auth_exclude_mechanism"] = ["PLAIN"]
    else:
        kwargs["auth_require_tls"] = False

    port = free_port()
    controller = Controller(Recorder(a.out), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
