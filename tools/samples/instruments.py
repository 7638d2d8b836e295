"""The instruments of the library: for each sample file, its catalogue codes, loudness
family, the model that plays one stroke, and the description that goes into the credits.

A recipe returns one stroke (mono, models.RATE) for a take's random generator and the
layer's stroke strength. Takes differ by strike point, contact, noise and timing; layers by
stroke strength (contact time, pitch bend, number of collisions).
"""

import math

import numpy as np
from scipy import signal

import models as m
from models import (RATE, band, bell, wood, burst, click_train, contact, cymbal, decay_env, friction_voice,
                    highpass, jitter, lowpass, membrane, modal, noise, normalised, particles, place,
                    resonator, saturate, scrape_times, seconds, snare_wires, stick_crack, whistle)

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
RECORDED_CREST = {"cajon1", "cajon2", "cajon3"}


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

def hand_room():
    """The impulse response of the small room hand percussion is played in: a few early
    reflections and a diffuse tail down to a cajón's low notes. The same room for every take."""
    rr = np.random.default_rng(3907)
    n = int(0.6 * RATE)
    t = seconds(0.6)
    tail = band(rr.standard_normal(n), 40.0, 12000.0) * np.exp(-6.907755 * t / 0.35)
    tail *= np.minimum(1.0, t / 0.008)
    early = np.zeros(n)
    for at, level in zip(rr.uniform(0.003, 0.015, 6), rr.uniform(0.3, 0.7, 6)):
        early[int(at * RATE)] += level * rr.choice([-1.0, 1.0])
    return normalised(tail) * 0.2 + early


def in_room(dry, room, level):
    """dry with the room's answer added `level` under it (by peak)."""
    wet = signal.fftconvolve(dry, room)[:len(dry)]
    return dry + level * wet * np.max(np.abs(dry)) / (np.max(np.abs(wet)) + 1e-12)


# ---------------------------------------------------------------------------
# Low drums

def bdrum(rng, vel):
    d = 0.7
    head = membrane(rng, vel, 58, 0.55, d, contact_ms=4.5 - 1.5 * vel, modes=7, upper=0.5,
                    upper_decay=0.25, drop=0.45, drop_tau=0.018, air=0.3)
    click = normalised(burst(rng, d, 1800, 5500, 0.012, 0.1, order=2)) * (0.05 + 0.5 * vel ** 2)
    return normalised(head) + click


def surdo(rng, vel):
    d = 2.2
    head = membrane(rng, vel, 55, 1.75, d, contact_ms=7.0 - 2.5 * vel, modes=9, upper=0.7,
                    upper_decay=0.45, drop=0.07, drop_tau=0.09, air=0.25)
    thump = lowpass(burst(rng, d, 60, 900, 0.05, 0.5), 700) * 0.25 * vel
    return normalised(head) + thump


def surdo2(rng, vel):
    d = 2.0
    head = membrane(rng, vel, 69, 1.5, d, contact_ms=6.5 - 2.5 * vel, modes=9, upper=0.7,
                    upper_decay=0.45, drop=0.07, drop_tau=0.08, air=0.25)
    thump = lowpass(burst(rng, d, 60, 900, 0.05, 0.5), 700) * 0.25 * vel
    return normalised(head) + thump


def alfaia(rng, vel):
    d = 1.2
    head = membrane(rng, vel, 96, 0.75, d, contact_ms=2.2 - 0.8 * vel, modes=10, upper=1.1,
                    upper_decay=0.35, drop=0.05, drop_tau=0.05,
                    shell=(410, 0.12, 0.15))
    crack = stick_crack(rng, vel, d, 900, 6000, 0.010) * (0.25 + 0.45 * vel ** 1.5)
    return normalised(head) + crack


def bdixexa(rng, vel):
    d = 1.3
    head = membrane(rng, vel, 74, 0.9, d, contact_ms=8.0 - 3.5 * vel, modes=6, upper=0.45,
                    upper_decay=0.4, drop=0.05, drop_tau=0.07, air=0.3, knock=1.0)
    return head


def zab1(rng, vel):
    d = 1.2
    head = membrane(rng, vel, 86, 0.85, d, contact_ms=5.0 - 2.5 * vel, modes=9, upper=0.8,
                    upper_decay=0.35, drop=0.06, drop_tau=0.05, air=0.2, knock=1.0)
    slap = burst(rng, d, 400, 3000, 0.02, 0.2) * 0.15 * vel
    return normalised(head) + slap


def zab2(rng, vel):
    d = 0.45
    # Bacalhau: a thin, flexible stick whipped onto the bottom head. It lies along the head
    # for a moment and slaps and buzzes against it, so the stroke is a dense, rounded slap
    # (saturated, the rod cannot push the skin harder than it gives) that dies quickly, over
    # a small ring of the thin head; no boom.
    slap = lowpass(saturate(band(noise(rng, d), 700, 1300 + 1700 * vel ** 2), 4.0), 7000)
    slap *= decay_env(d, 0.15 * jitter(rng, 0.1), 0.1, hold_ms=26 * jitter(rng, 0.15))
    head = membrane(rng, vel, 230, 0.25, d, contact_ms=0.5, modes=10, upper=1.4, upper_decay=0.7, knock=0.0)
    return slap + 0.2 * vel * normalised(head)


def pancap(rng, vel):
    d = 1.1
    head = membrane(rng, vel, 112, 0.72, d, contact_ms=4.5 - 1.5 * vel, modes=9, upper=0.7,
                    upper_decay=0.4, drop=0.04, drop_tau=0.04, air=0.1)
    # Few, dull jingles: heavy brass discs, low partials.
    jing = particles(rng, vel, d, 250, 90 + 40 * vel, [3100, 4300, 5200, 6400], 0, 0.07, spread=0.05)
    return normalised(head) + 0.18 * (0.5 + 0.5 * vel) * normalised(jing)


# ---------------------------------------------------------------------------
# Snares and sticks on drums

def snare(rng, vel):
    d = 0.7
    head = membrane(rng, vel, 196, 0.35, d, contact_ms=1.6 - 0.6 * vel, modes=10, upper=0.9,
                    upper_decay=0.5, drop=0.03)
    wires = snare_wires(rng, vel, d, 1800, 9000, 0.42)
    crack = stick_crack(rng, vel, d, 1500, 8000, 0.008) * 0.4 * vel
    return 0.7 * normalised(head) + 0.9 * normalised(wires) * (0.5 + 0.5 * vel) + crack


def caixa_stroke(rng, vel, d=0.5, f0=240, wire_drive=0.0):
    head = membrane(rng, vel, f0, 0.3, d, contact_ms=1.3 - 0.5 * vel, modes=10, upper=0.9,
                    upper_decay=0.5, drop=0.03)
    # Snares on the batter head: the sizzle comes straight with the stick.
    wires = snare_wires(rng, vel, d, 2500, 10000, 0.32, delay_ms=0.5, drive=wire_drive)
    crack = stick_crack(rng, vel, d, 2000, 9000, 0.008) * 0.5 * vel
    return 0.5 * normalised(head) + normalised(wires) * (0.55 + 0.45 * vel) + crack


def caixa(rng, vel):
    # A single full stroke: the wires buzz densely against the head.
    return caixa_stroke(rng, vel, wire_drive=3.0)


def cmar(rng, vel):
    d = 0.7
    head = membrane(rng, vel, 182, 0.42, d, contact_ms=1.9 - 0.7 * vel, modes=10, upper=1.0,
                    upper_decay=0.5, drop=0.04, air=0.15)
    wires = snare_wires(rng, vel, d, 1200, 6000, 0.38, delay_ms=2.0)
    crack = stick_crack(rng, vel, d, 800, 5000, 0.01) * 0.35 * vel
    return 0.9 * normalised(head) + 0.55 * normalised(wires) * (0.6 + 0.4 * vel) + crack


def cloop(rng, vel):
    # One bar of a samba caixa figure in sixteenths at 104 bpm, accents on the off-beats;
    # each stroke its own excitation, with a player's small timing and strength variation.
    step = 60.0 / 104 / 4
    accents = [0.55, 0.35, 1.0, 0.45, 0.55, 0.35, 1.0, 0.5]
    d = step * 8 + 0.35
    parts = []
    for i, a in enumerate(accents):
        at = i * step + (0.004 * rng.standard_normal() if i else 0.0)
        s = caixa_stroke(rng, vel * a * jitter(rng, 0.08), d=0.4)
        parts.append((max(0.0, at), s * a))
    return place(d, *parts)


def sdsam(rng, vel):
    d = 0.4
    # Stick near the rim, light: the rim's ring and a little wire, not a full snare stroke.
    rim = modal(d, [2750 * jitter(rng, 0.01), 4300 * jitter(rng, 0.01), 6100], [1.0, 0.6, 0.3],
                [0.09, 0.06, 0.04], rng=rng)
    rim *= (0.6 + 0.4 * vel)
    head = membrane(rng, vel, 245, 0.24, d, contact_ms=1.2 - 0.4 * vel, modes=8, upper=1.0)
    # The wires buzz on under the rim's short ring: a dense sizzle that carries the stroke.
    wires = snare_wires(rng, vel, d, 2000, 4500, 0.3, drive=3.0)
    crack = stick_crack(rng, vel, d, 1500, 6000, 0.006) * vel
    return normalised(rim) * 0.7 + 0.35 * normalised(head) + 0.5 * normalised(wires) + 0.4 * crack


def repiq(rng, vel):
    d = 0.7
    # Two tight heads on a metal shell: the heads' coupling splits and raises the upper modes.
    head = membrane(rng, vel, 385, 0.42, d, contact_ms=1.0 - 0.35 * vel, modes=9, upper=0.9,
                    upper_decay=0.4, drop=0.035, drop_tau=0.03, shell=(1850, 0.2, 0.12),
                    ratios=[1.0, 1.12, 1.52, 1.98, 2.44, 2.9, 3.3, 3.8, 4.2])
    crack = stick_crack(rng, vel, d, 1800, 7000, 0.007) * (0.3 + 0.5 * vel)
    return normalised(head) + crack


def timbal(rng, vel):
    d = 0.5
    # Open-handed slap on a tight nylon head of a tall conical drum.
    head = membrane(rng, vel, 275, 0.3, d, contact_ms=1.4 - 0.5 * vel, modes=12, upper=1.2,
                    upper_decay=0.3, drop=0.03, knock=0.3)
    # The open hand lies on the head for a moment: a dense, rounded slap (the skin gives
    # under it) that lets the head ring out after it.
    slap = lowpass(saturate(band(noise(rng, d), 1000, 1400 + 1600 * vel ** 2), 2.0), 6000)
    slap *= decay_env(d, 0.18, 0.3, hold_ms=40)
    return 0.8 * normalised(head) + normalised(slap) * (0.5 + 0.5 * vel)


# ---------------------------------------------------------------------------
# Hand drums

def tamb(rng, vel):
    d = 0.4
    # Tight nylon head on a small frame: the fundamental rings clearly over short, weak upper
    # modes (the small head is tuned so high that they die fast); the stick's crack is a short
    # dense burst (saturated: the stick presses into the taut head rather than ticking it)
    # that sits on the ring, not a spike above it.
    f0 = 760 * m.spread(rng, 0.01, chance=0.1)
    freqs = np.array([f0 * r for r in m.MEMBRANE[:8]])
    amps = np.array([1.0] + [0.13 * vel ** 0.7 * rng.uniform(0.4, 1.2) / (1 + 0.2 * k) for k in range(1, 8)])
    amps *= contact(freqs, (0.45 - 0.2 * vel) * jitter(rng, 0.12))
    t60s = [0.24 * m.spread(rng, -0.08)] + [0.12 / (1 + 0.2 * k) * jitter(rng, 0.1) for k in range(1, 8)]
    head = modal(d, freqs, amps, t60s, drop=0.03 * vel * m.spread(rng, 0.4), drop_tau=0.02)
    crack = saturate(stick_crack(rng, vel, d, 2500, 10000, 0.015), 3.0) * 0.07 * vel ** 2
    return normalised(head) + crack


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


def panhi(rng, vel):
    d = 0.5
    # Tapa: the flat hand lands in the centre and stays there a moment (longer in a softer
    # stroke), a dense, rounded slap (the skin gives under the palm) that throws the
    # jingles, over a short ring of the head.
    head = membrane(rng, vel, 250, 0.15, d, contact_ms=0.9 - 0.3 * vel, modes=12, upper=1.3)
    slap = saturate(band(noise(rng, d), 1200, 1600 + 1400 * vel ** 2), 3.0)
    slap *= decay_env(d, 0.07, 0.2, hold_ms=22 * (1.6 - 0.6 * vel))
    jing = normalised(pandeiro_rattle(rng, vel, d, 110 + 40 * vel, t60=0.15))
    return 0.3 * normalised(head) + 0.8 * slap + 0.5 * vel ** 1.5 * jing


def panl(rng, vel):
    d = 1.0
    # Thumb near the rim, open: the thumb's knock and the head's upper modes die within a few
    # tens of milliseconds, the jingles rattle under them, and the fundamental rings on after
    # them (two stages: hit, then the head).
    head = membrane(rng, vel, 128, 0.7, d, contact_ms=3.5 - 1.5 * vel, modes=8, upper=1.5,
                    upper_decay=0.12, drop=0.04, air=0.1, knock=1.5)
    jing = normalised(pandeiro_rattle(rng, vel, d, 70 + 40 * vel))
    return normalised(head) + 0.4 * (0.4 + 0.6 * vel) * jing


def panl2(rng, vel):
    d = 0.45
    # Muted thumb: the other hand's fingers damp the head from inside, so little but the
    # fundamental rings. The thumb presses into the head and lifts off, bending the pitch down
    # from above; how hard it presses is what differs most from stroke to stroke (in an order
    # of its own, not with the small differences of tuning), with the strike point's mix of
    # the next modes.
    f0 = 124 * m.spread(rng, 0.01, chance=0.1)
    freqs = [f0, f0 * 1.594, f0 * 2.136, f0 * 2.296]
    amps = [1.0, rng.uniform(0.09, 0.3) * (0.6 + 0.4 * vel), rng.uniform(0.03, 0.15) * vel,
            rng.uniform(0.03, 0.12) * vel]
    t60s = [0.32 * m.spread(rng, -0.2), 0.15 * jitter(rng, 0.2), 0.08, 0.06]
    press = (1.0, 1.9, 0.1, 1.0)[(m.TAKE - 1) % 4] * jitter(rng, 0.1)
    head = modal(d, freqs, amps, t60s, drop=0.06 * (0.5 + vel) * press, drop_tau=0.06)
    jing = normalised(pandeiro_rattle(rng, vel, d, 40 + 20 * vel, t60=0.05))
    return normalised(head) + 0.12 * (0.4 + 0.6 * vel) * jing


def bongo1(rng, vel):
    d = 0.5
    return membrane(rng, vel, 345, 0.34, d, contact_ms=1.6 - 0.6 * vel, modes=10, upper=0.9,
                    upper_decay=0.35, drop=0.03, drop_tau=0.02, knock=1.5)


def bongo2(rng, vel):
    d = 0.4
    # The small, tight head rings on for a moment under a light, quick hand: a soft knock
    # and takes that differ little in their ring.
    return membrane(rng, vel, 545, 0.26, d, contact_ms=1.2 - 0.45 * vel, modes=10, upper=0.9,
                    upper_decay=0.35, drop=0.03, drop_tau=0.015, knock=0.8, t60_spread=0.12)


def bongohi(rng, vel):
    d = 0.3
    head = membrane(rng, vel, 560, 0.25, d, contact_ms=0.6 - 0.2 * vel, modes=12, upper=1.4,
                    upper_decay=0.5, knock=0.3)
    # The cupped hand stays on the head for a moment: a dense slap, then a quick stop. The
    # skin gives under the hand, so the slap's pressure is rounded off rather than spiky;
    # the small head rings on under it.
    slap = saturate(band(noise(rng, d), 1800, 2500 + 6000 * vel ** 2), 3.0) * decay_env(d, 0.06, 0.15, hold_ms=30)
    return 0.35 * normalised(head) + slap * (0.5 + 0.5 * vel)


def conga1(rng, vel):
    d = 0.7
    return membrane(rng, vel, 228, 0.5, d, contact_ms=2.6 - 0.9 * vel, modes=10, upper=0.8,
                    upper_decay=0.35, drop=0.025, drop_tau=0.03, knock=1.5)


def conga2(rng, vel):
    d = 0.35
    head = membrane(rng, vel, 300, 0.2, d, contact_ms=0.8 - 0.3 * vel, modes=12, upper=1.2,
                    upper_decay=0.5, knock=0.3)
    # The hand stays flat on the head for a moment: a dense, rounded slap (the skin gives
    # under it), then its decay over the damped head.
    slap = lowpass(saturate(band(noise(rng, d), 1000, 3500 * (0.55 + 0.45 * vel)), 4.0), 6000)
    slap *= decay_env(d, 0.14, 0.2, hold_ms=25)
    return 0.45 * normalised(head) + normalised(slap) * (0.5 + 0.5 * vel)


def atabaque_stick(rng, vel, t60, mute, knock=1.0, crack=1.0, t60_spread=0.25):
    d = 0.6 if not mute else 0.3
    head = membrane(rng, vel, 205 if not mute else 215, t60, d, contact_ms=1.2 - 0.4 * vel,
                    modes=10, upper=0.8 if not mute else 1.1, upper_decay=0.3,
                    drop=0.03 if not mute else 0.015, knock=knock, t60_spread=t60_spread)
    tick = normalised(stick_crack(rng, vel, d, 1200, 6000, 0.008)) * (0.1 + 0.6 * vel ** 2) * crack
    return normalised(head) + tick


def agui1(rng, vel):
    return atabaque_stick(rng, vel, 0.45, False)


def agui2(rng, vel):
    # The stick presses into the head and stays: a softer attack over the damped ring.
    return atabaque_stick(rng, vel, 0.22, True, knock=0.3, crack=0.5, t60_spread=0.1)


def atabaq(rng, vel):
    d = 0.9
    return membrane(rng, vel, 188, 0.6, d, contact_ms=3.0 - 1.0 * vel, modes=10, upper=0.8,
                    upper_decay=0.35, drop=0.02, drop_tau=0.04, air=0.08, knock=1.5)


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

def hihat(rng, vel):
    d = 0.35
    # The closed plates chatter against each other for a moment: a dense hiss.
    return cymbal(rng, vel, d, lo=3000, hi=10000, t60=0.2, bright=1.5, count=60, wash=1.2,
                  contact_ms=0.12, hold_ms=30, drive=2.0)


def openh(rng, vel):
    d = 2.0
    return cymbal(rng, vel, d, lo=2200, hi=14000, t60=1.45, bright=1.2, count=110, wash=0.7,
                  contact_ms=0.15)


def crash(rng, vel):
    d = 4.0
    x = cymbal(rng, vel, d, lo=1200, hi=11000, t60=3.3, bright=1.0, count=160, wash=0.5,
               contact_ms=0.3)
    # The bloom: energy builds into the wash over the first tens of milliseconds.
    return x


def hhb(rng, vel):
    d = 0.9
    x = cymbal(rng, vel, d, lo=2500, hi=16000, t60=0.6, bright=1.3, count=90, wash=0.8,
               contact_ms=0.15)
    # Half-open: the plates touch and rattle against each other.
    rattle = 1.0 + 0.5 * lowpass(noise(rng, d), 90.0) * 6
    return x * np.clip(rattle, 0.2, 2.0)


def hhh(rng, vel):
    d = 0.2
    return cymbal(rng, vel, d, lo=5000, hi=18000, t60=0.05, bright=2.5, count=50, wash=1.6,
                  contact_ms=0.12, hold_ms=55, drive=2.0)


def hhixe(rng, vel):
    d = 0.3
    # Foot chick: the two plates close together, a short clap of air and metal; the air
    # squeezed out between them is a dense puff, not a spike.
    metal = cymbal(rng, vel, d, lo=1500, hi=6000, t60=0.13, bright=1.2, count=50, wash=0.6,
                   contact_ms=0.4, hold_ms=30, drive=2.0)
    air = saturate(burst(rng, d, 1500, 5000, 0.02, 0.5), 2.0)
    return normalised(metal) + 0.5 * vel * normalised(air)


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


AGOGO_HIGH = ([1.0, 2.48, 4.16, 5.86, 7.9], [1.0, 0.35, 0.22, 0.1, 0.05], [0.85, 0.5, 0.3, 0.2, 0.12])


def agogo1(rng, vel):
    r, lv, t = AGOGO_HIGH
    return bell(rng, vel, 1.2, 1080, r, lv, t, 0.35)


def agogo2(rng, vel):
    # The larger bell of the same instrument, 5.6 semitones under the recorded high bell's
    # 1.5 kHz: a little lower in ratio and longer.
    return bell(rng, vel, 1.3, 1085, [1.0, 2.31, 3.93, 5.6, 7.4], [1.0, 0.4, 0.25, 0.12, 0.05],
                [0.95, 0.55, 0.32, 0.2, 0.12], 0.4)


def agocapo(rng, vel):
    # Capoeira agogô: two cone bells welded on a rod, a drier, thicker metal.
    return bell(rng, vel, 1.0, 900, [1.0, 2.63, 4.41, 6.7], [1.0, 0.5, 0.2, 0.1],
                [0.55, 0.3, 0.18, 0.1], 0.45, clang=0.15)


def agofun(rng, vel):
    return bell(rng, vel, 0.9, 1760, [1.0, 2.39, 3.74, 5.3], [1.0, 0.3, 0.15, 0.06],
                [0.5, 0.3, 0.2, 0.12], 0.25)


def agoixe(rng, vel):
    # Ijexá: played lightly with a thin wooden stick, rounder.
    return bell(rng, vel, 1.2, 700, [1.0, 2.55, 4.02, 5.9], [1.0, 0.25, 0.12, 0.05],
                [0.85, 0.45, 0.25, 0.15], 0.6)


def agomar(rng, vel):
    # Gonguê: a large, open iron bell struck with a heavy stick; clangy partials.
    return bell(rng, vel, 1.6, 345, [1.0, 1.52, 2.18, 3.05, 4.6, 6.1], [1.0, 0.45, 0.5, 0.3, 0.2, 0.1],
                [1.35, 0.8, 0.6, 0.4, 0.25, 0.15], 0.7, clang=0.3)


def cowbell_part(rng, vel, d):
    return bell(rng, vel, d, 640, [1.0, 1.49, 2.35, 3.1], [1.0, 0.5, 0.3, 0.15],
                [0.45, 0.3, 0.2, 0.12], 0.4, clang=0.1)


def guiro_click(rng, vel, f_body, count=12):
    """One ridge of a scrape: the stick's tick and the gourd's ring, a little weaker towards
    the end of the stroke."""
    def make(i):
        d = 0.05
        c = normalised(burst(rng, d, 1200, 2000 + 5000 * vel ** 2, 0.004, 0.05))
        body = normalised(resonator(c, f_body * jitter(rng, 0.02), 30))
        return (c * 0.5 + body) * (1.0 - 0.5 * i / count) * jitter(rng, 0.15)
    return make


def cowgui(rng, vel):
    d = 0.7
    bell_ = normalised(cowbell_part(rng, vel, d))
    times = scrape_times(rng, 9, 55, accel=0.2)
    scrape = normalised(click_train(rng, vel, d, times, guiro_click(rng, vel, 900)))
    return bell_ + 0.3 * scrape


def triangle_stroke(rng, vel, d, open_):
    f0 = 1180
    ratios = [1.0, 2.76, 3.9, 5.4, 6.3, 7.6]
    t60s = [1.6, 1.2, 1.0, 0.8, 0.6, 0.5] if open_ else [0.05, 0.04, 0.035, 0.03, 0.03, 0.025]
    x = bell(rng, vel, d, f0, ratios, [0.6, 1.0, 0.7, 0.6, 0.45, 0.35], t60s, 0.22)
    return x


def trilp(rng, vel):
    # Forró triangle: one bar of sixteenths at 120 bpm, open on the off-beat "and", closed
    # (hand on the triangle) otherwise.
    step = 60.0 / 120 / 4
    pattern = [(0, 0.7), (0, 0.5), (1, 1.0), (0, 0.55), (0, 0.7), (0, 0.5), (1, 1.0), (0, 0.55)]
    d = step * 8 + 0.25
    parts = []
    for i, (open_, a) in enumerate(pattern):
        at = i * step + (0.003 * rng.standard_normal() if i else 0.0)
        ring = step * 2 if open_ else 0.12
        s = triangle_stroke(rng, vel * a, ring + 0.05, open_)
        # The hand stops the ring within a few milliseconds.
        tt = np.arange(len(s)) / RATE
        s *= np.where(tt < ring, 1.0, np.exp(-(tt - ring) / 0.004))
        parts.append((max(0.0, at), s * a))
    out = place(d, *parts)
    return out


def choc(rng, vel):
    d = 0.4
    # Chocalho: rows of jingles on a frame, one shake; many small collisions.
    return particles(rng, vel, d, 2500, 100 + 50 * vel, [4800, 6000, 7300, 8700, 10400, 12200], 0, 0.045,
                     spread=0.06)


# ---------------------------------------------------------------------------
# Small percussion

def clave(rng, vel):
    d = 0.3
    return wood(rng, vel, d, [2450, 6650, 9100], [1.0, 0.3, 0.1], [0.14, 0.05, 0.03], 0.3, click=0.3)


def castan(rng, vel):
    d = 0.2
    # The shells' hollow ring carries the clack; the tick of wood on wood is only its edge.
    return wood(rng, vel, d, [2250, 3300, 5100, 7300], [1.0, 0.22, 0.12, 0.06], [0.125, 0.075, 0.045, 0.025],
                0.3, click=0.06, spread_=0.012, tick_drive=3.0, take_chance=0.1)


def guiro(rng, vel):
    d = 0.6
    count = int(12 + rng.integers(0, 4))
    times = scrape_times(rng, count, 48, accel=0.25)
    return click_train(rng, vel, d, times, guiro_click(rng, vel, 780, count))


def reco(rng, vel):
    d = 0.6
    count = int(16 + rng.integers(0, 4))
    times = scrape_times(rng, count, 55, accel=0.15)
    springs = [2300, 3050, 3900, 4700, 5600]

    def make(i):
        c = normalised(burst(rng, 0.08, 1500, 2500 + 4000 * vel ** 2, 0.003, 0.05))
        y = normalised(sum(resonator(c, f * jitter(rng, 0.01), 180) for f in springs))
        return (y + 0.15 * c) * (1.0 - 0.4 * i / count) * jitter(rng, 0.12)
    return click_train(rng, vel, d, times, make)


def casc(rng, vel):
    d = 0.2
    # Stick on a metal timbale shell: a short, bright clank. The shell's modes ring about
    # equally long; the stick's tick is a small, dense edge on them.
    return wood(rng, vel, d, [2150, 3400, 5200], [1.0, 0.7, 0.25], [0.14, 0.11, 0.06],
                0.25, click=0.05, spread_=0.01, tick_hi=3000.0, tick_drive=3.0)


def madeira(rng, vel):
    d = 0.3
    return wood(rng, vel, d, [1150, 2950, 4800, 6900], [1.0, 0.45, 0.25, 0.1], [0.12, 0.06, 0.035, 0.02],
                0.4, click=0.3, spread_=0.01)


def shaker(rng, vel):
    d = 0.25
    # Ganzá: steel shot in a metal tube, one forward stroke.
    return particles(rng, vel, d, 6000, 115 + 30 * vel, [3400, 4800, 6400, 8200, 10500], 0, 0.012,
                     spread=0.15, level_sd=0.6)


def one_clap(rng, vel, d, lo, hi, t60):
    return burst(rng, d, lo, lo + (hi - lo) * (0.3 + 0.7 * vel ** 2), t60 * jitter(rng, 0.2), 0.2)


def claps(rng, vel):
    d = 0.4
    # A few people clapping: three or four claps within 30 ms, and the room after them. Each
    # clap is a burst of air pressed out between two palms: dense, rounded, not one spike.
    n = 3
    offsets = np.cumsum([0.0] + list(rng.uniform(0.009, 0.012, n - 1)))
    parts = [(at, normalised(saturate(one_clap(rng, vel, d, 900, 2600, 0.06), 3.0)) * jitter(rng, 0.15))
             for at in offsets]
    room = band(noise(rng, d), 700, 1500 + 2000 * vel ** 2) * decay_env(d, 0.3, 5.0) * 0.5
    return place(d, *parts) + room


def clap_room(seconds_=0.5, t60=0.3):
    """The impulse response of the small room one person claps in: a few early reflections
    and a diffuse tail. The same room for every take (its own fixed generator): a player's
    claps differ, the room does not."""
    rr = np.random.default_rng(3901)
    n = int(seconds_ * RATE)
    t = seconds(seconds_)
    tail = band(rr.standard_normal(n), 100.0, 12000.0) * np.exp(-6.907755 * t / t60)
    tail *= np.minimum(1.0, t / 0.006)
    early = np.zeros(n)
    for at, level in zip(rr.uniform(0.002, 0.012, 5), rr.uniform(0.3, 0.7, 5)):
        early[int(at * RATE)] += level * rr.choice([-1.0, 1.0])
    return normalised(tail) * 0.25 + early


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

def cuica1(rng, vel):
    d = 0.6
    up = 7.0 * jitter(rng, 0.12)
    f0 = 500 * jitter(rng, 0.01)
    return friction_voice(rng, vel, d, f0, f0 * 2 ** (up / 12), 160 * jitter(rng, 0.1),
                          [(700, 3, 1.0), (1500, 4, 0.3)], env_attack_ms=20, body_t60=0.2,
                          hold=0.24 * jitter(rng, 0.05))


def cuica2(rng, vel):
    d = 0.6
    down = 6.0 * jitter(rng, 0.12)
    f0 = 360 * m.spread(rng, 0.015)
    return friction_voice(rng, vel, d, f0, f0 * 2 ** (-down / 12), 150 * jitter(rng, 0.1),
                          [(320, 3, 1.0), (900, 4, 0.25)], env_attack_ms=15, body_t60=0.2,
                          hold=0.2 * jitter(rng, 0.05))


def apito(rng, vel):
    d = 0.45
    return whistle(rng, vel, d, [(0.0, 3150 * jitter(rng, 0.01))], 30, 0.3 * jitter(rng, 0.05))


def apito2(rng, vel):
    d = 0.6
    a = 0.09 * jitter(rng, 0.05)
    b = a + 0.19 * jitter(rng, 0.05)
    return whistle(rng, vel, d, [(0.0, 2650 * jitter(rng, 0.01)), (a, 3300), (b, 2900)], 28, b + 0.1)


# ---------------------------------------------------------------------------
# The table: sample file -> (codes, family, model, description for the credits)

INSTRUMENTS = {
    "bdrum": (["Bdrum"], "low", bdrum, "kit bass drum, felt beater: membrane modes at 58 Hz with a fast pitch drop, beater click"),
    "surdo": (["Surdo"], "low", surdo, "surdo de primeira, mallet, open: membrane at 55 Hz, slow decay, slight pitch drop"),
    "surdob": (["Surdo2"], "low", surdo2, "surdo de segunda, mallet, open: membrane at 69 Hz (4 semitones above the surdo)"),
    "alfaia": (["Alfaia"], "low", alfaia, "alfaia, stick on the head: membrane at 96 Hz, stick crack, wooden shell"),
    "bdixexa": (["BDIxexa"], "low", bdixexa, "afoxé bass drum, soft mallet: round membrane at 74 Hz"),
    "zab1": (["Zab1"], "low", zab1, "zabumba, mallet on the top head: membrane at 86 Hz"),
    "zab2": (["Zab2"], "snare", zab2, "zabumba bacalhau, thin stick on the bottom head: stick slap, small damped ring"),
    "snare": (["Snare"], "snare", snare, "kit snare drum: head at 196 Hz, snare wires 2-9 kHz, stick crack"),
    "caixa": (["Caixa"], "snare", caixa, "samba caixa, snares on the batter head: head at 240 Hz, strong sizzle"),
    "cmar": (["Cmar"], "snare", cmar, "caixa de maracatu: deeper head at 182 Hz, heavier, darker wires"),
    "caloop": (["Cloop"], "snare", cloop, "caixa loop: one bar of sixteenths at 104 bpm, accents off the beat, each stroke its own excitation"),
    "sdsamba": (["SDSam"], "snare", sdsam, "samba snare, light rim stroke: rim ring 2.7-6 kHz, a little head, wire buzz"),
    "hh": (["HiHat"], "metal", hihat, "closed hi-hat: dense plate modes 3-10 kHz and noise wash, short"),
    "openh": (["OpenH"], "metal", openh, "open hi-hat: plate modes 2.2-14 kHz, long wash"),
    "crash": (["Crash"], "metal", crash, "crash cymbal: 160 plate modes 1.2-11 kHz and a long wash"),
    "hhbaiao": (["HHb"], "metal", hhb, "half-open hat (baião): plate modes with the plates rattling"),
    "hhhigh": (["HHh"], "metal", hhh, "tight, very short closed hat: modes 5-18 kHz"),
    "hhixexa": (["HHixe"], "metal", hhixe, "foot-closed hat (chick): short plate clap and air"),
    "prato": (["Hat"], "metal", prato, "prato, knife on a plate: a train of micro-impacts into the same plate's resonances in every take, its strongest modes ringing on after the knife"),
    "tamborim": (["Tamb"], "hand", tamb, "tamborim, stick, open: tight nylon head at 760 Hz, stick crack"),
    "pandeiro1": (["Pand1"], "hand", pand1, "pandeiro, open stroke: head at 215 Hz and platinelas (collision model)"),
    "pandeiro2": (["Pand2"], "hand", pand2, "pandeiro, fingertip: the platinelas thrown together and settling, their modes where recorded jingles put them, a touch of head"),
    "panhi": (["PanHi"], "hand", panhi, "pandeiro tapa: bright hand slap that throws the jingles"),
    "panlow": (["PanL"], "hand", panl, "pandeiro thumb (grave), open: head at 128 Hz with jingles"),
    "panlow2": (["PanL2"], "hand", panl2, "pandeiro thumb, muted: head at 124 Hz damped, few jingles"),
    "cuica1": (["Cuica1"], "voice", cuica1, "cuíca, high stroke: stick-slip pulse train rising ~7 semitones from 500 Hz into head resonances"),
    "cuica2": (["Cuica2"], "voice", cuica2, "cuíca, low grunt: stick-slip pulse train falling ~6 semitones from 360 Hz"),
    "bongol": (["Bongo1"], "hand", bongo1, "bongó hembra, open: head at 345 Hz"),
    "bongoh": (["Bongo2"], "hand", bongo2, "bongó macho, open: head at 545 Hz"),
    "congao": (["Conga1"], "hand", conga1, "conga, open tone: head at 228 Hz"),
    "congac": (["Conga2"], "hand", conga2, "conga slap: bright hand slap over a damped head"),
    "aguidavi1": (["Agui1"], "hand", agui1, "aguidavi on an atabaque, open: head at 205 Hz, stick attack"),
    "aguidavi2": (["Agui2"], "hand", agui2, "aguidavi on an atabaque, muted: head at 215 Hz, damped"),
    "bongohi": (["BongoHi"], "hand", bongohi, "bongó macho slap (martillo accent)"),
    "pancap": (["PanCap"], "low", pancap, "pandeiro de capoeira, open: large leather head at 112 Hz, few dull jingles"),
    "clave": (["Clave"], "small", clave, "claves: narrow wood mode at 2.45 kHz"),
    "castan": (["Castan"], "small", castan, "castanets: two hollow shells clacking, 2.2-5 kHz"),
    "cowguiro": (["Cowgui"], "metal", cowgui, "cowbell (640 Hz) and a short güiro scrape struck together"),
    "guiro": (["Guiro"], "small", guiro, "güiro, long scrape: 12-15 clicks at about 48 Hz into the gourd's resonance"),
    "reco": (["Reco"], "small", reco, "reco-reco, metal springs: 16-19 clicks at about 55 Hz into spring modes 2.3-5.6 kHz"),
    "cajon2": (["Cajon", "Cajon2"], "snare", cajon2, "cajón slap: the tapa's modes (131 and 351 Hz strongest) under the hand's crack, snare wires, a room"),
    "casc": (["Casc"], "small", casc, "cáscara: stick on a metal timbale shell"),
    "madeira": (["Madei"], "small", madeira, "woodblock: modes at 1.15, 2.95, 4.8 kHz"),
    "cajon1": (["Cajon1"], "low", cajon1, "cajón bass stroke: the box's air resonance at 77 Hz and the tapa's low modes, a room"),
    "cajon3": (["Cajon3"], "hand", cajon3, "cajón tip/ghost stroke: the tapa's middle modes, soft, little wire, a room"),
    "shaker": (["Shaker"], "small", shaker, "ganzá, one stroke: steel shot in a metal tube (collision model)"),
    "claps": (["Claps"], "small", claps, "hand claps, a few people: 3 claps within 25 ms and a short room"),
    "repique": (["Repiq"], "snare", repiq, "repinique, stick, open: two tight heads at 385 Hz (coupled, split modes), stick crack, metal shell"),
    "triloop": (["Trilp"], "metal", trilp, "triangle loop: one bar of sixteenths at 120 bpm, open on the off-beat, closed otherwise"),
    "agogo1": (["Agogo1"], "metal", agogo1, "agogô, high bell: 1.08 kHz with inharmonic partials"),
    "agogo2": (["Agogo2"], "metal", agogo2, "agogô, low bell: 1085 Hz (5.6 semitones below the recorded high bell), its own partials"),
    "timbal": (["Timbal"], "snare", timbal, "timbau (Bahia), slap: hand slap over a tight head at 275 Hz"),
    "atabaq": (["Atabaq"], "hand", atabaq, "atabaque, open tone with the hand: head at 188 Hz"),
    "agocapo": (["Ago3"], "metal", agocapo, "capoeira agogô: 900 Hz, thick metal, its own partials"),
    "agofun": (["Ago4"], "metal", agofun, "small high agogô: 1.76 kHz"),
    "agoixe": (["AgoIxe"], "metal", agoixe, "ijexá agogô, light stroke: 700 Hz, rounder"),
    "agomar": (["AgoLow"], "metal", agomar, "gonguê: large iron bell at 345 Hz, clangy partials"),
    "apito": (["Apito1"], "voice", apito, "samba whistle, one blast: 3.15 kHz tone, pea trill at 30 Hz, breath noise"),
    "apito2": (["Apito2"], "voice", apito2, "three-tone samba whistle: 2.65, 3.3, 2.9 kHz in one blast with their second and third harmonics, pea trill, breath above the tone"),
    "choc": (["Choc"], "metal", choc, "chocalho, one shake: jingle collisions 4.8-12 kHz"),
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
_COWBELL = _rs.sf("fluid", 128, 0, 56, [_rs.pair("Cow Bell")])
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
