#!/usr/bin/python3
"""A TCP proxy on 127.0.0.1 that puts one fault between a client and a real server.

    faultproxy.py [--listen=ADDRESS] HOST:PORT FAULT [FAULT...]

Listens on ADDRESS (127.0.0.1 unless given; any 127.x.y.z will do, for a host name
that a certificate does not name). Prints the port it listens on, one line, then serves until it is killed. The n-th
connection gets the n-th FAULT; connections past the list get the last one. Prints a
line "accepted N" as it takes the n-th connection, before its fault.

    pass      forward both ways
    down      close the connection at once, without a byte, as a port whose server
              is down but still reached (a proxy or a load balancer in front) does
    silent    accept the connection and never answer
    stall:N   forward, but hold the server's bytes after the first N, connection open
    cut:N     forward the server's first N bytes, then close both sides
    stall:query, cut:query
              the same from the moment the client sends the catalogue's query
              ("select movie_name..."), once logged in; needs a connection without TLS
    plain     forward, with the MySQL greeting's TLS capability bit cleared, as a
              man in the middle who wants to read the traffic would
"""
import asyncio
import sys

CLIENT_SSL = 0x0800


def strip_tls(greeting: bytes) -> bytes:
    # Header (4 bytes), protocol version (1), server version (NUL-terminated),
    # connection id (4), scramble (8), filler (1), then the low capability bytes.
    at = greeting.index(b"\0", 5) + 1 + 4 + 8 + 1
    caps = int.from_bytes(greeting[at:at + 2], "little") & ~CLIENT_SSL
    return greeting[:at] + caps.to_bytes(2, "little") + greeting[at + 2:]


class Query:
    """Set once the client has sent the catalogue's query."""

    def __init__(self):
        self.sent = asyncio.Event()

    def watch(self, data):
        if b"select movie_name" in data:
            self.sent.set()
        return data


async def pump(reader, writer, limit=None, cut=False, first=None, watch=None, query=None):
    sent = 0
    try:
        while True:
            read = asyncio.ensure_future(reader.read(65536))
            if query is not None:
                # The reply to the query is the first thing held back.
                held = asyncio.ensure_future(query.sent.wait())
                await asyncio.wait({read, held}, return_when=asyncio.FIRST_COMPLETED)
                if query.sent.is_set():
                    read.cancel()
                    if cut:
                        break
                    await asyncio.Event().wait()
                held.cancel()
            data = await read
            if not data:
                break
            if first is not None:
                data, first = first(data), None
            if watch is not None:
                data = watch(data)
            if limit is not None and sent + len(data) >= limit:
                writer.write(data[: limit - sent])
                await writer.drain()
                if cut:
                    break
                await asyncio.Event().wait()  # hold it open, forever
            writer.write(data)
            await writer.drain()
            sent += len(data)
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main():
    args = sys.argv[1:]
    listen = "127.0.0.1"
    if args and args[0].startswith("--listen="):
        listen = args.pop(0).split("=", 1)[1]
    host, port = args[0].rsplit(":", 1)
    faults = args[1:] or ["pass"]
    count = 0
    held = []

    async def serve(client_reader, client_writer):
        nonlocal count
        fault = faults[min(count, len(faults) - 1)]
        count += 1
        print("accepted", count, flush=True)
        kind, _, arg = fault.partition(":")
        if kind == "silent":
            held.append(client_writer)
            return
        if kind == "down":
            client_writer.close()
            return
        server_reader, server_writer = await asyncio.open_connection(host, int(port))
        at_query = kind in ("stall", "cut") and arg == "query"
        limit = int(arg) if kind in ("stall", "cut") and not at_query else None
        first = strip_tls if kind == "plain" else None
        query = Query() if at_query else None
        down = pump(server_reader, client_writer, limit, kind == "cut", first, query=query)
        up = pump(client_reader, server_writer, watch=query.watch if query else None)
        await asyncio.gather(down, up)
        server_writer.close()
        client_writer.close()

    server = await asyncio.start_server(serve, listen, 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
