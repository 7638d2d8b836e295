#!/usr/bin/env python3
"""Writes resources/CREDITS.md: the source and licence of every file of the sample library."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import instruments as ins  # noqa: E402

HEAD = """# Sample credits

Every recording in `resources/samples/` is synthesised by Vornalto's own tool,
`tools/samples/build_library.py`, from the physical models in `tools/samples/models.py` and
the instrument recipes in `tools/samples/instruments.py`. No third-party recording, sound font
or sample file is used, so every file is covered by the project's own licence:
**AGPL-3.0-or-later** (see `LICENSE`), copyright the Vornalto developers.

Rebuild and check them with:

    tools/samples/make_samples.sh                 # build, check, redraw docs/sounds.*
    /usr/bin/python3 tools/samples/measure_samples.py

Layout: for each sample file `<file>` the folder `<file>/` holds `<file>-v<L>-t<T>.flac`,
velocity layer L (1 soft, 2 medium, 3 full) and round-robin take T (1 to 4); all are mono,
48 kHz, 16-bit FLAC. `<file>.wav` is the full-velocity first take as a plain WAV file, the
single recording a track plays when it does not choose among layers and takes.

How a stroke is made: the model plays one stroke from a random generator seeded by
(file, layer, take), so each take is another excitation of the same instrument (strike point,
contact time, pitch drop, noise and timing differ) and every run gives the same files. A soft
layer is a softer stroke: a longer contact that reaches fewer high modes, a smaller pitch
drop, fewer and softer collisions. Each stroke is then high-passed at 20 Hz, brought to its
family's momentary loudness (ITU-R BS.1770, 400 ms from the onset; where the table gives an
offset, that far above or below it, so the file balances against its kit partners) — all three
layers to the same loudness, so that the plug-in's level law (velocity x volume / 127) sets
the level and the layer only the timbre — held at or below -1.2 dBTP by a look-ahead true-peak
limiter, trimmed where it has decayed by 70 dB and faded. The limiter only takes gain that
still buys loudness: a stroke that cannot reach its target without having its attack
flattened stays a little quieter, inside its family's ±2 dB.

Why synthesis: among the freely licensed recordings packaged by Debian whose licence lets
them ship inside an AGPL-3.0 plug-in, the General MIDI sound fonts (MuseScore General,
FluidR3; MIT/CC0) hold one recording per key, mostly not the Brazilian instrument named, and
the hydrogen-drumkits kit "ColomboAcousticDrumkit" (GPL-2+) holds at most three hits per kit
drum, too few for three layers of four distinct takes without copying one hit. The kit with
Afro-Brazilian percussion in hydrogen-drumkits ("circAfrique") and avldrums' kit are
CC-BY-SA-3.0, several other hydrogen kits GPL-2-only: neither may be shipped here. The kit
"rumpf_kit_z01" (CC-BY-3.0, 133 unlabelled kit hits) and the lossless MuseScore drumline
recordings were not sorted into layers and takes yet.

| File | Codes | Family (LUFS) | Source: synthesised, model | Licence | Files |
|---|---|---|---|---|---|
"""


def files_of(folder, name):
    """Every file of one instrument, by name: its single WAV and each layer's takes."""
    takes = os.path.join(folder, name)
    stems = sorted(os.path.splitext(f)[0] for f in os.listdir(takes)) if os.path.isdir(takes) else []
    return ", ".join("`%s`" % s for s in [name] + stems)


def main():
    out = sys.argv[1]
    folder = os.path.dirname(os.path.abspath(out))
    samples = os.path.join(folder, "samples")
    lines = [HEAD.rstrip("\n")]
    for name, (codes, _, model, text) in ins.INSTRUMENTS.items():
        lines.append("| `%s` | %s | %s | %s (`%s`) | AGPL-3.0-or-later | %s |" % (
            name, ", ".join(codes), ins.target_label(name), text, model.__name__, files_of(samples, name)))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
