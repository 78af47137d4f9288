#!/usr/bin/env python3
"""The MIDI clock's pulse due times, exactly: pulse k of a run at one tempo is
due k x (beat period / 24) after the run's first pulse, the beat period being
the float32 value 60 / BPM (each step rounded to float32, as the application
holds it), the product taken exactly and rounded to the nearest nanosecond
(halves away from zero).

Arguments: tempi in BPM, then "--" and the pulse numbers. Prints one line per
tempo: "bpm<tempo>", the beat period's float32 bits in hex, then the due
time in ns of each pulse number.
"""
import sys
from fractions import Fraction

import numpy as np


def bits(value):
    return int(np.array([value], dtype=np.float32).view(np.uint32)[0])


def nearest(value):
    """The nearest integer to a Fraction, halves away from zero."""
    sign = -1 if value < 0 else 1
    return sign * int(abs(value) + Fraction(1, 2))


def main():
    split = sys.argv.index("--")
    tempi, pulses = sys.argv[1:split], [int(p) for p in sys.argv[split + 1:]]
    for argument in tempi:
        period = np.float32(np.float32(60.0) / np.float32(float(argument)))
        exact = Fraction(float(period))
        dues = [nearest(pulse * exact * 10**9 / 24) for pulse in pulses]
        print("bpm" + argument, format(bits(period), "08x"), *dues)


if __name__ == "__main__":
    main()
