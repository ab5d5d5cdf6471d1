#!/usr/bin/env python3
"""Keep-alive load that counts answers per connection.

Opens N connections to 127.0.0.1:PORT at once; each sends one GET, waits for
the whole answer (Content-Length or chunked), and sends the next, for the
given time. Prints the answers per connection (min, median, max, how many
connections got none), the total, and latency percentiles. wrk alone hides a
connection that never gets an answer; this does not.

  keepalive_load.py PORT PATH CONNECTIONS SECONDS [Header: value ...]
"""
import asyncio
import statistics
import sys
import time

from http_answer import read_answer


async def one_connection(port, request, deadline, counts, latencies, index, statuses, failures):
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
    except Exception:
        failures["connect"] += 1
        return
    try:
        while time.monotonic() < deadline:
            start = time.monotonic()
            writer.write(request)
            await writer.drain()
            status, _, _ = await read_answer(reader, deadline + 5 - time.monotonic())
            latencies.append(time.monotonic() - start)
            counts[index] += 1
            statuses[status] = statuses.get(status, 0) + 1
    except asyncio.TimeoutError:
        failures["timeout"] += 1
    except Exception:
        failures["closed"] += 1
    finally:
        writer.close()


async def main():
    port, path, connections, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    headers = "".join(h + "\r\n" for h in sys.argv[5:])
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{headers}\r\n".encode()
    counts = [0] * connections
    latencies = []
    statuses = {}
    failures = {"connect": 0, "timeout": 0, "closed": 0}
    deadline = time.monotonic() + seconds
    await asyncio.gather(*(one_connection(port, request, deadline, counts, latencies, i,
                                          statuses, failures)
                           for i in range(connections)))
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0
    print(f"{connections} connections, {seconds:.0f} s: answers {sum(counts)}, per connection "
          f"min {min(counts)} median {statistics.median(counts):.0f} max {max(counts)}, "
          f"connections without an answer {sum(1 for c in counts if c == 0)}; "
          f"latency p50 {p(0.5):.1f} ms p99 {p(0.99):.1f} ms; statuses "
          + ",".join(f"{k}:{v}" for k, v in sorted(statuses.items()))
          + f"; failed connects {failures['connect']}, timeouts {failures['timeout']}, "
          f"closed {failures['closed']}")


if __name__ == "__main__":
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(main())
