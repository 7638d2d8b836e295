"""Resynthesis of a stroke from a real recording: the recording's measured modes (frequency,
level, decay) and its residual (what is left once those modes are notched out: the contact,
the hand or stick noise, the room) are put back together with the modes retuned, so a drum
or bell that no package records gets the modes and stroke noise of its nearest recorded
relative at its own pitch and its own partial ratios.

The recordings are read from the installed Debian packages through extract_real (the same
samples the recorded files are made from; the credits name them).
"""

import math

import numpy as np
from scipy import signal

import audio_measures as am
import extract_real as er
import models
from models import RATE

_cache = {}


def recording(entry):
    """The recorded stroke of a real_sources entry (its loudest layer's first take) at RATE,
    from half a millisecond before its onset, peak 1."""
    key = (entry["source"], entry.get("bank"), entry.get("program"), entry.get("key"), str(entry["layers"][-1][0]))
    if key not in _cache:
        x, rate, _ = er.read_stroke(entry, entry["layers"][-1][0])
        x = er.to_rate(np.asarray(x, dtype=np.float64), rate)
        s = am.onset_index(x)
        x = x[max(0, s - int(0.0005 * RATE)):]
        _cache[key] = x / (np.max(np.abs(x)) + 1e-12)
    return _cache[key]


def modes_of(x, lo, hi, count, floor_db=40.0, merge=0.0):
    """The `count` strongest spectral peaks between lo and hi (Hz) of the first 400 ms, at
    most floor_db under the strongest: [(frequency, level, t60 s)], level and decay measured
    on the band around each peak. Peaks closer than `merge` times their frequency to a
    stronger one are taken as that mode (a drum head's pitch falls while it rings, which
    smears one mode over several neighbouring peaks of a long spectrum): played as separate
    steady modes they would beat, swelling the stroke tens of milliseconds after the hit."""
    seg = x[:int(0.4 * RATE)]
    n = 1 << 16
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n))
    freqs = np.arange(len(spectrum)) * RATE / n
    band_ = (freqs >= lo) & (freqs <= hi)
    db = 20 * np.log10(spectrum + 1e-12)
    peaks, _ = signal.find_peaks(np.where(band_, db, -300.0), distance=int(30.0 / (RATE / n)))
    peaks = peaks[db[peaks] >= db[peaks].max() - floor_db]
    peaks = peaks[np.argsort(db[peaks])[::-1]]
    if merge > 0.0:
        kept = []
        for p in peaks:
            if all(abs(p - q) > merge * q for q in kept):
                kept.append(p)
        peaks = np.array(kept, dtype=int)
    peaks = peaks[:count]
    out = []
    for p in sorted(peaks):
        # Parabolic interpolation of the peak's frequency.
        a, b, c = db[p - 1], db[p], db[p + 1]
        off = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
        f = (p + off) * RATE / n
        width = max(0.03 * f, 25.0)
        sos = signal.butter(2, [max(10.0, f - width), min(0.45 * RATE, f + width)], btype="bandpass",
                            fs=RATE, output="sos")
        y = signal.sosfiltfilt(sos, x)
        env = am.envelope(y, RATE, 2.0)
        k = int(np.argmax(env))
        level = float(env[k]) * math.sqrt(2.0)
        tail = env[k:] / (level + 1e-12)
        # Decay from the peak down to -30 dB (or the end of the recording), as a t60.
        below = np.nonzero(tail < 10 ** (-30 / 20.0))[0]
        end = int(below[0]) if len(below) else len(tail) - 1
        end = max(end, int(0.01 * RATE))
        t = np.arange(end) / RATE
        slope = np.polyfit(t, 20 * np.log10(tail[:end] + 1e-9), 1)[0]
        t60 = float(np.clip(-60.0 / slope if slope < 0 else 2.0, 0.02, 3.0))
        out.append((f, level, t60))
    return out


def residual(x, modes, q=12.0):
    """The recording with its modes notched out: contact, hand or stick noise, room."""
    y = x.copy()
    for f, _, _ in modes:
        if f < 0.45 * RATE:
            b, a = signal.iirnotch(f, q, fs=RATE)
            y = signal.filtfilt(b, a, y)
    return y


def shift(x, ratio):
    """x played `ratio` times faster (its spectrum `ratio` times higher, shorter)."""
    return signal.resample_poly(x, 480, max(1, int(round(480 * ratio))))


def stroke(rng, vel, entry, *, lo, hi, count, ratio, ratios=None, t60_scale=1.0, residual_gain=1.0,
           residual_ratio=None, residual_entry=None, residual_t60=None, dur=None, detune=0.006, soft_tilt=0.7,
           contact_ms=0.3, anchor=None, boost=1.0, t60_max=3.0, merge=0.0, hand_spread=0.0, pitch_t60=None):
    """One stroke resynthesised from the recording `entry`: its modes between lo and hi Hz (the one nearest `anchor` Hz, or
    the strongest, is the pitch, `boost` times as strong)
    moved by `ratio` (each further by its own factor from `ratios`, if given, so the new
    instrument has its own partial ratios), their decays scaled by t60_scale (at most t60_max), over the
    recording's residual moved by `residual_ratio` (default `ratio`). Takes vary the tuning
    within +-detune (ten cents at most), the mode phases and the other modes' balance; a softer stroke
    (vel < 1) loses its upper modes and residual highs as a longer contact does. The residual
    may come from another recording (`residual_entry`, its whole stroke) and be damped after
    its first 10 ms (`residual_t60`, a hand or a tighter head stopping the ring; the hand's
    pressure may vary it from take to take by +-hand_spread). Neighbouring
    peaks within `merge` of a stronger one count as that mode (modes_of). `pitch_t60`, if
    given, is the pitch mode's own decay (s): a head whose fundamental rings on after the
    contact and the upper modes have died decays in two stages."""
    x = recording(entry)
    key = ("modes", id(x), lo, hi, count, merge)
    if key not in _cache:
        _cache[key] = modes_of(x, lo, hi, count, merge=merge)
        _cache[("res",) + key[1:]] = residual(x, _cache[key])
    modes = _cache[key]
    res = _cache[("res",) + key[1:]]
    if residual_entry is not None:
        other = recording(residual_entry)
        rkey = ("res-of", id(other), lo, hi, count)
        if rkey not in _cache:
            _cache[rkey] = residual(other, modes_of(other, lo, hi, count))
        res = _cache[rkey]
    if residual_t60 is not None:
        # How long the hand stays pressed differs from stroke to stroke (+-hand_spread).
        t60 = residual_t60 * (models.spread(rng, hand_spread) if hand_spread > 0.0 else 1.0)
        t = np.arange(len(res)) / RATE
        res = res * np.exp(-6.907755 * np.maximum(t - 0.01, 0.0) / t60)
    take = models.spread(rng, detune)
    freqs, amps, t60s = [], [], []
    if anchor is None:
        f0 = modes[int(np.argmax([a for _, a, _ in modes]))][0]
    else:
        f0 = min(modes, key=lambda m: abs(m[0] - anchor))[0]
    for i, (f, a, d) in enumerate(modes):
        r = ratios[i] if ratios is not None and i < len(ratios) else 1.0
        fn = f * ratio * r * take * models.jitter(rng, detune * 0.1)
        freqs.append(fn)
        # A softer stroke excites the upper modes less (longer contact); the strike point
        # moves the balance of the other modes from take to take.
        weight = (max(fn, f0 * ratio) / (f0 * ratio)) ** (-soft_tilt * (1.0 - vel))
        amps.append(a * weight * (boost if f == f0 else models.jitter(rng, 0.3)))
        if f == f0 and pitch_t60 is not None:
            d = pitch_t60 / t60_scale
        t60s.append(min(d * t60_scale, t60_max) * (models.jitter(rng, 0.08) if f == f0 else 1.0))
    if dur is None:
        # Long enough for the residual and for the longest mode to die away (-80 dB).
        dur = min(2.0, max(len(x) / RATE / ratio, 1.4 * max(t60s)) + 0.05)
    phases = rng.uniform(0.0, 1.2, len(freqs))
    body = models.modal(dur, freqs, amps, t60s, phases=phases)
    # Contact: a short raised-cosine rise so the modes start together with the residual.
    rise = max(2, int(contact_ms * (1.6 - 0.6 * vel) / 1000.0 * RATE))
    body[:rise] *= 0.5 - 0.5 * np.cos(np.linspace(0.0, math.pi, rise))
    # The residual moves with the take's tuning and a few cents of its own.
    r = shift(res, (residual_ratio if residual_ratio is not None else ratio) * take * models.jitter(rng, 0.008))
    if vel < 1.0:
        # A softer stroke: less crack against the body, and a duller one.
        r = models.lowpass(r, 1500.0 + 8000.0 * vel ** 2) * vel ** 0.7
    out = np.zeros(int(dur * RATE))
    n = min(len(out), len(r))
    out[:n] += residual_gain * r[:n] * models.jitter(rng, 0.05)
    out[:len(body)] += body[:len(out)]
    # Fade the last 20 ms so a residual cut at dur never steps.
    f = int(0.02 * RATE)
    out[-f:] *= np.linspace(1.0, 0.0, f)
    return out
