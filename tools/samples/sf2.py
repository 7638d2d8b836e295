"""Reads SoundFont 2 files: presets, instruments, their key and velocity zones and the
recorded sample data itself (16-bit, with the 24-bit extension where the file has one).

Nothing is rendered: a zone's sample is returned as it is stored in the file, so what the
library takes from a font is the recording, not a synthesiser's playing of it.

    font = SoundFont("/usr/share/sounds/sf2/FluidR3_GM.sf2")
    for zone in font.zones(bank=128, program=0, key=38):
        print(zone.sample.name, zone.velocities, zone.sample.rate)
        audio = font.read(zone.sample)          # float64, full scale 1.0
"""

import mmap
import struct
from collections import namedtuple

import numpy as np

Preset = namedtuple("Preset", "name program bank bag")
Sample = namedtuple("Sample", "name start end loop_start loop_end rate pitch correction link type")
# A sounding zone: the preset and instrument it comes from, the key and velocity ranges where
# the two levels of zones overlap, the sample, and the generators that matter to us (tuning
# and the key the sample plays at its own pitch).
Zone = namedtuple("Zone", "preset instrument keys velocities sample root tune")

# Generator numbers (SoundFont 2.04, section 8.1.2).
GEN_KEY_RANGE = 43
GEN_VEL_RANGE = 44
GEN_INSTRUMENT = 41
GEN_COARSE_TUNE = 51
GEN_FINE_TUNE = 52
GEN_SAMPLE_ID = 53
GEN_ROOT_KEY = 58


def _chunks(data, start, end):
    """(id, offset of the body, size) of the RIFF chunks between start and end."""
    pos = start
    while pos + 8 <= end:
        cid = bytes(data[pos:pos + 4])
        size = struct.unpack_from("<I", data, pos + 4)[0]
        yield cid, pos + 8, size
        pos += 8 + size + (size & 1)


def _name(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1").strip()


class SoundFont:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        d = self.data
        if d[:4] != b"RIFF" or d[8:12] != b"sfbk":
            raise ValueError("%s is not a SoundFont 2 file" % path)
        self.smpl = self.sm24 = None
        pdta = {}
        for cid, body, size in _chunks(d, 12, len(d)):
            if cid != b"LIST":
                continue
            kind = bytes(d[body:body + 4])
            for sub, sbody, ssize in _chunks(d, body + 4, body + size):
                if kind == b"sdta" and sub == b"smpl":
                    self.smpl = (sbody, ssize)
                elif kind == b"sdta" and sub == b"sm24":
                    self.sm24 = (sbody, ssize)
                elif kind == b"pdta":
                    pdta[sub.decode("latin-1")] = bytes(d[sbody:sbody + ssize])
        self._parse(pdta)

    def _parse(self, p):
        def records(key, fmt):
            size = struct.calcsize(fmt)
            raw = p[key]
            return [struct.unpack_from(fmt, raw, i) for i in range(0, len(raw) - size + 1, size)]

        self.presets = [Preset(_name(r[0]), r[1], r[2], r[3]) for r in records("phdr", "<20sHHHIII")]
        self.pbag = [r[0] for r in records("pbag", "<HH")]
        self.pgen = records("pgen", "<HH")
        self.insts = [(_name(r[0]), r[1]) for r in records("inst", "<20sH")]
        self.ibag = [r[0] for r in records("ibag", "<HH")]
        self.igen = records("igen", "<HH")
        self.samples = [Sample(_name(r[0]), r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9])
                        for r in records("shdr", "<20sIIIIIBbHH")]

    @staticmethod
    def _gens(gens, lo, hi):
        out = {}
        for oper, amount in gens[lo:hi]:
            out[oper] = amount
        return out

    @staticmethod
    def _range(amount, default=(0, 127)):
        if amount is None:
            return default
        return (amount & 0xFF, amount >> 8)

    @staticmethod
    def _signed(amount):
        return amount - 0x10000 if amount is not None and amount >= 0x8000 else (amount or 0)

    def _bags(self, bags, gens, first, last):
        """The generator sets of bags first..last-1 (the global zone, if any, is merged into
        the others)."""
        zones = []
        global_zone = {}
        for b in range(first, last):
            g = self._gens(gens, bags[b], bags[b + 1])
            zones.append(g)
        if zones and GEN_INSTRUMENT not in zones[0] and GEN_SAMPLE_ID not in zones[0]:
            global_zone = zones.pop(0)
        return [{**global_zone, **z} for z in zones]

    def preset(self, bank, program):
        for i, p in enumerate(self.presets[:-1]):
            if p.bank == bank and p.program == program:
                return i
        return None

    def preset_list(self):
        return [(p.bank, p.program, p.name) for p in self.presets[:-1]]

    def zones(self, bank, program, key=None):
        """Every sounding zone of a preset (for one key, if given)."""
        i = self.preset(bank, program)
        if i is None:
            return []
        p, nxt = self.presets[i], self.presets[i + 1]
        out = []
        for pz in self._bags(self.pbag, self.pgen, p.bag, nxt.bag):
            if GEN_INSTRUMENT not in pz:
                continue
            pk = self._range(pz.get(GEN_KEY_RANGE))
            pv = self._range(pz.get(GEN_VEL_RANGE))
            inst = pz[GEN_INSTRUMENT]
            iname, ibag = self.insts[inst]
            for iz in self._bags(self.ibag, self.igen, ibag, self.insts[inst + 1][1]):
                if GEN_SAMPLE_ID not in iz:
                    continue
                ik = self._range(iz.get(GEN_KEY_RANGE))
                iv = self._range(iz.get(GEN_VEL_RANGE))
                keys = (max(pk[0], ik[0]), min(pk[1], ik[1]))
                vels = (max(pv[0], iv[0]), min(pv[1], iv[1]))
                if keys[0] > keys[1] or vels[0] > vels[1]:
                    continue
                if key is not None and not keys[0] <= key <= keys[1]:
                    continue
                s = self.samples[iz[GEN_SAMPLE_ID]]
                root = iz.get(GEN_ROOT_KEY, s.pitch)
                tune = 100 * (self._signed(iz.get(GEN_COARSE_TUNE)) + self._signed(pz.get(GEN_COARSE_TUNE))) \
                    + self._signed(iz.get(GEN_FINE_TUNE)) + self._signed(pz.get(GEN_FINE_TUNE))
                out.append(Zone(p.name, iname, keys, vels, s, root, tune))
        return out

    def read(self, sample):
        """The sample's recorded data, float64 in -1..1 (24-bit where the font has the
        extra byte)."""
        body, size = self.smpl
        a = body + 2 * sample.start
        n = sample.end - sample.start
        x = np.frombuffer(self.data, dtype="<i2", count=n, offset=a).astype(np.int32) << 8
        if self.sm24 is not None:
            lo = np.frombuffer(self.data, dtype=np.uint8, count=n, offset=self.sm24[0] + sample.start)
            x = x | lo.astype(np.int32)
        return x.astype(np.float64) / float(1 << 23)
