"""Where each recorded sample file comes from: the Debian package, the file in it, the preset
and key (sound fonts) or the kit file, and the recorded samples that make its velocity layers
(softest first) and round-robin takes. Files not listed here are synthesised (instruments.py).

A stroke is a list of sample names: one for a mono sample, the left and right halves of a
stereo pair (summed to mono).

Licences as read from each package's /usr/share/doc/<package>/copyright and the kit's own
files (README, drumkit.xml).
"""

import math

SOURCES = {
    "fluid": dict(
        package="fluid-soundfont-gm",
        path="/usr/share/sounds/sf2/FluidR3_GM.sf2",
        licence="MIT",
        author="Frank Wen and the Fluid contributors (FluidR3 GM sound font)",
    ),
    "mdl": dict(
        package="musescore-general-soundfont-lossless",
        path="/usr/share/sounds/sf2/MuseScore_General_Full.sf2",
        licence="CC0-1.0",
        author="S. Christian Collins and Amir Oosman (MuseScore Drumline samples)",
    ),
    "colombo": dict(
        package="hydrogen-drumkits",
        path="/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit",
        licence="GPL-2.0-or-later (with the kit's composition exception)",
        author="Marcos Guglielmetti (Colombo Acoustic Drumkit, 2006)",
    ),
}


# How fast a hand on the instrument stops its ring (time constant, seconds).
HAND_STOP_S = 0.004


def figure(what, length, strokes, events):
    """A take made of recorded strokes placed in time: strokes maps an id to (key, sample
    names); events are (time s, stroke id, level dB, stop s or None)."""
    return dict(what=what, length=length, strokes=strokes, events=events)


def sixteenths(bpm, steps):
    """(time, step) of each sixteenth note of a bar at bpm."""
    step = 60.0 / bpm / 4
    return [(i * step, s) for i, s in enumerate(steps)]


def sf(source, bank, program, key, *layers):
    return dict(source=source, bank=bank, program=program, key=key, layers=list(layers))


def kit(source, *layers):
    return dict(source=source, layers=list(layers))


def pair(name):
    return [name + "(L)", name + "(R)"]


# file -> where its strokes come from and what the recording is.
REAL = {
    # Low drums: the drumline's marching bass drums stand in for the surdos and the alfaia
    # (no surdo is packaged); each has its own recorded velocity layers.
    "bdrum": dict(what="kit bass drum (FluidR3 Room Kick)",
                  **sf("fluid", 128, 11, 36, [pair("Room Kick ")])),
    "surdo": dict(what="largest marching bass drum, mallet, three recorded dynamics (nearest relative of the surdo de primeira)",
                  **sf("mdl", 128, 59, 37, [["MBass-6 hit 4"]], [["MBass-6 hit 2"]], [["MBass-6 hit 1"]])),
    "surdob": dict(what="second-largest marching bass drum, mallet, two recorded dynamics (nearest relative of the surdo de segunda)",
                   **sf("mdl", 128, 59, 49, [["MBass-5 hit 4"]], [["MBass-5 hit 1"]])),
    "alfaia": dict(what="middle marching bass drum, two recorded dynamics (nearest relative of the alfaia)",
                   **sf("mdl", 128, 59, 61, [["MBass-4 hit 3"]], [["MBass-4 hit 1"]])),
    "bdixexa": dict(what="large, round kit bass drum (FluidR3 Power Kick), nearest relative of the afoxé bass drum",
                    **sf("fluid", 128, 17, 36, [pair("Power Kick ")])),
    "zab1": dict(what="large bass drum with a mallet (FluidR3 Power Bass Drum 2), nearest relative of the zabumba",
                 **sf("fluid", 128, 16, 36, [pair("Power Bass Drum 2")])),
    # Snares and sticks.
    "snare": dict(what="kit snare drum, two recorded strokes",
                  **kit("colombo", [["snare-opaque-normal-mic-normal_shot2.flac"],
                                    ["snare-opaque-normal-mic-normal_shot3.flac"]])),
    "caixa": dict(what="marching snare, stick, two recorded dynamics (nearest relative of the samba caixa)",
                  **sf("mdl", 128, 56, 50, [["MSnr-hit 4"]], [["MSnr-hit 3"]])),
    "cmar": dict(what="deep snare drum (FluidR3 Std Snr 1), nearest relative of the caixa de maracatu",
                 **sf("fluid", 128, 0, 38, [pair("Std Snr 1")])),
    "sdsamba": dict(what="marching snare rim stroke, two recorded dynamics",
                    **sf("mdl", 128, 56, 53, [["MSnr-rim 1"]], [["MSnr-rim 3"]])),
    "repique": dict(what="smallest marching tenor drum, stick, open (nearest relative of the repinique)",
                    **sf("mdl", 128, 96, 72, [["MTnr-1 hit 4"]])),
    "casc": dict(what="stick on the shell of the marching snare, three recorded dynamics (nearest relative of the cáscara)",
                 **sf("mdl", 128, 56, 59, [["MSnr-shell 1"]], [["MSnr-shell 3"]], [["MSnr-shell 2"]])),
    # A samba caixa figure, one bar of sixteenths at 104 bpm with the accents off the beat:
    # the loud recorded stroke on the accents, the soft recorded stroke between, each at the
    # level of its accent.
    "caloop": dict(what="caixa loop played with the marching snare's recorded loud and soft strokes",
                   **sf("mdl", 128, 56, 50, [figure(
                       "one bar of sixteenths at 104 bpm", 60.0 / 104 * 2 + 0.45,
                       {"loud": (50, ["MSnr-hit 3"]), "soft": (50, ["MSnr-hit 4"])},
                       [(t, "loud" if a >= 0.9 else "soft", 20 * math.log10(a), None)
                        for t, a in sixteenths(104, [0.55, 0.35, 1.0, 0.45, 0.55, 0.35, 1.0, 0.5])])])),
    # Hats and cymbals.
    "hh": dict(what="closed hi-hat, three recorded strokes",
               **kit("colombo", [["hihat-closed-1.flac"], ["hihat-closed-4.flac"], ["hihat-closed-6.flac"]])),
    "openh": dict(what="open hi-hat, recorded strokes",
                  **kit("colombo", [["hihat-open-1.flac"], ["hihat-open-5.flac"]])),
    "crash": dict(what="16-inch crash cymbal",
                  **kit("colombo", [["crash16i__crash1.flac"]])),
    "hhbaiao": dict(what="half-open hi-hat, two recorded strokes",
                    **kit("colombo", [["hihat-semi-open-1.flac"], ["hihat-semi-open-2.flac"]])),
    "hhhigh": dict(what="closed hi-hat (FluidR3)",
                   **sf("fluid", 128, 0, 42, [pair("Hi-Hat Closed")])),
    "hhixexa": dict(what="hi-hat closed with the foot (FluidR3)",
                    **sf("fluid", 128, 0, 44, [pair("Hi-Hat Foot")])),
    # Hand drums.
    # The font's high bongó is its low bongó's recording played a fifth higher (waveform
    # correlation 1.00 at +7 semitones): one drum. At 593 Hz it has the pitch of a macho.
    "bongoh": dict(what="bongó, open (the font's low bongó; its high bongó is the same recording a fifth up)",
                   **sf("fluid", 128, 0, 61, [pair("Low Bongo")])),
    "congao": dict(what="conga, open tone", **sf("fluid", 128, 0, 63, [pair("High Conga")])),
    "congac": dict(what="conga, closed slap", **sf("fluid", 128, 0, 62, [pair("Closed Slap")])),
    "atabaq": dict(what="tumbadora (low conga), open tone: nearest relative of the atabaque",
                   **sf("fluid", 128, 0, 64, [pair("Low Tumba")])),
    "aguidavi1": dict(what="largest marching tenor drum, stick, open: nearest relative of the atabaque played with aguidavi",
                      **sf("mdl", 128, 96, 36, [["MTnr-4 hit 3"]])),
    "aguidavi2": dict(what="largest marching tenor drum, stick, muted stroke",
                      **sf("mdl", 128, 96, 39, [["MTnr-4 mute 1"]])),
    # Bells.
    # The font's low agogô is this recording played a fifth lower (waveform correlation 0.97):
    # the low bell stays synthesised.
    "agogo1": dict(what="agogô, high bell", **sf("fluid", 128, 0, 67, [pair("High Agogo")])),
    "agomar": dict(what="cowbell: nearest relative of the gonguê", **sf("fluid", 128, 0, 56, [pair("Cow Bell")])),
    "choc": dict(what="tambourine jingles, one shake: nearest relative of the chocalho de platinelas",
                 **sf("fluid", 128, 0, 54, [pair("Tambourine")])),
    # The forró triangle: one bar of sixteenths at 120 bpm, let ring on the off-beat "and",
    # stopped by the hand after two sixteenths there and after 60 ms otherwise.
    "triloop": dict(what="triangle loop played with the recorded triangle stroke, open and hand-stopped",
                    **sf("fluid", 128, 0, 81, [figure(
                        "one bar of sixteenths at 120 bpm", 1.25,
                        {"tri": (81, ["Triangle"])},
                        [(t, "tri", 20 * math.log10(a), 0.25 if ring else 0.06)
                         for t, (ring, a) in sixteenths(120, [(0, 0.7), (0, 0.5), (1, 1.0), (0, 0.55),
                                                              (0, 0.7), (0, 0.5), (1, 1.0), (0, 0.55)])])])),
    "cowguiro": dict(what="the recorded cowbell and güiro struck together",
                     **sf("fluid", 128, 0, 56, [figure(
                         "cowbell with a güiro scrape", 0.6,
                         {"bell": (56, pair("Cow Bell")), "guiro": (74, pair("Guiro Up"))},
                         [(0.0, "bell", 0.0, None), (0.0, "guiro", -4.0, None)])])),
    # Wood, scrapers, shakers, claps.
    "clave": dict(what="claves", **sf("fluid", 128, 0, 75, [pair("Clave")])),
    "madeira": dict(what="high woodblock", **sf("fluid", 128, 0, 76, [pair("High Woodblock")])),
    "castan": dict(what="castanets", **sf("fluid", 128, 0, 85, [["Castanet"]])),
    "guiro": dict(what="güiro, long upward scrape", **sf("fluid", 128, 0, 74, [pair("Guiro Up")])),
    "reco": dict(what="güiro, short downward scrape: nearest relative of the reco-reco",
                 **sf("fluid", 128, 0, 73, [pair("Guiro Down")])),
    "shaker": dict(what="cabasa (metal beads), one stroke: nearest relative of the ganzá",
                   **sf("fluid", 128, 0, 69, [pair("Cabasa")])),
    "claps": dict(what="hand claps", **sf("fluid", 128, 0, 39, [pair("Clap")])),
    # Voices.
    "cuica1": dict(what="cuíca, high stroke", **sf("fluid", 128, 0, 78, [["Quica Hi"]])),
    "cuica2": dict(what="cuíca, low stroke", **sf("fluid", 128, 0, 79, [["Quica Low"]])),
    "apito": dict(what="whistle, short blast", **sf("fluid", 128, 0, 71, [["Short Whistle"]])),
}


# The nearest packaged real recording of each synthesised file, drawn beside it on the contact
# sheet (the recorded files are drawn beside their own unprocessed source).
REFERENCES = {
    "zab2": dict(what="marching bass drum, stick on the rim", **sf("mdl", 128, 59, 87, [["MBass-2 rim 1"]])),
    "prato": dict(what="ride cymbal", **kit("colombo", [["crash16i__ride2.flac"]])),
    "tamborim": dict(what="small marching tenor, stick", **sf("mdl", 128, 96, 96, [["MTnr-sp1 hit 1"]])),
    "pandeiro1": dict(what="tambourine", **sf("fluid", 128, 0, 54, [pair("Tambourine")])),
    "pandeiro2": dict(what="tambourine", **sf("fluid", 128, 0, 54, [pair("Tambourine")])),
    "panhi": dict(what="tambourine", **sf("fluid", 128, 0, 54, [pair("Tambourine")])),
    "panlow": dict(what="tumbadora, open", **sf("fluid", 128, 0, 64, [pair("Low Tumba")])),
    "panlow2": dict(what="conga, closed slap", **sf("fluid", 128, 0, 62, [pair("Closed Slap")])),
    "pancap": dict(what="tumbadora, open", **sf("fluid", 128, 0, 64, [pair("Low Tumba")])),
    "bongohi": dict(what="conga, closed slap", **sf("fluid", 128, 0, 62, [pair("Closed Slap")])),
    "bongol": dict(what="bongó, open", **sf("fluid", 128, 0, 61, [pair("Low Bongo")])),
    "agogo2": dict(what="agogô, high bell", **sf("fluid", 128, 0, 67, [pair("High Agogo")])),
    "cajon1": dict(what="room kick", **sf("fluid", 128, 11, 36, [pair("Room Kick ")])),
    "cajon2": dict(what="kit snare", **kit("colombo", [["snare-opaque-normal-mic-normal_shot2.flac"]])),
    "cajon3": dict(what="conga, closed slap", **sf("fluid", 128, 0, 62, [pair("Closed Slap")])),
    "timbal": dict(what="conga, closed slap", **sf("fluid", 128, 0, 62, [pair("Closed Slap")])),
    "agocapo": dict(what="agogô, low bell", **sf("fluid", 128, 0, 68, [pair("Low Agogo")])),
    "agofun": dict(what="agogô, high bell", **sf("fluid", 128, 0, 67, [pair("High Agogo")])),
    "agoixe": dict(what="agogô, low bell", **sf("fluid", 128, 0, 68, [pair("Low Agogo")])),
    "apito2": dict(what="whistle, long blast", **sf("fluid", 128, 0, 72, [["Long Whistle"]])),
    "clap2": dict(what="hand claps", **sf("fluid", 128, 0, 39, [pair("Clap")])),
}
