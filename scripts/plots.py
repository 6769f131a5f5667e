#!/usr/bin/python3
"""Draw the magnitude and phase responses of the filter types from the
numbers that sorvane_response prints (the filter's own coefficient design).

    plots.py RESPONSE_PROGRAM OUT_DIR

writes OUT_DIR/magnitude.svg and OUT_DIR/phase.svg, and OUT_DIR/slopes.svg:
the cascades of -order N and -lr N, with a Linkwitz-Riley pair's sum.  scripts/plots.sh builds
the program and calls this with Debian's python3-matplotlib."""
import cmath
import math
import subprocess
import sys

import matplotlib
matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

SR, FREQ = 48000, 1000
Q_SET = [0.5, 0.707, 2, 8]
GAIN_SET = [-12, -6, 6, 12]
GAIN_Q = 0.707


def response(prog, kind, q, gain, flags=()):
    out = subprocess.run([prog, *flags, kind, str(FREQ), str(q), str(gain), str(SR)],
                         check=True, capture_output=True, text=True).stdout
    rows = [tuple(map(float, line.split("\t"))) for line in out.splitlines()]
    return [r[0] for r in rows], [r[1] for r in rows], [r[2] for r in rows]


def types(prog):
    """[(name, uses gain)] of the program's table of types, by code"""
    out = subprocess.run([prog, "--list-types"], check=True, capture_output=True,
                         text=True).stdout
    rows = sorted((line.split("\t") for line in out.splitlines()), key=lambda r: int(r[0]))
    return [(r[1], r[2] == "gain") for r in rows]


def curves(kind, gain):
    """(label, q, gain) of the curves drawn for one type"""
    if gain:
        return [(f"{g:+d} dB", GAIN_Q, g) for g in GAIN_SET]
    return [(f"Q {q}", q, 0) for q in Q_SET]


def draw(prog, column, ylabel, ylim, path, title):
    table = types(prog)
    rows = (len(table) + 3) // 4
    fig, axes = plt.subplots(rows, 4, figsize=(13, 3.1 * rows), sharex=True, squeeze=False)
    for ax in axes.flat[len(table):]:
        ax.set_visible(False)
    for ax, (kind, uses_gain) in zip(axes.flat, table):
        for label, q, gain in curves(kind, uses_gain):
            data = response(prog, kind, q, gain)
            # break the line where it leaves the axes rather than leaning on
            # the viewer's clipping
            y = [v if ylim[0] <= v <= ylim[1] else float("nan") for v in data[column]]
            ax.semilogx(data[0], y, label=label, linewidth=1.2)
        ax.set_title(kind + (f" (Q {GAIN_Q})" if uses_gain else ""), fontsize=10)
        ax.set_ylim(*ylim)
        ax.set_xlim(10, 20000)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, loc="lower left" if column == 1 else "best")
    for ax in axes[-1]:
        ax.set_xlabel("Hz")
    for ax in axes[:, 0]:
        ax.set_ylabel(ylabel)
    fig.suptitle(title, fontsize=11)
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def slopes(prog, path):
    """the lowpass and highpass cascades at 1 kHz: Butterworth at Q 0.707,
    Linkwitz-Riley with the sum of each pair, flat at 0 dB (at -lr 2 the
    difference: its highpass is a half turn from its lowpass at every
    frequency where they meet, so their sum has a notch there)"""
    fig, (bw, lr) = plt.subplots(1, 2, figsize=(13, 4.2), sharey=True)
    for n in (2, 4, 6, 8):
        for kind, style in (("lowpass", "-"), ("highpass", "--")):
            hz, db, _ = response(prog, kind, 0.707, 0, ("-order", str(n)))
            bw.semilogx(hz, db, style, color=f"C{n // 2 - 1}", linewidth=1.2,
                        label=f"-order {n}" if kind == "lowpass" else None)
    for n in (2, 4, 8):
        hz, lo_db, lo_deg = response(prog, "lowpass", 0.707, 0, ("-lr", str(n)))
        _, hi_db, hi_deg = response(prog, "highpass", 0.707, 0, ("-lr", str(n)))
        colour = f"C{[2, 4, 8].index(n)}"
        lr.semilogx(hz, lo_db, "-", color=colour, linewidth=1.2, label=f"-lr {n}")
        lr.semilogx(hz, hi_db, "--", color=colour, linewidth=1.2)
        sign = -1 if n == 2 else 1
        total = [cmath.rect(10 ** (a / 20), math.radians(p)) + sign * cmath.rect(10 ** (b / 20), math.radians(q))
                 for a, p, b, q in zip(lo_db, lo_deg, hi_db, hi_deg)]
        lr.semilogx(hz, [20 * math.log10(max(abs(z), 1e-12)) for z in total], ":", color=colour,
                    linewidth=1.6, label=f"-lr {n}: lowpass {'-' if sign < 0 else '+'} highpass")
    for ax, title in ((bw, "-order N: Butterworth lowpass (solid) and highpass (dashed), Q 0.707"),
                      (lr, "-lr N: Linkwitz-Riley lowpass, highpass and their sum (dotted)")):
        ax.set_title(title, fontsize=10)
        ax.set_ylim(-72, 6)
        ax.set_xlim(20, 20000)
        ax.set_xlabel("Hz")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, loc="lower left")
    bw.set_ylabel("dB")
    fig.suptitle(f"sorvane~ cascades at {FREQ} Hz, sample rate {SR}: N/2 sections, N x 6 dB an octave",
                 fontsize=11)
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def main():
    prog, out = sys.argv[1], sys.argv[2]
    plt.rcParams["svg.hashsalt"] = "sorvane"
    what = f"at {FREQ} Hz, sample rate {SR}"
    draw(prog, 1, "dB", (-48, 30), f"{out}/magnitude.svg", "sorvane~ magnitude responses " + what)
    draw(prog, 2, "degrees", (-185, 185), f"{out}/phase.svg", "sorvane~ phase responses " + what)
    slopes(prog, f"{out}/slopes.svg")


if __name__ == "__main__":
    main()
