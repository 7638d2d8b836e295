#!/usr/bin/env python3
"""Rebuilds the recorded sample files from the Debian packages they come from.

For every file of real_sources.REAL: each stroke is read from the package's own data (the
sample data stored in the sound font, or the kit's audio file), never from a synthesiser's
playing of it; stereo recordings are summed to mono; resampled to 48 kHz (band-limited
polyphase filter); high-passed at 20 Hz against offsets; cut 1 ms before the first sound;
brought to the family's momentary loudness (all layers alike: the plug-in's velocity law sets
the level, the layer only the timbre) with the true peak at or below -1.2 dBTP; where the
recording's crest does not allow both, a stroke aims 1.8 dB under the target and the same
look-ahead limiter as the synthesised files, with a 2 ms release, shaves at most 6 dB off
its first peaks (a spikier stroke stays quieter than its family instead); ended where it has decayed by 80 dB, with a last fade of at most 10 ms.

The output is the same, byte for byte, on every run from the same packages: --check rebuilds
into a temporary folder and compares.

    extract_real.py --out resources/samples [--only surdo caixa] [--check]
"""

import argparse
import filecmp
import os
import shutil
import sys
import tempfile

import numpy as np
import soundfile as sf
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_measures as am  # noqa: E402
import build_library as bl  # noqa: E402
import instruments as ins  # noqa: E402
import real_sources as rs  # noqa: E402
import sf2  # noqa: E402

RATE = 48000
CEILING_DBTP = -1.2
LEAD_IN_S = 0.001
START_DB = -50.0    # the first sound: the first sample within this of the peak
TAIL_DB = -80.0     # the file ends where the stroke stays this far below its peak
FADE_S = 0.010      # the longest last fade

_fonts = {}


def font(path):
    if path not in _fonts:
        _fonts[path] = sf2.SoundFont(path)
    return _fonts[path]


def _matches(sample_name, wanted):
    # Sample names are at most 20 characters in the font; a longer name is stored cut short.
    return sample_name == wanted or (len(sample_name) >= 19 and wanted.startswith(sample_name))


def read_figure(entry, figure):
    """A figure played with recorded strokes: each event places one stroke (at its recorded
    dynamic) at its time and level; where the event gives a stop, a hand damps the ring there
    within a few milliseconds."""
    strokes = {}
    for sid, (key, names) in figure["strokes"].items():
        x, rate, _ = read_stroke(dict(entry, key=key), names)
        strokes[sid] = to_rate(x, rate)
    out = np.zeros(int(figure["length"] * RATE))
    for at, sid, gain_db, stop in figure["events"]:
        x = strokes[sid] * 10 ** (gain_db / 20.0)
        if stop is not None:
            t = np.arange(len(x)) / RATE
            x = x * np.where(t < stop, 1.0, np.exp(-(t - stop) / rs.HAND_STOP_S))
        a = int(round(at * RATE))
        n = min(len(x), len(out) - a)
        out[a:a + n] += x[:n]
    used = sorted({" + ".join(names) + " (key %d)" % key for key, names in figure["strokes"].values()})
    where = dict(item="preset %d:%d, %s" % (entry["bank"], entry["program"], figure["what"]),
                 sample=", ".join(used), velocities="-")
    return out, RATE, where


def read_stroke(entry, names):
    """The stroke's audio (mono, at its own rate), its rate and what it was read from."""
    if isinstance(names, dict):
        return read_figure(entry, names)
    src = rs.SOURCES[entry["source"]]
    if "key" in entry:
        f = font(src["path"])
        zones = f.zones(entry["bank"], entry["program"], entry["key"])
        parts, found = [], []
        for name in names:
            zone = next((z for z in zones if _matches(z.sample.name, name)), None)
            if zone is None:
                raise SystemExit("%s: no sample %r at bank %d program %d key %d"
                                 % (src["path"], name, entry["bank"], entry["program"], entry["key"]))
            parts.append(f.read(zone.sample))
            found.append(zone)
        n = min(len(p) for p in parts)
        x = np.mean([p[:n] for p in parts], axis=0)
        z = found[0]
        vel = sorted({v for zz in zones if any(_matches(zz.sample.name, nm) for nm in names) for v in zz.velocities})
        where = dict(item="preset %d:%d %s, key %d" % (entry["bank"], entry["program"], z.preset, entry["key"]),
                     sample=" + ".join(zz.sample.name for zz in found),
                     velocities="%d-%d" % (vel[0], vel[-1]))
        return x, z.sample.rate, where
    parts = []
    rate = None
    for name in names:
        data, r = sf.read(os.path.join(src["path"], name), dtype="float64", always_2d=True)
        parts.append(data.mean(axis=1))
        rate = r
    n = min(len(p) for p in parts)
    x = np.mean([p[:n] for p in parts], axis=0)
    return x, rate, dict(item=os.path.basename(src["path"]), sample=" + ".join(names), velocities="-")


def to_rate(x, rate):
    if rate == RATE:
        return x
    g = np.gcd(int(rate), RATE)
    return signal.resample_poly(x, RATE // g, int(rate) // g)


def finish(x, target):
    """Level, start and end of one recorded stroke (see the module's description). Returns
    the stroke, the limiter's largest gain reduction (dB) and the tail level at the cut."""
    sos = signal.butter(2, 20.0, btype="highpass", fs=RATE, output="sos")
    x = signal.sosfilt(sos, x)
    peak = np.max(np.abs(x))
    first = int(np.argmax(np.abs(x) >= peak * 10 ** (START_DB / 20.0)))
    x = x[max(0, first - int(LEAD_IN_S * RATE)):].copy()
    # The lead-in rises over a quarter millisecond so the cut makes no step.
    rise = int(0.00025 * RATE)
    x[:rise] *= 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, rise))

    x = x * 10 ** ((target - am.momentary_loudness(x, RATE)) / 20.0)
    reduction = 0.0
    if am.true_peak_db(x) > CEILING_DBTP:
        # A recording's stick or beater transient stands far above its body. Where it does
        # not fit under the ceiling at the family's loudness, the stroke aims at the low edge
        # of the family's range, and a fast limiter shaves at most bl.MAX_PEAK_CUT_DB off its
        # first peaks; a stroke still spikier than that stays quieter than its family rather
        # than lose its attack and decay (its loudness is then set by its own crest).
        x, reduction = bl.shave(x, target)

    env = am.envelope(x, RATE, 5.0)
    top = env.max()
    above = np.nonzero(env >= top * 10 ** (TAIL_DB / 20.0))[0]
    end = min(len(x), int(above[-1]) + int(0.005 * RATE)) if len(above) else len(x)
    x = x[:end].copy()
    fade = min(int(FADE_S * RATE), len(x) // 4)
    tail_db = 20 * np.log10(max(env[max(0, end - fade):end].max(), 1e-12) / top)
    x[len(x) - fade:] *= np.linspace(1.0, 0.0, fade)
    return x, reduction, tail_db


def build(name, out):
    entry = rs.REAL[name]
    folder = os.path.join(out, name)
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    rows = []
    layers = entry["layers"]
    for li, takes in enumerate(layers, start=1):
        for ti, names in enumerate(takes, start=1):
            x, rate, where = read_stroke(entry, names)
            y, reduction, tail = finish(to_rate(x, rate), ins.loudness_target(name))
            pcm = bl.quantise(y)
            # The file starts with its first sample that is not silent: a hit is heard at the
            # very sample its note falls on.
            pcm = pcm[int(np.argmax(pcm != 0)):]
            path = bl.library_path(out, name, li, ti)
            sf.write(path, pcm, RATE, subtype="PCM_16", format="FLAC")
            if li == len(layers) and ti == 1:
                sf.write(os.path.join(out, name + ".wav"), pcm, RATE, subtype="PCM_16", format="WAV")
            rows.append(dict(where, layer=li, take=ti, limited=reduction, tail=tail, seconds=len(pcm) / RATE))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--check", action="store_true",
                    help="rebuild into a temporary folder and compare with --out byte for byte")
    args = ap.parse_args()
    names = args.only or list(rs.REAL)
    for n in names:
        if n not in rs.REAL:
            print("%s is not a recorded file" % n, file=sys.stderr)
            return 2
    for key, src in rs.SOURCES.items():
        if not os.path.exists(src["path"]):
            print("missing %s: install the Debian package %s" % (src["path"], src["package"]), file=sys.stderr)
            return 2

    out = tempfile.mkdtemp(prefix="vornalto-real-") if args.check else args.out
    try:
        for name in names:
            rows = build(name, out)
            for r in rows:
                print("%-10s v%d-t%d %-42s %-34s vel %-7s %5.2fs%s tail %4.0f dB" % (
                    name, r["layer"], r["take"], r["item"][:42], r["sample"][:34], r["velocities"], r["seconds"],
                    ", limited %4.1f dB" % r["limited"] if r["limited"] > 0.05 else "                 ", r["tail"]),
                    flush=True)
        if args.check:
            bad = []
            for name in names:
                for rel in [name + ".wav"] + [os.path.join(name, f) for f in sorted(os.listdir(os.path.join(out, name)))]:
                    a, b = os.path.join(out, rel), os.path.join(args.out, rel)
                    if not os.path.exists(b) or not filecmp.cmp(a, b, shallow=False):
                        bad.append(rel)
                extra = set(os.listdir(os.path.join(args.out, name))) - set(os.listdir(os.path.join(out, name)))
                bad += [os.path.join(name, e) for e in sorted(extra)]
            for b in bad:
                print("differs: %s" % b)
            print("%d file(s) differ" % len(bad) if bad else "every recorded file rebuilt byte for byte")
            return 1 if bad else 0
    finally:
        if args.check:
            shutil.rmtree(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
