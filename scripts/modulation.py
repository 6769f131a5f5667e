#!/usr/bin/env python3
"""What a patcher meets when the filter is played: each motion runs in the
real Pd (48 kHz, batch) through [sorvane~] in both forms and through vanilla
[vcf~] (its lowpass outlet) or [lop~], and the peak of the output over the
second from the start of the motion is printed, "inf" where it grew without
bound.  The
input is a +-0.5 sawtooth at 100 Hz, or full-scale noise for the jumps.

    scripts/modulation.py [BUILD_DIR]      (default ./build, built first)
"""
import os, re, subprocess, sys, tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
subprocess.run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release"],
               check=True, stdout=subprocess.DEVNULL)
subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2),
                "--target", "sorvane_module"], check=True, stdout=subprocess.DEVNULL)


def peak(source, filt, freq, q=None, start=None, jump=None):
    """source: objects in a chain ending in the input; filt: the box;
    freq: objects in a chain ending in the frequency signal (start: a
    message at load and one at 0.5 s to its first object), or
    jump = (a, b): the float a at load and b at 0.5 s to inlet 1; q: a
    float to inlet 2"""
    objs, conns = [], []

    def obj(text):
        objs.append(text)
        return len(objs) - 1

    def chain(texts):
        ids = [obj(t) for t in texts]
        for a, b in zip(ids, ids[1:]):
            conns.append((a, 0, b, 0))
        return ids

    lb = obj("obj 10 10 loadbang")
    dsp = obj("msg 10 30 \\; pd dsp 1")
    conns.append((lb, 0, dsp, 0))
    d = chain(["obj 10 50 delay 1500", "obj 10 70 array max $0-a", "obj 10 90 t b f"])
    pr, quit = obj("obj 60 110 print peak"), obj("msg 10 110 \\; pd quit")
    conns += [(lb, 0, d[0], 0), (d[2], 1, pr, 0), (d[2], 0, quit, 0)]
    obj("obj 100 10 array define $0-a 48000")
    src = chain(["obj 100 30 " + s for s in source])
    f = obj("obj 100 70 " + filt)
    conns.append((src[-1], 0, f, 0))
    w = chain(["obj 100 90 abs~", "obj 100 110 tabwrite~ $0-a"])
    conns.append((f, 1 if filt.startswith("vcf~") else 0, w[0], 0))
    # the measured second starts at 0.5 s, where each motion starts
    t = chain(["obj 300 10 delay 500"])
    conns.append((lb, 0, t[0], 0))
    conns.append((t[0], 0, w[1], 0))
    if jump:
        a, b = obj("msg 200 10 %s" % jump[0]), obj("msg 200 50 %s" % jump[1])
        conns += [(lb, 0, a, 0), (t[0], 0, b, 0), (a, 0, f, 1), (b, 0, f, 1)]
    else:
        fr = chain(["obj 200 30 " + s for s in freq])
        conns.append((fr[-1], 0, f, 1))
        if start:
            m0, m1 = obj("msg 200 10 " + start[0]), obj("msg 250 10 " + start[1])
            conns += [(lb, 0, m0, 0), (t[0], 0, m1, 0), (m0, 0, fr[0], 0), (m1, 0, fr[0], 0)]
    if q is not None:
        qs = obj("obj 300 30 sig~ %s" % q)
        conns.append((qs, 0, f, 2))
    text = "#N canvas 0 0 400 400 10;\n" + "".join("#X %s;\n" % o for o in objs) + \
        "".join("#X connect %d %d %d %d;\n" % c for c in conns)
    with tempfile.NamedTemporaryFile("w", suffix=".pd", delete=False) as p:
        p.write(text)
    out = subprocess.run(["pd", "-nogui", "-batch", "-noaudio", "-r", "48000", "-nostdpath",
                          "-path", build, "-open", p.name], capture_output=True, text=True)
    os.unlink(p.name)
    m = re.findall(r"^peak: (\S+)", out.stdout + out.stderr, re.M)
    if not m:
        sys.exit("no peak from pd:\n" + out.stdout + out.stderr)
    # [tabwrite~] stores a NaN, an infinity or a magnitude from 2^65 up as
    # 0, and none of these motions is silent: a peak of 0 is a filter gone
    v = float(m[-1]) if re.match(r"^-?[0-9.e+-]+$", m[-1]) else float("inf")
    return "inf" if v == 0 or not v < 1e30 else "%.3g" % v


saw = ["phasor~ 100", "-~ 0.5"]
noise = ["noise~"]


def three(label, q, freq=None, start=None):
    print("%-58s %9s %9s %9s" % (label,
          peak(saw, "sorvane~ lowpass", freq, q, start),
          peak(saw, "sorvane~ -svf lowpass", freq, q, start),
          peak(saw, "vcf~ %s" % q, freq, None, start)))


print("%-58s %9s %9s %9s" % ("motion (lowpass)", "sorvane~", "-svf", "vcf~"))
for q in (0.7, 4, 20):
    for fc in (250, 1000, 4000):
        three("FM: %g Hz x 2^(2 sin(2 pi 1000 t)), Q %g" % (fc, q), q,
              ["osc~ 1000", "*~ 1.386294", "exp~", "*~ %g" % fc])
for q in (4, 1):
    three("5000 -> 0 Hz in 300 ms, Q %g" % q, q, ["vline~"], ("5000", "0 300"))
three("10000 -> 20 Hz in 5 ms, exponential, Q 4", 4, ["vline~", "mtof~"],
      ("135.08", "15.486 5"))
for t, q, g in (("lowpass", 0.7, 0), ("peaking", 1, 6), ("bandpass", 4, 0)):
    print("%-58s %9s %9s %9s" % ("control variant %s, float 5000 -> 10 Hz, noise" % t,
          peak(noise, "sorvane~ %s 5000 %g %g" % (t, q, g), None, jump=(5000, 10)),
          peak(noise, "sorvane~ -svf %s 5000 %g %g" % (t, q, g), None, jump=(5000, 10)),
          peak(noise, "lop~ 5000", None, jump=(5000, 10)) + " (lop~)"))
