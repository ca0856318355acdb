"""The pedal's flash regions as the program has them: read from flashMap in
protocol/DeviceFirmData.h, so the end-to-end tests never keep a copy of their own.

REGIONS maps each image's name (as its file is named, without .BIN) to the (address, size) of
its region, in flashMap's order."""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "protocol", "DeviceFirmData.h")

_ROW = re.compile(r'\{\s*"(\w+)",\s*(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+),\s*"(\w+)",\s*(\d+),\s*(\d+)\s*\},')


def _read(path):
    text = open(path, encoding="utf-8").read()
    body = re.search(r"inline constexpr FlashRegion flashMap\[\] = \{\n(.*?)\n\};", text, re.S)
    if not body:
        raise RuntimeError("no flashMap in %s" % path)
    regions = {}
    for line in body.group(1).splitlines():
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        m = _ROW.fullmatch(line)
        if not m or m.group(4) in regions:
            raise RuntimeError("flashMap row not understood in %s: %s" % (path, line))
        regions[m.group(4)] = (int(m.group(2), 16), int(m.group(3), 16))
    if not regions:
        raise RuntimeError("flashMap in %s has no region" % path)
    return regions


REGIONS = _read(HEADER)
