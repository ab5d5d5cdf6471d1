"""Reading HTTP/1.1 answers on a keep-alive connection, for the load scripts.

Imported by the scripts beside it (Python puts a script's own folder first on
its path); not run on its own.
"""
import asyncio


async def read_answer(reader, remaining):
    """One whole answer from the asyncio stream reader: (status, reason, body).

    The header must arrive within remaining seconds; the body (Content-Length
    or chunked) is read to its end. Raises what the reader raises, and
    ValueError for a status line or length that is not a number.
    """
    head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), remaining)
    status_line = head.split(b"\r\n", 1)[0].split(b" ", 2)
    status = int(status_line[1])
    reason = status_line[2].decode(errors="replace") if len(status_line) > 2 else ""
    length, chunked, body = 0, False, b""
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        name = name.strip().lower()
        if name == b"content-length":
            length = int(value.strip())
        elif name == b"transfer-encoding" and b"chunked" in value.lower():
            chunked = True
    if chunked:
        parts = []
        while True:
            size = int((await reader.readuntil(b"\r\n")).strip(), 16)
            parts.append((await reader.readexactly(size + 2))[:-2])
            if size == 0:
                break
        body = b"".join(parts)
    elif length:
        body = await reader.readexactly(length)
    return status, reason, body
