#!/usr/bin/env python3
"""Writes resources/CREDITS.md: the source and licence of every file of the sample library."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import extract_real as er  # noqa: E402
import instruments as ins  # noqa: E402
import real_sources as rs  # noqa: E402

HEAD = """# Sample credits

The sample library in `resources/samples/` holds two kinds of file:

- **Recordings** taken from Debian packages whose licence lets them ship inside this
  AGPL-3.0-or-later plug-in, rebuilt byte for byte by `tools/samples/extract_real.py` from the
  installed packages (the table of sources is `tools/samples/real_sources.py`). Each stroke is
  the recording's own sample data as stored in the sound font or kit (not a synthesiser's
  playing of it), summed to mono, resampled to 48 kHz, high-passed at 20 Hz, cut 1 ms before
  the first sound, brought to its family's momentary loudness (ITU-R BS.1770, 400 ms from the
  onset) with the true peak at or below -1.2 dBTP — where the recording's stick or beater
  transient does not allow both, at most 6 dB are shaved off its first peaks by a look-ahead
  limiter with a 2 ms release and the stroke stays quieter than its family rather than lose its
  attack — and ended where it has decayed by 80 dB (or where the recording itself ends), with a
  last fade of at most 10 ms. Each keeps its own licence, below; the source's velocity layers
  and recorded strokes are the file's layers and takes.
- **Synthesised** files, made by Vornalto's own tool `tools/samples/build_library.py` from the
  physical models in `tools/samples/models.py` and the recipes in
  `tools/samples/instruments.py`, for the instruments no packaged recording may stand for
  (pandeiro head strokes, tamborim, timbau, zabumba bacalhau, prato, cajón and the others
  marked below); they are covered by the project's own licence, **AGPL-3.0-or-later** (see
  `LICENSE`), copyright the Vornalto developers. Some of them are **resynthesised** from a
  packaged recording of the nearest relative (`tools/samples/resynth.py`): the recording's
  measured modes retuned, over its residual (the recording with those modes notched out);
  those also carry the recording's licence and credit, named in their row.

Rebuild and check them with:

    tools/samples/make_samples.sh                 # rebuild, check, redraw docs/sounds.*
    /usr/bin/python3 tools/samples/extract_real.py --out resources/samples --check
    /usr/bin/python3 tools/samples/measure_samples.py

Layout: for each sample file `<file>` the folder `<file>/` holds `<file>-v<L>-t<T>.flac`,
velocity layer L (1 softest) and round-robin take T; all are mono, 48 kHz, 16-bit FLAC.
`<file>.wav` is the loudest layer's first take as a plain WAV file, the single recording a
track plays when it does not choose among layers and takes.

## Sources of the recordings

| Source | Debian package | Licence (from the package's copyright file and the kit's own files) | Author |
|---|---|---|---|
%(sources)s

Checked and left out: avldrums.lv2-soundfont's kits (CC-BY-SA-3.0), hydrogen-drumkits' circAfrique
(CC-BY-SA-3.0), BJA_Pacific (CC-BY-SA-3.0-us), Millo, Gimme A Hand, The Black Pearl and
ForzeeStereo kits (GPL-2 only), freepats (the package is labelled GPL-2+ with an exception, but
its patches' own notes name other origins and licences, some GFDL, some drum-machine samples:
unclear), TimGM6mb (GPL-2 only).

## Files

| File | Codes | Family (LUFS) | Source | Licence | Files and strokes (file: package item, sample, velocities) |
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
    sources = "\n".join("| %s | %s | %s | %s |" % (key, src["package"], src["licence"], src["author"])
                        for key, src in rs.SOURCES.items())
    lines = [(HEAD % dict(sources=sources)).rstrip("\n")]
    for name, (codes, _, model, text) in ins.INSTRUMENTS.items():
        if name in rs.REAL:
            entry = rs.REAL[name]
            src = rs.SOURCES[entry["source"]]
            strokes = []
            for li, takes in enumerate(entry["layers"], start=1):
                for ti, names in enumerate(takes, start=1):
                    where = er.read_stroke(entry, names)[2]
                    strokes.append("`%s-v%d-t%d`: %s, `%s`%s" % (name, li, ti, where["item"], where["sample"],
                                   ", velocities " + where["velocities"] if where["velocities"] != "-" else ""))
            lines.append("| `%s` | %s | %s | recording: %s (%s, %s) | %s | %s |" % (
                name, ", ".join(codes), ins.target_label(name), entry["what"], src["package"],
                os.path.basename(src["path"]), src["licence"], "; ".join(strokes)))
        elif name in ins.RESYNTH_FROM:
            used, licences = [], []
            for entry in ins.RESYNTH_FROM[name]:
                src = rs.SOURCES[entry["source"]]
                where = er.read_stroke(entry, entry["layers"][-1][0])[2]
                used.append("%s, `%s` (%s, %s; %s)" % (where["item"], where["sample"], src["package"],
                                                       os.path.basename(src["path"]), src["author"]))
                if src["licence"] not in licences:
                    licences.append(src["licence"])
            lines.append("| `%s` | %s | %s | resynthesised: %s (`%s`), from %s | AGPL-3.0-or-later; the recording: %s | %s |" % (
                name, ", ".join(codes), ins.target_label(name), text, model.__name__, "; ".join(used),
                ", ".join(licences), files_of(samples, name)))
        else:
            lines.append("| `%s` | %s | %s | synthesised: %s (`%s`) | AGPL-3.0-or-later | %s |" % (
                name, ", ".join(codes), ins.target_label(name), text, model.__name__, files_of(samples, name)))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
