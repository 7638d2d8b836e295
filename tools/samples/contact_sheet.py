"""Draws the library's contact sheet: one row per sample file, all layers and takes side by
side (soft layer left, full layer right; the four takes of a layer next to each other), the
waveform above and the spectrogram (30 Hz-20 kHz, log axis, 60 dB range) below. Called by
measure_samples.py --sheet, which has already decoded every stroke."""

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

import instruments as ins  # noqa: E402

RATE = 48000


def _strip(strokes, show_s):
    """The strokes one after another, each cut or padded to show_s, with a small gap."""
    n = int(show_s * RATE)
    gap = np.full(int(0.04 * show_s * RATE), np.nan)
    parts = []
    for x in strokes:
        y = np.zeros(n)
        y[:min(n, len(x))] = x[:n]
        parts += [y, gap]
    return np.concatenate(parts[:-1])


def draw(path, names, results):
    rows = [n for n in names if all(len(t) for t in results[n])]
    fig_h = 1.15 * len(rows) + 0.6
    fig, axes = plt.subplots(len(rows) * 2, 1, figsize=(18, fig_h),
                             gridspec_kw=dict(height_ratios=[1, 2] * len(rows), hspace=0.05))
    for r, name in enumerate(rows):
        layers = results[name]
        strokes = [m["x"] for takes in layers for m in takes]
        show = min(1.2, max(0.15, max(len(x) for x in strokes) / RATE))
        strip = _strip(strokes, show)
        t = np.arange(len(strip)) / RATE
        wa, sa = axes[2 * r], axes[2 * r + 1]
        wa.plot(t, strip, lw=0.3, color="#1f3b73")
        wa.set_xlim(0, t[-1])
        wa.set_ylim(-1, 1)
        wa.set_yticks([])
        wa.set_xticks([])
        codes = ", ".join(ins.INSTRUMENTS[name][0])
        wa.set_ylabel("%s\n%s" % (name, codes), rotation=0, ha="right", va="center", fontsize=7)
        # Layer boundaries.
        per = len(strip) / len(strokes)
        for k in range(1, len(layers)):
            wa.axvline(k * len(layers[0]) * per / RATE, color="#c03030", lw=0.8)
        filled = np.nan_to_num(strip)
        f, tt, s = signal.spectrogram(filled, RATE, nperseg=2048, noverlap=2048 - 256, mode="magnitude")
        # Onto a log-frequency axis, 30 Hz to 20 kHz, so a surdo and a hi-hat both show.
        grid = np.geomspace(30.0, 20000.0, 160)
        edges = np.searchsorted(f, np.concatenate([[grid[0] / 1.02], grid * 1.02]))
        logs = np.array([s[a:max(a + 1, b)].max(axis=0) for a, b in zip(edges[:-1], edges[1:])])
        db = 20 * np.log10(logs + 1e-9)
        top = db.max()
        sa.imshow(np.clip(db, top - 60, top), origin="lower", aspect="auto", cmap="magma",
                  extent=[tt[0], tt[-1], 0, len(grid)])
        ticks = [100, 1000, 10000]
        sa.set_yticks([np.searchsorted(grid, v) for v in ticks])
        sa.set_yticklabels(["100", "1k", "10k"])
        sa.tick_params(labelsize=5)
        sa.set_xticks([])
        for k in range(1, len(layers)):
            sa.axvline(k * len(layers[0]) * per / RATE, color="white", lw=0.8)
        sa.text(0.002, 0.92, "%.2f s per stroke; layers soft | mid | full, 4 takes each" % show,
                transform=sa.transAxes, fontsize=5, color="white", va="top")
    axes[0].set_title("Vornalto sample library: waveform (top) and spectrogram, 30 Hz-20 kHz on a log "
                      "axis, 60 dB (bottom), of every layer and take", fontsize=10)
    fig.savefig(path, dpi=72, bbox_inches="tight")
    plt.close(fig)
