#!/usr/bin/python3
"""A catalogue server in a hostile hand: it replays a real exchange, with mutations.

    hostileserver.py record HOST:PORT FILE
        A proxy to a real server (plain text, no TLS) that records each connection's
        packets: as each connection ends, FILE is rewritten (as JSON) with every
        conversation ended so far, in the order they ended.
    hostileserver.py replay FILE SEED SENT_DIR STEP [FIRST]
        Plays the server's side of the recorded conversations, numbering its
        connections from FIRST rounds of conversations on (0 unless given): connection n gets
        conversation n % (their number). The first connections sweep the first 2 KB:
        each round of conversations is closed STEP bytes later than the one before,
        from 0. After that, each gets one fault that random.Random(SEED + n) chooses
        (see mutate()): runs whose seeds are closer than their number of connections
        share faults. What it sent is kept in SENT_DIR/n.bin.

Both print the port they listen on (127.0.0.1), one line, then serve until killed.
A conversation is the list of the server's turns: turn 0 is sent on connecting,
turn i after the client's i-th packet (an empty turn for packets that have no answer).
"""
import asyncio
import json
import os
import random
import struct
import sys
import threading


async def read_packet(reader):
    header = await reader.readexactly(4)
    return header + await reader.readexactly(int.from_bytes(header[:3], "little"))


def packets_of(data):
    """Cuts the bytes of a turn into the packets they hold (a cut one last)."""
    packets, at = [], 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 3], "little") + 4
        packets.append(data[at:at + length])
        at += length
    return packets


def error_packet(seq):
    payload = b"\xff" + struct.pack("<H", 1317) + b"#70100" + b"Query execution was interrupted"
    return struct.pack("<I", len(payload))[:3] + bytes([seq & 0xFF]) + payload


def mutate(turns, rng):
    """One fault in the server's side of a conversation; returns the turns and the
    number of bytes after which the connection is closed (None: never)."""
    turns = [bytearray(t) for t in turns]
    cells = [(t, i) for t, turn in enumerate(turns) for i in range(len(packets_of(turn)))]
    total = sum(len(t) for t in turns)
    kind = rng.choice(["close", "close", "length", "sequence", "byte", "bytes", "error",
                       "lenenc", "drop", "oversized"])
    if kind == "close" or not cells:
        # Closed at a byte offset, mostly within the first 2 KB.
        return turns, rng.randrange(0, min(total, 2048) + 1), kind
    t, i = rng.choice(cells)
    packets = packets_of(turns[t])
    p = bytearray(packets[i])
    if kind == "length":
        p[0:3] = rng.randrange(0, 1 << 24).to_bytes(3, "little")
    elif kind == "sequence":
        p[3] = rng.randrange(256)
    elif kind == "byte" and len(p) > 4:
        p[rng.randrange(4, len(p))] = rng.randrange(256)
    elif kind == "bytes" and len(p) > 4:
        for _ in range(rng.randrange(1, 8)):
            p[rng.randrange(4, len(p))] = rng.randrange(256)
    elif kind == "lenenc" and len(p) > 5:
        # A length-encoded integer where one was: claims far more than follows.
        at = rng.randrange(4, len(p))
        p[at:at + 1] = bytes([rng.choice([0xfb, 0xfc, 0xfd, 0xfe])]) + bytes(
            rng.randrange(256) for _ in range(8))
        p[0:3] = (len(p) - 4).to_bytes(3, "little")
    elif kind == "error":
        # An error packet among the rows, as a server that gives up part-way sends.
        p = bytearray(error_packet(p[3])) + p
    elif kind == "drop":
        p = bytearray()
    elif kind == "oversized":
        # A packet that says it is as long as a packet can be, and is not.
        p[0:3] = b"\xff\xff\xff"
    packets[i] = bytes(p)
    turns[t] = bytearray(b"".join(packets))
    return turns, None, kind


async def record(upstream, path):
    host, port = upstream.rsplit(":", 1)
    conversations = []

    async def serve(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection(host, int(port))
        turns = [bytearray()]

        async def down():
            while True:
                data = await server_reader.read(65536)
                if not data:
                    break
                turns[-1] += data
                client_writer.write(data)
                await client_writer.drain()
            client_writer.close()

        async def up():
            try:
                while True:
                    packet = await read_packet(client_reader)
                    # The answer to this packet begins a turn of its own; give the
                    # server's answer to the one before time to arrive whole first.
                    await asyncio.sleep(0.05)
                    turns.append(bytearray())
                    server_writer.write(packet)
                    await server_writer.drain()
            except (asyncio.IncompleteReadError, ConnectionError):
                server_writer.close()

        await asyncio.gather(down(), up())
        conversations.append(turns)
        with open(path + ".part", "w") as f:
            json.dump([[bytes(t).hex() for t in c] for c in conversations], f)
        os.replace(path + ".part", path)

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


async def replay(path, seed, sent_dir, step, first):
    with open(path) as f:
        conversations = [[bytes.fromhex(t) for t in c] for c in json.load(f)]
    count = first * len(conversations)

    async def serve(reader, writer):
        nonlocal count
        n = count
        count += 1
        conversation = conversations[n % len(conversations)]
        offset = n // len(conversations) * step
        if offset < 2048:
            turns, close_after = conversation, offset
        else:
            turns, close_after, _ = mutate(conversation, random.Random(seed + n))
        sent = bytearray()

        async def send(data):
            if close_after is not None and len(sent) + len(data) >= close_after:
                data = data[:close_after - len(sent)]
                sent.extend(data)
                writer.write(data)
                await writer.drain()
                raise ConnectionError("closed on purpose")
            sent.extend(data)
            writer.write(data)
            await writer.drain()

        try:
            await send(bytes(turns[0]))
            for turn in turns[1:]:
                await read_packet(reader)
                await send(bytes(turn))
            # Past the recording: the client gets nothing more, and the connection
            # stays open until it gives up.
            await reader.read()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()
            # Whole or not there: the test reads it as soon as it appears.
            with open(f"{sent_dir}/{n}.part", "wb") as f:
                f.write(sent)
            os.replace(f"{sent_dir}/{n}.part", f"{sent_dir}/{n}.bin")

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def exit_with_parent():
    """Ends the server when the test that started it ends, however it ends: its end of
    our standard input closes then."""
    def watch():
        sys.stdin.buffer.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


if __name__ == "__main__":
    exit_with_parent()
    if sys.argv[1] == "record":
        asyncio.run(record(sys.argv[2], sys.argv[3]))
    else:
        asyncio.run(replay(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]),
                           int(sys.argv[6]) if len(sys.argv) > 6 else 0))
