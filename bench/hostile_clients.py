#!/usr/bin/env python3
"""Hostile clients against a running server, for bench/hostile_clients_bench.sh.

  hostile_clients.py slow-bodies PORT TOKEN SECONDS [--with-token]
      Four slow bodies (two chunked, two announcing 16 MiB), one byte every
      0.5 s each, reopened whenever the server closes one, while a client
      creates a customer every second. Prints the creates' statuses and how
      often the server closed a slow body.

  hostile_clients.py tls-stall PORT PID COUNT ADDRESSES
      COUNT connections (from ADDRESSES loopback addresses in turn) that send
      a TLS ClientHello and then nothing. Prints the server's resident memory
      (VmRSS of PID) before, its peak while they stall, and 3 s after they
      are closed, and how many the server had closed meanwhile.

  hostile_clients.py one-address PORT COUNT SECONDS
      COUNT keep-alive connections from 127.0.0.2, each sending a GET without
      a token every 4 s (reopened when the server closes one), while a client
      on 127.0.0.1 asks every 0.5 s. Prints how often the ordinary client was
      answered and how many of the COUNT the server answered in the last round.
"""
import json
import select
import selectors
import socket
import ssl
import sys
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def read_answer(sock, timeout):
    """The status of one answer (header and Content-Length body), or None."""
    sock.settimeout(timeout)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                return None
            data += chunk
        head, rest = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        while len(rest) < length:
            chunk = sock.recv(65536)
            if not chunk:
                return None
            rest += chunk
        return int(head.split(b" ")[1])
    except (OSError, ValueError, IndexError):
        return None


def slow_bodies(port, token, seconds, with_token):
    auth = f"vor-auth-token: {token}\r\n" if with_token else ""
    heads = [
        f"POST /v1/rest/customer HTTP/1.1\r\nHost: x\r\n{auth}Accept: application/json\r\n"
        f"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
    ] * 2 + [
        f"POST /v1/rest/customer HTTP/1.1\r\nHost: x\r\n{auth}Accept: application/json\r\n"
        f"Content-Type: application/json\r\nContent-Length: 16777216\r\n\r\n",
    ] * 2
    pieces = [b"1\r\n{\r\n"] * 2 + [b"{"] * 2

    def open_slow(i):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(heads[i].encode())
        return s

    slow = [open_slow(i) for i in range(4)]
    closed_by_server = 0
    statuses = {}
    writer = None
    start = time.monotonic()
    next_post = start
    next_byte = start
    n = 0
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_byte:
            next_byte += 0.5
            for i in range(4):
                try:
                    # Anything the server sent (its answer) means it is done with it.
                    readable, _, _ = select.select([slow[i]], [], [], 0)
                    if readable and not slow[i].recv(65536, socket.MSG_PEEK):
                        raise OSError("closed")
                    slow[i].sendall(pieces[i])
                except OSError:
                    closed_by_server += 1
                    slow[i].close()
                    slow[i] = open_slow(i)
        if now >= next_post:
            next_post += 1.0
            n += 1
            body = json.dumps({"Customers": [{
                "Sbs No": "1", "First Name": "Hostile", "Last Name": f"Bench{n}-{int(start)}",
                "Active": "1", "Address1": f"{n} Bench Road", "ZIP": "12345"}]},
                              separators=(",", ":")).encode()
            request = (f"POST /v1/rest/customer HTTP/1.1\r\nHost: x\r\nvor-auth-token: {token}\r\n"
                       "Accept: application/json\r\nContent-Type: application/json\r\n"
                       f"Content-Length: {len(body)}\r\n\r\n").encode() + body
            status = None
            for _ in range(2):  # a keep-alive connection the server closed meanwhile
                try:
                    if writer is None:
                        writer = socket.create_connection(("127.0.0.1", port))
                    writer.sendall(request)
                    status = read_answer(writer, 10)
                except OSError:
                    status = None
                if status is not None:
                    break
                if writer is not None:
                    writer.close()
                writer = None
            statuses[str(status)] = statuses.get(str(status), 0) + 1
        time.sleep(0.05)
    for s in slow:
        s.close()
    print(json.dumps({"creates": statuses, "slow_bodies_closed_by_server": closed_by_server}))


def client_hello():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname="127.0.0.1")
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def tls_stall(port, pid, count, addresses):
    hello = client_hello()
    before = rss_kib(pid)
    conns = []
    start = time.monotonic()
    for i in range(count):
        s = socket.socket()
        s.setblocking(True)
        try:
            s.bind((f"127.0.0.{2 + i % addresses}", 0))
            s.connect(("127.0.0.1", port))
            s.sendall(hello)
            conns.append(s)
        except OSError:
            s.close()
    opened = time.monotonic() - start
    peak = rss_kib(pid)
    # Sampled for 3 s after the last one was sent: within both the old
    # listener's header deadline (10 s) and the new handshake deadline (5 s)
    # for most of them.
    end = time.monotonic() + 3
    while time.monotonic() < end:
        peak = max(peak, rss_kib(pid))
        time.sleep(0.1)
    closed = 0
    for s in conns:
        s.setblocking(False)
        try:
            while s.recv(65536):
                pass
            closed += 1  # end of stream
        except BlockingIOError:
            pass  # still open
        except OSError:
            closed += 1
    for s in conns:
        s.close()
    time.sleep(3)
    after = rss_kib(pid)
    print(json.dumps({"count": count, "addresses": addresses, "opened_s": round(opened, 2),
                      "rss_before_mib": round(before / 1024, 1),
                      "rss_peak_mib": round(peak / 1024, 1),
                      "rss_after_close_mib": round(after / 1024, 1),
                      "closed_by_server_within_3s": closed}))


def one_address(port, count, seconds):
    request = b"GET /v1/rest/customer HTTP/1.1\r\nHost: x\r\n\r\n"
    selector = selectors.DefaultSelector()
    conns = [None] * count
    answered_in_round = [False] * count

    def reopen(i):
        s = socket.socket()
        try:
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", port))
        except OSError:
            s.close()
            return None
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ, i)
        return s

    def drop(i):
        if conns[i] is not None:
            selector.unregister(conns[i])
            conns[i].close()
            conns[i] = None

    for i in range(count):
        conns[i] = reopen(i)
    start = time.monotonic()
    next_round = start
    next_ask = start
    asked = answered = 0
    last_round_answered = 0
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_round:
            next_round += 4
            last_round_answered = sum(answered_in_round)
            answered_in_round = [False] * count
            for i in range(count):
                if conns[i] is None:
                    conns[i] = reopen(i)
                if conns[i] is None:
                    continue
                try:
                    conns[i].send(request)
                except OSError:
                    drop(i)
        if now >= next_ask:
            next_ask += 0.5
            asked += 1
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
                    c.sendall(request)
                    if read_answer(c, 5) is not None:
                        answered += 1
            except OSError:
                pass
        for key, _ in selector.select(timeout=0.05):
            i = key.data
            try:
                data = conns[i].recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data:
                answered_in_round[i] = True
            else:
                drop(i)
    for i in range(count):
        drop(i)
    print(json.dumps({"connections": count, "ordinary_asked": asked,
                      "ordinary_answered": answered,
                      "held_connections_answered_last_round": last_round_answered}))


def main():
    mode = sys.argv[1]
    if mode == "slow-bodies":
        slow_bodies(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), "--with-token" in sys.argv)
    elif mode == "tls-stall":
        tls_stall(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif mode == "one-address":
        one_address(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
