#!/usr/bin/env python3
"""Renders Vornalto's one-shot percussion recordings from the General MIDI
sound fonts shipped by Debian (MuseScore General and FluidR3_GM).

Each recording is described by a recipe below: one or more layers, each a
short MIDI file played through fluidsynth (reverb and chorus off), shaped by
sox, mixed, and then trimmed, faded and normalised.  Everything is
deterministic: no dither, no random effects, fixed MIDI input, so two runs
give byte-identical WAV files.

Only the Python standard library is used.  Run it through make_samples.sh.
"""

import argparse
import array
import concurrent.futures
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

# ---------------------------------------------------------------------------
# Sound fonts

MUSESCORE_CANDIDATES = [
    "/usr/share/sounds/sf3/MuseScore_General_Full.sf3",
    "/usr/share/sounds/sf3/MuseScore_General.sf3",
    "/usr/share/sounds/sf2/MuseScore_General.sf2",
]
FLUID_CANDIDATES = ["/usr/share/sounds/sf2/FluidR3_GM.sf2"]

MS = "musescore"
FL = "fluid"

FONT_TITLES = {MS: "MuseScore General", FL: "FluidR3_GM"}

# Drum kit presets in bank 128 that the recipes use.
KIT_NAMES = {
    0: "Standard",
    8: "Room",
    16: "Power",
    25: "TR-808",
    32: "Jazz",
    40: "Brush",
    48: "Orchestra",
    56: "Marching Snare",
    58: "Marching Cymbals",
    59: "Marching Bass",
    96: "Marching Tenor",
}

# General MIDI / GM2 percussion key names (used for the credits table).
GM_DRUMS = {
    27: "High Q", 28: "Slap", 29: "Scratch Push", 30: "Scratch Pull",
    31: "Sticks", 32: "Square Click", 33: "Metronome Click",
    34: "Metronome Bell", 35: "Acoustic Bass Drum", 36: "Bass Drum 1",
    37: "Side Stick", 38: "Acoustic Snare", 39: "Hand Clap",
    40: "Electric Snare", 41: "Low Floor Tom", 42: "Closed Hi-Hat",
    43: "High Floor Tom", 44: "Pedal Hi-Hat", 45: "Low Tom",
    46: "Open Hi-Hat", 47: "Low-Mid Tom", 48: "Hi-Mid Tom",
    49: "Crash Cymbal 1", 50: "High Tom", 51: "Ride Cymbal 1",
    52: "Chinese Cymbal", 53: "Ride Bell", 54: "Tambourine",
    55: "Splash Cymbal", 56: "Cowbell", 57: "Crash Cymbal 2",
    58: "Vibraslap", 59: "Ride Cymbal 2", 60: "Hi Bongo", 61: "Low Bongo",
    62: "Mute Hi Conga", 63: "Open Hi Conga", 64: "Low Conga",
    65: "High Timbale", 66: "Low Timbale", 67: "High Agogo",
    68: "Low Agogo", 69: "Cabasa", 70: "Maracas", 71: "Short Whistle",
    72: "Long Whistle", 73: "Short Guiro", 74: "Long Guiro", 75: "Claves",
    76: "Hi Wood Block", 77: "Low Wood Block", 78: "Mute Cuica",
    79: "Open Cuica", 80: "Mute Triangle", 81: "Open Triangle",
    82: "Shaker", 83: "Jingle Bell", 84: "Bell Tree", 85: "Castanets",
    86: "Mute Surdo", 87: "Open Surdo",
}

# Key names of the MuseScore marching presets (they do not follow GM).
MARCHING_KEYS = {
    56: {48: "crush roll", 50: "head hit", 52: "rim shot", 53: "rim",
         55: "stick click", 57: "stick shot", 59: "shell", 60: "backstick"},
    58: {72: "crash", 74: "half crash", 76: "hi-hat", 79: "crash choke",
         81: "tap", 89: "smash"},
    59: {37: "bass 6 (largest) hit", 39: "bass 5 rim", 49: "bass 5 hit",
         61: "bass 4 hit", 63: "bass 4 rim", 73: "bass 3 hit"},
    96: {36: "tenor 4 hit", 39: "tenor 4 mute", 40: "tenor 4 shell", 43: "mallet click",
         48: "tenor 3 hit", 52: "tenor 3 shell", 60: "tenor 2 hit",
         72: "tenor 1 hit", 73: "tenor 1 rim", 75: "tenor 1 mute",
         84: "spock 2 hit", 96: "spock 1 hit", 97: "spock 1 rim"},
}

MELODIC_NAMES = {(0, 113): "Agogo", (0, 115): "Woodblock", (0, 116): "Taiko Drum",
                 (8, 116): "Concert Bass Drum"}

# ---------------------------------------------------------------------------
# Recipes


class Layer:
    """One fluidsynth rendering: a drum kit (bank 128) or a melodic preset,
    a list of (time in s, key, velocity) hits, sox effects and a gain."""

    def __init__(self, font, hits, kit=0, melodic=None, fx=(), db=0.0, bend=()):
        self.font = font
        self.hits = [(0.0, hits, 118)] if isinstance(hits, int) else list(hits)
        self.kit = kit
        self.melodic = melodic  # (bank, program) or None for a drum kit
        self.fx = list(fx)
        self.db = db
        # Pitch-wheel moves as (time in s, semitones within +-2).
        self.bend = list(bend)

    def describe(self):
        font = FONT_TITLES[self.font]
        if self.melodic:
            bank, prog = self.melodic
            where = "%s preset %d:%d %s" % (font, bank, prog,
                                             MELODIC_NAMES.get(self.melodic, ""))
        else:
            where = "%s kit 128:%d %s" % (font, self.kit, KIT_NAMES.get(self.kit, ""))
        keys = []
        for _, key, vel in self.hits:
            if self.melodic:
                name = "key %d" % key
            elif self.kit in MARCHING_KEYS:
                name = "key %d %s" % (key, MARCHING_KEYS[self.kit].get(key, ""))
            else:
                name = "key %d %s" % (key, GM_DRUMS.get(key, ""))
            keys.append(name.strip())
        uniq = []
        for k in keys:
            if k not in uniq:
                uniq.append(k)
        text = "%s, %s" % (where.strip(), ", ".join(uniq))
        if len(self.hits) > 1:
            text += " (%d hits at %s s)" % (
                len(self.hits), "/".join("%g" % t for t, _, _ in self.hits))
        if self.fx:
            text += "; " + " ".join(self.fx)
        if self.bend:
            text += "; pitch wheel %s" % ", ".join(
                "%+g semitones at %g s" % (st, t) for t, st in self.bend)
        if self.db:
            text += "; layer peak %+g dB" % self.db
        return text


class Recipe:
    def __init__(self, name, channels, what, layers, fx=(), length=0.8,
                 fade=0.15, rate=44100):
        self.name = name
        self.channels = channels
        self.what = what
        self.layers = layers
        self.fx = list(fx)
        self.length = length  # longest length kept, seconds
        self.fade = fade      # fade-out length, seconds
        self.rate = rate


def hits(*items):
    return list(items)


RECIPES = [
    # --- bass drums -------------------------------------------------------
    Recipe("bdrum", 1, "kick drum",
           [Layer(MS, 36, kit=0)],
           fx=["lowpass", "6000"], length=0.5, fade=0.15),
    Recipe("surdo", 1, "surdo, open",
           [Layer(MS, 87, kit=0, fx=["speed", "0.92"])],
           fx=["lowpass", "3000"], length=1.5, fade=0.5),
    Recipe("surdob", 2, "second surdo, muted and tuned higher",
           [Layer(FL, 86, kit=0, fx=["speed", "1.12"])],
           fx=["lowpass", "3500"], length=0.8, fade=0.25),
    Recipe("alfaia", 1, "alfaia, deep rope-tuned drum hit with a stick",
           [Layer(MS, 37, kit=59, fx=["speed", "0.85"]),
            Layer(MS, 39, kit=59, fx=["speed", "0.85"], db=-10)],
           length=1.1, fade=0.35),
    Recipe("bdixexa", 2, "bass drum for ijexa, soft mallet",
           [Layer(FL, 35, kit=48)],
           fx=["lowpass", "1800"], length=0.9, fade=0.3),
    Recipe("zab1", 2, "zabumba, open mallet hit",
           [Layer(FL, 41, kit=16, fx=["speed", "0.78"]),
            Layer(FL, 36, kit=8, db=-6)],
           fx=["lowpass", "4000"], length=0.8, fade=0.25),
    Recipe("zab2", 2, "zabumba bacalhau: thin stick click on the lower head",
           [Layer(FL, 37, kit=0, fx=["highpass", "400"]),
            Layer(FL, 41, kit=0, fx=["lowpass", "900", "speed", "1.2"], db=-12)],
           length=0.3, fade=0.1),
    # --- snares -----------------------------------------------------------
    Recipe("snare", 2, "snare drum",
           [Layer(FL, 38, kit=0)],
           length=0.55, fade=0.15),
    Recipe("caixa", 2, "caixa, bright samba snare",
           [Layer(MS, 50, kit=56)],
           fx=["highpass", "180", "treble", "+4", "4000"], length=0.5, fade=0.15),
    Recipe("cmar", 1, "maracatu caixa, crisp rim shot",
           [Layer(MS, 52, kit=56, fx=["speed", "1.06"])],
           fx=["highpass", "250"], length=0.35, fade=0.12),
    Recipe("caloop", 2, "caixa ruff: three grace strokes into an accent",
           [Layer(MS, hits((0.0, 50, 70), (0.055, 50, 80), (0.11, 50, 90),
                           (0.165, 50, 127)), kit=56)],
           fx=["highpass", "150"], length=0.65, fade=0.2),
    Recipe("sdsamba", 2, "samba snare: rim-shot accent and a ghost stroke",
           [Layer(FL, hits((0.0, 38, 120), (0.21, 38, 45)), kit=32),
            Layer(FL, 37, kit=32, db=-4)],
           length=0.6, fade=0.18),
    # --- hi-hats and cymbals ----------------------------------------------
    Recipe("hh", 2, "closed hi-hat",
           [Layer(FL, 42, kit=0)],
           fx=["highpass", "300"], length=0.25, fade=0.08),
    Recipe("openh", 2, "open hi-hat",
           [Layer(FL, 46, kit=0)],
           fx=["highpass", "300"], length=1.2, fade=0.4),
    Recipe("crash", 1, "crash cymbal",
           [Layer(MS, 49, kit=0)],
           fx=["highpass", "120"], length=2.8, fade=0.9, rate=48000),
    Recipe("hhbaiao", 2, "foot hi-hat chick",
           [Layer(FL, 44, kit=0)],
           fx=["highpass", "250"], length=0.3, fade=0.1),
    Recipe("hhhigh", 2, "tight high hi-hat tick",
           [Layer(MS, 76, kit=58, fx=["speed", "1.1"])],
           fx=["highpass", "2500"], length=0.15, fade=0.06),
    Recipe("hhixexa", 2, "half-open hi-hat closed by the foot",
           [Layer(MS, hits((0.0, 46, 110), (0.3, 44, 70)), kit=0,
                  fx=["speed", "0.93"])],
           fx=["highpass", "300", "lowpass", "11000"], length=0.5, fade=0.25),
    Recipe("prato", 2, "prato, hand cymbals clashed and choked",
           [Layer(MS, 79, kit=58)],
           fx=["highpass", "150"], length=1.2, fade=0.35),
    # --- shells -----------------------------------------------------------
    Recipe("tamborim", 1, "tamborim, high dry stick hit",
           [Layer(MS, 96, kit=96, fx=["speed", "1.15"])],
           fx=["highpass", "300"], length=0.18, fade=0.07),
    Recipe("pandeiro1", 1, "pandeiro open bass tone with jingles",
           [Layer(MS, 64, kit=0, fx=["speed", "0.9"]),
            Layer(MS, 54, kit=0, db=-5)],
           length=0.55, fade=0.2),
    Recipe("pandeiro2", 1, "pandeiro slap with jingles",
           [Layer(MS, 62, kit=0, fx=["speed", "1.05"]),
            Layer(MS, 54, kit=0, db=-1)],
           length=0.4, fade=0.15),
    Recipe("panhi", 2, "pandeiro high, jingles to the fore",
           [Layer(FL, 54, kit=0, fx=["highpass", "1500"]),
            Layer(FL, 60, kit=0, fx=["speed", "1.1"], db=-10)],
           length=0.4, fade=0.15),
    Recipe("panlow", 2, "pandeiro low thumb tone",
           [Layer(FL, 64, kit=0, fx=["speed", "1.08", "lowpass", "3000"]),
            Layer(FL, 54, kit=0, db=-14)],
           length=0.5, fade=0.18),
    Recipe("panlow2", 2, "second low pandeiro tone, muted by the hand",
           [Layer(MS, 39, kit=96, fx=["lowpass", "2500"]),
            Layer(FL, 54, kit=0, fx=["speed", "0.9"], db=-15)],
           length=0.5, fade=0.18),
    # In both fonts the Mute Cuica key (78) holds the high, squeaky sample
    # and the Open Cuica key (79) the low one, so the high whoop is made from
    # 78 with a rising pitch wheel and the low, muted one from 79, cut short.
    Recipe("cuica1", 1, "cuica, squeaky high whoop",
           [Layer(MS, 78, kit=0, bend=[(0.0, -1.5), (0.04, -1.0), (0.08, -0.4),
                                       (0.12, 0.0), (0.16, 0.4), (0.2, 0.7)])],
           length=0.6, fade=0.2),
    Recipe("cuica2", 1, "cuica, low muted grunt",
           [Layer(MS, 79, kit=0)],
           length=0.45, fade=0.2),
    Recipe("bongol", 2, "low bongo",
           [Layer(FL, 61, kit=0)],
           length=0.5, fade=0.15),
    Recipe("bongoh", 2, "high bongo",
           [Layer(FL, 60, kit=0)],
           length=0.4, fade=0.12),
    Recipe("congao", 2, "open conga",
           [Layer(FL, 63, kit=0)],
           length=0.7, fade=0.2),
    Recipe("congac", 2, "muted conga slap",
           [Layer(FL, 62, kit=0)],
           length=0.3, fade=0.1),
    Recipe("aguidavi1", 2, "aguidavi: wooden stick on atabaque head",
           [Layer(MS, 48, kit=96, fx=["speed", "0.72"]),
            Layer(FL, 64, kit=0, fx=["speed", "1.05"], db=-8)],
           length=0.45, fade=0.15),
    Recipe("aguidavi2", 2, "aguidavi on a smaller, higher atabaque",
           [Layer(MS, 60, kit=96, fx=["speed", "0.85"]),
            Layer(FL, 63, kit=0, fx=["speed", "1.22"], db=-10)],
           length=0.4, fade=0.15),
    Recipe("bongohi", 2, "very high bongo",
           [Layer(FL, 60, kit=0, fx=["speed", "1.4"])],
           fx=["highpass", "200"], length=0.3, fade=0.1),
    Recipe("pancap", 2, "capoeira pandeiro: heavier drum, dense jingles",
           [Layer(MS, 73, kit=59, fx=["lowpass", "2500"]),
            Layer(FL, 54, kit=0, fx=["speed", "0.88"], db=-10),
            Layer(FL, 83, kit=0, db=-20)],
           length=0.7, fade=0.25),
    # --- wood and scrapers ---------------------------------------------------
    Recipe("clave", 2, "claves",
           [Layer(FL, 75, kit=0)],
           length=0.3, fade=0.1),
    Recipe("castan", 2, "castanets",
           [Layer(FL, 85, kit=0)],
           length=0.25, fade=0.08),
    Recipe("cowguiro", 2, "cowbell and short guiro together",
           [Layer(FL, 56, kit=0),
            Layer(FL, 73, kit=0, db=-3)],
           length=0.5, fade=0.15),
    Recipe("guiro", 2, "long guiro scrape",
           [Layer(FL, 74, kit=0)],
           length=0.8, fade=0.15),
    Recipe("reco", 2, "reco-reco: metal spring scraper",
           [Layer(FL, 74, kit=0, fx=["speed", "1.35", "highpass", "1500"]),
            Layer(FL, 69, kit=0, fx=["speed", "1.2"], db=-4)],
           fx=["treble", "+3", "6000"], length=0.6, fade=0.12),
    Recipe("cajon2", 2, "cajon bass with a slap edge",
           [Layer(FL, 35, kit=32, fx=["speed", "1.7", "lowpass", "2000"]),
            Layer(FL, 62, kit=0, fx=["speed", "0.85"], db=-3),
            Layer(FL, 38, kit=40, db=-16)],
           length=0.45, fade=0.15),
    Recipe("casc", 2, "cascara: stick on the timbale shell",
           [Layer(MS, 59, kit=56)],
           fx=["highpass", "300"], length=0.25, fade=0.08),
    Recipe("madeira", 2, "wood block",
           [Layer(FL, 76, kit=0)],
           length=0.3, fade=0.1),
    Recipe("cajon1", 2, "cajon bass tone",
           [Layer(MS, 61, kit=59, fx=["lowpass", "1500"])],
           fx=["highpass", "40"], length=0.4, fade=0.15),
    Recipe("cajon3", 2, "cajon high slap with snare buzz",
           [Layer(FL, 62, kit=0, fx=["speed", "0.95"]),
            Layer(FL, 38, kit=40, db=-5)],
           fx=["highpass", "200"], length=0.35, fade=0.12),
    # --- extensions -------------------------------------------------------
    Recipe("shaker", 1, "shaker",
           [Layer(MS, 82, kit=0)],
           fx=["highpass", "400"], length=0.3, fade=0.1),
    Recipe("claps", 2, "hand claps",
           [Layer(FL, 39, kit=0)],
           length=0.4, fade=0.12),
    Recipe("repique", 2, "repinique: high, tight samba drum",
           [Layer(MS, 72, kit=96)],
           fx=["highpass", "120"], length=0.6, fade=0.2),
    Recipe("triloop", 2, "triangle: open, two muted, open",
           [Layer(FL, hits((0.0, 81, 110), (0.18, 80, 90), (0.36, 80, 95),
                           (0.54, 81, 115)), kit=0)],
           fx=["highpass", "500"], length=1.5, fade=0.5),
    Recipe("agogo1", 2, "agogo high bell",
           [Layer(FL, 67, kit=0)],
           length=0.6, fade=0.2),
    Recipe("agogo2", 2, "agogo low bell",
           [Layer(FL, 68, kit=0)],
           length=0.7, fade=0.2),
    Recipe("timbal", 1, "timbal / timbale",
           [Layer(MS, 65, kit=0)],
           length=0.6, fade=0.2),
    Recipe("atabaq", 2, "atabaque: tall open hand drum",
           [Layer(FL, 64, kit=0, fx=["speed", "0.9"])],
           length=0.8, fade=0.25),
    Recipe("agocapo", 2, "capoeira agogo, drier and lower",
           [Layer(FL, 60, melodic=(0, 113), fx=["lowpass", "6000"])],
           length=0.45, fade=0.15),
    Recipe("agofun", 2, "agogo tuned up, bright",
           [Layer(MS, 67, kit=0, fx=["speed", "1.19"])],
           length=0.5, fade=0.18),
    Recipe("agoixe", 2, "agogo for ijexa, mellow middle bell",
           [Layer(FL, hits((0.0, 67, 80)), melodic=(0, 113), fx=["lowpass", "4000"])],
           length=0.6, fade=0.2),
    Recipe("agomar", 2, "gongue-like low iron bell",
           [Layer(FL, 56, kit=0, fx=["speed", "0.62"]),
            Layer(FL, 50, melodic=(0, 113), db=-6)],
           fx=["lowpass", "7000"], length=0.9, fade=0.3),
    Recipe("apito", 2, "samba whistle, short blast",
           [Layer(FL, 71, kit=0)],
           length=0.35, fade=0.08),
    Recipe("apito2", 2, "samba whistle, two warbling blasts",
           [Layer(FL, hits((0.0, 71, 110), (0.2, 72, 120)), kit=0,
                  fx=["tremolo", "22", "70"])],
           length=1.0, fade=0.15),
    Recipe("choc", 2, "chocalho: jingle shaker",
           [Layer(FL, 70, kit=0),
            Layer(FL, 83, kit=0, db=-7)],
           fx=["highpass", "600"], length=0.35, fade=0.12),
    Recipe("clap2", 2, "palmas: three cupped-hand claps a few ms apart",
           [Layer(FL, 39, kit=0, fx=["speed", "0.88"]),
            Layer(FL, 39, kit=8, fx=["pad", "0.011"], db=-2),
            Layer(FL, 39, kit=32, fx=["speed", "1.12", "pad", "0.023"], db=-4)],
           fx=["lowpass", "3000"], length=0.45, fade=0.12),
]

# ---------------------------------------------------------------------------
# MIDI writing


def _vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, layer, end_time):
    """Single-track SMF: 480 ticks per quarter at 120 bpm (960 ticks/s)."""
    ticks_per_second = 960
    events = []
    if layer.melodic:
        chan = 0
        bank, prog = layer.melodic
        events.append((0, bytes([0xB0 | chan, 0, bank])))
        events.append((0, bytes([0xB0 | chan, 32, 0])))
        events.append((0, bytes([0xC0 | chan, prog])))
    else:
        chan = 9
        events.append((0, bytes([0xC0 | chan, layer.kit])))
    events.append((0, bytes([0xB0 | chan, 7, 127])))
    events.append((0, bytes([0xB0 | chan, 11, 127])))
    for t, semitones in layer.bend:
        value = max(0, min(16383, 8192 + round(semitones / 2.0 * 8192)))
        tick = 1 + round(t * ticks_per_second)
        events.append((tick, bytes([0xE0 | chan, value & 0x7F, value >> 7])))
    for t, key, vel in layer.hits:
        tick = 1 + round(t * ticks_per_second)
        events.append((tick, bytes([0x90 | chan, key, vel])))
        off = tick + round(2.5 * ticks_per_second)
        events.append((off, bytes([0x80 | chan, key, 0])))
    events.sort(key=lambda e: e[0])
    end_tick = max(round(end_time * ticks_per_second), events[-1][0] + 1)
    body = b"\x00\xff\x51\x03\x07\xa1\x20"  # tempo 500000 us per quarter
    last = 0
    for tick, data in events:
        body += _vlq(tick - last) + data
        last = tick
    body += _vlq(end_tick - last) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


# ---------------------------------------------------------------------------
# Rendering


class Failure(Exception):
    pass


def run(cmd):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise Failure("%s failed (%d): %s" % (cmd[0], proc.returncode, err.strip()))
    # sox reports clipping as a warning; clipped input would make the output
    # depend on levels we did not choose, so treat it as an error.
    if "clipped" in err:
        raise Failure("%s clipped: %s\n  %s" % (cmd[0], err.strip(), " ".join(cmd)))
    return err


def raw_args(rate, channels, path):
    return ["-t", "f32", "-L", "-r", str(rate), "-c", str(channels), path]


SOX = ["sox", "-R", "-D", "-V2"]

# Shortest file written: very short hits (castanets, claves) are padded
# with the decay tail so that every recording lasts at least this long.
MIN_SECONDS = 0.1


def render_layer(layer, rate, fonts, work, tag):
    mid = os.path.join(work, tag + ".mid")
    raw = os.path.join(work, tag + ".synth.f32")
    out = os.path.join(work, tag + ".f32")
    last_hit = max(t for t, _, _ in layer.hits)
    write_midi(mid, layer, last_hit + 3.5)
    run(["fluidsynth", "-q", "-n", "-i",
         "-R", "0", "-C", "0",
         "-o", "synth.reverb.active=0", "-o", "synth.chorus.active=0",
         "-o", "synth.dynamic-sample-loading=1",
         "-g", "0.25", "-r", str(rate),
         "-O", "float", "-T", "raw", "-E", "little",
         "-F", raw, fonts[layer.font], mid])
    fx = list(layer.fx)
    if "speed" in fx:
        fx += ["rate", "-v", str(rate)]
    # Each layer is brought to a known peak first, so that a layer's gain is
    # relative to the others' peaks rather than to whatever level the sound
    # font stored.  10 dB of headroom keeps three mixed layers below full
    # scale.
    fx += ["gain", "-n", "%g" % (layer.db - 10.0)]
    run(SOX + raw_args(rate, 2, raw) + raw_args(rate, 2, out) + fx)
    return out


def read_f32(path):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def render(recipe, fonts, work):
    rate = recipe.rate
    tag = recipe.name
    layers = [render_layer(layer, rate, fonts, work, "%s.%d" % (tag, i))
              for i, layer in enumerate(recipe.layers)]
    shaped = os.path.join(work, tag + ".shaped.f32")
    cmd = list(SOX)
    if len(layers) > 1:
        cmd.append("-m")
        for path in layers:
            cmd += ["-v", "1"] + raw_args(rate, 2, path)
    else:
        cmd += raw_args(rate, 2, layers[0])
    cmd += raw_args(rate, recipe.channels, shaped)
    if recipe.channels == 1:
        cmd += ["remix", "-"]
    cmd += recipe.fx
    cmd += ["highpass", "20"]
    run(cmd)

    # Find where the sound starts and where it has decayed, in frames.
    data = read_f32(shaped)
    ch = recipe.channels
    peak = max(max(data), -min(data))
    if peak < 1e-4:
        raise Failure("%s: rendering is silent" % tag)
    start_level = peak * 10 ** (-46 / 20.0)
    end_level = peak * 10 ** (-56 / 20.0)
    first = 0
    for i, v in enumerate(data):
        if v > start_level or -v > start_level:
            first = i // ch
            break
    last = len(data) - 1
    while last > 0 and abs(data[last]) < end_level:
        last -= 1
    last //= ch
    start = max(0, first - int(0.0005 * rate))
    frames = min(last + 1 - start + int(0.01 * rate), int(recipe.length * rate))
    frames = max(frames, int(MIN_SECONDS * rate))
    length = frames / rate
    fade = min(recipe.fade, 0.4 * length)

    pcm = os.path.join(work, tag + ".s16")
    run(SOX + raw_args(rate, ch, shaped)
        + ["-t", "s16", "-L", "-r", str(rate), "-c", str(ch), pcm]
        + ["trim", "%ds" % start, "%ds" % frames,
           "fade", "t", "0", "%ds" % frames, "%ds" % int(fade * rate),
           "highpass", "20",
           "gain", "-n", "-2"])
    with open(pcm, "rb") as f:
        frames_bytes = f.read()
    return frames_bytes


def write_wav(path, channels, rate, frames_bytes):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames_bytes)


# ---------------------------------------------------------------------------
# Credits

CREDITS_HEAD = """\
# Sample credits

All one-shot recordings in `resources/samples/` were rendered from two
freely licensed General MIDI sound fonts shipped by Debian, using
`tools/samples/make_samples.sh` (fluidsynth renders each note with reverb
and chorus off; sox pitches, filters, layers, trims, fades and normalises;
the result is 16-bit PCM WAV).  Rebuild them with:

    tools/samples/make_samples.sh

and check them with:

    python3 tools/samples/measure_samples.py

## Sound fonts

### MuseScore General (Debian package `musescore-general-soundfont`)

File used: `{musescore}`

MuseScore_General SoundFont: MIT licence, parts public domain or CC0.

    MuseScore Drumline (MDL) samples (CC0) by S. Christian Collins & Amir Oosman
    Splendid Grand piano from AKAI S5000 (verified Public Domain)

    Marching Cymbals: open crash samples from Versilian Community Sample Library
    https://github.com/sgossner/VCSL (CC0) by Sam Gossner

    Ensemble strings from Versilian Studios Chamber Orchestra (VSCO) 2.1.1
    Community Edition (CC0) by Sam Gossner, Simon Dalzell, Elan Hickler/Soundemote

    Adaptation for MuseScore_General Copyright (c) 2018-2021 S. Christian Collins
    Debian packaging, Metronome/documentation (c) 2018-2021 mirabilos <m@mirbsd.org>

    Fluid (R3) Mono GM soundfont (MIT):

    Mono version Copyright (c) 2014-2017 Michael Cowgill
    Temple Blocks instrument Copyright (c) 2002 Ethan Winer
    Drumline Cymbals Copyright (c) 2016 Michael Schorsch

    (Original Stereo version) Fluid (R3) GM SoundFont (MIT):

    Copyright (c) 2000-2002, 2008 Frank Wen <getfrank@gmail.com>
    Inclusion into Debian derivatives (c) 2008 Toby Smithe

### FluidR3_GM (Debian package `fluid-soundfont-gm`)

File used: `{fluid}`

    Copyright (c) 2000-2002, 2008 Frank Wen
    Copyright (c) 2008 Toby Smithe

    Fluid was constructed in part from samples found in the public domain
    that I [Frank Wen] edited/cleaned/remixed/programmed and largely from
    recordings of my own and in conjunction with the people below who helped
    along the way: Suren M. Seron, Scott Hanan, Steve Aupperle, Chris
    Gillman, Alex Taubr, Chris Prola, Andrew Klenk, Winfried Hubbe, Dylan,
    Tim, Gort, Uros Katic, Ethan Winer (http://www.ethanwiner.com)

    "I hereby release Fluid under the MIT license, as described in COPYING."

### MIT licence (applies to both sound fonts)

    Permission is hereby granted, free of charge, to any person
    obtaining a copy of this software and associated documentation
    files (the "Software"), to deal in the Software without
    restriction, including without limitation the rights to use,
    copy, modify, merge, publish, distribute, sublicense, and/or sell
    copies of the Software, and to permit persons to whom the
    Software is furnished to do so, subject to the following
    conditions:

    The above copyright notice and this permission notice shall be
    included in all copies or substantial portions of the Software.

    THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,
    EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES
    OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
    NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT
    HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY,
    WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
    FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR
    OTHER DEALINGS IN THE SOFTWARE.

## How each file was made

Every file: fluidsynth at the file's sample rate, reverb and chorus off,
gain 0.25, 32-bit float; each layer peak-normalised (its "layer peak"
is relative to the other layers) and mixed with `sox -m`; mono files folded with
`remix -`; then a 20 Hz high-pass, the start trimmed to 0.5 ms before the
onset, the end cut where the sound has decayed by 56 dB (or at the maximum
length), a linear fade-out, peak normalisation to -2 dBFS (`gain -n -2`) and
conversion to 16-bit without dither (`sox -D`).  Keys are bank 128 drum-kit
keys unless a melodic preset is named.  `speed` changes pitch and length
together (as re-tuning a drum would); `pad` delays a layer.  Keys 86/87
(GM2 Mute/Open Surdo) hold taiko-style drum samples in both fonts; in both
fonts the Mute Cuica key (78) is the higher-pitched sample.

| File | Sounds like | Ch | Rate | Source notes and per-layer shaping | Whole-file shaping | Max length / fade |
|---|---|---|---|---|---|---|
"""


def credits_text(fonts):
    out = CREDITS_HEAD.format(musescore=fonts[MS], fluid=fonts[FL])
    for r in RECIPES:
        layers = "<br>".join(l.describe() for l in r.layers)
        fx = " ".join(r.fx) if r.fx else "-"
        out += "| `%s.wav` | %s | %d | %d | %s | %s | %g s / %g s |\n" % (
            r.name, r.what, r.channels, r.rate, layers, fx, r.length, r.fade)
    return out


# ---------------------------------------------------------------------------


def find_font(candidates, env):
    override = os.environ.get(env)
    if override:
        if not os.path.isfile(override):
            raise Failure("%s=%s does not exist" % (env, override))
        return override
    for path in candidates:
        if os.path.isfile(path):
            return path
    raise Failure("sound font not found; looked for: " + ", ".join(candidates))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True, help="folder for the WAV files")
    parser.add_argument("--credits", help="write the credits file here")
    parser.add_argument("--only", nargs="*", help="render just these names")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    try:
        fonts = {MS: find_font(MUSESCORE_CANDIDATES, "VORNALTO_MUSESCORE_SF"),
                 FL: find_font(FLUID_CANDIDATES, "VORNALTO_FLUID_SF")}
    except Failure as e:
        print("error:", e, file=sys.stderr)
        return 1

    names = [r.name for r in RECIPES]
    assert len(names) == len(set(names)), "duplicate recipe name"
    todo = [r for r in RECIPES if not args.only or r.name in args.only]
    if args.only:
        unknown = set(args.only) - set(names)
        if unknown:
            print("error: unknown names:", " ".join(sorted(unknown)), file=sys.stderr)
            return 1

    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vornalto-samples-")
    failed = False
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = {pool.submit(render, r, fonts, work): r for r in todo}
            results = {}
            for fut in concurrent.futures.as_completed(futures):
                r = futures[fut]
                try:
                    results[r.name] = fut.result()
                except Failure as e:
                    print("error: %s: %s" % (r.name, e), file=sys.stderr)
                    failed = True
        if failed:
            return 1
        for r in todo:
            final = os.path.join(args.out, r.name + ".wav")
            tmp = final + ".tmp"
            write_wav(tmp, r.channels, r.rate, results[r.name])
            os.replace(tmp, final)
            digest = hashlib.sha256(results[r.name]).hexdigest()[:12]
            print("%-10s %d ch %5d Hz %6.3f s  %s" % (
                r.name, r.channels, r.rate,
                len(results[r.name]) / (2.0 * r.channels * r.rate), digest))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if not args.only:
        keep = set(n + ".wav" for n in names)
        for entry in sorted(os.listdir(args.out)):
            if entry.endswith(".wav") and entry not in keep:
                print("removing stale", entry)
                os.remove(os.path.join(args.out, entry))
        if args.credits:
            with open(args.credits, "w", encoding="utf-8") as f:
                f.write(credits_text(fonts))
            print("wrote", args.credits)
    return 0


if __name__ == "__main__":
    sys.exit(main())
