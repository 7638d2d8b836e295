#!/usr/bin/env python3
"""Renders every factory groove with vornalto-render at default settings (its kit, its own
tempo, two passes) and measures it: true peak (4x oversampled) and integrated loudness
(ITU-R BS.1770, gated). Fails when a groove's true peak is above -1 dBTP, or when the kits'
main grooves are not within +-2 LU of each other (all within 4 LU, around the middle of their range).

usage: check_groove_levels.py <vornalto-render> <scratch folder>"""

import math
import os
import subprocess
import sys

import numpy as np
import soundfile
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "samples"))
import audio_measures  # noqa: E402

MAX_TRUE_PEAK = -1.0
MAIN_SPREAD_LU = 2.0


def integrated_loudness(x, rate):
    """BS.1770 integrated loudness of a stereo (or mono) signal, in LUFS."""
    x = np.asarray(x, dtype=np.float64)
    chans = [x] if x.ndim == 1 else [x[:, c] for c in range(x.shape[1])]
    (b1, a1), (b2, a2) = audio_measures._k_weighting(rate)
    weighted = [signal.lfilter(b2, a2, signal.lfilter(b1, a1, c)) for c in chans]
    block, step = int(round(0.4 * rate)), int(round(0.1 * rate))
    powers = []
    for start in range(0, len(weighted[0]) - block + 1, step):
        powers.append(sum(float(np.mean(c[start:start + block] ** 2)) for c in weighted))
    powers = np.array(powers)
    loud = lambda p: -0.691 + 10.0 * math.log10(p) if p > 0 else -200.0  # noqa: E731
    gated = powers[[loud(p) > -70.0 for p in powers]]
    if len(gated) == 0:
        return -200.0
    relative = loud(float(np.mean(gated))) - 10.0
    gated = gated[[loud(p) > relative for p in gated]]
    return loud(float(np.mean(gated)))


def main():
    render, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    names = subprocess.run([render, "--list-grooves"], check=True, capture_output=True, text=True).stdout.splitlines()
    mains, failures = {}, []
    for name in names:
        kit = name.split(" / ")[0]
        out = os.path.join(scratch, "groove.wav")
        midi = os.path.join(scratch, "groove.mid")
        report = subprocess.run([render, "--groove", name, "--tail", "1", "-o", out, "--export-midi", midi],
                                check=True, capture_output=True, text=True).stdout
        audio, rate = soundfile.read(out)
        # The file is 24-bit, so a mix above full scale is clipped in it: the renderer's own
        # sample peak (of the mix before it is written) counts too.
        sample_peak = float(report.split("peak: ")[1].split(" dBFS")[0])
        peak = max(audio_measures.true_peak_db(audio), sample_peak)
        loudness = integrated_loudness(audio, rate)
        first = kit not in mains
        if first:  # a kit's first groove is its main one
            mains[kit] = loudness
        print(f"{name:50s} true peak {peak:6.2f} dBTP  loudness {loudness:6.1f} LUFS{'  (main)' if first else ''}")
        if peak > MAX_TRUE_PEAK:
            failures.append(f"{name}: true peak {peak:.2f} dBTP above {MAX_TRUE_PEAK} dBTP")
    low, high = min(mains.values()), max(mains.values())
    middle = (low + high) / 2.0
    print(f"main grooves: from {low:.1f} to {high:.1f} LUFS, {middle:.1f} +- {(high - low) / 2.0:.1f} LU")
    for kit, loudness in mains.items():
        if abs(loudness - middle) > MAIN_SPREAD_LU:
            failures.append(f"{kit}: main groove at {loudness:.1f} LUFS, more than {MAIN_SPREAD_LU} LU from {middle:.1f}")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
