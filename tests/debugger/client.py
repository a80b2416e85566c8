#!/usr/bin/env python3
"""The test debugging client: runs one debugger case through a real program.

usage: client.py PROGRAM CASE_DIR VARIANT [IMAGE_BUILDER]   (VARIANT: debug or plain)

The case folder is copied to a fresh /tmp/zolkcase.XXXXXX (20 bytes, as in
run_case.sh) with the program beside it. The client listens on 127.0.0.1
port 0; "@PORT@" and "@DIR@" in ZOLK.config, env and the expectations become
that port and folder. The program runs as CGI (env, stdin as in run_case.sh).
The client frames and acknowledges messages as the program does, answers each
'M' from the case's script, and writes one transcript line per message or ack:
"P> " for what the program sent, "C> " for what the client sent, and "-- "
lines for the connection's start and end.

Files of a case as in run_case.sh (args, env, stdin, expected_stdout,
expected_journal), and: script (below), expected_transcript.
With DEBUG_CASE_RECORD=1 in the environment the client writes what it got as
the case's expectations instead of comparing (review them before keeping).
The plain variant (zolkcgi, which never connects) expects an empty transcript
and the same stdout and journal, unless a "*.plain" expectation differs.

Script lines:
  reply EXPR [| EXPR]   the answer to the next 'M': one or two payloads, each a
                        Python expression giving bytes; file(NAME) reads a case
                        file, image(NAME) and image_z(NAME) give the compiled
                        image of a case file (plain, compressed) made by
                        IMAGE_BUILDER, b64(BYTES) encodes, raw(BYTES) sends bytes unframed
                        (no ack awaited). An 'M' without a reply line gets "&&&&".
  stop_acking N         messages from the Nth on are read and never acknowledged
  close_at N            the connection is closed when the Nth message has arrived
  no_listener           nothing listens on the port (the connect is refused)
"""
import base64
import os
import random
import shutil
import socket
import string
import subprocess
import sys

TIMEOUT = 60  # seconds for any one read, and for the whole run


class Raw(bytes):
    pass


class Peer:
    """One connection: framed reads and writes, each logged."""

    def __init__(self, sock, log):
        self.sock = sock
        self.log = log
        self.sock.settimeout(TIMEOUT)

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            piece = self.sock.recv(n - len(data))
            if not piece:
                raise EOFError
            data += piece
        return data

    def read_header(self):
        letter = self.read_exact(1)
        digits = self.read_exact(letter[0] - ord("A"))
        return letter + digits, int(digits)

    def send(self, data):
        self.sock.sendall(data)


def frame(payload):
    digits = str(len(payload)).encode()
    return bytes([ord("A") + len(digits)]) + digits + payload


def shown(data):
    """A transcript line's text: escapes, and long messages cut to their start."""
    if len(data) > 200:
        return shown(data[:100]) + "...(%d bytes)" % len(data)
    out = []
    for ch in data.decode("utf-8", "backslashreplace"):
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


class Script:
    def __init__(self, work, builder):
        self.work = work
        self.builder = builder
        self.replies = []
        self.stop_acking = None
        self.close_at = None
        self.no_listener = False
        path = os.path.join(work, "script")
        if not os.path.exists(path):
            return
        for line in open(path, encoding="utf-8"):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "reply":
                self.replies.append([self.evaluate(e.strip()) for e in rest.split(" | ")])
            elif word == "stop_acking":
                self.stop_acking = int(rest)
            elif word == "close_at":
                self.close_at = int(rest)
            elif word == "no_listener":
                self.no_listener = True
            else:
                raise SystemExit("unknown script line: " + line)

    def evaluate(self, expression):
        def read_file(name):
            with open(os.path.join(self.work, name), "rb") as f:
                return f.read()
        def build_image(name, *flags):
            out = os.path.join(self.work, ".image")
            subprocess.run([self.builder, *flags, os.path.join(self.work, name), out], check=True)
            return read_file(".image")
        names = {"file": read_file, "b64": base64.b64encode, "raw": Raw,
                 "image": build_image, "image_z": lambda name: build_image(name, "-z")}
        return eval(expression, names)  # the case's own expressions

    def next_reply(self):
        return self.replies.pop(0) if self.replies else [b"&&&&"]


def converse(peer, script, log):
    count = 0
    while True:
        header, n = peer.read_header()
        payload = peer.read_exact(n)
        count += 1
        log.append("P> " + shown(header + payload))
        if script.close_at is not None and count >= script.close_at:
            return
        if script.stop_acking is not None and count >= script.stop_acking:
            continue
        ack = frame(payload)[: len(header)]
        peer.send(ack)
        log.append("C> " + shown(ack))
        if payload[:1] == b"M":
            answer(peer, script.next_reply(), log)


def answer(peer, payloads, log):
    for payload in payloads:
        data = bytes(payload) if isinstance(payload, Raw) else frame(payload)
        log.append("C> " + shown(data))
        peer.send(data)
        # The program acknowledges every payload but an empty one.
        if isinstance(payload, Raw) or not payload:
            continue
        header, _ = peer.read_header()
        log.append("P> " + shown(header))


def serve(listener, process, script, log):
    listener.settimeout(0.2)
    while True:
        ended = process.poll() is not None
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            if ended:
                return
            continue
        log.append("-- connected")
        with conn:
            try:
                converse(Peer(conn, log), script, log)
                log.append("-- closed by the client")
            except (EOFError, ConnectionError):
                log.append("-- closed by the program")
            except socket.timeout:
                log.append("-- client time-out")
        return


def fresh_folder():
    while True:
        name = "/tmp/zolkcase." + "".join(random.choice(string.ascii_letters + string.digits) for _ in range(6))
        try:
            os.mkdir(name)
            return name
        except FileExistsError:
            continue


def fill(text, work, port):
    return text.replace(b"@DIR@", work.encode()).replace(b"@PORT@", str(port).encode())


def expectation(case_dir, name, variant):
    special = os.path.join(case_dir, name + "." + variant)
    return special if os.path.exists(special) else os.path.join(case_dir, name)


def journal_body(path):
    """The journal between its start line and its end line (as run_case.sh)."""
    with open(path, "rb") as f:
        data = f.read()
    first, _, rest = data.partition(b"\n")
    lines = rest.split(b"\n")
    last = lines[-2] if rest.endswith(b"\n") and len(lines) >= 2 else lines[-1]
    end_bytes = len(last) + (1 if rest.endswith(b"\n") else 0)
    if not first.startswith(b"-----  start : ") or not last.startswith(b"=====  end : "):
        return None
    return rest[: max(0, len(rest) - end_bytes - 1)]


def main():
    program, case_dir, variant = sys.argv[1], sys.argv[2], sys.argv[3]
    builder = sys.argv[4] if len(sys.argv) > 4 else None
    work = fresh_folder()
    try:
        return run(program, case_dir, variant, work, builder)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(program, case_dir, variant, work, builder):
    shutil.copytree(case_dir, work, dirs_exist_ok=True)
    shutil.copy(program, os.path.join(work, "zolkcgi"))
    script = Script(work, builder)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    if script.no_listener:
        listener.close()
    else:
        listener.listen(1)
    for name in ("ZOLK.config", "multiZOLK.config"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                text = fill(f.read(), work, port)
            with open(path, "wb") as f:
                f.write(text)

    stdin_path = os.path.join(case_dir, "stdin")
    stdin = open(stdin_path, "rb").read() if os.path.exists(stdin_path) else b""
    env = {k: v for k, v in os.environ.items()
           if k not in ("HTTP_X_FORWARDED_FOR", "REMOTE_ADDR", "CONTENT_LENGTH", "GATEWAY_INTERFACE",
                        "REQUEST_METHOD")}
    env_path = os.path.join(case_dir, "env")
    if os.path.exists(env_path):
        for line in open(env_path, encoding="utf-8"):
            line = line.rstrip("\n").replace("@DIR@", work).replace("@LENGTH@", str(len(stdin)))
            if line:
                key, _, value = line.partition("=")
                env[key] = value

    args = []
    args_path = os.path.join(case_dir, "args")
    if os.path.exists(args_path):
        args = open(args_path, encoding="utf-8").read().splitlines()

    log = []
    with open(os.path.join(work, ".stdin"), "wb") as f:
        f.write(stdin)
    with open(os.path.join(work, ".stdin"), "rb") as fin, \
         open(os.path.join(work, ".stdout"), "wb") as fout, \
         open(os.path.join(work, ".stderr"), "wb") as ferr:
        process = subprocess.Popen(["./zolkcgi"] + args, cwd=work, env=env, stdin=fin, stdout=fout, stderr=ferr)
        if not script.no_listener:
            serve(listener, process, script, log)
            listener.close()
        try:
            status = process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            print("the program did not end")
            return 1

    failed = 0
    if status != 0:
        print("exit status %d (expected 0)" % status)
        failed = 1

    record = os.environ.get("DEBUG_CASE_RECORD") == "1"

    def compare(label, expected_path, actual):
        nonlocal failed
        if record:
            with open(expected_path, "wb") as f:
                f.write(actual.replace(work.encode(), b"@DIR@"))
            return
        if not os.path.exists(expected_path):
            return
        with open(expected_path, "rb") as f:
            expected = fill(f.read(), work, port)
        if expected != actual:
            print("--- %s differs. expected:\n%r\n--- actual:\n%r" % (label, expected, actual))
            failed = 1

    with open(os.path.join(work, ".stdout"), "rb") as f:
        compare("standard output", expectation(case_dir, "expected_stdout", variant), f.read())
    journal_expected = expectation(case_dir, "expected_journal", variant)
    if os.path.exists(journal_expected) or (record and os.path.exists(os.path.join(work, "journal.log"))):
        journal = os.path.join(work, "journal.log")
        body = journal_body(journal) if os.path.exists(journal) else None
        if body is None:
            print("no journal file, or its start or end line malformed")
            failed = 1
        else:
            compare("journal", journal_expected, body)
    transcript = "".join(line + "\n" for line in log).encode()
    if variant == "plain":
        if transcript:
            print("--- the plain program connected:\n" + transcript.decode())
            failed = 1
    else:
        if transcript or record:
            compare("transcript", os.path.join(case_dir, "expected_transcript"), transcript)
        if not os.path.exists(os.path.join(case_dir, "expected_transcript")) and transcript:
            print("--- transcript (none expected):\n" + transcript.decode())
            failed = 1
    with open(os.path.join(work, ".stderr"), "rb") as f:
        err = f.read()
    if err:
        print("--- standard error:\n" + err.decode("utf-8", "replace"))
    return failed


if __name__ == "__main__":
    sys.exit(main())
