"""The instruments of the library: for each sample file, its catalogue codes and loudness
family; for each file we make, the model that plays one stroke and the description that goes
into the credits.

A recipe returns one stroke (mono, models.RATE) for a take's random generator and the
layer's stroke strength. Takes differ by strike point, contact, noise and timing; layers by
stroke strength (contact time, pitch bend, number of collisions).
"""

import math

import numpy as np
from scipy import signal, special

import models as m
from models import (RATE, band, contact, decay_env, jitter, lowpass, membrane, modal, noise, normalised,
                    particles, resonator, saturate, seconds, snare_wires, whistle)

# Loudness targets per family (LUFS, momentary, full-velocity stroke).
FAMILIES = {
    "low": -14.0,      # bass drums, surdos, alfaia, zabumba, cajón bass, pandeiro de capoeira
    "snare": -16.0,    # caixas, snare, repinique, timbal, cajón slap, sticks on drums
    "hand": -17.0,     # tamborim, pandeiros, congas, bongós, atabaque, aguidavi
    "metal": -18.0,    # hats, cymbals, agogôs, gonguê, cowbells, chocalho
    "small": -19.0,    # wood, claps, scrapers, shakers, castanets
    "voice": -19.0,    # cuícas, apitos
}

# Files that sit off their family's loudness (dB, within the family's +-2 dB) so that they
# balance against the instruments they play beside in a kit.
LOUDNESS_OFFSETS = {
    # The caixa carries a samba batucada beside the surdo: a little above the repinique,
    # tamborim and the rest of the kit.
    "caixa": 1.0,
    # Fingertip ghost and muted strokes sit under the open strokes of their drums.
    "cajon3": -1.0,
    "aguidavi2": -1.0,
    "pandeiro2": -1.5,
}


# Synthesised strokes whose instrument, recorded, peaks too sharply to reach its family's
# loudness under the true-peak ceiling: they are finished as a recorded stroke is (at most
# 6 dB off their first peaks) and stay quieter than their family rather than lose their attack.
# The cajón's strokes sit 7-8 dB under their family there; a muted hand-drum stroke dies too
# soon for its loudness (recorded ones, Sangban, Dununba and Kenkeni head mutes, sit at -20.1,
# -20.2 and -18.0 LUFS at -1.2 dBTP): pushed to -17 LUFS, the muted pandeiro thumb lost its
# two-stage decay to 6-10 dB of limiting (t40 / 2 t20 1.04-1.08) and rang 0.25-0.29 s; with
# 1 dB off its first peak it sits at -19 LUFS.
RECORDED_CREST = {"cajon1", "cajon2", "cajon3", "panlow2"}


def loudness_target(name):
    """The momentary loudness (LUFS) a file's strokes are brought to."""
    return FAMILIES[INSTRUMENTS[name][1]] + LOUDNESS_OFFSETS.get(name, 0.0)


def target_label(name):
    """The family and its target as the reports print them, with the file's offset."""
    family = INSTRUMENTS[name][1]
    offset = LOUDNESS_OFFSETS.get(name, 0.0)
    return "%s %.0f" % (family, FAMILIES[family]) + (" (%+g)" % offset if offset else "")


# ---------------------------------------------------------------------------
# Rooms

def small_room(seed, seconds_, t60, lowest, fade_in_s, reflections, reflected_s, tail_level):
    """The impulse response of a small room: `reflections` early reflections between
    `reflected_s` (first, last) seconds, and a diffuse tail from `lowest` Hz up that fades in
    over `fade_in_s` and falls by 60 dB in `t60`. The same room for every take: its own fixed
    generator, `seed`."""
    rr = np.random.default_rng(seed)
    n = int(seconds_ * RATE)
    t = seconds(seconds_)
    tail = band(rr.standard_normal(n), lowest, 12000.0) * np.exp(-6.907755 * t / t60)
    tail *= np.minimum(1.0, t / fade_in_s)
    early = np.zeros(n)
    for at, level in zip(rr.uniform(*reflected_s, reflections), rr.uniform(0.3, 0.7, reflections)):
        early[int(at * RATE)] += level * rr.choice([-1.0, 1.0])
    return normalised(tail) * tail_level + early


def hand_room():
    """The small room hand percussion is played in; its tail reaches down to a cajón's low notes."""
    return small_room(3907, 0.6, 0.35, 40.0, 0.008, 6, (0.003, 0.015), 0.2)


def in_room(dry, room, level):
    """dry with the room's answer added `level` under it (by peak)."""
    wet = signal.fftconvolve(dry, room)[:len(dry)]
    return dry + level * wet * np.max(np.abs(dry)) / (np.max(np.abs(wet)) + 1e-12)


# ---------------------------------------------------------------------------
# Hand drums

# The pandeiro's platinelas: five pairs of thin discs, the same frame in every stroke. Their
# modes lie where recorded tambourines' jingles put their energy: most at 4.8-7.5 kHz, a
# second group at 10.5-14.5 kHz, little between (8-10 kHz is 10-20 dB down) or below; thin
# discs have many modes there (recorded jingles are close to noise, flatness -11 to -20 dB).
PANDEIRO_PAIRS = m.jingle_pairs(5205, 5, ((4800.0, 7500.0, 8, 1.0), (10500.0, 14500.0, 5, 0.6),
                                          (3000.0, 4500.0, 2, 0.2)))


def pandeiro_jingles(rng, vel, d, settle=0.065, click=0.1):
    """Platinelas thrown by a stroke: every pair clashes at the hit, then ever less often as
    the discs settle (within about `settle` seconds). Measured on recorded tambourines
    (FluidR3's, Glen MacArthur's, ForzeeStereo's, read for measurement): the jingles peak
    within 15 ms of the hit, fall 7 dB by 30 ms, 20 dB by 150 ms and 27 dB by 200 ms, and
    their spectrum is noise above 3 kHz."""
    return m.jingles(rng, vel, d, PANDEIRO_PAIRS, 3000.0, settle, 1.15 * settle, click=click)


def pandeiro_rattle(rng, vel, d, shake_ms, t60=0.12, modes=(5600, 6900, 8200, 9700, 11300)):
    """The platinelas as the open and thumb strokes still play them: collisions whose rate
    swells and fades with the frame's movement, each ringing one mode (their longer rings
    carry the open stroke's second, slower stage of decay)."""
    return particles(rng, vel, d, 900, shake_ms, list(modes), 0, t60, spread=0.04)


def pand1(rng, vel):
    d = 0.8
    head = membrane(rng, vel, 215, 0.62, d, contact_ms=2.5 - 0.8 * vel, modes=9, upper=0.6,
                    upper_decay=0.35, drop=0.03)
    jing = pandeiro_rattle(rng, vel, d, 100 + 40 * vel, t60=0.15)
    return normalised(head) + 0.55 * (0.4 + 0.6 * vel) * normalised(jing)


def pand2(rng, vel):
    d = 0.5
    head = membrane(rng, vel, 240, 0.14, d, contact_ms=1.8 - 0.6 * vel, modes=8, upper=0.8)
    # Fingertips on the rim: the jingles lead, darker when the stroke is soft. Thrown against
    # each other by the frame, the discs clash with a hard metal click as much as they ring:
    # recorded tambourines are noise-like (spectral flatness -11 to -20 dB in their first
    # 200 ms), not a comb of modes.
    jing = normalised(pandeiro_jingles(rng, vel, d, click=3.0))
    # The frame and the hand holding it: a faint knock and rumble through the wood; a room.
    frame = band(noise(rng, d), 40, 3000, 2) * decay_env(d, 0.25 * jitter(rng, 0.2), 1.0)
    dry = 0.08 * normalised(head) + jing + 0.03 * normalised(frame)
    return in_room(dry, hand_room(), 0.3)


def panl(rng, vel):
    d = 1.0
    # Thumb near the rim, open: the thumb's knock and the head's upper modes die within a few
    # tens of milliseconds, the jingles rattle under them, and the fundamental rings on after
    # them (two stages: hit, then the head).
    head = membrane(rng, vel, 128, 0.7, d, contact_ms=3.5 - 1.5 * vel, modes=8, upper=1.5,
                    upper_decay=0.12, drop=0.04, air=0.1, knock=1.5)
    jing = normalised(pandeiro_rattle(rng, vel, d, 70 + 40 * vel))
    return normalised(head) + 0.4 * (0.4 + 0.6 * vel) * jing


def _membrane_modes(count):
    """The ideal circular membrane's first `count` modes: (frequency over the fundamental's,
    order m, Bessel zero j_mn, the largest |J_m(j_mn r)| across the radius) for the mode shape
    J_m(j_mn r) / largest, r from 0 (centre) to 1 (rim)."""
    zeros = sorted((z, order) for order in range(7) for z in special.jn_zeros(order, 3))[:count]
    r = np.linspace(0.0, 1.0, 1001)
    return [(z / zeros[0][0], order, z, float(np.max(np.abs(special.jv(order, z * r)))))
            for z, order in zeros]


PANDEIRO_HEAD_MODES = _membrane_modes(10)


def _mode_shape(mode, r):
    _, order, zero, largest = mode
    return float(special.jv(order, zero * r)) / largest


def panl2(rng, vel):
    d = 0.6
    t = seconds(d)
    # Muted thumb. The thumb lands about 3.5 cm inside the rim of the 25 cm head (r = 0.7):
    # there the fundamental moves 0.4 as far as at the centre, the modes with nodal diameters
    # 0.5-0.9 of their most, so the thumb gives them a large share. They radiate poorly (their
    # halves in antiphase cancel at this size), so they sound 20-30 dB under the fundamental at
    # the hit, but ring on past its first fall: over its ring they sit 6-17 dB under it
    # (recorded muted hand-drum strokes: 0-15 dB).
    # The holding hand's middle finger presses the head from inside near its middle (r = 0.2):
    # each mode loses to it by the square of its shape there, so it takes the fundamental
    # (which moves most there), little of the modes with a nodal diameter through it. The
    # fingers take the fundamental's wide first swing fast, then the head rings on quietly
    # under them: recorded muted hand drums (circAfrique's Dununba, Kenkeni and Sangban head
    # mutes, read for measurement, not shipped) fall 20 dB in 80 ms and the next 20 dB over a
    # further 100-250 ms, and their late sound is the fundamental itself (150-300 ms after the
    # peak: Dununba 97 % below 200 Hz). Here a residual 23 dB under it rings 0.5 s. The open
    # head's own losses are those of the open thumb stroke (0.7 s), growing with the square
    # root of a mode's frequency.
    # From take to take: how hard the thumb presses in (it bends the pitch down from above as
    # it lifts off), how firmly the finger mutes, and where the thumb lands.
    f0 = 124 * m.spread(rng, 0.015, chance=0.1)
    press = (1.0, 1.9, 0.1, 1.0)[(m.TAKE - 1) % 4] * jitter(rng, 0.1)
    strike = 0.7 * m.spread(rng, 0.06)
    finger = 0.2
    firmness = 30.0 * m.spread(rng, -0.25)
    bend = np.cumsum(1.0 + 0.09 * (0.5 + vel) * press * np.exp(-t / 0.04)) / RATE
    contact_ms = (3.0 - 1.0 * vel) * jitter(rng, 0.1)
    head = np.zeros(len(t))
    for i, mode in enumerate(PANDEIRO_HEAD_MODES):
        ratio = mode[0]
        f = f0 * ratio
        a = _mode_shape(mode, strike) * contact([f], contact_ms)[0]
        loss = 6.907755 * ratio ** 0.5 / 0.7 + firmness * _mode_shape(mode, finger) ** 2
        env = np.exp(-loss * t)
        if i == 0:
            env = 0.93 * env + 0.07 * np.exp(-6.907755 * t / 0.5)
        else:
            a *= 0.05 * vel ** 0.5 * jitter(rng, 0.25)
        head += a * env * np.sin(2 * np.pi * f * bend)
    # The frame still shakes the platinelas a little.
    jing = normalised(pandeiro_rattle(rng, vel, d, 40 + 20 * vel, t60=0.05))
    return normalised(head) + 0.12 * (0.4 + 0.6 * vel) * jing


# ---------------------------------------------------------------------------
# Cajón
#
# Measured on a recorded cajón (Gimme A Hand's bass thumps and slaps, read for measurement,
# not shipped): the bass stroke is the box's air resonance at 77 Hz with the tapa's modes at
# 117 and 145 Hz a few dB under it, the rest 25-50 dB down; it falls 20 dB in 45-60 ms and the
# next 20 dB over 150 ms more (the box, then the room). A slap rings the tapa's modes from
# 131 to about 600 Hz (131 and 351 Hz strongest) under a crack that fills 1-14 kHz for the
# first 30 ms; a third of its first 150 ms lies below 400 Hz. Both strokes peak so sharply
# that at the true-peak ceiling they sit 7-8 dB under their family's loudness (RECORDED_CREST).

def cajon1(rng, vel):
    d = 1.0
    # Palm in the middle of the tapa: the box's air resonance and the tapa's low modes, which
    # die within about 150 ms; the air keeps sounding a little longer.
    f0 = 77 * m.spread(rng, 0.015, chance=0.1)
    ratios = np.array([1.0, 1.52, 1.88, 2.51, 3.0, 7.9, 9.8, 12.3])
    freqs = f0 * ratios * np.array([1.0] + [jitter(rng, 0.01) for _ in range(7)])
    # Where the palm lands sets how much of the tapa's modes sound against the air.
    amps = np.array([1.0, rng.uniform(0.4, 1.2), rng.uniform(0.15, 0.45), 0.08, 0.04, 0.01, 0.008, 0.005])
    amps[1:] *= np.array([(0.6 + 0.4 * vel) ** k for k in range(1, 8)]) ** 0.5
    amps *= contact(freqs, (5.0 - 2.0 * vel) * jitter(rng, 0.1))
    t60 = 0.15 * m.spread(rng, 0.25)
    body = modal(d, freqs, amps, [t60, t60 * 0.9, t60 * 0.9, t60 * 0.8, t60 * 0.8, 0.1, 0.08, 0.07],
                 drop=0.05 * (0.5 + 0.5 * vel) * m.spread(rng, 0.6), drop_tau=0.02, rng=rng)
    air = modal(d, freqs[:3], [1.0, 0.5, 0.2], [0.65 * m.spread(rng, 0.1), 0.45, 0.35], rng=rng)
    # The palm's flesh on the wood, and the knock of its heel.
    palm = band(noise(rng, d), 60, 500 + 1000 * vel, 2) * decay_env(d, 0.06 * jitter(rng, 0.15), attack_ms=1.5)
    knock = band(noise(rng, d), 300, 4000, 2) * decay_env(d, 0.015, attack_ms=0.5)
    dry = (normalised(body) + rng.uniform(0.08, 0.16) * normalised(air) + (0.16 + 0.1 * vel) * normalised(palm)
           + 0.01 * vel * normalised(knock))
    return in_room(dry, hand_room(), 0.1)


# The tapa's modes under a slap (Hz) and their levels (dB), as measured.
TAPA_MODES = np.array([131, 193, 225, 244, 292, 351, 385, 426, 495, 520, 553, 615, 700, 820, 960, 1130])
TAPA_DB = np.array([0, -10, -12, -11, -14, -1, -9, -11, -13, -11, -14, -12, -16, -18, -20, -22])


def tapa(rng, vel, d, lows, t60, contact_ms):
    """The tapa struck near its edge: its modes, the five lowest scaled by `lows`, each
    within 30 % of its level (where the hand lands); the lowest rings longest."""
    f = TAPA_MODES * m.spread(rng, 0.01, chance=0.1) * np.array([jitter(rng, 0.006) for _ in TAPA_MODES])
    a = 10 ** (TAPA_DB / 20.0) * np.array([jitter(rng, 0.3) for _ in TAPA_MODES])
    a[:5] *= lows
    a *= contact(f, contact_ms * jitter(rng, 0.12))
    t = np.array([t60 * (1.5 if k == 0 else 0.8 / (1 + 0.04 * k)) for k in range(len(f))])
    t *= np.array([jitter(rng, 0.1) for _ in f])
    return modal(d, f, a, t, drop=0.01 * vel, drop_tau=0.01, rng=rng)


def cajon2(rng, vel):
    d = 0.6
    # Fingers at the top corner of the tapa: its modes under the hand's crack, and the snare
    # wires inside buzzing against it.
    plate = tapa(rng, vel, d, 0.4, 0.3 * m.spread(rng, 0.1), 0.6 - 0.2 * vel)
    crack = saturate(band(noise(rng, d), 800, 10000 * (0.5 + 0.5 * vel)), 2.0)
    crack *= decay_env(d, 0.03 * jitter(rng, 0.15), 2.5)
    buzz = snare_wires(rng, vel, d, 2000, 10000, 0.09, delay_ms=2, drive=3.0)
    dry = normalised(plate) + vel * normalised(crack) + 0.15 * (0.5 + 0.5 * vel) * normalised(buzz)
    return in_room(dry, hand_room(), 0.1)


def cajon3(rng, vel):
    d = 0.5
    # Fingertips low on the tapa: its middle modes more than its lowest, a soft touch and
    # little wire.
    plate = tapa(rng, vel, d, 0.12, 0.2 * m.spread(rng, 0.1), 1.2 - 0.4 * vel)
    tip = band(noise(rng, d), 500, 2500 + 4000 * vel, 2) * decay_env(d, 0.015 * jitter(rng, 0.15), 1.5)
    buzz = snare_wires(rng, vel, d, 2000, 8000, 0.07, delay_ms=2, drive=3.0)
    dry = normalised(plate) + 0.4 * vel * normalised(tip) + 0.08 * vel * normalised(buzz)
    return in_room(dry, hand_room(), 0.1)


# ---------------------------------------------------------------------------
# Metal

def _prato_plate():
    """The plate's modes (frequency, quality, weight), the same plate in every take: thirty
    between 1.8 and 9 kHz, most quickly damped by the hand holding it, the five strongest
    ringing on for a moment after the knife leaves it."""
    rr = np.random.default_rng(4107)
    freqs = np.exp(rr.uniform(math.log(1800), math.log(9000), 30))
    qs = 40 + 60 * rr.random(30)
    weights = rr.uniform(0.3, 1.0, 30)
    ringing = np.argsort(weights)[-5:]
    qs[ringing] = rr.uniform(300.0, 500.0, 5)
    return list(zip(freqs, qs, weights))


PRATO_PLATE = _prato_plate()


def prato(rng, vel):
    d = 0.8
    # A knife drawn across a plate: a fast train of micro-impacts exciting the plate's modes;
    # when the knife leaves, the plate's strongest modes ring on under the holding hand.
    length = (0.12 + 0.05 * vel) * jitter(rng, 0.05)
    times = []
    t = 0.0
    while t < length:
        times.append(t)
        t += rng.exponential(1.0 / 450.0)
    plate = np.zeros(int(d * RATE))
    exc = np.zeros(int(d * RATE))
    for at in times:
        exc[int(at * RATE)] += math.exp(0.4 * rng.standard_normal()) * (1 - 0.5 * at / length)
    exc = lowpass(exc, 1500 + 9000 * vel ** 2, 1)
    for f, q, w in PRATO_PLATE:
        plate += resonator(exc, f * jitter(rng, 0.001), q) * w * jitter(rng, 0.3)
    scrape = band(noise(rng, d), 2500, 9000 * (0.6 + 0.4 * vel)) * np.where(
        seconds(d) < length, 1.0, np.exp(-6.9 * (seconds(d) - length) / 0.04)) * 0.4
    out = normalised(plate) + normalised(scrape) * 0.5
    return out * decay_env(d, 0.6)


# ---------------------------------------------------------------------------
# Small percussion

def clap_room():
    """The small room one person claps in: a player's claps differ, the room does not."""
    return small_room(3901, 0.5, 0.3, 100.0, 0.006, 5, (0.002, 0.012), 0.25)


def clap2(rng, vel):
    d = 0.5
    n = int(d * RATE)
    # One person, cupped hands. The palms close on a pocket of air and push it out in one
    # short pressure swing (about a millisecond, quicker in a harder clap), which sets the
    # pocket ringing for a few milliseconds at its own pitch (its size sets it, so a take
    # moves it little); the jet escaping through the fingers is noise, shaped broadly by the
    # same cavity. The fingers touch a moment before the palms meet, and the room answers.
    # Measured on recorded claps (FluidR3's, Glen MacArthur's and Emanuel Rumpf's, read for
    # measurement): most of the first 50 ms lies in 0.8-3 kHz and is noise, the burst carries
    # its energy for 5-12 ms, and the room follows about 15-20 dB under the clap at 30-50 ms,
    # down to -40 dB within 0.14-0.22 s.
    length = max(8, int((0.0012 - 0.0004 * vel) * jitter(rng, 0.15) * RATE))
    push = np.zeros(n)
    push[:length] = np.sin(2.0 * math.pi * np.arange(length) / length)
    # The jet lasts while the air escapes, several milliseconds, dense (the skin gives under
    # the other palm, so it has no single sharp spike) and then gone.
    jet = noise(rng, d) * decay_env(d, 0.03 * jitter(rng, 0.2), 0.3, hold_ms=8.0 * jitter(rng, 0.25))
    cup = 1050 * m.spread(rng, 0.005)
    palms = normalised(resonator(push, cup, 15.0)) + 0.7 * normalised(resonator(jet, cup, 4.0))
    palms += normalised(band(jet, 1200, 2200 + 1500 * vel)) * 0.6 * (0.4 + 0.6 * vel ** 2)
    # The flesh of the palms: a little low thump under the air.
    palms += 0.25 * normalised(lowpass(jet, 400.0))
    palms = saturate(palms, 3.0)
    # The fingers meet a few milliseconds before the palms: a weak, bright touch.
    early = int(0.0035 * jitter(rng, 0.3) * RATE)
    dry = 0.2 * normalised(band(noise(rng, d), 1200, 5000)) * decay_env(d, 0.006, 0.2)
    dry[early:] += palms[:n - early]
    room = signal.fftconvolve(dry, clap_room())[:n]
    return dry + 0.5 * room / (np.max(np.abs(room)) + 1e-12)


# ---------------------------------------------------------------------------
# Voices

def apito2(rng, vel):
    d = 0.6
    a = 0.09 * jitter(rng, 0.05)
    b = a + 0.19 * jitter(rng, 0.05)
    return whistle(rng, vel, d, [(0.0, 2650 * jitter(rng, 0.01)), (a, 3300), (b, 2900)], 28, b + 0.1)


# ---------------------------------------------------------------------------
# The table: sample file -> (codes, family, model, description for the credits). A recorded
# file (real_sources.REAL) has neither model nor description here: extract_real.py takes it from
# its package, and real_sources.py says what it is. A resynthesised one gets both below
# (_resynthesised).

INSTRUMENTS = {
    "bdrum": (["Bdrum"], "low", None, None),
    "surdo": (["Surdo"], "low", None, None),
    "surdob": (["Surdo2"], "low", None, None),
    "alfaia": (["Alfaia"], "low", None, None),
    "bdixexa": (["BDIxexa"], "low", None, None),
    "zab1": (["Zab1"], "low", None, None),
    "zab2": (["Zab2"], "snare", None, None),
    "snare": (["Snare"], "snare", None, None),
    "caixa": (["Caixa"], "snare", None, None),
    "cmar": (["Cmar"], "snare", None, None),
    "caloop": (["Cloop"], "snare", None, None),
    "sdsamba": (["SDSam"], "snare", None, None),
    "hh": (["HiHat"], "metal", None, None),
    "openh": (["OpenH"], "metal", None, None),
    "crash": (["Crash"], "metal", None, None),
    "hhbaiao": (["HHb"], "metal", None, None),
    "hhhigh": (["HHh"], "metal", None, None),
    "hhixexa": (["HHixe"], "metal", None, None),
    "prato": (["Hat"], "metal", prato, "prato, knife on a plate: a train of micro-impacts into the same plate's resonances in every take, its strongest modes ringing on after the knife"),
    "tamborim": (["Tamb"], "hand", None, None),
    "pandeiro1": (["Pand1"], "hand", pand1, "pandeiro, open stroke: head at 215 Hz and platinelas (collision model)"),
    "pandeiro2": (["Pand2"], "hand", pand2, "pandeiro, fingertip: the platinelas thrown together and settling, their modes where recorded jingles put them, a touch of head"),
    "panhi": (["PanHi"], "hand", None, None),
    "panlow": (["PanL"], "hand", panl, "pandeiro thumb (grave), open: head at 128 Hz with jingles"),
    "panlow2": (["PanL2"], "hand", panl2, "pandeiro thumb, muted: head at 124 Hz damped, few jingles"),
    "cuica1": (["Cuica1"], "voice", None, None),
    "cuica2": (["Cuica2"], "voice", None, None),
    "bongol": (["Bongo1"], "hand", None, None),
    "bongoh": (["Bongo2"], "hand", None, None),
    "congao": (["Conga1"], "hand", None, None),
    "congac": (["Conga2"], "hand", None, None),
    "aguidavi1": (["Agui1"], "hand", None, None),
    "aguidavi2": (["Agui2"], "hand", None, None),
    "bongohi": (["BongoHi"], "hand", None, None),
    "pancap": (["PanCap"], "low", None, None),
    "clave": (["Clave"], "small", None, None),
    "castan": (["Castan"], "small", None, None),
    "cowguiro": (["Cowgui"], "metal", None, None),
    "guiro": (["Guiro"], "small", None, None),
    "reco": (["Reco"], "small", None, None),
    "cajon2": (["Cajon", "Cajon2"], "snare", cajon2, "cajón slap: the tapa's modes (131 and 351 Hz strongest) under the hand's crack, snare wires, a room"),
    "casc": (["Casc"], "small", None, None),
    "madeira": (["Madei"], "small", None, None),
    "cajon1": (["Cajon1"], "low", cajon1, "cajón bass stroke: the box's air resonance at 77 Hz and the tapa's low modes, a room"),
    "cajon3": (["Cajon3"], "hand", cajon3, "cajón tip/ghost stroke: the tapa's middle modes, soft, little wire, a room"),
    "shaker": (["Shaker"], "small", None, None),
    "claps": (["Claps"], "small", None, None),
    "repique": (["Repiq"], "snare", None, None),
    "triloop": (["Trilp"], "metal", None, None),
    "agogo1": (["Agogo1"], "metal", None, None),
    "agogo2": (["Agogo2"], "metal", None, None),
    "timbal": (["Timbal"], "snare", None, None),
    "atabaq": (["Atabaq"], "hand", None, None),
    "agocapo": (["Ago3"], "metal", None, None),
    "agofun": (["Ago4"], "metal", None, None),
    "agoixe": (["AgoIxe"], "metal", None, None),
    "agomar": (["AgoLow"], "metal", None, None),
    "apito": (["Apito1"], "voice", None, None),
    "apito2": (["Apito2"], "voice", apito2, "three-tone samba whistle: 2.65, 3.3, 2.9 kHz in one blast with their second and third harmonics, pea trill, breath above the tone"),
    "choc": (["Choc"], "metal", None, None),
    "clap2": (["Clap2"], "small", clap2, "one person clapping with cupped hands: a dense air burst through the hands' damped pocket near 1 kHz, the fingers first, a small room"),
}

LAYERS = [0.35, 0.65, 1.0]   # stroke strength of layers 1 (soft) .. 3 (full)
TAKES = 4


# ---------------------------------------------------------------------------
# Resynthesised from the nearest recorded relative (resynth.py): the relative's measured
# modes retuned to the instrument's pitch, each partial by its own small factor so the bell
# or drum has its own partial ratios, over the relative's residual (contact and stick or hand
# noise, room). The recordings are the packaged ones real_sources names.

import real_sources as _rs  # noqa: E402
import resynth as _rz  # noqa: E402

_AGOGO = _rs.sf("fluid", 128, 0, 67, [_rs.pair("High Agogo")])
_BONGO = _rs.sf("fluid", 128, 0, 61, [_rs.pair("Low Bongo")])
_SLAP = _rs.sf("fluid", 128, 0, 62, [_rs.pair("Closed Slap")])
_TUMBA = _rs.sf("fluid", 128, 0, 64, [_rs.pair("Low Tumba")])
_TENOR = _rs.sf("mdl", 128, 96, 96, [["MTnr-sp1 hit 1"]])
_BASS_RIM = _rs.sf("mdl", 128, 59, 87, [["MBass-2 rim 1"]])


def _semis(s):
    return 2.0 ** (s / 12.0)


def agogo2_rz(rng, vel):
    # The larger bell of the pair, 5.6 semitones under the recorded high bell, its upper
    # partials a little closer together (a longer cone).
    return _rz.stroke(rng, vel, _AGOGO, lo=400, hi=16000, count=10, ratio=_semis(-5.6),
                      ratios=[1.0, 0.97, 1.03, 0.95, 1.02, 0.96, 1.04, 0.98, 1.01, 0.97], t60_scale=1.3,
                      residual_ratio=_semis(-3.0))


def agofun_rz(rng, vel):
    # A small high bell: the recorded bell 2.8 semitones up, its partials spread a little.
    return _rz.stroke(rng, vel, _AGOGO, lo=400, hi=16000, count=10, ratio=_semis(2.8),
                      ratios=[1.0, 1.04, 0.97, 1.05, 0.98, 1.03, 0.96, 1.02, 1.0, 1.04], t60_scale=0.9,
                      residual_ratio=_semis(1.0))


def agocapo_rz(rng, vel):
    # Capoeira agogô, thick metal: the recorded bell 8.8 semitones down, denser partials.
    return _rz.stroke(rng, vel, _AGOGO, lo=400, hi=16000, count=10, ratio=_semis(-8.8),
                      ratios=[1.0, 1.05, 0.96, 1.06, 0.97, 1.02, 0.95, 1.03, 0.98, 1.05], t60_scale=1.1,
                      residual_ratio=_semis(-5.0), residual_gain=1.2)


def agoixe_rz(rng, vel):
    # Ijexá agogô, a lighter stroke: the recorded agogô 13.2 semitones down (700 Hz), rounder.
    return _rz.stroke(rng, 0.8 * vel, _AGOGO, lo=400, hi=16000, count=10, ratio=_semis(-13.2),
                      ratios=[1.0, 0.98, 1.03, 0.97, 1.04, 0.99, 1.02, 0.96, 1.03, 0.98], t60_scale=1.3,
                      residual_ratio=_semis(-8.0), residual_gain=0.7)


def bongol_rz(rng, vel):
    # The hembra: the recorded macho's modes 9.4 semitones down (345 Hz), the larger head
    # ringing longer, over its hand residual, which the hand stops sooner: the stroke's
    # two stages (hand, then head). The fundamental leads less than in the macho's open
    # tone, so the larger head's other modes stay audible beside it.
    return _rz.stroke(rng, vel, _BONGO, lo=100, hi=12000, count=10, ratio=_semis(-9.4),
                      ratios=[1.0, 1.02, 0.97, 1.03, 0.98, 1.01, 0.97, 1.02, 1.0, 0.98], t60_scale=1.2,
                      residual_ratio=_semis(-4.0), residual_t60=0.08, detune=0.012, merge=0.05, boost=0.6)


def timbal_rz(rng, vel):
    # Timbau slap: the recorded tumbadora's head modes a semitone up (275 Hz), damped by the
    # slapping hand, under the recorded conga slap's crack two semitones down. The crack and
    # the head's other modes are gone within a few tens of milliseconds while the fundamental
    # rings on (t60 0.38 s): the slap decays in two stages, crack then pop.
    return _rz.stroke(rng, vel, _TUMBA, lo=100, hi=8000, count=10, ratio=_semis(1.0),
                      ratios=[1.0, 1.03, 0.97, 1.02, 0.98, 1.04, 0.96, 1.01, 0.99, 1.03], t60_scale=0.35,
                      residual_entry=_SLAP, residual_ratio=_semis(-2.0), residual_gain=2.5, residual_t60=0.04, t60_max=0.4,
                      detune=0.01, merge=0.1, boost=0.4, pitch_t60=0.38)


def bongohi_rz(rng, vel):
    # Macho slap: the recorded conga slap (its head's modes and the hand's crack) three
    # semitones up for the smaller head, its upper modes a little apart, the hand pressing
    # a little longer or shorter from stroke to stroke. The hand's noise dies within about
    # 80 ms while the head rings on under it (a slap's two stages: crack, then pop).
    return _rz.stroke(rng, vel, _SLAP, lo=150, hi=12000, count=10, ratio=_semis(3.0),
                      ratios=[1.0, 1.03, 0.97, 1.04, 0.98, 1.02, 0.96, 1.03, 0.99, 1.02], t60_scale=0.8,
                      residual_t60=0.08, t60_max=0.3, detune=0.012, merge=0.1, hand_spread=0.4)


def tamb_rz(rng, vel):
    # Tamborim: the smallest marching tenor's stick stroke (a tight head under a stick), its
    # 1084 Hz mode retuned to 810 Hz, the stick and room damped. The stick's crack and the
    # upper modes die within a few tens of milliseconds while the fundamental rings on
    # (t60 0.25 s), so the stroke decays in two stages, crack then ring.
    return _rz.stroke(rng, vel, _TENOR, lo=200, hi=14000, count=10, ratio=0.75, ratios=None, t60_scale=0.5,
                      residual_t60=0.05, residual_gain=0.21, anchor=1084, boost=0.9, pitch_t60=0.25)


def panhi_rz(rng, vel):
    # Tapa: the flat hand slaps the pandeiro's head in the centre and stays on it. The
    # recorded conga slap (its hand's crack and the head's pop) four semitones up for the
    # smaller, tighter head, damped sooner by the hand; the slap throws the platinelas.
    slap = _rz.stroke(rng, vel, _SLAP, lo=150, hi=12000, count=10, ratio=_semis(4.0),
                      ratios=[1.0, 1.02, 0.97, 1.03, 0.98, 1.02, 0.97, 1.03, 0.99, 1.02], t60_scale=0.6,
                      residual_ratio=1.0, residual_gain=0.7, residual_t60=0.05, t60_max=0.12, detune=0.01, merge=0.1,
                      hand_spread=0.15, dur=0.5)
    jing = normalised(pandeiro_jingles(rng, vel, 0.5))
    return normalised(slap) + 0.4 * vel ** 1.2 * jing


# The pandeiro de capoeira's few heavy discs: lower, duller modes than the samba pandeiro's.
PANCAP_PAIRS = m.jingle_pairs(1120, 4, ((2600.0, 4600.0, 4, 1.0), (5500.0, 8000.0, 2, 0.3)))


def pancap_rz(rng, vel):
    # Pandeiro de capoeira, open: the hand on a large, slack leather head. The recorded
    # tumbadora's open tone (its head's modes and the hand on it) fifteen semitones down to
    # 112 Hz, the hand's own sound less; the stroke throws the few, dull jingles.
    head = _rz.stroke(rng, vel, _TUMBA, lo=100, hi=8000, count=10, ratio=_semis(-14.8),
                      ratios=[1.0, 1.03, 0.97, 1.02, 0.98, 1.04, 0.96, 1.01, 0.99, 1.03], t60_scale=1.3,
                      residual_ratio=_semis(-5.0), detune=0.008, merge=0.1, dur=1.1)
    jing = normalised(m.jingles(rng, vel, 1.1, PANCAP_PAIRS, 600.0, 0.05, 0.06))
    return normalised(head) + 0.15 * (0.5 + 0.5 * vel) * jing


def zab2_rz(rng, vel):
    # Bacalhau: a thin stick whipped onto the zabumba's bottom head. The smallest marching
    # bass drum's recorded stick stroke (the stick's crack and the drum's modes): the crack
    # lower for the skin under a flexible rod, damped as the rod lies on it (more or less from
    # stroke to stroke); the modes five semitones up for the thinner bottom head and damped
    # short: no boom.
    return _rz.stroke(rng, vel, _BASS_RIM, lo=60, hi=8000, count=10, ratio=_semis(5.0),
                      ratios=[1.0, 1.02, 0.97, 1.03, 0.98, 1.02, 0.97, 1.03, 0.99, 1.02], t60_scale=0.4,
                      residual_ratio=_semis(-6.0), residual_t60=0.15, hand_spread=0.4, t60_max=0.2,
                      detune=0.01, merge=0.1, dur=0.45)


# Resynthesised file -> the real_sources-style entries of the recordings it is made from (their
# licences and authors go into the credits beside the project's own).
RESYNTH_FROM = {}


def _resynthesised(name, recipe, what, *sources):
    codes, family, _, _ = INSTRUMENTS[name]
    INSTRUMENTS[name] = (codes, family, recipe, what)
    RESYNTH_FROM[name] = list(sources)


_resynthesised("agogo2", agogo2_rz, "agogô, low bell: the recorded high agogô's modes and strike 5.6 semitones down (1085 Hz), partials retuned", _AGOGO)
_resynthesised("agofun", agofun_rz, "small high agogô: the recorded agogô's modes and strike 2.8 semitones up (1.76 kHz), partials retuned", _AGOGO)
_resynthesised("agocapo", agocapo_rz, "capoeira agogô: the recorded agogô's modes and strike 8.8 semitones down (900 Hz), partials retuned", _AGOGO)
_resynthesised("agoixe", agoixe_rz, "ijexá agogô, light stroke: the recorded agogô's modes and strike 13.2 semitones down (700 Hz), partials retuned", _AGOGO)
_resynthesised("bongol", bongol_rz, "bongó hembra, open: the recorded bongó's modes 9.4 semitones down (345 Hz), its hand 4", _BONGO)
_resynthesised("timbal", timbal_rz, "timbau slap: the recorded tumbadora's head modes a semitone up (275 Hz), damped, under the recorded conga slap's crack", _TUMBA, _SLAP)
_resynthesised("bongohi", bongohi_rz, "bongó macho slap: the recorded conga slap's head modes and crack three semitones up, the upper modes retuned", _SLAP)
_resynthesised("panhi", panhi_rz, "pandeiro tapa: the recorded conga slap's hand crack and head modes four semitones up, damped by the hand, throwing the platinelas", _SLAP)
_resynthesised("pancap", pancap_rz, "pandeiro de capoeira, open: the recorded tumbadora's head modes and hand fifteen semitones down (112 Hz), few dull jingles", _TUMBA)
_resynthesised("zab2", zab2_rz, "zabumba bacalhau: the smallest marching bass drum's recorded stick stroke, its crack six semitones down and damped, its modes five up, damped short", _BASS_RIM)
_resynthesised("tamborim", tamb_rz, "tamborim: the smallest marching tenor's stick stroke, modes and residual 5 semitones down, damped (810 Hz)", _TENOR)
