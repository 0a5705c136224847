#!/usr/bin/python3
"""A mail relay that accepts TCP connections and never answers.

Prints "READY <port>" once it listens on loopback, then one line
"ACCEPTED <n>" per connection it accepted (n counts them). It says nothing
on the connections and keeps them open until its standard input closes;
then it closes them and ends.
"""
import socket
import sys
import threading


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    held = []
    lock = threading.Lock()

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            with lock:
                held.append(conn)
                print("ACCEPTED %d" % len(held), flush=True)

    threading.Thread(target=accept, daemon=True).start()
    print("READY %d" % server.getsockname()[1], flush=True)
    try:
        sys.stdin.read()
    finally:
        with lock:
            for conn in held:
                conn.close()
        server.close()


if __name__ == "__main__":
    main()
