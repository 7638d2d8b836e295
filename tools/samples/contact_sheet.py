"""Draws the library's contact sheet: one row per sample file, its loudest layer's first take
(left) beside its real reference (right) on the same axes: for a recorded file the
unprocessed recording it comes from, for a synthesised one the nearest packaged real
recording (real_sources.REFERENCES). Waveform above (each scaled to its peak), spectrogram
(30 Hz-20 kHz, log axis, 60 dB range) below, 1.2 s at most. Called by measure_samples.py
--sheet, which has already decoded every stroke; the references need the Debian packages that
real_sources.py names (rows without them show the file alone)."""

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

import instruments as ins  # noqa: E402
import real_sources as rs  # noqa: E402

RATE = 48000
SHOW_S = 1.2


def reference(name):
    """(audio at 48 kHz, label) of the file's real reference, or (None, reason)."""
    import extract_real as er
    entry = rs.REAL.get(name) or rs.REFERENCES.get(name)
    if entry is None:
        return None, "no reference"
    names = entry["layers"][-1][0]
    try:
        x, rate, where = er.read_stroke(entry, names)
    except (OSError, SystemExit) as e:
        return None, "reference not installed (%s)" % e
    kind = "source" if name in rs.REAL else "nearest real"
    return er.to_rate(x, rate), "%s: %s" % (kind, entry["what"])


def _panel(wa, sa, x, label):
    n = int(SHOW_S * RATE)
    y = np.zeros(n)
    if x is not None:
        s = max(0, int(np.argmax(np.abs(x) >= np.max(np.abs(x)) * 10 ** (-50 / 20.0))) - int(0.001 * RATE))
        x = x[s:s + n]
        y[:len(x)] = x / (np.max(np.abs(x)) + 1e-12)
    t = np.arange(n) / RATE
    wa.plot(t, y, lw=0.3, color="#1f3b73")
    wa.set_xlim(0, SHOW_S)
    wa.set_ylim(-1, 1)
    wa.set_yticks([])
    wa.set_xticks([])
    wa.text(0.005, 0.85, label, transform=wa.transAxes, fontsize=6, va="top")
    f, tt, s = signal.spectrogram(y, RATE, nperseg=2048, noverlap=2048 - 256, mode="magnitude")
    grid = np.geomspace(30.0, 20000.0, 160)
    edges = np.searchsorted(f, np.concatenate([[grid[0] / 1.02], grid * 1.02]))
    logs = np.array([s[a:max(a + 1, b)].max(axis=0) for a, b in zip(edges[:-1], edges[1:])])
    db = 20 * np.log10(logs + 1e-9)
    top = db.max()
    sa.imshow(np.clip(db, top - 60, top), origin="lower", aspect="auto", cmap="magma",
              extent=[0, SHOW_S, 0, len(grid)])
    sa.set_yticks([np.searchsorted(grid, v) for v in (100, 1000, 10000)])
    sa.set_yticklabels(["100", "1k", "10k"])
    sa.tick_params(labelsize=5)
    sa.set_xticks([])


def draw(path, names, results):
    rows = [n for n in names if results[n] and results[n][-1]]
    fig, axes = plt.subplots(len(rows) * 2, 2, figsize=(16, 1.15 * len(rows) + 0.6),
                             gridspec_kw=dict(height_ratios=[1, 2] * len(rows), hspace=0.05, wspace=0.03))
    for r, name in enumerate(rows):
        ours = results[name][-1][0]["x"]
        kind = "recorded" if name in rs.REAL else "resynthesised" if name in ins.RESYNTH_FROM else "synthesised"
        shape = " x ".join(str(len(t)) for t in results[name])
        _panel(axes[2 * r, 0], axes[2 * r + 1, 0], ours, "ours (%s; takes per layer %s)" % (kind, shape))
        ref, label = reference(name)
        _panel(axes[2 * r, 1], axes[2 * r + 1, 1], ref, label)
        axes[2 * r, 0].set_ylabel("%s\n%s" % (name, ", ".join(ins.INSTRUMENTS[name][0])), rotation=0,
                                  ha="right", va="center", fontsize=7)
    axes[0, 0].set_title("ours: loudest layer, first take\nwaveform (scaled to its peak), spectrogram "
                         "30 Hz-20 kHz log axis, 60 dB, first %.1f s" % SHOW_S, fontsize=8)
    axes[0, 1].set_title("real reference, same axes", fontsize=8)
    fig.savefig(path, dpi=66, bbox_inches="tight")
    plt.close(fig)
