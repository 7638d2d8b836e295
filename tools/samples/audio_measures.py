"""Measurements shared by the sample builder and the sample checker.

All functions take a mono float signal (full scale = 1.0) and its sample rate.
The definitions follow the sound targets of the library:

- main:     strongest spectral peak between 30 Hz and 6 kHz, 10-310 ms after the peak
- t40:      time from the envelope peak (2 ms RMS) until it stays below -40 dB
- bright:   spectral centroid of the first 200 ms from the onset
- glide:    dominant 150-1500 Hz peak followed in 20 ms frames from the onset while the
            frame level is within 20 dB of the loudest frame; 90th/10th percentile in semitones
- loudness: momentary loudness (400 ms from the onset, K-weighted as in ITU-R BS.1770)
- true peak: 4x oversampled peak, dBTP
"""

import math

import numpy as np
from scipy import ndimage, signal

ONSET_DB = -30.0


def to_mono(x):
    x = np.asarray(x, dtype=np.float64)
    return x if x.ndim == 1 else x.mean(axis=1)


def onset_index(x):
    """First sample within ONSET_DB of the file's peak."""
    peak = np.max(np.abs(x)) if len(x) else 0.0
    if peak <= 0.0:
        return 0
    return int(np.argmax(np.abs(x) >= peak * 10 ** (ONSET_DB / 20.0)))


def _k_weighting(rate):
    """The two BS.1770 pre-filter stages, designed for any rate (the published 48 kHz
    coefficients come out of this design)."""
    # Stage 1: high shelf.
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    b1 = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a1 = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    # Stage 2: RLB high-pass.
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a2 = [1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k)]
    b2 = [1.0, -2.0, 1.0]
    return (b1, a1), (b2, a2)


def momentary_loudness(x, rate, start=None):
    """LUFS of the 400 ms from `start` (default: the onset), K-weighted; a mono file counts
    as one channel. Shorter files are padded with silence."""
    x = to_mono(x)
    if start is None:
        start = onset_index(x)
    (b1, a1), (b2, a2) = _k_weighting(rate)
    # Filter from the start of the file so the filters' state before the window is real.
    y = signal.lfilter(b2, a2, signal.lfilter(b1, a1, x))
    n = int(round(0.4 * rate))
    seg = y[start:start + n]
    power = float(np.sum(seg * seg)) / n
    if power <= 0.0:
        return -120.0
    return -0.691 + 10.0 * math.log10(power)


def true_peak_db(x):
    x = np.asarray(x, dtype=np.float64)
    chans = [x] if x.ndim == 1 else [x[:, c] for c in range(x.shape[1])]
    peak = 0.0
    for c in chans:
        up = signal.resample_poly(np.concatenate([c, np.zeros(64)]), 4, 1)
        peak = max(peak, float(np.max(np.abs(up))), float(np.max(np.abs(c))))
    return 20.0 * math.log10(peak) if peak > 0 else -200.0


def envelope(x, rate, ms=2.0):
    """Running RMS over `ms` milliseconds (centred)."""
    n = max(1, int(rate * ms / 1000.0))
    power = np.convolve(x * x, np.ones(n) / n, mode="same")
    return np.sqrt(np.maximum(power, 0.0))


def t40(x, rate):
    env = envelope(x, rate)
    k = int(np.argmax(env))
    above = np.nonzero(env[k:] >= env[k] * 0.01)[0]
    return float(above[-1]) / rate if len(above) else 0.0


def _peak_freq(seg, rate, lo, hi, nfft):
    w = seg * np.hanning(len(seg))
    spectrum = np.abs(np.fft.rfft(w, nfft))
    freqs = np.arange(len(spectrum)) * rate / nfft
    band = np.nonzero((freqs >= lo) & (freqs <= hi))[0]
    if len(band) == 0:
        return 0.0, 0.0
    i = band[int(np.argmax(spectrum[band]))]
    # Parabolic interpolation on the log magnitude for sub-bin precision.
    if 0 < i < len(spectrum) - 1:
        a, b, c = np.log(spectrum[i - 1:i + 2] + 1e-30)
        denom = a - 2 * b + c
        delta = 0.5 * (a - c) / denom if denom != 0 else 0.0
        delta = max(-0.5, min(0.5, delta))
    else:
        delta = 0.0
    return (i + delta) * rate / nfft, float(spectrum[i])


def main_resonance(x, rate):
    env = envelope(x, rate)
    k = int(np.argmax(env))
    seg = x[k + int(0.010 * rate):k + int(0.310 * rate)]
    if len(seg) < 32:
        seg = np.concatenate([seg, np.zeros(32 - len(seg))])
    return _peak_freq(seg, rate, 30.0, 6000.0, 1 << 17)[0]


def _onset_window(n):
    """Flat from the onset (which is where the brightness of a stroke lives), with a cosine
    taper over the last quarter so the cut does not spread energy upwards."""
    w = np.ones(n)
    k = n // 4
    if k > 1:
        w[n - k:] = 0.5 + 0.5 * np.cos(np.linspace(0.0, math.pi, k))
    return w


def centroid(x, rate, seconds=0.2):
    s = onset_index(x)
    seg = x[s:s + int(seconds * rate)]
    spectrum = np.abs(np.fft.rfft(seg * _onset_window(len(seg)), 1 << 14))
    freqs = np.arange(len(spectrum)) * rate / float(1 << 14)
    band = freqs >= 20.0
    den = float(np.sum(spectrum[band]))
    return float(np.sum(spectrum[band] * freqs[band]) / den) if den > 0 else 0.0


def band_share(x, rate, t0, t1, lo, hi):
    """Share of the energy between t0 and t1 (s after the onset) that lies in lo..hi Hz."""
    s = onset_index(x)
    seg = x[s + int(t0 * rate):s + int(t1 * rate)]
    power = np.abs(np.fft.rfft(seg * _onset_window(len(seg)), 1 << 14)) ** 2
    freqs = np.arange(len(power)) * rate / float(1 << 14)
    total = float(np.sum(power[freqs >= 20.0]))
    return float(np.sum(power[(freqs >= lo) & (freqs <= hi)])) / total if total > 0 else 0.0


def pitch_track(x, rate, lo=150.0, hi=1500.0, frame_ms=20.0, within_db=20.0):
    """Dominant peak per frame from the onset while the frame level stays within
    `within_db` of the loudest frame."""
    s = onset_index(x)
    n = int(rate * frame_ms / 1000.0)
    frames = [x[i:i + n] for i in range(s, len(x) - n, n)]
    if not frames:
        return []
    levels = np.array([math.sqrt(float(np.mean(f * f))) for f in frames])
    top = levels.max()
    track = []
    for f, lvl in zip(frames, levels):
        if lvl < top * 10 ** (-within_db / 20.0):
            if track:
                break
            continue
        track.append(_peak_freq(f, rate, lo, hi, 8192)[0])
    return track


def glide_semitones(x, rate):
    track = pitch_track(x, rate)
    if len(track) < 2:
        return 0.0
    p10, p90 = np.percentile(track, [10, 90])
    return 12.0 * math.log2(p90 / p10) if p10 > 0 else 0.0


def count_bursts(x, rate, window_ms=1.0, rise_db=6.0, gap_ms=None):
    """Onsets in a train of clicks: times (s from the onset) where the 1 ms envelope
    rises by `rise_db` over its level `gap_ms` before."""
    env = envelope(x, rate, window_ms)
    s = onset_index(x)
    env = env[s:]
    gap = int(rate * (gap_ms if gap_ms else 3.0) / 1000.0)
    top = env.max()
    times = []
    last = -10 * gap
    for i in range(gap, len(env)):
        if env[i] > top * 0.1 and env[i] > env[i - gap] * 10 ** (rise_db / 20.0) and i - last > gap:
            if env[i] >= env[max(0, i - 1)]:
                times.append(i / rate)
                last = i
    return times


def click_train(x, rate):
    """Clicks of a scrape: peaks of the 1.5 ms envelope that stand 8 dB above the
    envelope's local floor, at least 8 ms apart."""
    env = envelope(x, rate, 1.5)
    s = onset_index(x)
    env = env[s:]
    top = env.max()
    win = int(0.008 * rate)
    floor = ndimage.minimum_filter1d(env, win * 2 + 1)
    local_max = ndimage.maximum_filter1d(env, win + 1)
    peaks = np.nonzero((env == local_max) & (env > floor * 10 ** (8 / 20.0)) & (env > top * 0.05))[0]
    times = []
    for p in peaks:
        if not times or (p / rate - times[-1]) > 0.008:
            times.append(p / rate)
    return times


def log_spectrum(x, rate, bins_per_octave=24, lo=40.0, octaves=8, seconds=0.3):
    """Magnitude on a log-frequency axis (for transposition-invariant comparison)."""
    s = onset_index(x)
    seg = x[s:s + int(seconds * rate)]
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 15))
    freqs = np.arange(len(spectrum)) * rate / float(1 << 15)
    edges = lo * 2.0 ** (np.arange(bins_per_octave * octaves + 1) / bins_per_octave)
    idx = np.searchsorted(freqs, edges)
    out = np.array([spectrum[a:max(a + 1, b)].max() if a < len(spectrum) else 0.0
                    for a, b in zip(idx[:-1], idx[1:])])
    return np.log10(out + 1e-9)


def max_norm_xcorr(a, b, max_lag):
    """Largest normalised cross-correlation of a and b within +-max_lag samples."""
    n = max(len(a), len(b))
    a = np.concatenate([a, np.zeros(n - len(a))])
    b = np.concatenate([b, np.zeros(n - len(b))])
    size = 1 << int(math.ceil(math.log2(2 * n)))
    c = np.fft.irfft(np.fft.rfft(a, size) * np.conj(np.fft.rfft(b, size)), size)
    c = np.concatenate([c[-max_lag:], c[:max_lag + 1]])
    den = math.sqrt(float(np.sum(a * a)) * float(np.sum(b * b)))
    return float(np.max(c)) / den if den > 0 else 0.0
