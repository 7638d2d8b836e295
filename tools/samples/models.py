"""Physical-ish percussion models for the sample library.

Every model is a function of (rng, vel) returning a mono float signal at RATE:
`rng` is a numpy Generator seeded per instrument, layer and take (so each take is another
excitation of the same instrument: strike point, contact time, noise and timing differ),
`vel` in (0, 1] is the stroke strength of the layer (a soft stroke has a longer contact and
excites fewer high modes, so it is darker; it also bends a membrane's pitch less).

Building blocks:
- modal(): decaying sinusoidal modes with an optional pitch drop (a membrane's tension rises
  with the stroke's amplitude and relaxes as it decays);
- contact(): the spectral weight of a mallet/stick/hand contact of a given duration;
- noise bursts through band filters (stick cracks, hand slaps, snare wires, breath), with
  saturate() to round a slap's or tick's spikes into a dense body;
- particles(): stochastic collisions (shaker beads, jingles) exciting resonances;
- bells with inharmonic partials; friction (stick-slip) pulse trains; whistles with a pea.
"""

import math

import numpy as np
from scipy import signal

RATE = 48000

# Ideal circular membrane mode ratios (m, n) in order of frequency.
MEMBRANE = [1.000, 1.594, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501, 3.600, 3.652, 4.060, 4.154]


def seconds(n):
    return np.arange(int(n * RATE)) / RATE


# Which round-robin take is being played (1..4), set by the builder. A player varies a stroke
# on purpose from one take to the next (a little nearer the edge, a little harder), so the
# larger differences between takes are spread over the takes rather than left to chance.
TAKE = 1
TAKES = 4


def jitter(rng, amount):
    """A factor 1 +- amount (uniform)."""
    return 1.0 + amount * (2.0 * rng.random() - 1.0)


def spread(rng, amount, chance=0.25):
    """A factor 1 +- amount for this take: the take's own place in the range plus a little
    chance."""
    centre = (TAKE - 1) / max(1, TAKES - 1) * 2.0 - 1.0
    return 1.0 + amount * ((1.0 - chance) * centre + chance * (2.0 * rng.random() - 1.0))


def contact(freqs, contact_ms):
    """Magnitude weight of a raised-cosine contact force of the given length at `freqs`:
    a longer contact (a soft mallet, a soft stroke) filters the high modes more."""
    f = np.asarray(freqs, dtype=np.float64)
    tc = contact_ms / 1000.0
    x = f * tc
    with np.errstate(divide="ignore", invalid="ignore"):
        w = np.abs(np.sinc(x) / (1.0 - x * x))
    w[np.abs(1.0 - x * x) < 1e-9] = 0.5
    # Keep a floor: a real contact is never a perfect null.
    return np.maximum(w, 0.02 / (1.0 + x))


def modal(dur, freqs, amps, t60s, drop=0.0, drop_tau=0.05, rng=None, phases=None):
    """Sum of exponentially decaying sines. `drop` is the relative pitch excess at the
    hit that relaxes with `drop_tau` (pitch glide of a struck membrane)."""
    t = seconds(dur)
    out = np.zeros(len(t))
    bend = 1.0 + drop * np.exp(-t / drop_tau) if drop else None
    for i, (f, a, d) in enumerate(zip(freqs, amps, t60s)):
        if a == 0.0 or f >= RATE * 0.45:
            continue
        # A struck mode starts from rest: zero displacement, so no step at the onset.
        ph0 = phases[i] if phases is not None else 0.0
        if bend is not None:
            ph = 2 * math.pi * f * np.cumsum(bend) / RATE + ph0
        else:
            ph = 2 * math.pi * f * t + ph0
        out += a * np.exp(-6.907755 * t / d) * np.sin(ph)
    return out


def noise(rng, dur):
    return rng.standard_normal(int(dur * RATE))


def band(x, lo, hi, order=2):
    lo = max(lo, 10.0)
    hi = min(hi, RATE * 0.49)
    if lo >= RATE * 0.45:
        return np.zeros(len(x))
    if lo >= hi * 0.95:
        return highpass(x, lo, order)
    sos = signal.butter(order, [lo, hi], btype="bandpass", fs=RATE, output="sos")
    return signal.sosfilt(sos, x)


def lowpass(x, fc, order=2):
    sos = signal.butter(order, min(fc, RATE * 0.49), btype="lowpass", fs=RATE, output="sos")
    return signal.sosfilt(sos, x)


def highpass(x, fc, order=2):
    sos = signal.butter(order, fc, btype="highpass", fs=RATE, output="sos")
    return signal.sosfilt(sos, x)


def resonator(x, f, q):
    """Two-pole band-pass resonance at f with quality q."""
    b, a = signal.iirpeak(min(f, RATE * 0.45), q, fs=RATE)
    return signal.lfilter(b, a, x)


def saturate(x, drive):
    """Gentle saturation of an excitation (a hand or stick pressing into a head cannot push
    harder than the skin gives): tanh of the signal scaled so its peak meets `drive`, with
    the peak kept at 1. A drive near 1 barely touches the signal; 3 rounds a noise burst's
    spikes into a denser body without squaring its attack off."""
    p = np.max(np.abs(x))
    if p <= 0.0 or drive <= 0.0:
        return x
    return np.tanh(drive * x / p) / math.tanh(drive)


def decay_env(dur, t60, attack_ms=0.0, hold_ms=0.0):
    t = seconds(dur)
    env = np.exp(-6.907755 * np.maximum(t - hold_ms / 1000.0, 0.0) / t60)
    if attack_ms > 0:
        env *= np.minimum(1.0, t / (attack_ms / 1000.0))
    return env


# ---------------------------------------------------------------------------
# Drums


def membrane(rng, vel, f0, t60, dur, *, contact_ms, modes=8, upper=1.0, upper_decay=0.5,
             drop=0.0, drop_tau=0.06, ratios=MEMBRANE, shell=None, air=0.0, knock=0.6,
             f0_spread=0.0155, drop_spread=0.4, t60_spread=0.25):
    """A struck head: the fundamental plus higher membrane modes whose strength depends on
    the strike point (random per take) and on the contact (softer -> duller). `f0_spread`,
    `drop_spread` and `t60_spread` are how far the takes' tuning, pitch drop and ring range
    (spread())."""
    f0 = f0 * spread(rng, f0_spread, chance=0.1)
    r = ratios[:modes]
    freqs = np.array([f0 * x for x in r])
    # Strike point: nearer the edge excites the higher modes more.
    edge = 0.6 * spread(rng, 0.25)
    # A harder stroke drives the head further, and the head's tension modulation passes more
    # of the energy into the higher modes.
    amps = np.array([1.0] + [upper * vel ** 0.7 * (edge ** (0.3 * k)) * (0.5 + rng.random()) / (1 + 0.25 * k)
                             for k in range(1, len(r))])
    amps *= contact(freqs, contact_ms * jitter(rng, 0.12))
    decays = np.array([t60 * spread(rng, -t60_spread)] + [t60 * upper_decay / (1 + 0.35 * k) * jitter(rng, 0.1) for k in range(1, len(r))])
    x = modal(dur, freqs, amps, decays, drop=drop * vel * spread(rng, drop_spread), drop_tau=drop_tau, rng=rng)
    # The contact itself: a short broadband knock, much stronger in a hard stroke.
    knock_sig = band(noise(rng, dur), 150, min(12000.0, 3.0 / (contact_ms / 1000.0)), 2) * decay_env(dur, 0.015 * jitter(rng, 0.2))
    x = x + knock_sig * knock * vel ** 2 * np.max(np.abs(x)) / max(1e-9, np.max(np.abs(knock_sig)))
    if air:
        # A low air/body thump below the head (the shell's air volume).
        x += air * modal(dur, [f0 * 0.78], [1.0], [t60 * 0.25], rng=rng)
    if shell:
        fs, t60s, level = shell
        x += level * vel * modal(dur, [fs, fs * 1.53, fs * 2.31], [1.0, 0.6, 0.35],
                                 [t60s, t60s * 0.7, t60s * 0.5], rng=rng)
    return x


def snare_wires(rng, vel, dur, lo, hi, t60, delay_ms=1.5, drive=0.0):
    """Wires slapping the resonant head: noise whose envelope follows the head's motion,
    with a little rattle modulation. `drive` rounds the noise's spikes (saturate()): many
    wires buzzing against one head make a dense sizzle rather than single sharp ticks."""
    n = noise(rng, dur)
    x = band(n, lo, hi * (0.55 + 0.45 * vel), 2)
    if drive:
        x = saturate(x, drive)
    env = decay_env(dur, t60 * jitter(rng, 0.08), attack_ms=delay_ms)
    rattle = 1.0 + 0.3 * lowpass(noise(rng, dur), 120.0)
    return x * env * rattle


def normalised(x):
    p = np.max(np.abs(x))
    return x / p if p > 0 else x


# ---------------------------------------------------------------------------
# Particles and jingles

def particles(rng, vel, dur, rate_hz, shake_ms, modes, mode_q, mode_t60, spread=0.08, level_sd=0.5):
    """Stochastic collisions (a shaker's beads, a frame's jingles): Poisson impacts whose rate
    follows a shake envelope; each impact rings one of the resonances, slightly detuned."""
    n = int(dur * RATE)
    out = np.zeros(n)
    t = 0.0
    shake = shake_ms / 1000.0
    count = 0
    while t < dur:
        # The impact rate swells and fades with the stroke (a raised cosine over `shake`).
        phase = min(1.0, t / shake)
        density = rate_hz * vel ** 0.5 * (0.15 + 0.85 * math.sin(math.pi * phase) ** 0.7)
        t += rng.exponential(1.0 / density)
        if t >= shake or t >= dur:
            break
        f = modes[rng.integers(len(modes))] * (1.0 + spread * rng.standard_normal())
        a = math.exp(level_sd * rng.standard_normal()) * (0.5 + 0.5 * math.sin(math.pi * phase))
        d = mode_t60 * jitter(rng, 0.3)
        length = min(n - int(t * RATE), int(d * RATE))
        if length <= 8:
            continue
        tt = np.arange(length) / RATE
        out[int(t * RATE):int(t * RATE) + length] += a * np.exp(-6.907755 * tt / d) * np.sin(
            2 * math.pi * f * tt)
        count += 1
    # Softer collisions last longer against each other: less of the top.
    return lowpass(out, 2500.0 + 12000.0 * vel ** 2, 2)


def jingle_pairs(seed, count, bands):
    """The jingles of one frame: `count` pairs of thin discs, each pair with its own
    inharmonic modes, drawn log-uniformly within each of `bands` ((lo Hz, hi Hz, modes,
    level)), and their decays (t60, shorter for the higher modes). The same frame in every
    take, so a fixed generator of its own."""
    rr = np.random.default_rng(seed)
    pairs = []
    for _ in range(count):
        f, a = [], []
        for lo, hi, modes, level in bands:
            f += list(np.exp(rr.uniform(math.log(lo), math.log(hi), modes)))
            a += list(level * rr.uniform(0.5, 1.0, modes))
        f = np.array(f)
        t60 = 0.08 * (f / f.min()) ** -0.7 * rr.uniform(0.7, 1.3, len(f))
        pairs.append((f, np.array(a), t60))
    return pairs


def jingles(rng, vel, dur, pairs, rate_hz, rate_decay_s, level_decay_s, click=0.1):
    """Jingles thrown by a stroke on their frame: every pair clashes at the hit and goes on
    clashing, ever less often and less hard, as the discs settle (Poisson collisions whose
    rate decays with rate_decay_s and whose strength decays with level_decay_s). A collision
    rings all the modes of one pair, each a little differently, over the metal's short
    click."""
    n = int(dur * RATE)
    out = np.zeros(n)
    ring = int(0.12 * RATE)
    tt = np.arange(ring) / RATE
    # The hit throws every pair at once (within a few milliseconds), their hardest clash;
    # then they go on clashing at random.
    events = [(rng.uniform(0.0, 0.004), p, 1.4) for p in range(len(pairs))]
    t = 0.0
    while True:
        density = rate_hz * vel ** 0.5 * math.exp(-t / rate_decay_s)
        if density < 5.0:
            break
        t += rng.exponential(1.0 / density)
        if t >= dur:
            break
        events.append((t, int(rng.integers(len(pairs))), 1.0))
    for t, p, strength in events:
        k = int(t * RATE)
        f, a, t60 = pairs[p]
        level = strength * math.exp(0.3 * rng.standard_normal() - t / level_decay_s)
        m = min(ring, n - k)
        amps = a * rng.uniform(0.4, 1.0, len(f))
        phases = rng.uniform(0.0, 2.0 * math.pi, len(f))
        hit = np.zeros(m)
        for fi, ai, di, ph in zip(f * (1.0 + 0.002 * rng.standard_normal(len(f))), amps, t60, phases):
            if fi < 0.45 * RATE:
                hit += ai * np.exp(-6.907755 * tt[:m] / di) * np.sin(2 * math.pi * fi * tt[:m] + ph)
        tick = rng.standard_normal(min(m, 24)) * np.exp(-np.arange(min(m, 24)) / 6.0)
        hit[:len(tick)] += click * tick
        out[k:k + m] += level * hit
    # Softer strokes throw the discs more gently: less of the top.
    return highpass(lowpass(out, 6000.0 + 12000.0 * vel ** 2, 2), 1500.0, 2)


# ---------------------------------------------------------------------------
# Voices


def whistle(rng, vel, dur, pitches, trill_hz, blast, breath=0.08, depth=0.5):
    """Samba whistle: a near-sine jet tone; the pea inside spins and chops the air at the trill
    rate (amplitude and slight frequency modulation); breath noise around the tone.
    `pitches` is a list of (start s, Hz) for whistles whose pitch steps."""
    t = seconds(dur)
    f = np.full(len(t), pitches[0][1])
    for at, hz in pitches[1:]:
        f[t >= at] = hz
    f = lowpass(f, 60.0, 1) if len(pitches) > 1 else f
    trill = trill_hz * jitter(rng, 0.08) * (1 + 0.05 * lowpass(rng.standard_normal(len(t)), 10) * 10)
    tph = 2 * math.pi * np.cumsum(trill) / RATE + rng.random() * 6.283
    mod = 1.0 - depth * (0.5 + 0.5 * np.sin(tph)) ** 1.5
    # Blown softer, the jet is slower and the whistle sounds lower.
    f = f * (1.0 + 0.012 * np.sin(tph)) * (0.8 + 0.2 * vel)
    ph = 2 * math.pi * np.cumsum(f) / RATE
    # The jet against the edge is no pure sine: recorded whistles carry their second and third
    # harmonics about 16-25 dB under the fundamental, and their breath noise lies above it.
    tone = np.sin(ph) + 0.15 * vel * np.sin(2 * ph) + 0.07 * vel * np.sin(3 * ph)
    air = band(noise(rng, dur), 2500, 12000) * breath * vel
    air += resonator(noise(rng, dur), float(np.median(f)), 8) * breath * 2
    a_ms = 12.0 * (1.6 - 0.6 * vel)
    env = np.minimum(1.0, t / (a_ms / 1000.0)) * np.where(t < blast, 1.0 - 0.8 * t, np.exp(-6.9 * (t - blast) / 0.05) * (1 - 0.8 * blast))
    return (tone * mod + air * (0.6 + 0.4 * mod)) * env
