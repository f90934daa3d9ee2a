#!/usr/bin/env python3
"""The timeline's sound mix worked out with numpy alone, for the mix test to compare with.

Argument: a JSON file with the output's rate, start time and frame count, the timeline's frame rate and the
clips in track order, each a 16-bit WAV with its position, duration, whole-frame offset, sub-frame offset and
volume. Prints the mix as 16-bit stereo, interleaved, little-endian, on standard output.

Each output frame plays the source at the time it falls on, linearly between the two source frames around it;
the file's samples are its 16-bit values over 32767; a stereo file's channels go to the left and right speakers
unchanged; a clip sounds where the output frame's time lies inside it, and a source frame needs the one after it.
"""
import json
import sys
import wave
from fractions import Fraction

import numpy as np


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
        return w.getframerate(), (data.astype(np.float64) / 32767.0).astype(np.float32)


def main():
    with open(sys.argv[1]) as f:
        spec = json.load(f)
    out_rate = spec["outRate"]
    fps = Fraction(spec["fps"])
    start = Fraction(spec["time"]).limit_denominator(1000)
    n = np.arange(spec["frames"])
    times = [start + Fraction(int(k), out_rate) for k in n]
    mix = np.zeros((spec["frames"], 2), dtype=np.float32)
    for clip in spec["clips"]:
        rate, samples = read_wav(clip["wav"])
        gain = np.float32(10.0 ** (clip["volume"] / 20.0))
        begin = Fraction(clip["position"]) / fps
        end = Fraction(clip["position"] + clip["duration"]) / fps
        zero = (Fraction(clip["position"] + clip["offsetFrames"]) + Fraction(clip["audioOffset"])) / fps
        inside = np.array([begin <= t < end for t in times])
        pos = np.array([float((t - zero) * rate) for t in times])
        i = np.floor(pos).astype(np.int64)
        sounding = inside & (i >= 0) & (i + 1 < len(samples))
        k = i[sounding]
        frac = (pos[sounding] - k).astype(np.float32)[:, None]
        s0 = samples[k]
        s1 = samples[k + 1]
        mix[sounding] += (s0 + (s1 - s0) * frac) * gain
    pcm = np.trunc(np.clip(mix, -1.0, 1.0).astype(np.float64) * 32767.0).astype("<i2")
    sys.stdout.buffer.write(pcm.tobytes())


if __name__ == "__main__":
    main()
