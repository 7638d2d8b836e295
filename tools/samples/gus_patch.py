"""Reads Gravis UltraSound patches (.pat), the format of the freepats set: the header, then
for each wave its 96-byte description and its sample data (8 or 16 bits, signed or
unsigned, little-endian). Nothing is rendered: the recording is returned as stored.

    for wave in read_patch("/usr/share/midi/freepats/Drum_000/073_Guiro_1_Short.pat"):
        print(wave.name, wave.rate, len(wave.audio))
"""

import struct
from collections import namedtuple

import numpy as np

Wave = namedtuple("Wave", "name rate root_hz audio")

MAGIC = (b"GF1PATCH110\0", b"GF1PATCH100\0")
HEADER = 239   # patch header (129), the instrument's (63) and its layer's (47)
WAVE_HEADER = 96

MODE_16BIT = 0x01
MODE_UNSIGNED = 0x02


def read_patch(path):
    """The waves of the patch's first instrument, each as float64 at full scale 1.0."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER or data[:12] not in MAGIC:
        raise ValueError("%s: not a GUS patch" % path)
    count = struct.unpack_from("<H", data, 85)[0]
    waves = []
    pos = HEADER
    for _ in range(count):
        if pos + WAVE_HEADER > len(data):
            raise ValueError("%s: wave header past the end" % path)
        name = data[pos:pos + 7].split(b"\0")[0].decode("latin-1").strip()
        size = struct.unpack_from("<I", data, pos + 8)[0]
        rate = struct.unpack_from("<H", data, pos + 20)[0]
        root = struct.unpack_from("<I", data, pos + 30)[0] / 1000.0
        modes = data[pos + 55]
        body = data[pos + WAVE_HEADER:pos + WAVE_HEADER + size]
        if len(body) != size or rate == 0:
            raise ValueError("%s: wave %r is cut short or has no rate" % (path, name))
        if modes & MODE_16BIT:
            kind, scale = ("<u2", 32768.0) if modes & MODE_UNSIGNED else ("<i2", 32768.0)
        else:
            kind, scale = ("u1", 128.0) if modes & MODE_UNSIGNED else ("i1", 128.0)
        whole = len(body) - len(body) % np.dtype(kind).itemsize
        x = np.frombuffer(body[:whole], dtype=kind).astype(np.float64)
        if modes & MODE_UNSIGNED:
            x -= scale
        waves.append(Wave(name, rate, root, x / scale))
        pos += WAVE_HEADER + size
    return waves
