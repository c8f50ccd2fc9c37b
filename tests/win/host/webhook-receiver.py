#!/usr/bin/env python3
"""A webhook receiver for Alertmanager, on a free loopback port: every POST's JSON body goes,
one line each, to LOG. The port it listens on is written to PORTFILE once it listens.
Usage: webhook-receiver.py LOG PORTFILE"""
import http.server
import json
import sys

log_path, port_path = sys.argv[1], sys.argv[2]


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        try:
            line = json.dumps(json.loads(body))
        except ValueError:
            self.send_response(400)
            self.end_headers()
            return
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")
        self.send_response(200)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Receiver)
with open(port_path, "w", encoding="utf-8") as f:
    f.write(str(server.server_port))
server.serve_forever()
