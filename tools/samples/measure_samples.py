#!/usr/bin/env python3
"""Measures and checks Vornalto's one-shot recordings.

Prints one line per file (format, rate, channels, length, peak, DC offset,
onset time, spectral centroid) and exits non-zero when a file is missing,
unexpected, badly formatted, clipped, silent, DC-shifted, starts late, ends
without decaying, or is a byte-for-byte copy of another file.

    python3 tools/samples/measure_samples.py [folder]

Only the Python standard library is used.
"""

import array
import cmath
import hashlib
import math
import os
import struct
import sys

# File name -> (channels, sample rate).  Every file is 16-bit PCM.
EXPECTED = {
    # bass drums
    "bdrum": (1, 44100), "surdo": (1, 44100), "surdob": (2, 44100),
    "alfaia": (1, 44100), "bdixexa": (2, 44100), "zab1": (2, 44100),
    "zab2": (2, 44100),
    # snares
    "snare": (2, 44100), "caixa": (2, 44100), "cmar": (1, 44100),
    "caloop": (2, 44100), "sdsamba": (2, 44100),
    # hi-hats and cymbals
    "hh": (2, 44100), "openh": (2, 44100), "crash": (1, 48000),
    "hhbaiao": (2, 44100), "hhhigh": (2, 44100), "hhixexa": (2, 44100),
    "prato": (2, 44100),
    # shells
    "tamborim": (1, 44100), "pandeiro1": (1, 44100), "pandeiro2": (1, 44100),
    "panhi": (2, 44100), "panlow": (2, 44100), "panlow2": (2, 44100),
    "cuica1": (1, 44100), "cuica2": (1, 44100), "bongol": (2, 44100),
    "bongoh": (2, 44100), "congao": (2, 44100), "congac": (2, 44100),
    "aguidavi1": (2, 44100), "aguidavi2": (2, 44100), "bongohi": (2, 44100),
    "pancap": (2, 44100),
    # wood and scrapers
    "clave": (2, 44100), "castan": (2, 44100), "cowguiro": (2, 44100),
    "guiro": (2, 44100), "reco": (2, 44100), "cajon2": (2, 44100),
    "casc": (2, 44100), "madeira": (2, 44100), "cajon1": (2, 44100),
    "cajon3": (2, 44100),
    # extensions
    "shaker": (1, 44100), "claps": (2, 44100), "repique": (2, 44100),
    "triloop": (2, 44100), "agogo1": (2, 44100), "agogo2": (2, 44100),
    "timbal": (1, 44100), "atabaq": (2, 44100), "agocapo": (2, 44100),
    "agofun": (2, 44100), "agoixe": (2, 44100), "agomar": (2, 44100),
    "apito": (2, 44100), "apito2": (2, 44100), "choc": (2, 44100),
    "clap2": (2, 44100),
}

MIN_SECONDS = 0.09
MAX_SECONDS = 3.2
MAX_ONSET_MS = 5.0
ONSET_DB = -40.0          # onset: first sample this far below the peak
SILENT_DBFS = -30.0
CLIP_DBFS = -0.1
MAX_DC = 0.01             # fraction of full scale
PEAK_WARN = (-3.5, -0.5)  # intended normalisation window, dBFS
TAIL_SECONDS = 0.005      # the last few ms must have decayed ...
TAIL_DB = -24.0           # ... at least this far below the peak
CENTROID_SECONDS = 0.2
FFT_SIZE = 8192


class BadFile(Exception):
    pass


def read_wav(path):
    """Returns (fmt dict, chunk ids, raw sample bytes).  Accepts only the
    plain RIFF/WAVE layout: a 16-byte PCM fmt chunk and a data chunk."""
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 12 or blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise BadFile("not a RIFF/WAVE file")
    riff_size = struct.unpack("<I", blob[4:8])[0]
    if riff_size + 8 != len(blob):
        raise BadFile("RIFF size %d does not match file size %d" % (riff_size + 8, len(blob)))
    pos = 12
    fmt = None
    data = None
    ids = []
    while pos + 8 <= len(blob):
        cid = blob[pos:pos + 4]
        size = struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if len(body) != size:
            raise BadFile("chunk %r is truncated" % cid)
        ids.append(cid.decode("latin1"))
        if cid == b"fmt ":
            tag, ch, rate, bps, align, bits = struct.unpack("<HHIIHH", body[:16])
            fmt = dict(tag=tag, channels=ch, rate=rate, byte_rate=bps,
                       align=align, bits=bits, size=size)
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise BadFile("missing fmt or data chunk")
    return fmt, ids, data


def fft(x):
    """In-place iterative radix-2 FFT of a list of complex numbers."""
    n = len(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        half = size // 2
        step = cmath.exp(-2j * math.pi / size)
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = x[start + k]
                b = x[start + k + half] * twiddles[k]
                x[start + k] = a + b
                x[start + k + half] = a - b
        size *= 2
    return x


def centroid(mono, rate):
    """Spectral centroid (Hz) of the first CENTROID_SECONDS, Hann-windowed,
    zero-padded to FFT_SIZE."""
    count = min(len(mono), int(CENTROID_SECONDS * rate), FFT_SIZE)
    x = [0j] * FFT_SIZE
    for i in range(count):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / max(1, count - 1))
        x[i] = complex(mono[i] * w, 0.0)
    spectrum = fft(x)
    num = 0.0
    den = 0.0
    for k in range(1, FFT_SIZE // 2):
        mag = abs(spectrum[k])
        num += mag * k
        den += mag
    if den == 0.0:
        return 0.0
    return num / den * rate / FFT_SIZE


def measure(path, name):
    """Returns (info dict, list of problems)."""
    problems = []
    fmt, ids, data = read_wav(path)
    want_ch, want_rate = EXPECTED[name]
    if fmt["tag"] != 1:
        problems.append("format tag %#x, want 1 (plain PCM)" % fmt["tag"])
    if fmt["size"] != 16:
        problems.append("fmt chunk is %d bytes, want 16" % fmt["size"])
    if fmt["bits"] != 16:
        problems.append("%d bits, want 16" % fmt["bits"])
    if fmt["channels"] != want_ch:
        problems.append("%d channels, want %d" % (fmt["channels"], want_ch))
    if fmt["rate"] != want_rate:
        problems.append("%d Hz, want %d" % (fmt["rate"], want_rate))
    extra = [c for c in ids if c not in ("fmt ", "data")]
    if extra:
        problems.append("extra chunks: %s" % " ".join(extra))
    if fmt["align"] != fmt["channels"] * 2 or fmt["byte_rate"] != fmt["rate"] * fmt["align"]:
        problems.append("inconsistent block align / byte rate")
    if fmt["bits"] != 16 or fmt["tag"] != 1 or fmt["channels"] < 1:
        return dict(name=name, fmt=fmt), problems  # cannot read the samples

    ch = fmt["channels"]
    rate = fmt["rate"]
    samples = array.array("h")
    samples.frombytes(data[:len(data) - len(data) % (2 * ch)])
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // ch
    seconds = frames / float(rate)
    if not MIN_SECONDS <= seconds <= MAX_SECONDS:
        problems.append("length %.3f s outside %.2f-%.1f s" % (seconds, MIN_SECONDS, MAX_SECONDS))
    if frames == 0:
        return dict(name=name, fmt=fmt, seconds=0.0), problems + ["no samples"]

    hi = max(samples)
    lo = min(samples)
    peak = max(hi, -lo)
    peak_db = 20 * math.log10(peak / 32768.0) if peak else -200.0
    if hi >= 32767 or lo <= -32768 or peak_db > CLIP_DBFS:
        problems.append("clipped (peak %.2f dBFS)" % peak_db)
    if peak_db < SILENT_DBFS:
        problems.append("silent (peak %.1f dBFS)" % peak_db)

    dc = max(abs(sum(samples[c::ch]) / float(frames)) / 32768.0 for c in range(ch))
    if dc > MAX_DC:
        problems.append("DC offset %.4f of full scale" % dc)

    level = peak * 10 ** (ONSET_DB / 20.0)
    onset_frame = frames
    for i, v in enumerate(samples):
        if v > level or -v > level:
            onset_frame = i // ch
            break
    onset_ms = 1000.0 * onset_frame / rate
    if onset_ms > MAX_ONSET_MS:
        problems.append("onset at %.1f ms, want <= %.0f ms" % (onset_ms, MAX_ONSET_MS))

    tail = samples[-int(TAIL_SECONDS * rate) * ch:]
    tail_peak = max(max(tail), -min(tail))
    tail_db = 20 * math.log10(tail_peak / float(peak)) if tail_peak and peak else -200.0
    if tail_db > TAIL_DB:
        problems.append("ends abruptly (last %.0f ms at %.1f dB below peak)"
                        % (TAIL_SECONDS * 1000, -tail_db))

    count = min(frames, int(CENTROID_SECONDS * rate))
    if ch == 1:
        mono = [v / 32768.0 for v in samples[:count]]
    else:
        mono = [sum(samples[i * ch:(i + 1) * ch]) / (32768.0 * ch) for i in range(count)]
    info = dict(name=name, fmt=fmt, seconds=seconds, peak_db=peak_db, dc=dc,
                onset_ms=onset_ms, centroid=centroid(mono, rate),
                digest=hashlib.sha256(data).hexdigest(), bytes=len(data))
    return info, problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "samples")
    folder = os.path.normpath(folder)
    if not os.path.isdir(folder):
        print("error: no folder %s" % folder)
        return 1

    failures = []
    warnings = []
    present = sorted(f[:-4] for f in os.listdir(folder) if f.lower().endswith(".wav"))
    for name in sorted(set(present) - set(EXPECTED)):
        failures.append("%s.wav: not expected here" % name)
    for name in sorted(set(EXPECTED) - set(present)):
        failures.append("%s.wav: missing" % name)

    print("%-10s %-9s %6s %2s %7s %8s %8s %7s %9s" % (
        "file", "format", "rate", "ch", "length", "peak", "dc", "onset", "centroid"))
    infos = []
    total = 0
    for name in [n for n in EXPECTED if n in present]:
        path = os.path.join(folder, name + ".wav")
        total += os.path.getsize(path)
        try:
            info, problems = measure(path, name)
        except BadFile as e:
            failures.append("%s.wav: %s" % (name, e))
            print("%-10s unreadable: %s" % (name, e))
            continue
        fmt = info["fmt"]
        encoding = "%dbit-%s" % (fmt["bits"], "pcm" if fmt["tag"] == 1 else "tag%x" % fmt["tag"])
        if "centroid" in info:
            infos.append(info)
            print("%-10s %-9s %6d %2d %6.3fs %6.2fdB %8.5f %5.2fms %7.0fHz" % (
                name, encoding, fmt["rate"], fmt["channels"], info["seconds"],
                info["peak_db"], info["dc"], info["onset_ms"], info["centroid"]))
            if not PEAK_WARN[0] <= info["peak_db"] <= PEAK_WARN[1]:
                warnings.append("%s.wav: peak %.2f dBFS outside %g..%g dBFS"
                                % (name, info["peak_db"], PEAK_WARN[0], PEAK_WARN[1]))
        else:
            print("%-10s %-9s %6d %2d" % (name, encoding, fmt["rate"], fmt["channels"]))
        for p in problems:
            failures.append("%s.wav: %s" % (name, p))

    by_digest = {}
    for info in infos:
        by_digest.setdefault(info["digest"], []).append(info["name"])
    for names in by_digest.values():
        if len(names) > 1:
            failures.append("identical audio in %s" % ", ".join(n + ".wav" for n in names))

    for i, a in enumerate(infos):
        for b in infos[i + 1:]:
            if a["digest"] == b["digest"]:
                continue
            close_centroid = abs(a["centroid"] - b["centroid"]) <= 0.03 * max(a["centroid"], b["centroid"])
            close_length = abs(a["seconds"] - b["seconds"]) <= 0.02 * max(a["seconds"], b["seconds"])
            if close_centroid and close_length:
                warnings.append("%s.wav and %s.wav have near-identical centroid (%.0f/%.0f Hz) "
                                "and length (%.3f/%.3f s)" % (a["name"], b["name"], a["centroid"],
                                                              b["centroid"], a["seconds"], b["seconds"]))

    print("%d files, %.2f MB" % (len(present), total / 1e6))
    for w in warnings:
        print("warning:", w)
    for f in failures:
        print("FAIL:", f)
    if failures:
        print("%d problem(s)" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
