#!/usr/bin/env python3
"""A link to an X server as a distant one would be: relays TCP connections on 127.0.0.1:PORT to
the server's unix socket, each byte delivered a fixed delay after it came in each way, and at most
RATE bytes a second each way. Counts the bytes each way and adds a line "to_server from_server"
of the counts so far to COUNTS at each SIGUSR1, and ends at SIGTERM. Only the loopback address is
listened on.
   slow_link.py PORT SOCKET DELAY_MS RATE_BYTES COUNTS     (RATE_BYTES 0: no limit)"""
import asyncio
import signal
import sys
import time

port, socket_path, delay, rate, counts_path = (int(sys.argv[1]), sys.argv[2],
                                               float(sys.argv[3]) / 1000, float(sys.argv[4]),
                                               sys.argv[5])
counts = {"to_server": 0, "from_server": 0}


async def pump(reader, writer, name):
    # Each chunk goes out once its delay has passed and the chunks before it have gone through
    # the link at its rate.
    queue = asyncio.Queue()
    free_at = 0.0

    async def deliver():
        while True:
            due, chunk = await queue.get()
            if chunk is None:
                writer.close()
                return
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(chunk)
            await writer.drain()

    sender = asyncio.create_task(deliver())
    try:
        while True:
            chunk = await reader.read(65536)
            if not chunk:
                break
            counts[name] += len(chunk)
            now = time.monotonic()
            free_at = max(free_at, now) + (len(chunk) / rate if rate > 0 else 0)
            await queue.put((max(now + delay, free_at + delay), chunk))
    except ConnectionError:
        pass
    await queue.put((0, None))
    await sender


async def relay(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_unix_connection(socket_path)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer, "to_server"),
                         pump(server_reader, client_writer, "from_server"),
                         return_exceptions=True)


def write_counts():
    with open(counts_path, "a") as f:
        f.write(f"{counts['to_server']} {counts['from_server']}\n")


async def main():
    server = await asyncio.start_server(relay, "127.0.0.1", port)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGUSR1, write_counts)
    async with server:
        await stop.wait()
    # The connections' tasks end with the process, unreported.
    loop.set_exception_handler(lambda loop, context: None)


asyncio.run(main())
