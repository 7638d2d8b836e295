#!/usr/bin/env python3
"""Blind check of the sample library against real recordings.

Every file's loudest-layer takes are placed in a pool of real percussion recordings from
Debian packages (sound fonts, hydrogen drum kits and the freepats patches, read here for
comparison only: several of them may not be shipped) and identified by nearest neighbour on
standardised features: MFCC means, spectral centroid and flatness in three windows after the
onset, rise time, t20, t40, tonal share and harmonicity. A file recorded from a package source
is compared with that whole source left out (its real recordings and the library's other files
taken from it). The files we made (synthesised, or resynthesised from a recording) are one
source, as one maker's recordings are: each is compared with all of them left out, and a
resynthesised file also with the packages of the recordings it was made from left out. The control identifies each
real recording with its own source left out in the same way.

Prints per file the rank of its instrument class among the classes ordered by their nearest
member, whether its nearest neighbour is a real recording, and whether that neighbour is of
its family; then the totals beside the control's, and the control again with each of our files
counting the real recordings of its own class (the pool's class mix differs from ours). Needs the
packages that real_sources.py and POOL name (fluid-soundfont-gm,
musescore-general-soundfont-lossless, hydrogen-drumkits, avldrums.lv2-soundfont, freepats); a
tool, not a test.

    blind_check.py [resources/samples] [--quiet]
"""

import argparse
import glob
import math
import os
import sys
import xml.etree.ElementTree as ET

import numpy as np
import soundfile as sf
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_measures as am  # noqa: E402
import gus_patch  # noqa: E402
import instruments as ins  # noqa: E402
import real_sources as rs  # noqa: E402
import sf2  # noqa: E402

RATE = 48000
HYDROGEN = "/usr/share/hydrogen/data/drumkits"

# Instrument classes and the family each belongs to. A kit's kick, a marching bass drum and a
# surdo are all bass drums: one class.
FAMILY_OF_CLASS = {
    "bassdrum": "low", "cajon": "low",
    "snare": "snare", "stick": "snare", "tom": "snare", "timbale": "snare",
    "handdrum": "hand",
    "hh-closed": "metal", "hh-pedal": "metal", "hh-open": "metal", "cymbal": "metal", "bell": "metal",
    "triangle": "metal", "jingles": "metal",
    "wood": "small", "scraper": "small", "shaker": "small", "clap": "small",
    "cuica": "voice", "whistle": "voice",
}

# The class of each library file: the instrument it names.
CLASS_OF_FILE = {
    "bdrum": "bassdrum", "surdo": "bassdrum", "surdob": "bassdrum", "alfaia": "bassdrum", "bdixexa": "bassdrum",
    "zab1": "bassdrum", "zab2": "stick", "snare": "snare", "caixa": "snare", "cmar": "snare", "caloop": "snare",
    "sdsamba": "stick", "hh": "hh-closed", "openh": "hh-open", "crash": "cymbal", "hhbaiao": "hh-open",
    "hhhigh": "hh-closed", "hhixexa": "hh-pedal", "prato": "cymbal", "tamborim": "handdrum",
    "pandeiro1": "handdrum", "pandeiro2": "jingles", "panhi": "jingles", "panlow": "handdrum",
    "panlow2": "handdrum", "cuica1": "cuica", "cuica2": "cuica", "bongol": "handdrum", "bongoh": "handdrum",
    "congao": "handdrum", "congac": "handdrum", "aguidavi1": "handdrum", "aguidavi2": "handdrum",
    "bongohi": "handdrum", "pancap": "handdrum", "clave": "wood", "castan": "wood", "cowguiro": "bell",
    "guiro": "scraper", "reco": "scraper", "cajon2": "cajon", "casc": "stick", "madeira": "wood",
    "cajon1": "cajon", "cajon3": "cajon", "shaker": "shaker", "claps": "clap", "repique": "tom",
    "triloop": "triangle", "agogo1": "bell", "agogo2": "bell", "timbal": "handdrum", "atabaq": "handdrum",
    "agocapo": "bell", "agofun": "bell", "agoixe": "bell", "agomar": "bell", "apito": "whistle",
    "apito2": "whistle", "choc": "jingles", "clap2": "clap",
}

# General MIDI percussion keys -> class.
GM_CLASS = {35: "bassdrum", 36: "bassdrum", 37: "stick", 38: "snare", 39: "clap", 40: "snare", 41: "tom", 42: "hh-closed",
            43: "tom", 44: "hh-pedal", 45: "tom", 46: "hh-open", 47: "tom", 48: "tom", 49: "cymbal",
            50: "tom", 51: "cymbal", 52: "cymbal", 53: "cymbal", 54: "jingles", 55: "cymbal", 56: "bell",
            57: "cymbal", 59: "cymbal", 60: "handdrum", 61: "handdrum", 62: "handdrum", 63: "handdrum",
            64: "handdrum", 65: "timbale", 66: "timbale", 67: "bell", 68: "bell", 69: "shaker", 70: "shaker",
            71: "whistle", 72: "whistle", 73: "scraper", 74: "scraper", 75: "wood", 76: "wood", 77: "wood",
            78: "cuica", 79: "cuica", 80: "triangle", 81: "triangle", 82: "shaker", 85: "wood"}

# Hydrogen instrument names -> class (first matching word wins).
NAME_CLASS = [("cajon", "cajon"), ("kick", "bassdrum"), ("bassdrum", "bassdrum"), ("bass drum", "bassdrum"),
              ("side stick", "stick"), ("stick", "stick"), ("rim", "stick"), ("snare", "snare"),
              ("tom", "tom"), ("pedal", "hh-pedal"), ("closed", "hh-closed"), ("open", "hh-open"),
              ("crash", "cymbal"), ("ride", "cymbal"), ("splash", "cymbal"), ("cymbal", "cymbal"),
              ("cowbell", "bell"), ("bell", "bell"), ("clap", "clap"), ("maraca", "shaker"),
              ("tambourine", "jingles"), ("bongo", "handdrum"), ("djembe", "handdrum"), ("head", "handdrum"),
              ("clave", "wood"), ("woodblock", "wood")]

# The freepats drum patches that are not independent real recordings, by key: the ones made from
# a drum machine's samples (their notes name Roland TR-808 sample files), the ones made from
# another freepats patch, and the ones whose waveform matches a FluidR3 recording (the two
# woodblocks correlate 0.99 with FluidR3's, the two congas 0.75-0.83; a shared recording is one
# source, and where that cannot be ruled out the patch stays out).
FREEPATS_LEFT_OUT = {36, 39, 41, 43, 45, 47, 48, 50, 53, 75,  # drum-machine samples
                     62, 69,                                  # made from other patches
                     63, 64, 76, 77}                          # same as, or near, FluidR3's

# Real recordings for comparison: source id -> how to read it.
POOL = [
    ("fluid", "sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2", [(128, 0), (128, 16), (128, 48)]),
    ("mdl", "drumline", "/usr/share/sounds/sf2/MuseScore_General_Full.sf2", None),
    ("colombo", "hydrogen", "ColomboAcousticDrumkit", None),
    ("blackpearl", "sf2", "/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2", [(0, 0)]),
    ("zeppelin", "sf2", "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2", [(0, 0)]),
    ("millo", "hydrogen", "Millo_MultiLayered3", None),
    ("forzee", "hydrogen", "ForzeeStereo", None),
    ("pacific", "hydrogen", "BJA_Pacific", None),
    ("gimmeahand", "hydrogen", "Gimme A Hand 1.0", None),
    ("circafrique", "hydrogen", "circAfrique v4", None),
    ("rumpf", "hydrogen", "rumpf_kit_z01_h2", None),
    ("freepats", "pat", "/usr/share/midi/freepats/Drum_000", FREEPATS_LEFT_OUT),
]
PER_INSTRUMENT = 3  # recordings per kit instrument or key at most


def to_rate(x, rate):
    if rate == RATE:
        return x
    g = math.gcd(int(rate), RATE)
    return signal.resample_poly(x, RATE // g, int(rate) // g)


def spread(items, n):
    """n items spread over the list (the softest, the loudest and between)."""
    if len(items) <= n:
        return items
    return [items[int(round(i * (len(items) - 1) / (n - 1)))] for i in range(n)]


def read_sf2_pool(source, path, presets):
    font = sf2.SoundFont(path)
    out = []
    for bank, program in presets:
        for key, cls in GM_CLASS.items():
            # The other kits of a General MIDI font share most of the standard kit's
            # recordings: only their own drums count.
            if bank == 128 and program == 48 and key not in (35, 36, 38):
                continue
            if bank == 128 and program == 16 and key not in (35, 36, 38, 40):
                continue
            zones = font.zones(bank, program, key)
            names = {}
            for z in zones:
                base = z.sample.name.replace("(L)", "").replace("(R)", "").rstrip("(LR").strip()
                names.setdefault(base, []).append(z)
            for base in spread(sorted(names), PER_INSTRUMENT):
                zs = names[base]
                parts = []
                for z in {z.sample.name: z for z in zs}.values():
                    parts.append(font.read(z.sample))
                n = min(len(p) for p in parts)
                out.append((source, cls, "%s %d/%d %s" % (source, program, key, base),
                            to_rate(np.mean([p[:n] for p in parts], axis=0), zs[0].sample.rate)))
    return out


def read_drumline(source, path):
    font = sf2.SoundFont(path)
    out = []
    for program, cls in ((59, "bassdrum"), (56, "snare"), (96, "tom")):
        seen = set()
        for z in font.zones(128, program):
            name = z.sample.name
            if name in seen or "roll" in name or "Hi-Hat" in name or "Ride" in name or "SHELL" in name:
                continue
            seen.add(name)
            c = cls
            if " rim" in name or "stick" in name or "shell" in name or "backstick" in name or "click" in name:
                c = "stick"
            if "crush" in name:
                continue
            out.append((source, c, "%s %s" % (source, name), to_rate(font.read(z.sample), z.sample.rate)))
    return out


def read_hydrogen(source, folder):
    path = os.path.join(HYDROGEN, folder)
    root = ET.parse(os.path.join(path, "drumkit.xml")).getroot()
    out = []
    for inst in root.iter():
        if not inst.tag.endswith("instrument"):
            continue
        name = next((c.text or "" for c in inst if c.tag.endswith("name")), "")
        cls = next((c for w, c in NAME_CLASS if w in name.lower()), None)
        if cls is None:
            continue
        files = [c.text for c in inst.iter() if c.tag.endswith("filename") and c.text]
        files = [f for f in dict.fromkeys(files) if os.path.exists(os.path.join(path, f)) and "empty" not in f]
        for f in spread(files, PER_INSTRUMENT):
            x, rate = sf.read(os.path.join(path, f), dtype="float64", always_2d=True)
            out.append((source, cls, "%s %s" % (source, f), to_rate(x.mean(axis=1), rate)))
    return out


def read_patches(source, folder, left_out):
    """One recording per General MIDI key from a folder of GUS patches named by key."""
    out = []
    for path in sorted(glob.glob(os.path.join(folder, "*.pat"))):
        name = os.path.basename(path)
        key = int(name[:3]) if name[:3].isdigit() else -1
        if key not in GM_CLASS or key in left_out:
            continue
        wave = gus_patch.read_patch(path)[0]
        out.append((source, GM_CLASS[key], "%s %s" % (source, name[:-4]), to_rate(wave.audio, wave.rate)))
    return out


def load_pool():
    pool = []
    for source, kind, path, arg in POOL:
        if kind == "sf2":
            if os.path.exists(path):
                pool += read_sf2_pool(source, path, arg)
        elif kind == "drumline":
            if os.path.exists(path):
                pool += read_drumline(source, path)
        elif kind == "pat":
            if os.path.isdir(path):
                pool += read_patches(source, path, arg)
        elif os.path.isdir(os.path.join(HYDROGEN, path)):
            pool += read_hydrogen(source, path)
    return pool


# ---------------------------------------------------------------------------
# Features

def mel_filters(n_fft, n_mels=40, lo=30.0, hi=16000.0):
    mel = lambda f: 2595.0 * np.log10(1.0 + f / 700.0)
    inv = lambda m: 700.0 * (10 ** (m / 2595.0) - 1.0)
    edges = inv(np.linspace(mel(lo), mel(hi), n_mels + 2))
    freqs = np.arange(n_fft // 2 + 1) * RATE / n_fft
    fb = np.zeros((n_mels, len(freqs)))
    for i in range(n_mels):
        a, b, c = edges[i], edges[i + 1], edges[i + 2]
        fb[i] = np.clip(np.minimum((freqs - a) / (b - a), (c - freqs) / (c - b)), 0.0, None)
    return fb


N_FFT = 2048
MEL = mel_filters(N_FFT)
DCT = np.cos(np.pi / MEL.shape[0] * (np.arange(MEL.shape[0])[None, :] + 0.5) * np.arange(13)[:, None])


def _window_spectrum(x, t0, t1):
    seg = x[int(t0 * RATE):int(t1 * RATE)]
    if len(seg) < 64:
        seg = np.concatenate([seg, np.zeros(64 - len(seg))])
    return np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 14)) ** 2


def features(x):
    x = np.asarray(x, dtype=np.float64)
    s = am.onset_index(x)
    x = x[max(0, s - int(0.002 * RATE)):]
    x = x / (np.max(np.abs(x)) + 1e-12)
    freqs = np.arange((1 << 13) + 1) * RATE / float(1 << 14)
    out = []
    # MFCC means over the first second, frames weighted by their energy.
    seg = x[:RATE]
    hop = 512
    frames = [seg[i:i + N_FFT] for i in range(0, max(1, len(seg) - N_FFT), hop)]
    frames = [np.concatenate([f, np.zeros(N_FFT - len(f))]) for f in frames]
    power = np.array([np.abs(np.fft.rfft(f * np.hanning(N_FFT))) ** 2 for f in frames])
    energy = power.sum(axis=1)
    mels = np.log(power @ MEL.T + 1e-10)
    ceps = mels @ DCT.T
    w = energy / (energy.sum() + 1e-20)
    out += list((ceps * w[:, None]).sum(axis=0) / 10.0)
    # Centroid (log) and flatness (dB) in three windows.
    for t0, t1 in ((0.0, 0.03), (0.03, 0.15), (0.15, 1.0)):
        p = _window_spectrum(x, t0, t1)
        band = freqs >= 30
        pb = p[band] + 1e-20
        out.append(math.log(float(np.sum(pb * freqs[band]) / np.sum(pb))))
        out.append(10 * math.log10(float(np.exp(np.mean(np.log(pb))) / np.mean(pb))))
    # Envelope: rise to the peak, t20, t40 (log seconds).
    env = am.envelope(x, RATE, 2.0)
    k = int(np.argmax(env))
    out.append(math.log(k / RATE + 1e-4))
    for db in (20, 40):
        above = np.nonzero(env[k:] >= env[k] * 10 ** (-db / 20.0))[0]
        out.append(math.log((above[-1] if len(above) else 0) / RATE + 1e-3))
    # Tonal share: energy in spectral peaks standing 10 dB over their neighbourhood.
    p = _window_spectrum(x, 0.0, 0.3)
    smooth = np.convolve(p, np.ones(64) / 64, mode="same")
    out.append(float(np.sum(p[p > 10 * smooth]) / (np.sum(p) + 1e-20)))
    # Harmonicity: the highest normalised autocorrelation at 0.5-20 ms lags.
    seg = x[:int(0.3 * RATE)]
    ac = np.fft.irfft(np.abs(np.fft.rfft(seg, 1 << 16)) ** 2)[:int(0.02 * RATE)]
    out.append(float(np.max(ac[int(0.0005 * RATE):]) / (ac[0] + 1e-20)))
    return np.array(out)


# ---------------------------------------------------------------------------

# The source of every file we made rather than extracted.
MADE = "ours:made"


def left_out(source, name=None):
    """The sources an item is compared without: its own, and for a resynthesised file of ours
    the packages of the recordings it was made from."""
    if source == MADE and name is not None:
        return {source} | {entry["source"] for entry in ins.RESYNTH_FROM.get(name, [])}
    return {source}


def library_items(folder):
    items = []
    for name in ins.INSTRUMENTS:
        sub = os.path.join(folder, name)
        files = sorted(glob.glob(os.path.join(sub, name + "-v*-t*.flac")))
        if not files:
            continue
        top = max(int(os.path.basename(f).split("-v")[1].split("-t")[0]) for f in files)
        takes = [f for f in files if "-v%d-" % top in os.path.basename(f)][:4]
        source = rs.REAL[name]["source"] if name in rs.REAL and folder_is_current(folder, name) else MADE
        for f in takes:
            x, rate = sf.read(f, dtype="float64", always_2d=True)
            items.append((source, CLASS_OF_FILE[name], name, to_rate(x.mean(axis=1), rate)))
    return items


def folder_is_current(folder, name):
    """Whether the file in `folder` is the recording real_sources names (an older library's
    file of the same name may be synthesised): its layout must match."""
    sub = os.path.join(folder, name)
    shape = [len(t) for t in rs.REAL[name]["layers"]]
    have = []
    for l in range(1, len(shape) + 1):
        have.append(len(glob.glob(os.path.join(sub, "%s-v%d-t*.flac" % (name, l)))))
    return have == shape and not glob.glob(os.path.join(sub, "%s-v%d-t*.flac" % (name, len(shape) + 1)))


def identify(i, feats, meta, allowed):
    """What item i is taken for among the allowed items: the rank of its class (classes
    ordered by their nearest member), whether the nearest item is one of the pool's real
    recordings, whether it is synthesised (one of our synthesised files), whether it is of the
    item's family, and the distance to the nearest pool recording of the item's class."""
    d = np.sqrt(np.sum((feats[allowed] - feats[i]) ** 2, axis=1))
    order = np.argsort(d)
    cls = meta[i]["cls"]
    ranked = []
    for j in order:
        c = meta[allowed[j]]["cls"]
        if c not in ranked:
            ranked.append(c)
    rank = ranked.index(cls) + 1 if cls in ranked else len(FAMILY_OF_CLASS) + 1
    nearest = meta[allowed[order[0]]]
    same_real = [d[j] for j in order if meta[allowed[j]]["real"] and meta[allowed[j]]["cls"] == cls]
    return dict(rank=rank, pool=nearest["real"], synth=nearest["synth"],
                family=FAMILY_OF_CLASS[nearest["cls"]] == meta[i]["family"] or nearest["cls"] == cls,
                dist=same_real[0] if same_real else float("nan"))


def totals(rows):
    return dict(first=np.mean([r["rank"] == 1 for r in rows]), top3=np.mean([r["rank"] <= 3 for r in rows]),
                ours=np.mean([not r["pool"] for r in rows]), synth=np.mean([r["synth"] for r in rows]),
                family=np.mean([r["family"] for r in rows]),
                dist=median_of_known([r["dist"] for r in rows]))


def median_of_known(values):
    """The median of the values that are numbers (NaN: no pool item of the class was left)."""
    known = [v for v in values if v == v]
    return float(np.median(known)) if known else float("nan")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "..", "resources", "samples"))
    ap.add_argument("--quiet", action="store_true", help="totals only")
    args = ap.parse_args()

    pool = load_pool()
    ours = library_items(os.path.normpath(args.folder))
    meta = [dict(source=s, cls=c, label=l, real=True, synth=False, family=FAMILY_OF_CLASS[c], out=left_out(s))
            for s, c, l, _ in pool]
    meta += [dict(source=s, cls=c, label=l, real=False, synth=s == MADE, family=ins.INSTRUMENTS[l][1], out=left_out(s, l))
             for s, c, l, _ in ours]
    raw = np.array([features(x) for _, _, _, x in pool + ours])
    real = np.array([m["real"] for m in meta])
    mu, sd = raw[real].mean(axis=0), raw[real].std(axis=0) + 1e-9
    feats = (raw - mu) / sd
    n = len(meta)
    # A class can be identified with a source left out only where another source has it too.
    sources_of = {}
    for m in meta:
        if m["real"]:
            sources_of.setdefault(m["cls"], set()).add(m["source"])

    def allowed_for(i):
        # Everything but the sources the item is compared without (see left_out).
        return np.array([j for j in range(n) if meta[j]["source"] not in meta[i]["out"]])

    control = [(meta[i], identify(i, feats, meta, allowed_for(i))) for i in range(n) if meta[i]["real"]]
    per_file = {}
    for i in range(n):
        if not meta[i]["real"]:
            per_file.setdefault(meta[i]["label"], []).append(identify(i, feats, meta, allowed_for(i)))

    if not args.quiet:
        print("%-10s %-9s %-10s %5s %7s %7s %7s" % ("file", "source", "class", "rank", "nn pool", "nn synth", "nn fam"))
        for name, rows in per_file.items():
            src = meta[[m["label"] for m in meta].index(name)]["source"]
            print("%-10s %-9s %-10s %5.1f %7.2f %8.2f %7.2f" % (
                name, "made" if src == MADE else src, CLASS_OF_FILE[name],
                np.median([r["rank"] for r in rows]), np.mean([r["pool"] for r in rows]),
                np.mean([r["synth"] for r in rows]), np.mean([r["family"] for r in rows])))

    def file_totals(names):
        # Every file weighs the same, whatever its number of takes.
        rows = [totals(per_file[nm]) for nm in names]
        return {k: median_of_known([t[k] for t in rows]) if k == "dist" else float(np.mean([t[k] for t in rows]))
                for k in rows[0]}

    def identifiable(cls, out):
        return len(sources_of.get(cls, set()) - out) > 0

    print()
    print("pool: %d real recordings of %d classes from %d sources; %d files of ours (%d takes), %d synthesised"
          % (int(real.sum()), len(sources_of), len({m["source"] for m in meta if m["real"]}), len(per_file),
             int((~real).sum()), len({m["label"] for m in meta if m["synth"]})))
    names_all = list(per_file)
    names_id = [nm for nm in names_all if identifiable(CLASS_OF_FILE[nm], meta[[m["label"] for m in meta].index(nm)]["out"])]
    ctl_all = totals([r for _, r in control])
    ctl_id = totals([r for m, r in control if identifiable(m["cls"], m["out"])])
    ours_all, ours_id = file_totals(names_all), file_totals(names_id)
    print("%-56s %8s %8s   %8s %8s" % ("", "all", "", "identifiable classes", ""))
    print("%-56s %8s %8s   %8s %8s" % ("measure", "control", "ours", "control", "ours"))
    for key, text in (("first", "right class first"), ("top3", "right class in the first three"),
                      ("ours", "nearest neighbour is one of our files"),
                      ("synth", "nearest neighbour is one of our synthesised files"),
                      ("family", "nearest neighbour of the right family"),
                      ("dist", "distance to the nearest pool item of the class (median)")):
        print("%-56s %8.2f %8.2f   %8.2f %8.2f" % (text, ctl_all[key], ours_all[key], ctl_id[key], ours_id[key]))
    # The pool holds far more kit cymbals and toms than Latin percussion, and classes differ in how
    # well they can be told apart; the control weighted to our files' class mix compares our files
    # with real recordings of the same instruments: each of our files counts its class's control.
    def class_matched(names, keep):
        by_class = {}
        for m, r in control:
            if keep(m):
                by_class.setdefault(m["cls"], []).append(r)
        rates = [totals(by_class[CLASS_OF_FILE[nm]]) for nm in names if CLASS_OF_FILE[nm] in by_class]
        return {k: float(np.mean([t[k] for t in rates])) for k in ("first", "top3")}

    matched_all = class_matched(names_all, lambda m: True)
    matched_id = class_matched(names_id, lambda m: identifiable(m["cls"], m["out"]))
    for key, text in (("first", "right class first, control of our files' class mix"),
                      ("top3", "right class in the first three, same weighting")):
        print("%-56s %8.2f %8.2f   %8.2f %8.2f" % (text, matched_all[key], ours_all[key], matched_id[key], ours_id[key]))
    print("(identifiable: classes another source of the pool has too; %d of our files, %d control items)"
          % (len(names_id), len([1 for m, _ in control if identifiable(m["cls"], m["out"])])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
