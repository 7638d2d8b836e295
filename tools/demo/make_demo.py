#!/usr/bin/env python3
"""Writes the demo groove: eight bars of samba in 2/4 for the default kit, as a standard MIDI
file (format 0, 480 ticks per quarter note, 96 BPM). Run from anywhere:

    python3 tools/demo/make_demo.py resources/demo/samba.mid
"""
import struct
import sys

TICKS = 480
SIXTEENTH = TICKS // 4
BPM = 96

# Keys of the default kit: surdo, kick, tamborim, low and high pandeiro, shaker, two cuícas.
SURDO, KICK, TAMB, PAN_LOW, PAN_HIGH, SHAKER, CUICA_HI, CUICA_LO = 36, 38, 40, 41, 43, 45, 47, 48

# One 2/4 bar is eight sixteenths. Each line: key, then velocity per sixteenth (0 = rest).
BAR_A = {
    SURDO:    [70, 0, 0, 0, 118, 0, 0, 0],         # light on 1, the answer on 2
    KICK:     [90, 0, 0, 0, 0, 0, 0, 60],
    TAMB:     [100, 0, 80, 90, 0, 85, 0, 95],       # teleco-teco
    PAN_LOW:  [85, 0, 0, 0, 85, 0, 0, 0],
    PAN_HIGH: [0, 60, 70, 0, 0, 60, 70, 0],
    SHAKER:   [95, 50, 60, 55, 95, 50, 60, 55],
    CUICA_HI: [0, 0, 0, 0, 0, 0, 0, 0],
    CUICA_LO: [0, 0, 0, 0, 0, 0, 0, 0],
}
BAR_B = dict(BAR_A)
BAR_B.update({
    TAMB:     [100, 0, 80, 0, 90, 0, 85, 0],
    CUICA_HI: [0, 0, 0, 90, 0, 0, 100, 0],
    CUICA_LO: [95, 0, 0, 0, 0, 80, 0, 0],
})
BARS = [BAR_A, BAR_B] * 4


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track_data():
    events = []  # (tick, order, bytes)
    for bar_index, bar in enumerate(BARS):
        for key, steps in bar.items():
            for step, velocity in enumerate(steps):
                if velocity:
                    tick = (bar_index * 8 + step) * SIXTEENTH
                    events.append((tick, 1, bytes([0x99, key, velocity])))
                    events.append((tick + SIXTEENTH // 2, 0, bytes([0x89, key, 0])))
    events.sort()
    data = bytearray()
    tempo = 60_000_000 // BPM
    data += varlen(0) + b"\xff\x51\x03" + tempo.to_bytes(3, "big")
    data += varlen(0) + b"\xff\x58\x04\x02\x02\x18\x08"  # 2/4
    now = 0
    for tick, _, message in events:
        data += varlen(tick - now) + message
        now = tick
    data += varlen(SIXTEENTH * 8) + b"\xff\x2f\x00"
    return bytes(data)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "samba.mid"
    body = track_data()
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


if __name__ == "__main__":
    main()
