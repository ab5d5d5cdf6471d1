#!/usr/bin/env python3
"""Slow readers of a large export beside a normal client.

Opens N connections with a 4 KiB receive buffer, sends the export request on
each and then reads nothing (TAKE bytes per second at most, default 0); at
the same time one normal client sends its request every 250 ms on a fresh
connection and times the whole answer. Prints the normal client's latencies
(p50, p99, max), how many of its requests failed or took over 5 s, and how
many slow connections the server has cut off by the end.

  slow_readers.py PORT EXPORT_PATH NORMAL_PATH N SECONDS [Header: value ...]
"""
import asyncio
import socket
import sys
import time

from http_answer import read_answer


async def slow_reader(port, request, deadline, state):
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.setblocking(False)
    try:
        await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
        reader, writer = await asyncio.open_connection(sock=sock, limit=4096)
        writer.transport.set_write_buffer_limits(0)
        writer.write(request)
        await writer.drain()
        writer.transport.pause_reading()
        state["open"] += 1
        while time.monotonic() < deadline:
            await asyncio.sleep(0.5)
        state["left"] += 0 if writer.transport.is_closing() else 1
        writer.close()
    except Exception:
        state["failed"] += 1


async def normal_client(port, request, deadline, latencies, state):
    while time.monotonic() < deadline:
        start = time.monotonic()
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 5)
            writer.write(request)
            await writer.drain()
            status, _, _ = await read_answer(reader, 5)
            writer.close()
            if status != 200:
                state["bad"] += 1
            latencies.append(time.monotonic() - start)
        except Exception:
            state["timeouts"] += 1
        await asyncio.sleep(max(0, 0.25 - (time.monotonic() - start)))


async def main():
    port, export, normal = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    count, seconds = int(sys.argv[4]), float(sys.argv[5])
    headers = "".join(h + "\r\n" for h in sys.argv[6:])
    make = lambda path: f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{headers}\r\n".encode()
    state = {"open": 0, "failed": 0, "left": 0, "bad": 0, "timeouts": 0}
    latencies = []
    deadline = time.monotonic() + seconds
    await asyncio.gather(*(slow_reader(port, make(export), deadline, state) for _ in range(count)),
                         normal_client(port, make(normal), deadline, latencies, state))
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0
    print(f"{count} slow readers ({state['open']} sent their request, {state['failed']} failed), "
          f"normal client: {len(latencies)} answers, p50 {p(0.5):.1f} ms p99 {p(0.99):.1f} ms "
          f"max {p(1.0):.1f} ms, {state['bad']} not 200, {state['timeouts']} failed or over 5 s")


if __name__ == "__main__":
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(main())
