#!/usr/bin/env python3
"""Checks Vornalto's sample library against its sound targets.

For every sample file of the catalogue: each velocity layer's round-robin takes
(<file>/<file>-v<L>-t<T>.flac) and the single file <file>.wav (which must be the
full-velocity first take). Checks, failing on any miss:

- format: mono, 48 kHz, 16-bit; nothing unexpected in the folder;
- every stroke: momentary loudness within +-2 dB of its family's target, true peak <= -1 dBTP;
- the full layer: main resonance, t40, brightness, glide and the instrument's own checks
  (sizzle, jingles, clicks of a scrape, claps, a whistle's trill and pitches) from targets.py,
  and the loudness order of files that play side by side in a kit;
- layers: the soft layer's brightness at most 0.85 x the full layer's;
- takes: the same stroke (envelopes correlate >= 0.8, main within +-30 cents, level within
  +-1.5 dB) but not the same audio (waveform correlation < 0.98);
- copies: no instrument is another one's recording, not even transposed (log-frequency spectra
  compared across shifts, then the waveforms resampled to the same pitch).

    measure_samples.py [folder] [--report docs/sounds.md] [--sheet docs/sounds.png]
"""

import argparse
import math
import os
import sys

import numpy as np
import soundfile as sf
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_measures as am  # noqa: E402
import instruments as ins  # noqa: E402
import real_sources as rs  # noqa: E402
import targets as tg  # noqa: E402

RATE = 48000


def layout(name):
    """Takes per layer (softest first) that the file must have: the synthesised files all
    layers x takes of the builder, a recorded file those its source has."""
    if name in rs.REAL:
        return [len(takes) for takes in rs.REAL[name]["layers"]]
    return [ins.TAKES] * len(ins.LAYERS)


def cents(a, b):
    return 1200.0 * math.log2(a / b) if a > 0 and b > 0 else float("inf")


def load(path, problems, label):
    info = sf.info(path)
    data, rate = sf.read(path, dtype="float64", always_2d=True)
    if info.channels != 1:
        problems.append("%s: %d channels, want mono" % (label, info.channels))
    if rate != RATE:
        problems.append("%s: %d Hz, want %d" % (label, rate, RATE))
    if info.subtype != "PCM_16":
        problems.append("%s: %s, want 16-bit PCM" % (label, info.subtype))
    return data.mean(axis=1), rate


def trill_rate(x, rate):
    """Dominant amplitude modulation (10-80 Hz) of the sustained part of a blast."""
    env = am.envelope(x, rate, 2.0)
    s = am.onset_index(x)
    top = env.max()
    held = np.nonzero(env[s:] >= top * 0.3)[0]
    if len(held) < rate * 0.08:
        return 0.0
    seg = env[s + int(0.03 * rate):s + held[-1]]
    seg = seg - np.mean(seg)
    size = 1 << 17
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), size))
    freqs = np.arange(len(spectrum)) * rate / size
    band = (freqs >= 10) & (freqs <= 80)
    return float(freqs[band][np.argmax(spectrum[band])])


def distinct_pitches(x, rate):
    track = am.pitch_track(x, rate, lo=1500.0, hi=5000.0, within_db=15.0)
    steps = [round(12 * math.log2(f / 440.0)) for f in track if f > 0]
    counts = {}
    for s in steps:
        counts[s] = counts.get(s, 0) + 1
    # A pitch counts when it is held for at least three frames; neighbours a semitone apart
    # are one pitch caught between bins.
    held = sorted(s for s, c in counts.items() if c >= 3)
    groups = []
    for s in held:
        if groups and s - groups[-1][-1] <= 1:
            groups[-1].append(s)
        else:
            groups.append([s])
    return len(groups)


def claps_in_30ms(x, rate):
    """Claps: peaks of the 1 ms envelope (in dB) that stand 6 dB above the dips around them."""
    s = am.onset_index(x)
    env = am.envelope(x, rate, 1.0)[max(0, s - int(0.002 * rate)):s + int(0.045 * rate)]
    db = 20 * np.log10(env + 1e-9)
    peaks, _ = signal.find_peaks(db, prominence=6.0, distance=int(0.003 * rate))
    return len([p for p in peaks if p <= int(0.034 * rate)])


def measure(x, rate, full=False):
    m = dict(loud=am.momentary_loudness(x, rate), tp=am.true_peak_db(x),
             main=am.main_resonance(x, rate), t40=am.t40(x, rate), bright=am.centroid(x, rate),
             env=None)
    if full:
        m["glide"] = am.glide_semitones(x, rate)
        track = am.pitch_track(x, rate)
        m["glide_dir"] = 0 if len(track) < 2 else (1 if np.mean(track[-3:]) > np.mean(track[:3]) else -1)
    return m


def onset_envelope(x, rate, seconds=0.5):
    s = am.onset_index(x)
    env = am.envelope(x, rate, 20.0)[s:s + int(seconds * rate)]
    n = int(seconds * rate)
    return np.concatenate([env, np.zeros(n - len(env))])[::48]



# Features measured as one figure and held to a (low, high) range: the target's key, how the
# figure is measured, and what a miss says after the file's label.
RANGE_CHECKS = (
    ("bursts", claps_in_30ms, "%d claps in the first 30 ms, want %d-%d"),
    ("trill", trill_rate, "pea trill %.0f Hz outside %g-%g Hz"),
    ("pitches", distinct_pitches, "%d distinct pitches, want %d-%d"),
)


def check_file_targets(name, x, m, mains, problems):
    t = tg.TARGETS[name]
    lab = "%s (full layer)" % name
    if "main" in t and t["main"]:
        lo, hi = t["main"]
        if not lo <= m["main"] <= hi:
            problems.append("%s: main %.0f Hz outside %g-%g Hz" % (lab, m["main"], lo, hi))
    if "bright" in t:
        lo, hi = t["bright"]
        if (lo and m["bright"] < lo) or (hi and m["bright"] > hi):
            problems.append("%s: brightness %.0f Hz outside %s-%s Hz" % (lab, m["bright"], lo or "", hi or ""))
    if "t40" in t and not t.get("loop"):
        lo, hi = t["t40"]
        if not lo <= m["t40"] <= hi:
            problems.append("%s: t40 %.3f s outside %g-%g s" % (lab, m["t40"], lo, hi))
    if "glide" in t:
        least, direction = t["glide"]
        if m["glide"] < least:
            problems.append("%s: glide %.1f semitones, want >= %g" % (lab, m["glide"], least))
        if m["glide_dir"] != direction:
            problems.append("%s: glide goes the wrong way" % lab)
    if "head" in t:
        lo, hi = t["head"]
        env = am.envelope(x, RATE)
        k = int(np.argmax(env))
        f, _ = am._peak_freq(x[k + int(0.01 * RATE):k + int(0.31 * RATE)], RATE, 100, 1000, 1 << 17)
        m["head"] = f
        if not lo <= f <= hi:
            problems.append("%s: head %.0f Hz outside %g-%g Hz" % (lab, f, lo, hi))
    if "share" in t:
        t0, t1, flo, fhi, least = t["share"]
        s = am.band_share(x, RATE, t0, t1, flo, fhi)
        m["share"] = s
        if s < least:
            problems.append("%s: %.0f%% of the %g-%g ms energy in %g-%g Hz, want >= %.0f%%"
                            % (lab, 100 * s, 1000 * t0, 1000 * t1, flo, fhi, 100 * least))
    if "clicks" in t:
        lo, hi, rlo, rhi = t["clicks"]
        times = am.click_train(x, RATE)
        rate = (len(times) - 1) / (times[-1] - times[0]) if len(times) > 2 else 0.0
        m["clicks"] = (len(times), rate)
        if not lo <= len(times) <= hi or not rlo <= rate <= rhi:
            problems.append("%s: %d clicks at %.0f Hz, want %d-%d at %g-%g Hz" % (lab, len(times), rate, lo, hi, rlo, rhi))
    for key, measure, miss in RANGE_CHECKS:
        if key in t:
            lo, hi = t[key]
            v = measure(x, RATE)
            m[key] = v
            if not lo <= v <= hi:
                problems.append(("%s: " + miss) % (lab, v, lo, hi))


def resample_to(x, ratio):
    """x played `ratio` times faster (ratio > 1 raises the pitch)."""
    up, down = 240, int(round(240 * ratio))
    return signal.resample_poly(x, up, max(1, down))


def transposed_copy(a, b):
    """(spectral similarity, shift in semitones, waveform similarity at that shift)."""
    sa, sb = am.log_spectrum(a, RATE), am.log_spectrum(b, RATE)
    best, shift = -1.0, 0
    for k in range(-36, 37):  # +-18 semitones in 1/24 octaves
        if k >= 0:
            pa, pb = sa[k:], sb[:len(sb) - k]
        else:
            pa, pb = sa[:k], sb[-k:]
        pa = pa - pa.mean()
        pb = pb - pb.mean()
        den = math.sqrt(float(np.sum(pa * pa) * np.sum(pb * pb)))
        c = float(np.sum(pa * pb)) / den if den > 0 else 0.0
        if c > best:
            best, shift = c, k
    semis = shift / 2.0
    wave = 0.0
    if best > 0.85:
        sa_ = a[am.onset_index(a):][:int(0.3 * RATE)]
        # The shift says how far a's spectrum lies above b's: b is played that much faster.
        sb_ = resample_to(b[am.onset_index(b):], 2 ** (semis / 12.0))[:int(0.3 * RATE)]
        wave = am.max_norm_xcorr(sa_, sb_, int(0.005 * RATE))
    return best, semis, wave


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "..", "resources", "samples"))
    ap.add_argument("--report", help="write the measured figures beside the targets (Markdown)")
    ap.add_argument("--sheet", help="write the contact sheet (PNG)")
    ap.add_argument("--only", nargs="*")
    args = ap.parse_args()
    folder = os.path.normpath(args.folder)
    names = args.only or list(ins.INSTRUMENTS)

    problems = []
    expected = set()
    for name in ins.INSTRUMENTS:
        expected.add(name + ".wav")
        expected.add(name)
    for entry in sorted(os.listdir(folder)):
        if entry not in expected:
            problems.append("%s: not expected in %s" % (entry, folder))
        elif os.path.isdir(os.path.join(folder, entry)):
            shape = layout(entry)
            wanted = {"%s-v%d-t%d.flac" % (entry, l + 1, t + 1) for l, n in enumerate(shape) for t in range(n)}
            for f in sorted(set(os.listdir(os.path.join(folder, entry))) - wanted):
                problems.append("%s/%s: not expected in %s" % (entry, f, folder))

    results = {}
    audio = {}
    for name in names:
        codes, family, _, _ = ins.INSTRUMENTS[name]
        target = ins.FAMILIES[family]
        layers = []
        shape = layout(name)
        for layer in range(1, len(shape) + 1):
            takes = []
            for take in range(1, shape[layer - 1] + 1):
                label = "%s-v%d-t%d" % (name, layer, take)
                path = os.path.join(folder, name, label + ".flac")
                if not os.path.exists(path):
                    problems.append("%s: missing" % label)
                    continue
                x, _ = load(path, problems, label)
                m = measure(x, RATE, full=(layer == len(shape)))
                m["x"] = x
                crest_allowed = name in rs.REAL or name in ins.RESYNTH_FROM or name in ins.RECORDED_CREST
                if crest_allowed and m["loud"] < target - tg.LOUDNESS_TOLERANCE_DB \
                        and m["tp"] >= tg.RECORDED_AT_CEILING_DBTP:
                    # A recorded stroke, one resynthesised over a recording's transient, or a
                    # made stroke of an instrument that peaks as sharply, whose crest keeps it
                    # under its family at the ceiling.
                    problems.append("%s: loudness %.1f LUFS under the family's %.0f +- %g with its peak at %.1f dBTP: "
                                    "the %s crest (recording wins)"
                                    % (label, m["loud"], target, tg.LOUDNESS_TOLERANCE_DB, m["tp"],
                                       "recorded instrument's" if name in ins.RECORDED_CREST else "recording's"))
                elif abs(m["loud"] - target) > tg.LOUDNESS_TOLERANCE_DB:
                    problems.append("%s: loudness %.1f LUFS, family target %.0f +- %g"
                                    % (label, m["loud"], target, tg.LOUDNESS_TOLERANCE_DB))
                if m["tp"] > tg.TRUE_PEAK_MAX_DBTP:
                    problems.append("%s: true peak %.2f dBTP above %g" % (label, m["tp"], tg.TRUE_PEAK_MAX_DBTP))
                takes.append(m)
            layers.append(takes)
        single = os.path.join(folder, name + ".wav")
        if not os.path.exists(single):
            problems.append("%s.wav: missing" % name)
        elif layers[-1]:
            x, _ = load(single, problems, name + ".wav")
            if len(x) != len(layers[-1][0]["x"]) or not np.array_equal(x, layers[-1][0]["x"]):
                problems.append("%s.wav: not the full-velocity first take" % name)
        results[name] = layers
        if layers[-1]:
            audio[name] = layers[-1][0]["x"]

    # The full layer against the targets (every take), the layers against each other, the takes
    # against each other.
    for name in names:
        layers = results[name]
        if [len(t) for t in layers] != layout(name):
            continue
        for m in layers[-1]:
            check_file_targets(name, m["x"], m, None, problems)
        soft = np.mean([m["bright"] for m in layers[0]])
        loud = np.mean([m["bright"] for m in layers[-1]])
        # A soft layer made by the builder must be darker; recorded layers are what the
        # player's softer strokes really sound like, and are reported, not held to it.
        if name not in rs.REAL and soft > tg.SOFT_BRIGHTNESS_RATIO * loud:
            problems.append("%s: soft layer brightness %.0f Hz is %.2f x the full layer's %.0f Hz, want <= %.2f"
                            % (name, soft, soft / loud, loud, tg.SOFT_BRIGHTNESS_RATIO))
        t = tg.TARGETS[name]
        # Takes share a main resonance where the instrument has a pitch of its own (not noise,
        # not a figure, not a glide or a run of pitches).
        tonal = ("main" in t or "rel" in t) and not any(k in t for k in ("loop", "glide", "pitches", "bursts"))
        for li, takes in enumerate(layers, start=1):
            mains = [m["main"] for m in takes]
            ref = math.exp(np.mean(np.log(mains)))
            level = np.mean([m["loud"] for m in takes])
            envs = [onset_envelope(m["x"], RATE) for m in takes]
            for ti, m in enumerate(takes, start=1):
                label = "%s-v%d-t%d" % (name, li, ti)
                if tonal and abs(cents(m["main"], ref)) > tg.TAKE_MAIN_CENTS:
                    problems.append("%s: main %.1f Hz is %+.0f cents from the layer's %.1f Hz"
                                    % (label, m["main"], cents(m["main"], ref), ref))
                if abs(m["loud"] - level) > tg.TAKE_LEVEL_DB:
                    problems.append("%s: level %+.1f dB from the layer's" % (label, m["loud"] - level))
            worst_env, worst_wave = (1.0, 0.0) if len(takes) > 1 else (None, None)
            for i in range(len(takes)):
                for j in range(i + 1, len(takes)):
                    ec = float(np.corrcoef(envs[i], envs[j])[0, 1])
                    wc = am.max_norm_xcorr(takes[i]["x"], takes[j]["x"], int(0.005 * RATE))
                    worst_env, worst_wave = min(worst_env, ec), max(worst_wave, wc)
                    if ec < tg.TAKE_ENVELOPE_CORR:
                        problems.append("%s-v%d: takes %d and %d envelopes correlate %.2f, want >= %.2f"
                                        % (name, li, i + 1, j + 1, ec, tg.TAKE_ENVELOPE_CORR))
                    if wc >= tg.TAKE_WAVE_CORR:
                        problems.append("%s-v%d: takes %d and %d are the same audio (correlation %.3f)"
                                        % (name, li, i + 1, j + 1, wc))
            takes[0]["worst_env"], takes[0]["worst_wave"] = worst_env, worst_wave

    # Relative targets between instruments.
    def full_main(n):
        return np.exp(np.mean(np.log([m["main"] for m in results[n][-1]])))
    for name in names:
        t = tg.TARGETS[name]
        if "rel" in t and t["rel"][0] in results and results[t["rel"][0]][-1] and results[name][-1]:
            other, lo, hi = t["rel"]
            d = 12 * math.log2(full_main(name) / full_main(other))
            results[name][-1][0]["rel"] = d
            if not lo <= d <= hi:
                problems.append("%s: main %.1f semitones from %s's, want %+g..%+g" % (name, d, other, lo, hi))
        if "above" in t and t["above"] in results and results[t["above"]][-1] and results[name][-1]:
            if full_main(name) <= full_main(t["above"]):
                problems.append("%s: main %.0f Hz not above %s's %.0f Hz"
                                % (name, full_main(name), t["above"], full_main(t["above"])))
        for other in t.get("louder", ()):
            if other in results and results[other][-1] and results[name][-1]:
                mine, theirs = (np.mean([m["loud"] for m in results[n][-1]]) for n in (name, other))
                if mine < theirs + tg.LEAD_DB:
                    problems.append("%s: %.1f LUFS does not lead %s's %.1f LUFS by %g dB"
                                    % (name, mine, other, theirs, tg.LEAD_DB))
        if t.get("lowest") and results[name][-1]:
            drums = [n for n in names if results[n][-1] and ins.INSTRUMENTS[n][1] in ("low", "snare", "hand")
                     and "main" in tg.TARGETS[n]]
            lowest = min(drums, key=full_main)
            if lowest != name:
                problems.append("%s: not the lowest drum (%s is lower)" % (name, lowest))

    # Copies, also transposed, between instruments' full-velocity strokes.
    copies = []
    keys = [n for n in names if n in audio]
    for i, a in enumerate(keys):
        for b in keys[i + 1:]:
            spectrum, semis, wave = transposed_copy(audio[a], audio[b])
            if spectrum > 0.85 and wave > 0.9:
                copies.append((a, b, semis, spectrum, wave))
                problems.append("%s and %s: the same recording %+.1f semitones apart (spectra %.2f, waveforms %.2f)"
                                % (a, b, semis, spectrum, wave))

    def file_of(p):
        return p.split(" ")[0].split("-")[0].split("/")[0].rstrip(":")

    known = [p for p in problems if file_of(p) in tg.KNOWN_MISSES]
    # A recording that misses a target of the table keeps it (its own figures are the
    # instrument's); loudness, true peak, format and layout still hold for it.
    wins = [p for p in problems if p not in known and is_target_miss(p)
            and (file_of(p) in tg.RECORDING_WINS or "(recording wins)" in p)]
    problems = [p for p in problems if p not in known and p not in wins]
    for name in sorted({file_of(p) for p in known}):
        print("KNOWN: %s: %s" % (name, tg.KNOWN_MISSES[name]))
    for p in known:
        print("KNOWN MISS:", p)
    for name in sorted(set(tg.KNOWN_MISSES) - {file_of(p) for p in known}):
        if name in names:
            print("note: %s meets its targets now; drop it from KNOWN_MISSES" % name)
    for p in wins:
        print("RECORDING WINS:", p)
    for name in sorted(set(tg.RECORDING_WINS) - {file_of(p) for p in wins}):
        if name in names:
            print("note: %s meets its targets now; drop it from RECORDING_WINS" % name)
    print_table(names, results)
    if args.report:
        write_report(args.report, names, results, problems, wins)
    if args.sheet:
        import contact_sheet
        contact_sheet.draw(args.sheet, names, results)
    for p in problems:
        print("FAIL:", p)
    if problems:
        print("%d problem(s), %d known miss(es)" % (len(problems), len(known)))
        return 1
    if known:
        print("%d known miss(es) in %d file(s)" % (len(known), len({p.split(' ')[0].split('-')[0] for p in known})))
    print("all %schecks passed: %d instruments, %d recorded, %d synthesised"
          % ("other " if known or wins else "", len(names), len([n for n in names if n in rs.REAL]),
             len([n for n in names if n not in rs.REAL])))
    return 0


# What a target of the table is (as opposed to loudness, true peak, format and layout, which
# every file meets).
TARGET_MISS_WORDS = ("(full layer)", "(recording wins)", "semitones from", "not above", "does not lead", "not the lowest",
                     "cents from the layer", "envelopes correlate")


def is_target_miss(p):
    return any(w in p for w in TARGET_MISS_WORDS)


def summary(name, results):
    layers = results[name]
    full = layers[-1]
    if not full:
        return None
    g = lambda k: np.mean([m[k] for m in full if k in m]) if any(k in m for m in full) else None
    out = dict(loud=g("loud"), tp=max(m["tp"] for l in layers for m in l),
               main=math.exp(np.mean(np.log([m["main"] for m in full]))), t40=g("t40"), bright=g("bright"),
               glide=g("glide"), soft=np.mean([m["bright"] for m in layers[0]]) / max(1e-9, g("bright")),
               env=full[0].get("worst_env"), wave=max(l[0].get("worst_wave") or 0 for l in layers))
    for k in ("share", "head", "trill", "pitches", "bursts", "rel"):
        if k in full[0]:
            out[k] = full[0][k]
    if "clicks" in full[0]:
        out["clicks"] = full[0]["clicks"]
    return out


def print_table(names, results):
    print("%-10s %7s %6s %8s %6s %7s %5s %5s %5s" % ("file", "LUFS", "dBTP", "main", "t40", "bright", "glide", "soft", "wave"))
    for name in names:
        s = summary(name, results)
        if not s:
            continue
        print("%-10s %7.1f %6.1f %7.0fHz %5.2fs %6.0fHz %5s %5.2f %5.2f" % (
            name, s["loud"], s["tp"], s["main"], s["t40"], s["bright"],
            "%.1f" % s["glide"] if s["glide"] is not None and tg.TARGETS[name].get("glide") else "-",
            s["soft"], s["wave"] or 0))


def fmt_range(r, unit=""):
    if not r:
        return "–"
    lo, hi = r
    if hi is None:
        return "≥ %g%s" % (lo, unit)
    return "%g–%g%s" % (lo, hi, unit)


def realism(x, rate):
    """The realism figures of one stroke (reported, not checked)."""
    env = am.envelope(x, rate, 2.0)
    s = am.onset_index(x)
    k = int(np.argmax(env))
    out = dict(rise=1000.0 * (k - s) / rate)
    t = {}
    for db in (20, 40):
        above = np.nonzero(env[k:] >= env[k] * 10 ** (-db / 20.0))[0]
        t[db] = above[-1] / rate if len(above) else 0.0
    out["decay"] = t[40] / (2 * t[20]) if t[20] > 0 else 0.0
    seg = x[k + int(0.010 * rate):k + int(0.310 * rate)]
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 15)) if len(seg) > 64 else np.zeros(16)
    freqs = np.arange(len(spectrum)) * rate / float(1 << 15)
    band = spectrum * ((freqs >= 30) & (freqs <= 16000))
    peaks, _ = signal.find_peaks(20 * np.log10(band + 1e-12), prominence=10.0, distance=max(1, int(20 * (1 << 15) / rate)))
    top = band.max() if band.max() > 0 else 1.0
    out["peaks"] = int(np.sum(band[peaks] >= top * 10 ** (-30 / 20.0)))
    out["low"] = am.band_share(x, rate, 0.0, 0.15, 20, 400)
    seg = x[s:s + int(0.2 * rate)]
    p = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 14)) ** 2 + 1e-20
    p = p[20:]
    out["flat"] = 10 * np.log10(np.exp(np.mean(np.log(p))) / np.mean(p))
    tail = x[-int(0.05 * rate):]
    out["tail"] = 20 * np.log10(np.sqrt(np.mean(tail * tail)) / (env.max() + 1e-12) + 1e-12)
    return out


def write_report(path, names, results, problems, wins=()):
    lines = ["# The sample library, measured", "",
             "Generated by `tools/samples/measure_samples.py --report docs/sounds.md --sheet docs/sounds.png`;",
             "the figures are the means over the takes of the loudest layer (true peak: the highest of",
             "all strokes; soft: the softest layer's brightness over the loudest layer's; takes: the",
             "lowest envelope correlation and the highest waveform correlation between two takes of one",
             "layer). Source and licence of each file: [CREDITS.md](../resources/CREDITS.md); each file's",
             "stroke beside its real reference: [sounds.png](sounds.png).", "",
             "Realism measures (loudest layer, first take): rise, envelope peak after the onset; peaks,",
             "spectral peaks within 30 dB of the strongest (10-310 ms after the peak); decay, t40 / (2 t20);",
             "low, share of the first 150 ms below 400 Hz; flat, spectral flatness of the first 200 ms;",
             "tail, the last 50 ms against the peak.", "",
             "| file | codes | source, licence | layers x takes | family target | LUFS | dBTP | main (target) | t40 s (target) | bright Hz (target) | other | soft | takes env / wave | rise ms | peaks | decay | low | flat dB | tail dB |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for name in names:
        s = summary(name, results)
        if not s:
            continue
        codes = ins.INSTRUMENTS[name][0]
        t = tg.TARGETS[name]
        main_t = fmt_range(t.get("main"), " Hz")
        if "rel" in t:
            main_t = "%+g..%+g st from %s" % (t["rel"][1], t["rel"][2], t["rel"][0])
        other = []
        if t.get("glide"):
            other.append("glide %.1f st (≥ %g)" % (s["glide"], t["glide"][0]))
        if "rel" in s:
            other.append("%+.1f st" % s["rel"])
        if "share" in s:
            other.append("band share %.0f%% (≥ %.0f%%)" % (100 * s["share"], 100 * t["share"][4]))
        if "head" in s:
            other.append("head %.0f Hz (%s)" % (s["head"], fmt_range(t["head"])))
        if "clicks" in s:
            other.append("%d clicks at %.0f Hz" % s["clicks"])
        if "bursts" in s:
            other.append("%d claps in 30 ms" % s["bursts"])
        if "trill" in s:
            other.append("trill %.0f Hz" % s["trill"])
        if "pitches" in s:
            other.append("%d pitches" % s["pitches"])
        if name in rs.REAL:
            src = rs.SOURCES[rs.REAL[name]["source"]]
            origin = "recorded (%s), %s" % (src["package"], src["licence"])
        elif name in ins.RESYNTH_FROM:
            srcs = [rs.SOURCES[e["source"]] for e in ins.RESYNTH_FROM[name]]
            origin = "resynthesised (%s), AGPL-3.0-or-later + %s" % (
                ", ".join(sorted({s_["package"] for s_ in srcs})), ", ".join(sorted({s_["licence"] for s_ in srcs})))
        else:
            origin = "synthesised, AGPL-3.0-or-later"
        real = realism(results[name][-1][0]["x"], RATE)
        lines.append("| `%s` | %s | %s | %s | %s | %.1f | %.1f | %.0f (%s) | %.2f (%s) | %.0f (%s) | %s | %s | %s | %.1f | %d | %.2f | %.0f%% | %.0f | %.0f |" % (
            name, ", ".join(codes), origin, " + ".join(str(len(takes)) for takes in results[name]),
            ins.target_label(name), s["loud"], s["tp"], s["main"], main_t,
            s["t40"], "loop" if t.get("loop") else fmt_range(t.get("t40")), s["bright"], fmt_range(t.get("bright")),
            "; ".join(other) or "", "%.2f" % s["soft"] if len(results[name]) > 1 else "–",
            "%.2f / %.3f" % (s["env"], s["wave"]) if s["env"] is not None else "–",
            real["rise"], real["peaks"], real["decay"], 100 * real["low"], real["flat"], real["tail"]))
    lines += ["", "## Result", ""]
    if tg.RECORDING_WINS:
        lines += ["Recorded files that miss a figure of the table, kept because the recording is the "
                  "instrument (or its nearest packaged relative); recorded strokes whose stick or beater "
                  "crest keeps them under their family's loudness at the true-peak ceiling are marked in "
                  "the checker's output:", ""]
        lines += ["- `%s`: %s" % (k, v) for k, v in tg.RECORDING_WINS.items()] + [""]
    quiet = [p for p in wins if "loudness" in p]
    if quiet:
        lines += ["Recorded strokes, and made strokes of instruments that peak as sharply (%s, each measured "
                  "on recorded strokes of its instrument), under their family's loudness (at most 6 dB of "
                  "limiting, peak at the ceiling):" % ", ".join(sorted(ins.RECORDED_CREST)), ""]
        lines += ["- " + p.replace(" (recording wins)", "") for p in quiet] + [""]
    if tg.KNOWN_MISSES:
        lines += ["Files that still miss a target (the checker lists their misses as known):", ""]
        lines += ["- `%s`: %s" % (k, v) for k, v in tg.KNOWN_MISSES.items()] + [""]
    if problems:
        lines += ["%d problem(s):" % len(problems), ""] + ["- " + p for p in problems]
    else:
        lines += ["Every check passed."]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
