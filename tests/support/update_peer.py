"""An update server on 127.0.0.1 for SlipRenew's tests: update_peer.py ROOT

Serves the files below ROOT and prints "port N" once listening. A path's first part can
ask for a misbehaving server, the rest naming the file as usual:
  /drip/...      headers at once, then one byte of the body every two seconds
  /short/...     HTTP/1.0 without Content-Length; a file under CLIENT/ or SQL/ is cut to
                 half its bytes and the connection closed
  /redirect/...  302 to the same path on 127.0.0.2, another host
"""
import http.server
import os
import sys
import time

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = self.path.split('/', 2)
        mode = parts[1] if len(parts) > 2 and parts[1] in ('drip', 'short', 'redirect') else ''
        rest = '/' + parts[2] if mode else self.path
        if mode == 'redirect':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.2:%d%s' % (self.server.server_port, rest))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        path = os.path.join(root, rest.lstrip('/'))
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        body = open(path, 'rb').read()
        if mode == 'short':
            self.protocol_version = 'HTTP/1.0'
            self.send_response(200)
            self.end_headers()
            if '/CLIENT/' in rest or '/SQL/' in rest:
                body = body[:len(body) // 2]
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if mode == 'drip':
            for b in body:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(2)
        else:
            self.wfile.write(body)


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print('port %d' % server.server_port, flush=True)
server.serve_forever()
