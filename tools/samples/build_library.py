#!/usr/bin/env python3
"""Builds Vornalto's sample library from the models in instruments.py (a few of them
resynthesise the nearest packaged recording, see resynth.py: those need its package installed).

For every sample file: LAYERS velocity layers x TAKES round-robin takes, each a fresh
excitation of the instrument's model from a generator seeded by (file, layer, take), so the
output is the same on every run. Each stroke is high-passed at 20 Hz, brought to its family's
momentary loudness (BS.1770, 400 ms from the onset; a few files sit a set step off it, see
instruments.LOUDNESS_OFFSETS), held at or below -1.2 dBTP by a smooth look-ahead limiter,
trimmed where it has decayed by 70 dB and faded. The gain into the limiter stops where more of
it no longer buys loudness, so a stroke too short or too spiky for its target ends up a
little quieter rather than squashed; a file resynthesised over a recording's transient, or
one whose instrument peaks as sharply (instruments.RECORDED_CREST), is instead treated as a
recorded stroke is (at most 6 dB shaved off its first peaks, see shave()). The build prints each file's largest limiting.

Only the files that no packaged recording stands for (real_sources.REAL lists those that
extract_real.py takes from Debian packages). Writes resources/samples/<file>/<file>-v<layer>-t<take>.flac (mono, 48 kHz, 16-bit) and
resources/samples/<file>.wav, the full-velocity first take as a single WAV file (what a track
plays when it plays one file).

    build_library.py --out resources/samples [--only surdo caixa] [--list]
"""

import argparse
import os
import sys
import zlib

import numpy as np
import soundfile as sf
from scipy import ndimage, signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_measures as am  # noqa: E402
import instruments as ins  # noqa: E402
import models  # noqa: E402
import real_sources  # noqa: E402
from models import RATE  # noqa: E402

CEILING_DBTP = -1.2
TRIM_DB = -70.0
FADE_S = 0.008
MAX_LIMIT_DB = 26.0     # the most gain a stroke may take into the limiter
RELEASE_S = 0.01
# Gain into the limiter is worth taking only while it still buys loudness: where the last
# LIMIT_STEP_DB of it bought less than LIMIT_MIN_SLOPE dB per dB, the limiter is only
# flattening the attack and raising the tail, so the stroke stays at the last gain that paid.
LIMIT_STEP_DB = 2.0
LIMIT_MIN_SLOPE = 0.2
# A recorded stroke, and a file resynthesised over a recording's stick or hand transient,
# loses at most MAX_PEAK_CUT_DB of its first peaks to the limiter (released within
# PEAK_RELEASE_S, so it shaves the transient only), aiming LOUDNESS_GIVE_DB under its
# family's loudness; a spikier stroke stays quieter than its family (deeper limiting
# flattens the first peak under the ring that follows, and the stroke swells after the hit
# instead of starting with it).
LOUDNESS_GIVE_DB = 1.8
MAX_PEAK_CUT_DB = 6.0
PEAK_RELEASE_S = 0.002


def seed_for(name, layer, take):
    return zlib.crc32(("%s/%d/%d" % (name, layer, take)).encode("utf-8"))


def limit(x, ceiling, release_s=0.03):
    """Smooth look-ahead gain reduction so that the true peak stays under `ceiling` (linear):
    the gain is computed and applied at four times the rate, then the signal is brought back
    down through the resampler's low-pass."""
    up = signal.resample_poly(x, 4, 1)
    mag = np.abs(up)
    if mag.max() <= ceiling:
        return x
    rate = 4 * RATE
    need = np.minimum(1.0, ceiling / np.maximum(mag, 1e-12))
    look = int(0.0015 * rate)
    release = max(1, int(release_s * rate))
    reduction = 1.0 - need
    held = ndimage.maximum_filter1d(reduction, 2 * look + 1)
    # Hold the reduction for the release time after each peak, then let it go smoothly.
    held = ndimage.maximum_filter1d(held, release, origin=(release - 1) // 2)
    win = np.hanning(2 * look + 1)
    smooth = np.convolve(held, win / win.sum(), mode="same")
    gain = 1.0 - np.maximum(smooth, reduction)
    y = signal.resample_poly(up * gain, 1, 4)
    return y[:len(x)]


def shave(x, target):
    """x, at `target` loudness with its true peak over the ceiling, brought under it with at
    most MAX_PEAK_CUT_DB off its first peaks (aiming LOUDNESS_GIVE_DB under the target, and
    quieter still where its crest asks for more): (stroke, the peak cut in dB)."""
    low = target - LOUDNESS_GIVE_DB
    x = x * 10 ** ((low - target) / 20.0)
    over = am.true_peak_db(x) - CEILING_DBTP
    if over <= 0.0:
        return x, 0.0
    cut = min(over, MAX_PEAK_CUT_DB)
    x = x * 10 ** ((cut - over) / 20.0)
    aim = 10 ** ((CEILING_DBTP - 0.3) / 20.0)
    x = limit(x, aim, PEAK_RELEASE_S)
    tp = am.true_peak_db(x)
    if tp > CEILING_DBTP:
        x = x * 10 ** ((CEILING_DBTP - tp) / 20.0)
    return x, cut


def limited_gain(seg, target, aim, min_slope=LIMIT_MIN_SLOPE):
    """The gain (dB) into the limiter that brings `seg` to `target` loudness; where the
    limiter swallowed nearly all of the last step of that gain, the highest gain whose own
    step still bought loudness."""
    def loudness(gain_db):
        return am.momentary_loudness(limit(seg * 10 ** (gain_db / 20.0), aim, RELEASE_S), RATE)

    lo, hi = 0.0, MAX_LIMIT_DB
    for _ in range(7):
        mid = 0.5 * (lo + hi)
        if loudness(mid) < target:
            lo = mid
        else:
            hi = mid
    step = LIMIT_STEP_DB
    if min_slope is None or hi < step:
        return hi
    # Step back from there to the last gain whose step still paid.
    gain, level = hi, loudness(hi)
    while gain >= step:
        quieter = loudness(gain - step)
        if level - quieter >= min_slope * step:
            return gain
        gain, level = gain - step, quieter
    return 0.0


def finish(x, target, transient=False):
    sos = signal.butter(2, 20.0, btype="highpass", fs=RATE, output="sos")
    x = signal.sosfilt(sos, x)
    start = am.onset_index(x)
    # Keep half a millisecond before the onset.
    x = x[max(0, start - int(0.0005 * RATE)):]
    # No stroke starts in zero time: a quarter-millisecond rise keeps the first samples from
    # stepping out of silence (a step would overshoot between the samples).
    x = np.concatenate([np.zeros(6), x])
    rise = int(0.00025 * RATE)
    x[:rise] *= 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, rise))
    x = x * 10 ** ((target - am.momentary_loudness(x, RATE)) / 20.0)
    reduction_db = 0.0
    if transient and am.true_peak_db(x) > CEILING_DBTP:
        # A recording's transient: shaved, not flattened.
        x, reduction_db = shave(x, target)
    elif am.true_peak_db(x) > CEILING_DBTP:
        # Loudness grows with the gain into the limiter: find the gain that meets the target,
        # searching on the 400 ms after the onset that the loudness counts. The limiter aims
        # a little under the ceiling, since the resampler's ringing overshoots; what is left
        # over is scaled off at the end.
        seg = x[:am.onset_index(x) + int(0.45 * RATE)]
        aim = 10 ** ((CEILING_DBTP - 0.6) / 20.0)
        hi = limited_gain(seg, target, aim)
        reduction_db = hi
        x = limit(x * 10 ** (hi / 20.0), aim, RELEASE_S)
        tp = am.true_peak_db(x)
        if tp > CEILING_DBTP:
            x = x * 10 ** ((CEILING_DBTP - tp) / 20.0)
    env = am.envelope(x, RATE, 5.0)
    above = np.nonzero(env >= env.max() * 10 ** (TRIM_DB / 20.0))[0]
    end = min(len(x), int(above[-1]) + int(0.005 * RATE)) if len(above) else len(x)
    x = x[:end].copy()
    fade = min(int(FADE_S * RATE), len(x) // 4)
    x[len(x) - fade:] *= np.linspace(1.0, 0.0, fade)
    return x, reduction_db


def quantise(x):
    return np.clip(np.round(x * 32767.0), -32768, 32767).astype(np.int16)


def render(name, layer, take):
    model = ins.INSTRUMENTS[name][2]
    rng = np.random.default_rng(seed_for(name, layer, take))
    models.TAKE, models.TAKES = take, ins.TAKES
    x = model(rng, ins.LAYERS[layer - 1])
    resynthesised = name in ins.RESYNTH_FROM
    sharp = resynthesised or name in ins.RECORDED_CREST
    y, reduction = finish(np.asarray(x, dtype=np.float64), ins.loudness_target(name), sharp)
    pcm = quantise(y)
    if resynthesised:
        # Like a recorded file, it starts at its first sounding sample: a stroke placed at a
        # block's last sample sounds there.
        pcm = pcm[int(np.argmax(pcm != 0)):]
    return pcm, reduction


def library_path(folder, name, layer, take):
    return os.path.join(folder, name, "%s-v%d-t%d.flac" % (name, layer, take))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--list", action="store_true", help="print the file names and exit")
    args = ap.parse_args()

    # The recorded files come from extract_real.py; the builder makes the others.
    names = args.only or [n for n in ins.INSTRUMENTS if n not in real_sources.REAL]
    for n in names:
        if n not in ins.INSTRUMENTS:
            print("unknown sample file %s" % n, file=sys.stderr)
            return 2
    if args.list:
        print("\n".join(names))
        return 0

    for name in names:
        os.makedirs(os.path.join(args.out, name), exist_ok=True)
        worst = 0.0
        for layer in range(1, len(ins.LAYERS) + 1):
            for take in range(1, ins.TAKES + 1):
                pcm, reduction = render(name, layer, take)
                worst = max(worst, reduction)
                sf.write(library_path(args.out, name, layer, take), pcm, RATE, subtype="PCM_16",
                         format="FLAC")
                if layer == len(ins.LAYERS) and take == 1:
                    sf.write(os.path.join(args.out, name + ".wav"), pcm, RATE, subtype="PCM_16",
                             format="WAV")
        print("%-10s %d x %d strokes%s" % (name, len(ins.LAYERS), ins.TAKES,
                                         ", limited by up to %.1f dB" % worst if worst > 0.05 else ""),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
