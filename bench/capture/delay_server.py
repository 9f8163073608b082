#!/usr/bin/env python3
"""A static file server that answers every request after a fixed delay, the
way a server across a network does. HTTP/1.1 with keep-alive, any number of
connections at once (asyncio), files kept in memory after the first read.

    delay_server.py ROOT PORT DELAY_MS
"""
import asyncio
import os
import sys
import urllib.parse

root = os.path.realpath(sys.argv[1])
port = int(sys.argv[2])
delay = float(sys.argv[3]) / 1000.0
cache = {}
types = {".html": "text/html", ".htm": "text/html", ".jpg": "image/jpeg", ".gif": "image/gif"}


def body_of(path):
    full = os.path.realpath(os.path.join(root, path.lstrip("/")))
    if not (full == root or full.startswith(root + os.sep)) or not os.path.isfile(full):
        return None, None
    body = cache.get(full)
    if body is None:
        with open(full, "rb") as f:
            body = f.read()
        cache[full] = body
    return body, types.get(os.path.splitext(full)[1].lower(), "application/octet-stream")


async def handle(reader, writer):
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            keep = True
            while True:
                h = await reader.readline()
                if h in (b"\r\n", b"\n", b""):
                    break
                if h.lower().startswith(b"connection:") and b"close" in h.lower():
                    keep = False
            parts = line.decode("latin-1").split()
            if len(parts) < 2:
                break
            path = urllib.parse.unquote(parts[1].split("?", 1)[0])
            if delay > 0:
                await asyncio.sleep(delay)
            body, ctype = body_of(path)
            if body is None:
                msg = b"not found"
                writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n%s"
                             % (len(msg), msg))
            else:
                writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                             % (ctype.encode(), len(body)))
                writer.write(body)
            await writer.drain()
            if not keep:
                break
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", port, backlog=256)
    async with server:
        await server.serve_forever()


asyncio.run(main())
