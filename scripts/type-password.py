#!/usr/bin/env python3
"""Runs a command on a terminal of its own and types a password each time
sudo asks for one there, as a person at the keyboard would; the terminal's
output goes to stdout. The password is taken from TYPED_PASSWORD.
    TYPED_PASSWORD=... type-password.py COMMAND [ARG...]
Exits with the command's status; prints to stderr how often it typed."""
import os
import pty
import sys

password = os.environ.pop("TYPED_PASSWORD").encode() + b"\n"
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])

typed = 0
recent = b""
while True:
    try:
        data = os.read(terminal, 4096)
    except OSError:  # the command and all it started have closed the terminal
        break
    if not data:
        break
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()
    recent = (recent + data)[-256:]
    if b"password for " in recent and recent.rstrip().endswith(b":"):
        os.write(terminal, password)
        typed += 1
        recent = b""
_, status = os.waitpid(pid, 0)
print(f"type-password: typed the password {typed} time(s)", file=sys.stderr)
sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 1)
