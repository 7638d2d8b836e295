#!/usr/bin/env python3
"""What raising a quiet recorded stroke to its family's loudness would cost.

For every library file whose loudest stroke sits more than the tolerance under its family's
loudness (a recorded stroke, or one resynthesised over a recording's transient, kept quiet by
its own crest), the stroke as shipped is pushed to the family's loudness through the
builder's look-ahead limiter (true peak at the ceiling), with the extractor's 2 ms release
and the builder's 10 ms one. Prints the limiting that takes, and the stroke's shape before
and after: rise to the envelope peak, t20 and t40 (from the peak to -20 and -40 dB), and the
crest (true peak over the loudness of the first 400 ms). A limiter that keeps the shape
leaves rise and decay where they were; one that flattens the attack moves the peak later and
lengthens t20 (the ring comes up against the shaved hit).

    limit_study.py [resources/samples]
"""

import argparse
import os
import sys

import numpy as np
import soundfile as sf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_measures as am  # noqa: E402
import build_library as bl  # noqa: E402
import instruments as ins  # noqa: E402
import targets as tg  # noqa: E402

RATE = 48000
RELEASES_S = (0.002, 0.01)


def shape(x):
    """Rise (ms), t20 and t40 (s) of one stroke."""
    env = am.envelope(x, RATE, 2.0)
    s = am.onset_index(x)
    k = int(np.argmax(env))
    out = [1000.0 * (k - s) / RATE]
    for db in (20, 40):
        above = np.nonzero(env[k:] >= env[k] * 10 ** (-db / 20.0))[0]
        out.append(above[-1] / RATE if len(above) else 0.0)
    return out


def pushed(x, target, release_s):
    """x raised to `target` loudness through the limiter at the ceiling: (stroke, gain dB)."""
    aim = 10 ** ((bl.CEILING_DBTP - 0.3) / 20.0)
    lo, hi = 0.0, 40.0
    for _ in range(12):
        mid = 0.5 * (lo + hi)
        y = bl.limit(x * 10 ** (mid / 20.0), aim, release_s)
        if am.momentary_loudness(y, RATE) < target:
            lo = mid
        else:
            hi = mid
    y = bl.limit(x * 10 ** (hi / 20.0), aim, release_s)
    tp = am.true_peak_db(y)
    if tp > bl.CEILING_DBTP:
        y = y * 10 ** ((bl.CEILING_DBTP - tp) / 20.0)
    return y, hi


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "..", "resources", "samples"))
    args = ap.parse_args()

    print("%-10s %6s %6s | %-22s | %s" % ("file", "LUFS", "target", "as shipped: rise t20 t40 crest",
                                          "pushed to the target (release 2 ms; 10 ms): limiting dB, rise, t20, t40"))
    for name in ins.INSTRUMENTS:
        folder = os.path.join(args.folder, name)
        if not os.path.isdir(folder):
            continue
        top = max(int(f.split("-v")[1].split("-t")[0]) for f in os.listdir(folder) if f.endswith(".flac"))
        x, rate = sf.read(os.path.join(folder, "%s-v%d-t1.flac" % (name, top)), dtype="float64")
        x = am.to_mono(x)
        target = ins.loudness_target(name)
        loud = am.momentary_loudness(x, rate)
        if loud >= target - tg.LOUDNESS_TOLERANCE_DB:
            continue
        rise, t20, t40 = shape(x)
        crest = am.true_peak_db(x) - loud
        cells = []
        for release in RELEASES_S:
            y, gain = pushed(x, target, release)
            r2, a2, b2 = shape(y)
            cells.append("%4.1f dB %5.1f ms %.3f %.3f" % (gain, r2, a2, b2))
        print("%-10s %6.1f %6.1f | %5.1f ms %.3f %.3f %4.1f dB | %s" % (
            name, loud, target, rise, t20, t40, crest, "; ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
