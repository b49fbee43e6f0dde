#!/usr/bin/env python3
"""Writes the HTML bodies of the demo mail into a folder, one file per
distinct body, for bench/compare-html-render.sh to compare the message view's
drawing with a browser's on the mail users meet first.

    bench/demo-html.py [BUILD_DIR] [OUT_DIR] [--newsletters]

Starts the local service (BUILD_DIR/ondrel_service) on a free loopback port
with the demo data and a throw-away password, signs in, reads every folder of
every mailbox and writes OUT_DIR/<name>.html (default
$TMPDIR/ondrel-demo-html). With --newsletters, only the first message of each
newsletter sender. Needs only Python 3's standard library.
"""
import hashlib
import json
import os
import re
import secrets
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    newsletters_only = "--newsletters" in sys.argv[1:]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args[0] if args else os.path.join(top, "build"))
    out = os.path.abspath(args[1] if len(args) > 1 else os.path.join(tempfile.gettempdir(), "ondrel-demo-html"))
    service = os.path.join(build, "ondrel_service")
    if not os.access(service, os.X_OK):
        sys.exit(f"demo-html: {service} is not built")
    os.makedirs(out, exist_ok=True)

    port = free_port()
    password = secrets.token_urlsafe(12)
    process = subprocess.Popen([service, "--port", str(port), "--seed", "demo", "--demo-password", password],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}"

    def call(method, path, body=None, token=None):
        request = urllib.request.Request(base + path, method=method,
                                         data=json.dumps(body).encode() if body is not None else None)
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.load(answer)

    try:
        for _ in range(100):
            try:
                session = call("POST", "/v1/auth/login-password", {"email": "demo@ondrel.test", "password": password})
                break
            except OSError:
                time.sleep(0.1)
        else:
            sys.exit("demo-html: the service did not answer")
        token = session["token"]
        bodies, senders, read = set(), set(), 0
        for account in call("GET", "/v1/dashboard/mail/accounts", token=token)["data"]:
            folders = call("GET", f"/v1/dashboard/mail/accounts/{account['id']}/folders", token=token)["data"]
            for folder in folders:
                cursor = None
                while True:
                    query = "?cursor=" + urllib.parse.quote(cursor) if cursor else ""
                    page = call("GET", f"/v1/dashboard/mail/folders/{folder['id']}/messages{query}", token=token)
                    for row in page["data"]:
                        if newsletters_only and (row.get("category") != "newsletters"
                                                 or row["from_address"] in senders):
                            continue
                        read += 1
                        html = call("GET", f"/v1/dashboard/mail/messages/{row['id']}", token=token).get("body_html")
                        if not html:
                            continue
                        digest = hashlib.sha1(html.encode()).hexdigest()[:10]
                        if digest in bodies:
                            continue
                        bodies.add(digest)
                        senders.add(row["from_address"])
                        stem = re.sub(r"[^a-z0-9]+", "-", row["from_address"].split("<")[-1].lower()).strip("-")
                        with open(os.path.join(out, f"{stem}-{digest}.html"), "w", encoding="utf-8") as file:
                            file.write(html)
                    cursor = page.get("next_cursor")
                    if not cursor:
                        break
        print(f"{len(bodies)} HTML bodies of {read} messages read, in {out}")
    finally:
        process.terminate()
        process.wait(timeout=10)


if __name__ == "__main__":
    main()
