#!/usr/bin/env python3
"""Mixed keep-alive load for the soak benchmark: reads and customer creates.

Opens CONNECTIONS keep-alive connections to 127.0.0.1:PORT, spread over
PROCESSES client processes (one asyncio loop each, so that the client is
not the bottleneck), and keeps every connection busy for SECONDS: each
request is a create (POST of one customer with an address) with probability
WRITE_SHARE, else the read READ_PATH. Writes a JSON summary to OUT:
answers and failures by kind and status, latency percentiles by kind, and
the acknowledged creates (Cust Sid and the address sent), which the caller
checks in the database afterwards.

  soak_load.py PORT TOKEN READ_PATH CONNECTIONS SECONDS WRITE_SHARE PROCESSES OUT
"""
import asyncio
import json
import multiprocessing
import random
import re
import sys
import time

from http_answer import read_answer

SID = re.compile(rb'"Cust Sid":"([0-9]+)"')


def request_bytes(method, path, token, body=b""):
    head = (f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nvor-auth-token: {token}\r\n"
            "Accept: application/json\r\n")
    if body:
        head += f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
    return head.encode() + b"\r\n" + body


async def one_connection(args, worker, index, deadline, result):
    rng = random.Random(worker * 1000 + index)
    read_request = request_bytes("GET", args["read_path"], args["token"])
    reader = writer = None
    n = 0
    while time.monotonic() < deadline:
        if writer is None:
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", args["port"])
            except OSError:
                result["errors"]["connect"] = result["errors"].get("connect", 0) + 1
                await asyncio.sleep(0.1)
                continue
        write = rng.random() < args["write_share"]
        if write:
            n += 1
            last = f"Soak{worker}x{index}x{n}"
            address = f"{n} Soak Street {worker}-{index}"
            body = json.dumps({"Customers": [{
                "Sbs No": "1", "First Name": "Soak", "Last Name": last, "Active": "1",
                "Address1": address, "ZIP": "12345"}]}, separators=(",", ":")).encode()
            request = request_bytes("POST", "/v1/rest/customer", args["token"], body)
        else:
            request = read_request
        kind = "write" if write else "read"
        start = time.monotonic()
        try:
            writer.write(request)
            await writer.drain()
            status, reason, answer = await read_answer(reader, deadline + 30 - time.monotonic())
        except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError, ValueError,
                IndexError) as e:
            key = f"{kind} {type(e).__name__}"
            result["errors"][key] = result["errors"].get(key, 0) + 1
            writer.close()
            reader = writer = None
            continue
        result[kind].append((time.monotonic() - start) * 1000)
        key = f"{kind} {status}"
        result["statuses"][key] = result["statuses"].get(key, 0) + 1
        if write and status == 201:
            found = SID.search(answer)
            if found:
                result["created"].append([found.group(1).decode(), address])
            else:
                result["errors"]["201 without Cust Sid"] = result["errors"].get(
                    "201 without Cust Sid", 0) + 1
        elif status >= 300 and len(result["failures"]) < 5:
            result["failures"].append(
                f"{kind} {status} \"{reason}\" {answer[:100].decode(errors='replace')}")
    if writer is not None:
        writer.close()


def worker_main(args, worker, connections, queue):
    result = {"read": [], "write": [], "statuses": {}, "errors": {}, "created": [],
              "failures": []}
    deadline = time.monotonic() + args["seconds"]

    async def run():
        await asyncio.gather(*(one_connection(args, worker, i, deadline, result)
                               for i in range(connections)))

    asyncio.run(run())
    queue.put(result)


def percentile(values, q):
    return values[min(len(values) - 1, int(q * len(values)))] if values else 0.0


def main():
    port, token, read_path, connections, seconds, share, processes, out = sys.argv[1:9]
    args = {"port": int(port), "token": token, "read_path": read_path,
            "seconds": float(seconds), "write_share": float(share)}
    connections, processes = int(connections), int(processes)
    queue = multiprocessing.Queue()
    workers = []
    for w in range(processes):
        share_of = connections // processes + (1 if w < connections % processes else 0)
        p = multiprocessing.Process(target=worker_main, args=(args, w, share_of, queue))
        p.start()
        workers.append(p)
    results = [queue.get() for _ in workers]
    for p in workers:
        p.join()
    total = {"read": [], "write": [], "statuses": {}, "errors": {}, "created": [], "failures": []}
    for r in results:
        for key in ("read", "write", "created", "failures"):
            total[key] += r[key]
        for key in ("statuses", "errors"):
            for name, count in r[key].items():
                total[key][name] = total[key].get(name, 0) + count
    summary = {"statuses": total["statuses"], "errors": total["errors"],
               "failures": total["failures"][:5], "created": total["created"]}
    for kind in ("read", "write"):
        values = sorted(total[kind])
        summary[kind] = {"answers": len(values), "p50": percentile(values, 0.5),
                         "p99": percentile(values, 0.99), "max": values[-1] if values else 0.0}
    with open(out, "w") as f:
        json.dump(summary, f)


if __name__ == "__main__":
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    main()
