#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the HTTP client's and the hiscore
exchange's tests. It listens on a port the kernel picks and prints one line,
"PID PORT CLOSED_PORT", where CLOSED_PORT is a port that was just bound and
released (so nothing listens there). It runs until it is killed.

usage: loopback_server.py [--tls CERT KEY] [--key KEYTEXT] [--log FILE]

Every request is appended to the log file as one JSON line:
  {"method", "path" (raw, query included), "body" (hex), "ua",
   "fields" ([name, value] pairs decoded as Latin-1),
   and for hiscore submissions "doc" (the deciphered document),
   "root" (its root tag), "attrs" ([name, value] pairs in order),
   "children" (the raw text inside the root element)}

Routes:
  /ok                   200 "hello from loopback"
  /empty                200, no body
  /status/NNN           status NNN, body "status NNN"
  /stall                reads the request and never answers
  /garbage              a reply that is not HTTP
  /truncated            announces 1000 bytes, sends 10 and closes
  /bytes?n=N            200 with N bytes (byte i = i * 7 % 251)
  /trickle?every=MS&n=N 200 announcing N bytes (default 1000), then one byte
                        every MS milliseconds until they are sent or the
                        client goes
  /redirect?code=C&to=U status C with Location U
  /echo                 the request as lines: "method M", "path P", "ua U",
                        "ctype T", "body HEX", then "field NAME HEX" per form
                        field (POST: the body; GET: everything after the first "?")
  /hiscore/SCENARIO     the hiscore service (see Hiscore below)
  /metrics/SCENARIO/servlet/NAME   the metrics service (see Metrics below)
"""
import json
import os
import socket
import ssl
import sys
import threading
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "files"))
import prefs_oracle  # noqa: E402  (Blowfish and the key derivation)

KEYTEXT = None
LOG_PATH = None
LOG_LOCK = threading.Lock()


def log_entry(entry):
    if not LOG_PATH:
        return
    with LOG_LOCK:
        with open(LOG_PATH, "a") as f:
            f.write(json.dumps(entry) + "\n")
            f.flush()


def decipher_text(value):
    import base64
    return prefs_oracle.decipher(KEYTEXT, base64.b64decode(value))


def xml_reply(body):
    return ("<?xml version=\"1.0\"?>\n" + body).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    server_version = "loopback"

    def log_message(self, *args):
        pass

    def setup(self):
        self.broken = False
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.broken = True  # the client refused our certificate
        super().setup()

    def handle(self):
        if self.broken:
            return
        try:
            super().handle()
        except (ssl.SSLError, ConnectionError):
            pass  # the client went away

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_body(self, code, body, ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.handle_any(b"")

    def do_POST(self):
        self.handle_any(self.read_body())

    def handle_any(self, body):
        raw = self.path
        parts = urlsplit(raw)
        query = raw.split("?", 1)[1] if "?" in raw else ""
        form_text = body.decode("latin-1") if self.command == "POST" else query
        fields = parse_qsl(form_text, keep_blank_values=True, encoding="latin-1")
        entry = {"method": self.command, "path": raw, "body": body.hex(),
                 "ua": self.headers.get("User-Agent", ""), "fields": fields,
                 "names": [name for name, _ in fields]}
        route = parts.path
        if route.startswith("/hiscore/"):
            self.hiscore(route[len("/hiscore/"):], dict(fields), entry)
            return
        log_entry(entry)
        if route.startswith("/metrics/"):
            self.metrics(route[len("/metrics/"):])
            return
        params = dict(parse_qsl(parts.query, keep_blank_values=True))
        if route == "/ok":
            self.send_body(200, b"hello from loopback")
        elif route == "/empty":
            self.send_body(200, b"")
        elif route.startswith("/status/"):
            code = int(route[len("/status/"):])
            self.send_body(code, ("status %d" % code).encode())
        elif route == "/stall":
            threading.Event().wait()
        elif route == "/garbage":
            self.wfile.write(b"this is not http\r\n\r\n")
            self.close_connection = True
        elif route == "/truncated":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif route == "/bytes":
            n = int(params.get("n", "0").split("?")[0] or 0)
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            pattern = bytes(i * 7 % 251 for i in range(251 * 64))
            sent = 0
            while sent < n:
                # pattern is a whole number of periods, so each piece continues it
                piece = pattern[:min(len(pattern), n - sent)]
                self.wfile.write(piece)
                sent += len(piece)
        elif route == "/trickle":
            self.trickle(int(params.get("every", "1000")), int(params.get("n", "1000")))
        elif route == "/redirect":
            self.send_response(int(params.get("code", "302")))
            self.send_header("Location", params["to"])
            self.send_header("Content-Length", "8")
            self.end_headers()
            self.wfile.write(b"redirect")
        elif route == "/echo":
            lines = ["method " + self.command, "path " + raw, "ua " + entry["ua"],
                     "ctype " + self.headers.get("Content-Type", ""), "body " + body.hex()]
            for name, value in fields:
                lines.append("field %s %s" % (name, value.encode("latin-1").hex()))
            self.send_body(200, ("\n".join(lines) + "\n").encode())
        else:
            self.send_body(404, b"no such route")

    def trickle(self, every_ms, n):
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.wfile.flush()
        pause = threading.Event()
        try:
            for _ in range(n):
                pause.wait(every_ms / 1000.0)
                self.wfile.write(b"x")
                self.wfile.flush()
        except (ConnectionError, OSError):
            pass  # the client gave up
        self.close_connection = True

    # -- Metrics ---------------------------------------------------------
    # SCENARIO: "ok" (200), "accepted" (202), "status500", "garbage",
    # "stall"; for postSettings also "until=N" (a 200 reply whose
    # disablepostmetrics element has until="N") and "other" (a document
    # without that element).

    def metrics(self, rest):
        scenario = rest.split("/", 1)[0]
        if scenario == "ok":
            self.send_body(200, b"ok")
        elif scenario == "accepted":
            self.send_body(202, b"")
        elif scenario == "status500":
            self.send_body(500, xml_reply("<disablepostmetrics until=\"-1\"/>"))
        elif scenario == "garbage":
            self.wfile.write(b"this is not http\r\n\r\n")
            self.close_connection = True
        elif scenario == "stall":
            threading.Event().wait()
        elif scenario.startswith("until="):
            self.send_body(200, xml_reply("<disablepostmetrics until=\"%s\"/>" % scenario[6:]))
        elif scenario == "other":
            self.send_body(200, xml_reply("<settings/>"))
        else:
            self.send_body(404, b"no such scenario")

    # -- Hiscore ---------------------------------------------------------
    # Scenarios: "ok" answers each action as the service does; "message",
    # "both", "garbage", "badlogin", "missingtype", "status500", "stall",
    # "huge", "truncated", "noscore" misbehave in the way their names say;
    # "scoresbusy" answers every action but "get" as "ok" does; "manyscores"
    # answers with 15 MiB of score entries, "morescores" with 600 of them,
    # "longmessage" with a 100 KiB message, "trickle" with a byte a second;
    # "rowsN" answers as "ok" does, but with N score entries.

    def hiscore(self, scenario, form, entry):
        for field in ("score", "medals"):
            if field in form:
                try:
                    doc = decipher_text(form[field]).decode("utf-8")
                    entry["doc"] = doc
                    root = ET.fromstring(doc)
                    entry["root"] = root.tag
                    entry["attrs"] = list(root.attrib.items())
                    entry["children"] = [[c.tag, list(c.attrib.items())] for c in root]
                except Exception as error:  # recorded for the test to see
                    entry["error"] = repr(error)
        log_entry(entry)
        action = form.get("action", "")
        if scenario == "message":
            self.send_body(200, xml_reply("<hiscore><message>Server busy</message></hiscore>"))
        elif scenario == "both":
            self.send_body(200, xml_reply(
                "<hiscore><message>Try later</message><protocolError>field x is bad</protocolError></hiscore>"))
        elif scenario == "garbage":
            self.send_body(200, b"this is not xml")
        elif scenario == "badlogin":
            self.send_body(200, xml_reply(
                "<hiscore><message>Wrong password</message>"
                "<protocolError>hiscore.error.invalidUsernameOrPassword</protocolError></hiscore>"))
        elif scenario == "missingtype":
            self.send_body(200, xml_reply(
                "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>"))
        elif scenario == "status500":
            self.send_body(500, xml_reply("<hiscore><score/></hiscore>"))
        elif scenario == "stall":
            threading.Event().wait()
        elif scenario == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(17 << 20))
            self.end_headers()
            block = b"<hiscore>" + b" " * 65527
            for _ in range((17 << 20) // len(block)):
                self.wfile.write(block)
        elif scenario in ("manyscores", "morescores"):
            entry = (b"<score rank=\"1\" score=\"900\" name=\"Flood\" data=\"d\" serverData=\"s\" ver=\"1.0\" "
                     b"guid=\"" + b"ab" * 16 + b"\" anonymous=\"false\"/>")
            count = (15 << 20) // len(entry) if scenario == "manyscores" else 600
            self.send_body(200, b"<?xml version=\"1.0\"?>\n<hiscore><scores>" + entry * count + b"</scores></hiscore>")
        elif scenario == "longmessage":
            self.send_body(200, b"<?xml version=\"1.0\"?>\n<hiscore><message>" + b"m" * (100 << 10) +
                           b"</message></hiscore>")
        elif scenario == "trickle":
            self.trickle(1000, 200)
        elif scenario == "truncated":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<hiscore><scores>")
            self.close_connection = True
        elif scenario == "scoresbusy" and action == "get":
            self.send_body(200, xml_reply("<hiscore><message>Server busy</message></hiscore>"))
        elif scenario == "noscore":
            self.send_body(200, xml_reply("<hiscore></hiscore>"))
        elif action == "tables":
            self.send_body(200, xml_reply(
                "<hiscore><tables><table table=\"daily\" name=\"Today\"/>"
                "<table table=\"all\" name=\"All time\"/></tables></hiscore>"))
        elif action == "get" and scenario.startswith("rows") and scenario[4:].isdigit():
            # "rowsN": N entries, "gardener01" first with 1000 points, each next
            # 10 fewer; every third one anonymous.
            text = "<hiscore><scores>"
            for i in range(1, int(scenario[4:]) + 1):
                text += ("<score rank=\"%d\" score=\"%d\" name=\"gardener%02d\" data=\"\" serverData=\"\" "
                         "ver=\"1.0\" guid=\"%032x\" anonymous=\"%s\"/>") % (
                    i, 1010 - 10 * i, i, i, "true" if i % 3 == 0 else "false")
            text += "</scores></hiscore>"
            self.send_body(200, xml_reply(text))
        elif action == "get":
            user = form.get("username", "")
            top = "top-%s-%s" % (form.get("type", ""), form.get("table", ""))
            rows = [
                (1, 900, top, "d1", "s1", "1.0", "aa" * 16, "false", False),
                (2, 700, "Bea", "", "", "1.0", "bb" * 16, "true", False),
                (3, 500, user or "Cid", "d3", "", "1.1", "cc" * 16, "false", bool(user)),
            ]
            text = "<hiscore><scores>"
            for rank, score, name, data, server, ver, guid, anon, account in rows:
                text += ("<score rank=\"%d\" score=\"%d\" name=\"%s\" data=\"%s\" serverData=\"%s\" "
                         "ver=\"%s\" guid=\"%s\" anonymous=\"%s\"%s/>") % (
                    rank, score, name, data, server, ver, guid, anon, " account=\"true\"" if account else "")
            text += "</scores></hiscore>"
            self.send_body(200, xml_reply(text))
        elif action == "submit":
            self.send_body(200, xml_reply("<hiscore><score rank=\"4\"/></hiscore>"))
        elif action == "medals":
            self.send_body(200, xml_reply("<hiscore><medals/></hiscore>"))
        else:
            self.send_body(200, xml_reply("<hiscore><protocolError>unknown action</protocolError></hiscore>"))


def main():
    global KEYTEXT, LOG_PATH
    args = sys.argv[1:]
    tls = None
    while args:
        flag = args.pop(0)
        if flag == "--tls":
            tls = (args.pop(0), args.pop(0))
        elif flag == "--key":
            KEYTEXT = args.pop(0)
        elif flag == "--log":
            LOG_PATH = args.pop(0)
        else:
            raise SystemExit("unknown argument " + flag)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    spare = socket.socket()
    spare.bind(("127.0.0.1", 0))
    closed_port = spare.getsockname()[1]
    spare.close()
    sys.stdout.write("%d %d %d\n" % (os.getpid(), server.server_address[1], closed_port))
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
