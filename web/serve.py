#!/usr/bin/env python3
"""Serves the page folder on 127.0.0.1 as a static host that knows the build's .br and .gz files.

  web/serve.py FOLDER PORT   (PORT 0 takes a free one; the line printed names it)

A file asked for is sent as its .br or .gz twin, with Content-Encoding, when the browser accepts
that encoding and the twin is there; otherwise as it is. Nothing else differs from Python's plain
static server.
"""
import email.utils
import errno
import http.server
import os
import sys

# Python's table lacks these, or names them in ways browsers refuse for a manifest.
TYPES = {
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.js': 'text/javascript',
    '.html': 'text/html; charset=utf-8',
}
# The better encoding first.
ENCODINGS = [('br', '.br'), ('gzip', '.gz')]


def accepted(header):
    """The encodings an Accept-Encoding header allows (q=0 forbids one)."""
    names = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        q = params.strip()
        if q.startswith('q=') and q[2:].strip() in ('0', '0.0', '0.00', '0.000'):
            continue
        names.add(name.strip().lower())
    return names


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        if os.path.isfile(path):
            allowed = accepted(self.headers.get('Accept-Encoding'))
            for encoding, suffix in ENCODINGS:
                if encoding in allowed and os.path.isfile(path + suffix):
                    return self.send_encoded(path, path + suffix, encoding)
        return super().send_head()

    def send_encoded(self, path, twin, encoding):
        try:
            body = open(twin, 'rb')
        except OSError:
            return super().send_head()
        modified = int(os.stat(path).st_mtime)
        # The answer to a revalidation (a service worker's, a reload's) of an unchanged file.
        since = self.headers.get('If-Modified-Since')
        if since:
            try:
                unchanged = email.utils.parsedate_to_datetime(since).timestamp() >= modified
            except (TypeError, ValueError, IndexError, OverflowError):
                unchanged = False
            if unchanged:
                body.close()
                self.send_response(304)
                self.send_header('Vary', 'Accept-Encoding')
                self.end_headers()
                return None
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', encoding)
        self.send_header('Content-Length', str(os.fstat(body.fileno()).st_size))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Last-Modified', self.date_time_string(modified))
        self.end_headers()
        return body


def main():
    if len(sys.argv) != 3:
        print('usage: web/serve.py FOLDER PORT', file=sys.stderr)
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    os.chdir(folder)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f'Port {port} on 127.0.0.1 is in use: serve on another with SERVE_PORT, '
                  f'e.g. make serve SERVE_PORT={8081 if port == 8080 else 8080}', file=sys.stderr)
            return 1
        raise
    print(f'Serving {os.getcwd()} at http://127.0.0.1:{server.server_address[1]}/ '
          '(Ctrl+C to stop)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
