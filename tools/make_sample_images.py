#!/usr/bin/env python3
"""Writes the sample image set: five placeholder files named like the pedal's firmware
images, for building, running and testing the updater without real firmware.

The files are NOT firmware. Each begins with a plain text label and continues with
pseudo-random bytes, so a pedal that received one would hold nothing it could run.
The output is the same on every run and every Python 3 (SHA-256 in counter mode from a
fixed seed; no use of the `random` module, whose streams are not promised to stay).

    python3 tools/make_sample_images.py [OUTPUT_FOLDER]      (default: resources/)
"""

import hashlib
import sys
from pathlib import Path

SEED = b"tarq-updater sample images v1"

# name -> size in bytes. Each fits its flash region (in brackets); most are not a multiple
# of the 4096-byte packet, so the last packet of a region is short; PRESET is exactly three
# packets, so that case is covered too.
SIZES = {
    "BOOT": 102_343,        # [0x023000 = 143,360]
    "FS": 2_621_447,        # [0x315000 = 3,231,744], several 1 MiB digest chunks
    "MAIN": 409_633,        # [0x081000 = 528,384]
    "MAININFO": 3_371,      # [0x001000 = 4,096]
    "PRESET": 12_288,       # [0x004000 = 16,384]
}


def pseudo_random_bytes(name: str, count: int) -> bytes:
    out = bytearray()
    counter = 0
    while len(out) < count:
        block = hashlib.sha256(SEED + b"/" + name.encode("ascii") + counter.to_bytes(8, "big")).digest()
        out += block
        counter += 1
    return bytes(out[:count])


def image(name: str, size: int) -> bytes:
    # The label, then every byte value once (so the set always holds 0x00..0xFF, the SysEx
    # framing bytes F0 and F7 among them), then the pseudo-random rest.
    label = f"PLACEHOLDER IMAGE - NOT FIRMWARE - {name}\n".encode("ascii")
    head = label + bytes(range(256))
    if size < len(head):
        raise ValueError(f"{name}: {size} bytes is too small for the label")
    data = head + pseudo_random_bytes(name, size - len(head))
    assert len(data) == size and len(set(data)) == 256
    return data


def main() -> int:
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources"
    folder.mkdir(parents=True, exist_ok=True)
    for name, size in SIZES.items():
        path = folder / f"{name}.BIN"
        data = image(name, size)
        path.write_bytes(data)
        print(f"{path}  {size:>9} bytes  md5 {hashlib.md5(data).hexdigest()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
