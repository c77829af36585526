#!/usr/bin/env python3
"""Serves the page folder on 127.0.0.1 as a static host that knows the build's .br and .gz files.

  web/serve.py FOLDER PORT   (PORT 0 takes a free one; the line printed names it)

A file asked for is sent as its .br or .gz twin, with Content-Encoding, when the browser accepts
that encoding and the twin is there; otherwise as it is. Every answer has an ETag, and the page
and its service worker are sent with Cache-Control: no-cache, so a new build is seen at once.
It serves the folder's files and nothing else: no path that leaves the folder, through '..' or
a link, no folder's listing (a folder is its index.html or nothing), a 400 to a malformed path,
and a connection that has not sent its whole request within 10 s is closed.
"""
import errno
import http.server
import os
import posixpath
import socket
import sys
import threading
import urllib.parse

# Python's table lacks these, or names them in ways browsers refuse for a manifest.
TYPES = {
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.js': 'text/javascript',
    '.html': 'text/html; charset=utf-8',
}
# The better encoding first.
ENCODINGS = [('br', '.br'), ('gzip', '.gz')]
# What a browser must ask the server about every time: the files that name all the others.
REVALIDATED = {'index.html', 'sw.js'}
# A request's line and headers must all be in by then.
REQUEST_TIMEOUT_S = 10
LISTEN_QUEUE = 128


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


class Refused(Exception):
    """A request answered with an error: its status and reason."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status


def folder_file(root, request_path):
    """The real path of the file request_path names in the folder root (a real path), or Refused.

    The path is decoded strictly; a NUL, a backslash or a segment '..' is malformed. A folder
    stands for its index.html. The file's real path, links followed, must lie inside root."""
    path = urllib.parse.urlsplit(request_path).path
    try:
        path = urllib.parse.unquote(path, errors='strict')
    except UnicodeDecodeError:
        raise Refused(400, 'Malformed path') from None
    segments = path.split('/')
    if not path.startswith('/') or '\0' in path or '\\' in path or '..' in segments:
        raise Refused(400, 'Malformed path')
    relative = posixpath.normpath(path).lstrip('/')
    candidate = os.path.join(root, relative) if relative not in ('', '.') else root
    if os.path.isdir(candidate):
        if not path.endswith('/'):
            raise Refused(301, path + '/')
        candidate = os.path.join(candidate, 'index.html')
    real = os.path.realpath(candidate)
    if os.path.commonpath([root, real]) != root:
        raise Refused(403, 'Outside the folder')
    if not os.path.isfile(real):
        raise Refused(404, 'File not found')
    return real


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    root = None  # the folder's real path, set by main

    def handle_one_request(self):
        # A request still incomplete when the time is up has its connection shut; the socket's
        # own time-out alone would let a byte every few seconds hold it for ever.
        timer = threading.Timer(REQUEST_TIMEOUT_S, self.give_up)
        timer.daemon = True
        timer.start()
        self.request_timer = timer
        try:
            super().handle_one_request()
        finally:
            timer.cancel()

    def give_up(self):
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def parse_request(self):
        ok = super().parse_request()
        # Headers in: the answer takes what time it takes.
        self.request_timer.cancel()
        return ok

    def send_head(self):
        try:
            path = folder_file(self.root, self.path)
        except Refused as refused:
            if refused.status == 301:
                self.send_response(301)
                self.send_header('Location', str(refused))
                self.send_header('Content-Length', '0')
                self.end_headers()
            else:
                self.send_error(refused.status, str(refused))
            return None
        allowed = accepted(self.headers.get('Accept-Encoding'))
        sent, encoding = path, None
        for name, suffix in ENCODINGS:
            if name in allowed and os.path.isfile(path + suffix):
                sent, encoding = path + suffix, name
                break
        try:
            body = open(sent, 'rb')
        except OSError:
            self.send_error(404, 'File not found')
            return None
        stat = os.fstat(body.fileno())
        tag = '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size, '-' + encoding if encoding else '')
        headers = [('ETag', tag), ('Vary', 'Accept-Encoding'),
                   ('Last-Modified', self.date_time_string(int(stat.st_mtime)))]
        if os.path.basename(path) in REVALIDATED:
            headers.append(('Cache-Control', 'no-cache'))
        # The answer to a revalidation (a service worker's, a reload's) of an unchanged file.
        match = self.headers.get('If-None-Match')
        if match and tag in [part.strip() for part in match.split(',')]:
            body.close()
            self.send_response(304)
            for header in headers:
                self.send_header(*header)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Content-Length', str(stat.st_size))
        for header in headers:
            self.send_header(*header)
        self.end_headers()
        return body


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = LISTEN_QUEUE


def main():
    if len(sys.argv) != 3:
        print('usage: web/serve.py FOLDER PORT', file=sys.stderr)
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    Handler.root = os.path.realpath(folder)
    try:
        server = Server(('127.0.0.1', port), Handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f'Port {port} on 127.0.0.1 is in use: serve on another with SERVE_PORT, '
                  f'e.g. make serve SERVE_PORT={8081 if port == 8080 else 8080}', file=sys.stderr)
            return 1
        raise
    print(f'Serving {Handler.root} at http://127.0.0.1:{server.server_address[1]}/ '
          '(Ctrl+C to stop)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
