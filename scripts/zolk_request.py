#!/usr/bin/env python3
"""Builds zolkcgi request bodies and prints its replies one record a line.

  zolk_request.py body [options] TOP      writes a request body to stdout
  zolk_request.py reply [FILE]            prints the records of a reply
                                          (FILE or stdin; the header line,
                                          when present, is skipped)

Options of `body` (each may be repeated; globals keep their order):
  -m NAME          a module, relative to MODULE_DIR ('M' record)
  -i NAME=INT      an Integer global ('I' record)
  -f NAME=NUMBER   a Float global ('D' record)
  -s NAME=TEXT     a String global ('S' record)
  -j NAME=JSON     an Array (JSON list) or Hash (JSON object) global, nested
                   lists and objects included ('A' record); inside them a
                   whole number from 0 to 2147483647 is an Integer, any other
                   number a Float, a text a String
  -q SEED CHECK    the request token ('Q' record)
  -t FILE          the request token taken from the last 'X' record of the
                   reply in FILE
  -l NAME          the journal file name ('l' record)

Example:
  zolk_request.py body -m app.js -i n=3 -s who=world 'main()' > body
  CONTENT_LENGTH=$(wc -c < body) REQUEST_METHOD=POST ./zolkcgi < body \\
    | zolk_request.py reply

Only the Python 3 standard library is used.
"""

import argparse
import json
import re
import sys

HEADER = b"Content-type: text/plane;charset=UTF-8\n\n"
# Bytes a field carries as they are; every other byte is written %XX.
KEPT = frozenset(
    b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    b";,/?:@&=+$-_.*'()#")
REFERENCE = re.compile(rb"\^[AH][0-9]{6}")
ALERT_NAME = b"XYZBCA_ALERT_ABCZYX"


# ---- request body ----

def counted_number(n):
    digits = str(n).encode()
    return bytes([ord("0") + len(digits)]) + digits


def counted_field(text):
    """The payload percent-encoded (indicator 'A' + d) when a byte needs it.
    A '^' is always encoded, so that no text reads as an object reference."""
    payload = b"".join(bytes([b]) if b in KEPT else b"%%%02X" % b for b in text)
    encoded = payload != text
    digits = str(len(payload)).encode()
    indicator = (ord("A") if encoded else ord("0")) + len(digits)
    return bytes([indicator]) + digits + payload


def length_prefixed(text):
    """A counted number of the byte length, then the bytes."""
    return counted_number(len(text)) + text


def section(record_type, items):
    """A record of N items: the count, the section's byte length, the items."""
    body = b"".join(items)
    return record_type + counted_number(len(items)) + counted_number(len(body)) + body


def integer_value(text):
    if not re.fullmatch(r"[+-]?[0-9]{1,10}", text) or not -2**31 <= int(text) < 2**31:
        raise ValueError("not a 32-bit integer: %r" % text)
    return bytes([ord("0") + len(text)]) + text.encode()


def float_value(text):
    if not re.fullmatch(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?", text):
        raise ValueError("not a decimal number: %r" % text)
    return length_prefixed(text.encode())


class ObjectRecord:
    """The items of one 'A' record: nested objects become temporaries
    (^A000001, ^H000002, ...) written before the object that holds them."""

    def __init__(self):
        self.items = []
        self.serial = 0

    def member(self, value):
        if isinstance(value, bool) or value is None:
            raise ValueError("true, false and null cannot be sent; send a text instead")
        if isinstance(value, int) and 0 <= value <= 2147483647:
            digits = str(value).encode()
            return bytes([ord("N") + len(digits)]) + digits
        if isinstance(value, (int, float)):
            # 'a' + d, the d digits of the text's length, the text.
            text = repr(float(value)).encode()
            digits = str(len(text)).encode()
            return bytes([ord("a") + len(digits)]) + digits + text
        if isinstance(value, str):
            return counted_field(value.encode())
        if isinstance(value, (list, dict)):
            self.serial += 1
            name = b"^%s%06d" % (b"A" if isinstance(value, list) else b"H", self.serial)
            self.add(name, value, temporary=True)
            return length_prefixed(name)  # a reference is sent as it is
        raise ValueError("cannot send %r" % (value,))

    def add(self, name, value, temporary=False):
        """name: the global's name, or a temporary's reference name."""
        if isinstance(value, list):
            members = [self.member(v) for v in value]
            kind = b"a" if temporary else b"A"
        elif isinstance(value, dict):
            members = [counted_field(k.encode()) + self.member(v) for k, v in value.items()]
            kind = b"h" if temporary else b"H"
        else:
            raise ValueError("-j needs a JSON list or object")
        name_field = length_prefixed(name) if temporary else counted_field(name)
        self.items.append(kind + counted_number(len(value)) + name_field + b"".join(members))


def name_and_text(option):
    name, sep, text = option.partition("=")
    if not sep or not name:
        raise ValueError("expected NAME=VALUE: %r" % option)
    return name.encode(), text


def global_items(record_type, options):
    """The items of one 'I', 'D', 'S' or 'A' record."""
    if record_type == "A":
        objects = ObjectRecord()
        for option in options:
            name, value = name_and_text(option)
            objects.add(name, json.loads(value))
        return objects.items
    items = []
    for option in options:
        name, value = name_and_text(option)
        if record_type == "I":
            items.append(counted_field(name) + integer_value(value))
        elif record_type == "D":
            items.append(counted_field(name) + float_value(value))
        else:
            items.append(counted_field(name) + counted_field(value.encode()))
    return items


def build_body(args):
    out = [b"P" + counted_field(args.top.encode())]
    # The modules come first: the first global record loads them.
    if args.modules:
        out.append(section(b"M", [length_prefixed(m.encode()) for m in args.modules]))
    # Neighbouring globals of one kind share a record.
    runs = []
    for record_type, option in args.globals:
        if runs and runs[-1][0] == record_type:
            runs[-1][1].append(option)
        else:
            runs.append((record_type, [option]))
    for record_type, options in runs:
        out.append(section(record_type.encode(), global_items(record_type, options)))
    token = args.token
    if args.token_from:
        with open(args.token_from, "rb") as f:
            tokens = [r for r in read_records(strip_header(f.read())) if r[0] == "X"]
        if not tokens:
            raise ValueError("no token record in %s" % args.token_from)
        token = tokens[-1][1]
    if token:
        seed, check = (t if isinstance(t, bytes) else t.encode() for t in token)
        out.append(b"Q" + counted_field(seed) + counted_field(check))
    if args.log:
        out.append(b"l" + counted_field(args.log.encode()))
    return b"".join(out)


# ---- reply ----

class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def byte(self):
        if self.at >= len(self.data):
            raise ValueError("the reply ends inside a record")
        b = self.data[self.at]
        self.at += 1
        return b

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("the reply ends inside a field")
        text = self.data[self.at:self.at + n]
        self.at += n
        return text

    def digits(self, n):
        text = self.take(n)
        if not text.isdigit() and n > 0:
            raise ValueError("digits expected at byte %d" % (self.at - n))
        return int(text) if n else 0

    def number(self):
        return self.digits(self.byte() - ord("0"))

    def field(self):
        return self.raw_or_encoded()[0]

    def raw_or_encoded(self):
        """A counted field's decoded text, and whether it came percent-encoded."""
        indicator = self.byte()
        if ord("0") <= indicator <= ord("="):
            return self.take(self.digits(indicator - ord("0"))), False
        if ord("A") <= indicator <= ord("M"):
            return percent_decode(self.take(self.digits(indicator - ord("A")))), True
        raise ValueError("bad field indicator %r at byte %d" % (chr(indicator), self.at - 1))

    def value(self):
        """A typed value or rows cell: Integer, Float or a text field."""
        indicator = self.data[self.at] if self.at < len(self.data) else -1
        if ord("N") <= indicator <= ord("`"):
            self.at += 1
            return ("integer", self.take(indicator - ord("N")).decode())
        if ord("a") <= indicator <= ord("o"):
            self.at += 1
            return ("float", self.take(indicator - ord("a")).decode())
        # A nested object's reference is always sent as it is.
        text, encoded = self.raw_or_encoded()
        return ("reference" if not encoded and REFERENCE.fullmatch(text) else "text", text)


def percent_decode(text):
    return re.sub(rb"%([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text)


def strip_header(data):
    return data[len(HEADER):] if data.startswith(HEADER) else data


def read_records(data):
    """(type letter, fields...) for each record of a reply."""
    r = Reader(data)
    records = []
    while r.at < len(data):
        t = chr(r.byte())
        if t in "AH":
            count = r.number()
            name = r.field()
            if t == "A":
                members = [r.value() for _ in range(count)]
            else:
                members = [(r.field(), r.value()) for _ in range(count)]
            records.append((t, name, members))
        elif t == "s":
            records.append((t, r.field(), r.value()))
        elif t == "C":
            records.append((t, [r.number() for _ in range(4)]))
        elif t in "SX":
            records.append((t, (r.field(), r.field())))
        elif t in "ZY":
            columns, rows = r.number(), r.number()
            name = r.field()
            names = [r.field() for _ in range(columns)] if t == "Y" else []
            cells = [[r.value() for _ in range(columns)] for _ in range(rows)]
            records.append((t, name, names, cells))
        else:
            raise ValueError("unknown record type %r at byte %d" % (t, r.at - 1))
    return records


def text(b):
    return json.dumps(b.decode("utf-8", "replace"), ensure_ascii=False)


def shown(value):
    kind, v = value
    if kind in ("integer", "float"):
        return v
    if kind == "reference":
        return v.decode()
    return text(v)


def record_line(record):
    t = record[0]
    if t == "A":
        return "A %s [%s]" % (text(record[1]), ", ".join(shown(v) for v in record[2]))
    if t == "H":
        pairs = ", ".join("%s: %s" % (text(k), shown(v)) for k, v in record[2])
        return "H %s {%s}" % (text(record[1]), pairs)
    if t == "s":
        if record[1] == ALERT_NAME:
            return "alert %s" % shown(record[2])
        return "s %s %s" % (text(record[1]), shown(record[2]))
    if t == "C":
        return "C arrays=%d hashes=%d variables=%d rows=%d" % tuple(record[1])
    if t == "S":
        code, message = record[1]
        return "S code=%s message=%s" % (text(code), text(message))
    if t == "X":
        seed, check = record[1]
        return "X seed=%s check=%s" % (text(seed), text(check))
    name, names, cells = record[1], record[2], record[3]
    rows = "; ".join(", ".join(shown(c) for c in row) for row in cells)
    columns = " [%s]" % ", ".join(text(n) for n in names) if t == "Y" else ""
    return "%s %s%s rows=%d: %s" % (t, text(name), columns, len(cells), rows)


# ---- command line ----

class GlobalOption(argparse.Action):
    def __call__(self, parser, namespace, value, option_string=None):
        kinds = {"-i": "I", "-f": "D", "-s": "S", "-j": "A"}
        namespace.globals.append((kinds[option_string], value))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.split("\n")[1:]))
    sub = parser.add_subparsers(dest="command", required=True)
    body = sub.add_parser("body", help="write a request body to stdout")
    body.add_argument("top", help="the TOP statement, such as main()")
    body.add_argument("-m", dest="modules", action="append", default=[], metavar="NAME",
                      help="a module, relative to MODULE_DIR")
    body.set_defaults(globals=[])
    for option, meaning in (("-i", "an Integer global"), ("-f", "a Float global"),
                            ("-s", "a String global"),
                            ("-j", "an Array (JSON list) or Hash (JSON object) global")):
        body.add_argument(option, action=GlobalOption, metavar="NAME=VALUE", help=meaning)
    body.add_argument("-q", dest="token", nargs=2, metavar=("SEED", "CHECK"),
                      help="the request token")
    body.add_argument("-t", dest="token_from", metavar="FILE",
                      help="the request token of the reply in FILE")
    body.add_argument("-l", dest="log", metavar="NAME", help="the journal file name")
    reply = sub.add_parser("reply", help="print a reply's records, one a line")
    reply.add_argument("file", nargs="?")
    args = parser.parse_args()
    try:
        if args.command == "body":
            sys.stdout.buffer.write(build_body(args))
        else:
            if args.file:
                with open(args.file, "rb") as f:
                    data = f.read()
            else:
                data = sys.stdin.buffer.read()
            for record in read_records(strip_header(data)):
                print(record_line(record))
    except (ValueError, OSError) as e:
        print("zolk_request.py: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
