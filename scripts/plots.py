#!/usr/bin/python3
"""Draw the magnitude and phase responses of the filter types from the
numbers that sorvane_response prints (the filter's own coefficient design).

    plots.py RESPONSE_PROGRAM OUT_DIR

writes OUT_DIR/magnitude.svg and OUT_DIR/phase.svg.  scripts/plots.sh builds
the program and calls this with Debian's python3-matplotlib."""
import subprocess
import sys

import matplotlib
matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

SR, FREQ = 48000, 1000
Q_SET = [0.5, 0.707, 2, 8]
GAIN_SET = [-12, -6, 6, 12]
GAIN_Q = 0.707


def response(prog, kind, q, gain):
    out = subprocess.run([prog, kind, str(FREQ), str(q), str(gain), str(SR)],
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


def main():
    prog, out = sys.argv[1], sys.argv[2]
    plt.rcParams["svg.hashsalt"] = "sorvane"
    what = f"at {FREQ} Hz, sample rate {SR}"
    draw(prog, 1, "dB", (-48, 30), f"{out}/magnitude.svg", "sorvane~ magnitude responses " + what)
    draw(prog, 2, "degrees", (-185, 185), f"{out}/phase.svg", "sorvane~ phase responses " + what)


if __name__ == "__main__":
    main()
