#!/usr/bin/env python3
"""Reference for the reply benchmark: a related-keyword reply turned into its rows with
Python's standard library only (percent-decoding, UTF-8 -> GBK, one regular expression per
field). Reads the reply from the file named on the command line; prints the real and the CPU
seconds taken (reading the file excluded) and the number of rows on one line."""
import re
import sys
import time
import urllib.parse

FIELDS = [
    (rb'word":"(.*?)",', True),
    (rb'impression":"(.*?)"', False),
    (rb'click":"(.*?)"', False),
    (rb'ctr":"(.*?)"', False),
    (rb'cvr":"(.*?)"', False),
    (rb'avgPrice":"(.*?)"', False),
    (rb'competition":"(.*?)"', False),
]
HUNDREDTHS = {2, 3, 4}


def hundredths(value):
    try:
        return "%.13g" % (float(value) * 0.01)
    except ValueError:
        return "0"


def rows_of(reply):
    decoded = urllib.parse.unquote_to_bytes(reply).decode("utf-8", "replace")
    gbk = decoded.encode("gbk", "replace")
    columns = []
    for index, (pattern, bold) in enumerate(FIELDS):
        values = re.findall(pattern, gbk, re.IGNORECASE)
        if bold:
            values = [v.replace(b"<b>", b"").replace(b"<\\/b>", b"") for v in values]
        if index in HUNDREDTHS:
            values = [hundredths(v.decode("ascii", "replace")).encode() for v in values]
        columns.append(values)
    count = len(columns[0])
    return [[str(n + 1).encode()] + [c[n] if n < len(c) else b"" for c in columns]
            for n in range(count)]


def main():
    with open(sys.argv[1], "rb") as f:
        reply = f.read()
    started, cpu_started = time.perf_counter(), time.process_time()
    rows = rows_of(reply)
    print("%.4f %.4f %d" % (time.perf_counter() - started, time.process_time() - cpu_started,
                            len(rows)))


if __name__ == "__main__":
    main()
