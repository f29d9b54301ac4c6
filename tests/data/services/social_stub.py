#!/usr/bin/env python3
"""A stand-in for the social service's REST interface and web host, on
127.0.0.1 only, for the social module's tests. Started like
loopback_server.py: it prints "PID PORT CLOSED_PORT" once it listens and runs
until it is killed.

usage: social_stub.py --apikey KEY --secret SECRET [--secret SECRET ...]
                      [--uid UID] [--tls CERT KEY] [--log FILE] [--pictures DIR]

REST requests: POST /rest/SCENARIO/restserver.php, as a form or as
multipart/form-data. Every request is checked before it is answered:
  - "sig" must be the MD5 (hashlib) of the sorted key=value pairs of every
    other field followed by one of the secrets given,
  - "api_key" must be KEY, "v" must be "1.0",
  - "call_id" must be a number above every call id seen so far.
A failed check is answered with an "error_response" (104 bad signature,
101 bad API key, 100 bad parameter) and logged with "refused".

SCENARIO: "ok" answers the method (below); "stall" never answers;
"refuse" closes the connection without a reply; "status500" answers 500 with
a valid reply; "truncated" announces more than it sends; "notxml" answers 200
with plain text; "oversize" sends 17 MB; "nested" sends 200000 nested
elements; "errorN" answers an error_response with code N.

Methods answered by "ok": Auth.expireSession, Fql.query (three friends with
the fields the query names), Fql.multiquery (a feed), Photos.upload and
stream.publish. Picture addresses ("pic_small") are whole addresses of the
stub's own /pictures/.

Web host: GET /pictures/NAME serves DIR/NAME; GET /login.php redirects to the
"next" address with the session as escaped JSON, /login.php?fail=1 to
"cancel_url"; GET /logout.php redirects to "next".

Log: one JSON line per REST request: "scenario", "fields" ([name, value]
pairs, multipart fields included), "files" ([header filename, hex data]),
"sig_ok", "refused" (the reason or ""), "ctype", "multipart".
"""
import hashlib
import json
import os
import socket
import ssl
import sys
import threading
from email import policy
from email.parser import BytesParser
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, urlsplit

API_KEY = None
SECRETS = []
UID = "1001"
LOG_PATH = None
PICTURES = None
BASE = ""  # the stub's own address, for picture addresses
STATE_LOCK = threading.Lock()
LAST_CALL_ID = [0]

FRIENDS = [
    {"uid": "2001", "name": "Ada Brook", "pic_small": "/pictures/ada.jpg", "first_name": "Ada"},
    {"uid": "2002", "name": "Bo Reed", "pic_small": "/pictures/bo.jpg", "first_name": "Bo"},
    {"uid": "2003", "name": "Cy Fern", "pic_small": "/pictures/cy.jpg", "first_name": "Cy"},
]


def log_entry(entry):
    if not LOG_PATH:
        return
    with STATE_LOCK:
        with open(LOG_PATH, "a") as f:
            f.write(json.dumps(entry) + "\n")


def xml_text(value):
    return (value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def reply(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + body).encode("utf-8")


def error_reply(code, message):
    return reply("<error_response><error_code>%d</error_code><error_msg>%s</error_msg>"
                 "<request_args list=\"true\"/></error_response>" % (code, xml_text(message)))


def signature(fields):
    text = "".join("%s=%s" % (k, v) for k, v in sorted(fields) if k != "sig")
    return [hashlib.md5((text + s).encode("latin-1")).hexdigest() for s in SECRETS]


def read_multipart(ctype, body):
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + ctype.encode("latin-1") + b"\r\n\r\n" + body)
    fields, files = [], []
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        if filename is not None:
            files.append([filename, data.hex(), part.get_content_type()])
        elif name is not None:
            fields.append([name, data.decode("latin-1")])
    return fields, files


def feed_reply():
    def user(uid, name, pic):
        return "<user><uid>%s</uid><name>%s</name><pic_small>%s</pic_small></user>" % (uid, name, pic)

    def stream(actor, message, created, caption=None):
        att = "<attachment><caption>%s</caption></attachment>" % caption if caption else "<attachment/>"
        return ("<stream_post><post_id>%s_1</post_id><actor_id>%s</actor_id><message>%s</message>%s"
                "<created_time>%s</created_time></stream_post>" % (actor, actor, message, att, created))

    friends = "".join(user(f["uid"], f["name"], BASE + f["pic_small"]) for f in FRIENDS)
    streams = (stream("2001", "Planted roses", "1260000300") + stream("2002", "", "1260000200", "A medal") +
               stream("2001", "older row", "1260000100"))
    return reply(
        "<Fql_multiquery_response list=\"true\">"
        "<fql_result><name>friends</name><fql_result_set list=\"true\">%s</fql_result_set></fql_result>"
        "<fql_result><name>streams</name><fql_result_set list=\"true\">%s</fql_result_set></fql_result>"
        "</Fql_multiquery_response>" % (friends, streams))


def friends_reply(query):
    # "SELECT a,b FROM user WHERE ..." names the fields.
    fields = query[len("SELECT "):query.index(" FROM ")].split(",") if query.startswith("SELECT ") else []
    rows = ""
    for f in FRIENDS:
        values = dict(f, pic_small=BASE + f["pic_small"])
        rows += "<user>" + "".join("<%s>%s</%s>" % (k, xml_text(values.get(k, "")), k) for k in fields) + "</user>"
    return reply("<Fql_query_response list=\"true\">%s</Fql_query_response>" % rows)


class Handler(BaseHTTPRequestHandler):
    server_version = "socialstub"
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        self.broken = False
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.broken = True
        super().setup()

    def handle(self):
        if self.broken:
            return
        try:
            super().handle()
        except (ssl.SSLError, ConnectionError):
            pass

    def send_body(self, code, body, ctype="text/xml; charset=utf-8", headers=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        query = dict(parse_qsl(parts.query, keep_blank_values=True))
        if parts.path.startswith("/pictures/") and PICTURES:
            name = os.path.basename(parts.path[len("/pictures/"):])
            path = os.path.join(PICTURES, name)
            if name and os.path.isfile(path):
                with open(path, "rb") as f:
                    self.send_body(200, f.read(), "image/jpeg")
                return
            self.send_body(404, b"no such picture", "text/plain")
        elif parts.path == "/login.php":
            if query.get("fail") or query.get("api_key") != API_KEY:
                target = query.get("cancel_url", "")
            else:
                session = json.dumps({"session_key": "stub-session-key", "uid": int(UID), "expires": 0,
                                      "secret": SECRETS[0] if SECRETS else "", "sig": "0"},
                                     separators=(",", ":"))
                target = query.get("next", "") + "?session=" + quote(session, safe="")
            self.send_body(302, b"", "text/plain", [("Location", target)])
        elif parts.path == "/logout.php":
            self.send_body(302, b"", "text/plain", [("Location", query.get("next", ""))])
        elif parts.path.startswith("/connect/"):
            self.send_body(200, b"<html><body>done</body></html>", "text/html")
        else:
            self.send_body(404, b"no such page", "text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        parts = urlsplit(self.path)
        segments = parts.path.strip("/").split("/")
        if len(segments) != 3 or segments[0] != "rest" or segments[2] != "restserver.php":
            self.send_body(404, b"no such route", "text/plain")
            return
        scenario = segments[1]
        ctype = self.headers.get("Content-Type", "")
        multipart = ctype.startswith("multipart/form-data")
        files = []
        if multipart:
            try:
                fields, files = read_multipart(ctype, body)
            except Exception as error:  # reported to the test through the log
                fields = []
                files = [["unreadable", repr(error), ""]]
        else:
            fields = parse_qsl(body.decode("latin-1"), keep_blank_values=True, encoding="latin-1")
        form = dict(fields)
        refused = ""
        sig_ok = form.get("sig", "") in signature(fields)
        with STATE_LOCK:
            try:
                call_id = int(form.get("call_id", ""))
            except ValueError:
                call_id = -1
            if not sig_ok:
                refused = "sig"
            elif form.get("api_key") != API_KEY:
                refused = "api_key"
            elif form.get("v") != "1.0":
                refused = "v"
            elif call_id <= LAST_CALL_ID[0]:
                refused = "call_id"
            else:
                LAST_CALL_ID[0] = call_id
        log_entry({"scenario": scenario, "fields": fields, "files": files, "sig_ok": sig_ok,
                   "refused": refused, "ctype": ctype, "multipart": multipart,
                   "names": [name for name, _ in fields]})
        if refused == "sig":
            self.send_body(200, error_reply(104, "Incorrect signature"))
            return
        if refused == "api_key":
            self.send_body(200, error_reply(101, "Invalid API key"))
            return
        if refused:
            self.send_body(200, error_reply(100, "Invalid parameter"))
            return
        self.answer(scenario, form)

    def answer(self, scenario, form):
        if scenario == "stall":
            threading.Event().wait()
        elif scenario == "refuse":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif scenario == "truncated":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<Fql_query_resp")
            self.wfile.flush()
            self.close_connection = True
        elif scenario == "notxml":
            self.send_body(200, b"this is not xml at all", "text/plain")
        elif scenario == "oversize":
            size = 17 << 20
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = b" " * 65536
            for _ in range(size // len(block)):
                self.wfile.write(block)
        elif scenario in ("manyfriends", "morefriends"):
            row = "<user><uid>7</uid><name>Flood</name><pic_small>http://x/p.jpg</pic_small></user>"
            count = (15 << 20) // len(row) if scenario == "manyfriends" else 6000
            self.send_body(200, reply("<Fql_query_response list=\"true\">" + row * count +
                                      "</Fql_query_response>"))
        elif scenario == "nested":
            depth = 100000
            self.send_body(200, reply("<Fql_query_response>" + "<a>" * depth + "</a>" * depth +
                                      "</Fql_query_response>"))
        elif scenario.startswith("error"):
            self.send_body(200, error_reply(int(scenario[5:]), "stub error"))
        elif scenario == "status500":
            self.send_body(500, self.method_reply(form))
        else:
            self.send_body(200, self.method_reply(form))

    def method_reply(self, form):
        method = form.get("method", "")
        if method == "Auth.expireSession":
            return reply("<Auth_expireSession_response>1</Auth_expireSession_response>")
        if method == "Fql.query":
            return friends_reply(form.get("query", ""))
        if method == "Fql.multiquery":
            json.loads(form.get("queries", ""))  # must be JSON; a failure answers nothing
            return feed_reply()
        if method == "Photos.upload":
            return reply("<photos_upload_response><pid>1</pid></photos_upload_response>")
        if method == "stream.publish":
            json.loads(form["attachment"]) if "attachment" in form else None
            return reply("<stream_publish_response>1001_1</stream_publish_response>")
        return error_reply(3, "Unknown method")


def main():
    global API_KEY, UID, LOG_PATH, PICTURES, BASE
    args = sys.argv[1:]
    tls = None
    while args:
        flag = args.pop(0)
        if flag == "--apikey":
            API_KEY = args.pop(0)
        elif flag == "--secret":
            SECRETS.append(args.pop(0))
        elif flag == "--uid":
            UID = args.pop(0)
        elif flag == "--tls":
            tls = (args.pop(0), args.pop(0))
        elif flag == "--log":
            LOG_PATH = args.pop(0)
        elif flag == "--pictures":
            PICTURES = args.pop(0)
        else:
            raise SystemExit("unknown argument " + flag)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    BASE = "%s://127.0.0.1:%d" % ("https" if tls else "http", server.server_address[1])
    spare = socket.socket()
    spare.bind(("127.0.0.1", 0))
    closed_port = spare.getsockname()[1]
    spare.close()
    sys.stdout.write("%d %d %d\n" % (os.getpid(), server.server_address[1], closed_port))
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
