#!/usr/bin/python3
"""An HTTP/1.1 origin on 127.0.0.1 that serves a directory through one link of a
bandwidth that follows a schedule, as a slow or changing network does.

    throttleserver.py DIR [--schedule=KBIT:SECONDS,...,KBIT] [--fail=GLOB...] [--log=FILE]
                          [--http10]

Prints the port it listens on, one line, then serves until it is killed.

Every response body, of every connection, draws on one token bucket: together they
never go faster than the link. The schedule gives the link's rate in kbit/s and for
how long, in turn; its clock starts with the first request, and its last rate holds
(default: one rate of 8000). Byte ranges and keep-alive are served as a CDN would.

    GET /_rate/KBIT      sets the link's rate from now on, the schedule left behind
    --fail=GLOB          paths that match (fnmatch, e.g. "/v0_*.ts") answer 404
    --log=FILE           each request: seconds since the first, the path, the bytes
                         sent, and every second the rate then, as "rate KBIT"
    --http10             an older origin's way: HTTP/1.0, a connection for each
                         request (no keep-alive), the body written 16 KiB at a time

A rate of 0 holds every byte: a dead link that keeps its connections open.
"""
import asyncio
import fnmatch
import mimetypes
import os
import sys
import time
import urllib.parse

CHUNK = 4096
OLD_CHUNK = 16384


class Link:
    """The token bucket: bytes flow at the rate of the moment, in slices of 20 ms."""

    def __init__(self, schedule, chunk):
        self.chunk = chunk  # the largest write: a burst at least this large
        self.schedule = schedule  # [(kbit, seconds)], the last one's seconds ignored
        self.fixed = None  # a rate set by /_rate, which ends the schedule
        self.start = None
        self.tokens = 0.0
        self.last = None
        self.lock = asyncio.Lock()

    def elapsed(self):
        if self.start is None:
            self.start = time.monotonic()
        return time.monotonic() - self.start

    def kbit(self):
        if self.fixed is not None:
            return self.fixed
        at = self.elapsed()
        for rate, seconds in self.schedule[:-1]:
            if at < seconds:
                return rate
            at -= seconds
        return self.schedule[-1][0]

    async def take(self, size):
        # One sender at a time takes from the bucket; the others queue behind it, so
        # that concurrent downloads share the link instead of each having all of it.
        async with self.lock:
            while True:
                now = time.monotonic()
                rate = self.kbit() * 1000 / 8  # bytes a second
                if self.last is not None:
                    # At most 50 ms of tokens saved up: a burst no longer than that.
                    self.tokens = min(self.tokens + (now - self.last) * rate, max(rate / 20, self.chunk))
                self.last = now
                if self.tokens >= size:
                    self.tokens -= size
                    return
                await asyncio.sleep(0.02)


def parse_schedule(text):
    schedule = []
    for part in text.split(","):
        rate, _, seconds = part.partition(":")
        schedule.append((float(rate), float(seconds or 0)))
    return schedule


class Origin:
    def __init__(self, root, schedule, fail, log, old):
        self.root = os.path.realpath(root)
        self.old = old
        self.chunk = OLD_CHUNK if old else CHUNK
        self.link = Link(schedule, self.chunk)
        self.fail = fail
        self.log = log

    def note(self, line):
        if self.log:
            self.log.write(f"{self.link.elapsed():.3f} {line}\n")
            self.log.flush()

    async def report_rate(self):
        while True:
            if self.link.start is not None:
                self.note(f"rate {self.link.kbit():g}")
            await asyncio.sleep(1)

    async def serve(self, reader, writer):
        try:
            while await self.answer(reader, writer):
                pass
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            writer.close()

    async def answer(self, reader, writer):
        request = await reader.readline()
        if not request:
            return False
        headers = {}
        while True:
            line = await reader.readline()
            if line in (b"\r\n", b"\n", b""):
                break
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        try:
            method, target, _ = request.decode("latin-1").split(" ", 2)
        except ValueError:
            return False
        path = urllib.parse.unquote(urllib.parse.urlsplit(target).path)
        keep = headers.get("connection", "").lower() != "close" and not self.old

        if path.startswith("/_rate/"):
            self.link.elapsed()
            self.link.fixed = float(path[len("/_rate/"):])
            self.note(f"rate {self.link.fixed:g}")
            await self.respond(writer, 200, b"", keep)
            return keep

        file = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if (any(fnmatch.fnmatch(path, glob) for glob in self.fail)
                or not file.startswith(self.root + os.sep) or not os.path.isfile(file)):
            self.note(f"{path} 404")
            await self.respond(writer, 404, b"", keep)
            return keep

        size = os.path.getsize(file)
        first, last, status = 0, size - 1, 200
        ranged = headers.get("range", "")
        if ranged.startswith("bytes="):
            start, _, end = ranged[6:].split(",")[0].partition("-")
            if start:
                first = int(start)
                last = min(int(end), size - 1) if end else size - 1
            else:
                first = max(size - int(end), 0)
            if first >= size:
                await self.respond(writer, 416, b"", keep,
                                   [f"Content-Range: bytes */{size}"])
                return keep
            status = 206
        extra = ["Accept-Ranges: bytes"]
        if status == 206:
            extra.append(f"Content-Range: bytes {first}-{last}/{size}")
        kind = mimetypes.guess_type(file)[0] or "application/octet-stream"
        if file.endswith(".m3u8"):
            kind = "application/vnd.apple.mpegurl"
        extra.append(f"Content-Type: {kind}")
        length = last - first + 1
        await self.respond(writer, status, None, keep, extra, length)
        sent = 0
        if method != "HEAD":
            with open(file, "rb") as body:
                body.seek(first)
                while sent < length:
                    data = body.read(min(self.chunk, length - sent))
                    await self.link.take(len(data))
                    writer.write(data)
                    await writer.drain()
                    sent += len(data)
        self.note(f"{path} {sent}")
        return keep

    async def respond(self, writer, status, body, keep, extra=(), length=None):
        reason = {200: "OK", 206: "Partial Content", 404: "Not Found",
                  416: "Range Not Satisfiable"}[status]
        lines = [f"HTTP/1.{0 if self.old else 1} {status} {reason}",
                 f"Content-Length: {len(body) if body is not None else length}",
                 "Connection: " + ("keep-alive" if keep else "close"), *extra]
        writer.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        if body:
            writer.write(body)
        await writer.drain()


async def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    schedule, fail, log, old = [(8000.0, 0.0)], [], None, False
    for option in options:
        name, _, value = option.partition("=")
        if name == "--schedule":
            schedule = parse_schedule(value)
        elif name == "--fail":
            fail.append(value)
        elif name == "--http10":
            old = True
        elif name == "--log":
            log = open(value, "a", buffering=1)
        else:
            sys.exit(__doc__)
    origin = Origin(args[0], schedule, fail, log, old)
    server = await asyncio.start_server(origin.serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    asyncio.get_running_loop().create_task(origin.report_rate())
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
