#!/usr/bin/env python3
"""Fuzz sorvane~ inside the real host.

Each round writes a patch full of sorvane~ boxes with random creation
arguments, fed by audio and by parameter signals with extreme values (0,
negative, huge, inf, NaN from expr~), in subpatches with block~ sizes from 1
to 4096, overlap and up- or downsampling, at a sample rate from 8000 to
192000.  A qlist then sends thousands of
random messages: type names, "clear", "svf", the readings of the third inlet
and the design's read-outs, unknown selectors, lists, symbols and
extreme floats to every inlet, DSP on and off, switch~ and block~ changes, and
dynamic patching that deletes and recreates boxes while audio runs.

Probe units check that "clear" brings a NaN-poisoned filter back: the qlist
poisons a probe's input with inf, asks for a snapshot (must be non-finite),
restores finite input and parameters, sends "clear" and asks again (must be
finite).  Each answer comes back on the console as "PROBE: <unit> <0|1>".

A round passes when pd -batch exits 0 in time, the console holds only the
module's own texts, Pd's own dispatch complaints and the probe lines, and the
probe answers are the expected ones.  Python 3 standard library only.
"""
import argparse
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

TYPES = ["lowpass", "highpass", "bandpass", "notch", "allpass", "peaking",
         "lowshelf", "highshelf"]
# 1e+39 and -1e+39 parse to +-inf in the host; 1e-45 is the smallest subnormal
EXTREME = ["0", "-0", "1", "-1", "0.5", "1e+39", "-1e+39", "3.40282e+38",
           "-3.40282e+38", "1e-45", "1.17549e-38", "1e+09", "22050", "24000",
           "44100", "-22050", "100000", "0.001", "1000", "-1000"]
SYMCHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.+-~*#%&!?@"
UNKNOWN = ["foo", "set", "dsp", "signal", "int", "loadbang", "print",
           "nan", "inf", "-inf", "lowpass~", "low", "clear1", "Clear", "CLEAR",
           "reset", "free", "menuclose", "click"]
# (size, overlap, resampling): overlap 1..4; the slowest block repeats every
# 8192 parent samples, which a probe's wait covers at every rate
RESAMPLE = ["1", "2", "4", "0.5", "0.25"]
RATES = [8000, 22050, 44100, 48000, 96000, 192000]

# what the console may hold besides the probe answers
ALLOWED = [re.compile(p) for p in (
    r"sorvane~: biquad filter - v1\.0 - Quorvath",
    r"error: sorvane~: invalid argument [1-4] type",
    r"error: sorvane~: extra arguments ignored",
    r"error: sorvane~: unknown filter type",
    r"error: sorvane~: svf takes 0 or 1: nothing changed",
    r"error: sorvane~: flag .* ignored: write -svf as the first argument",
    r"error: sorvane~: \w+ has no (bandwidth|slope) reading: reading Q",
    r"error: sorvane~: nosuch: no such array",
    r"error: sorvane~: (order|lr) \S+ ignored: use 2, 4(, 6)? or 8",
    r"error: sorvane~: -(order|lr) needs a number: use 2, 4(, 6)? or 8",
    # the host's own dispatch complaints
    r"error: sorvane~: no method for '.*'",
    r"error: inlet: expected '(signal|float)' but got '.*'",
    r"error: bad arguments for message '(dsp|response|order|lr)' to object 'sorvane~'",
    r"class sorvane~",   # the host names the class after a list to a signal inlet
)]
PROBE = re.compile(r"PROBE: (\d+) ([01])")


def esc(atom):
    """An atom as it stands in a patch or qlist file."""
    return atom.replace("\\", "").replace(";", "").replace(",", "").replace("$", "")


class Canvas:
    """Objects of one canvas, numbered in creation order."""

    def __init__(self):
        self.lines = []
        self.count = 0
        self.connects = []

    def obj(self, text, kind="obj"):
        self.lines.append("#X %s %d %d %s;" % (kind, 10 + 5 * (self.count % 80),
                                              10 + 3 * self.count, text))
        self.count += 1
        return self.count - 1

    def sub(self, name, inner):
        self.lines.append("#N canvas 0 0 450 300 %s 0;" % name)
        self.lines.extend(inner.text())
        self.lines.append("#X restore 10 %d pd %s;" % (10 + 3 * self.count, name))
        self.count += 1
        return self.count - 1

    def connect(self, a, o, b, i):
        line = "#X connect %d %d %d %d;" % (a, o, b, i)
        if line not in self.connects:   # the host refuses a second copy
            self.connects.append(line)

    def text(self):
        return self.lines + self.connects


class Round:
    """One patch and its message list."""

    def __init__(self, rng, boxes, messages):
        self.rng = rng
        self.sr = rng.choice(RATES)
        self.wait = int(8192 * 1000 / self.sr) + 60   # ms
        self.boxes = 0
        self.targets = []     # (receiver, kind) for random messages
        self.probes = []      # (unit, receiver prefix, variant, sr factor)
        self.expected = []    # probe answers in order
        self.qlist = []
        self.nmessages = 0
        self.build(boxes, messages)

    # ---- atoms -----------------------------------------------------------
    def number(self):
        r = self.rng
        if r.random() < 0.6:
            return r.choice(EXTREME)
        return "%g" % r.uniform(-30000, 30000)

    def symbol(self):
        r = self.rng
        c = r.random()
        if c < 0.4:
            return r.choice(TYPES)
        if c < 0.6:   # a type name in the wrong case
            t = "".join(ch.upper() if r.random() < 0.3 else ch for ch in r.choice(TYPES))
            return t if t not in TYPES else t.capitalize()
        if c < 0.75:
            return r.choice(UNKNOWN)
        return "".join(r.choice(SYMCHARS) for _ in range(r.randint(1, 12))).lstrip("0123456789+-.") or "x"

    def atom(self):
        return self.number() if self.rng.random() < 0.6 else self.symbol()

    def creation_args(self):
        # either form, and any reading of the third inlet: flags before the rest
        r = self.rng
        flags = (["-svf"] if r.random() < 0.3 else []) + (
            [r.choice(["-bw", "-slope"])] if r.random() < 0.2 else [])
        # a cascade, its number right after the flag (at times a wrong one)
        cascade = ([r.choice(["-order", "-lr"]), r.choice(["2", "4", "6", "8", "3", "0"])]
                   if r.random() < 0.3 else [])
        r.shuffle(flags)
        at = r.randint(0, len(flags))
        return flags[:at] + cascade + flags[at:] + self.form_args()

    def form_args(self):
        r = self.rng
        c = r.random()
        if c < 0.15:
            return []
        if c < 0.35:
            return [self.atom()]
        if c < 0.8:
            return [self.symbol() if r.random() < 0.85 else self.number()] + \
                   [self.number() if r.random() < 0.85 else self.symbol()
                    for _ in range(r.randint(1, 3))]
        return [self.atom() for _ in range(r.randint(5, 30))]

    # ---- patch -----------------------------------------------------------
    def sources(self, cv, n):
        """Audio and parameter sources, extreme values included."""
        r = self.rng
        out = []
        for _ in range(n):
            c = r.random()
            if c < 0.2:
                t = "osc~ %s" % r.choice(["100", "1000", "5000", "-300", "1e+39"])
            elif c < 0.35:
                t = "noise~"
            elif c < 0.45:
                t = "phasor~ %s" % r.choice(["10", "440"])
            elif c < 0.75:
                t = "sig~ %s" % r.choice(EXTREME)
            else:
                t = "expr~ " + r.choice([
                    "sqrt(-1)", "1e+30*1e+30", "-1e+30*1e+30",
                    "1e+30*1e+30 - 1e+30*1e+30", "1e-45", "0"])
            out.append(cv.obj(t))
        return out

    def box(self, cv, name, ins, args=None, recv=True):
        """One sorvane~ box with receivers on its inlets; its object index."""
        r = self.rng
        if args is None:
            args = self.creation_args()
        signal = len(args) < 2
        b = cv.obj(" ".join(["sorvane~"] + [esc(a) for a in args]))
        self.boxes += 1
        if ins and r.random() < 0.9:
            cv.connect(r.choice(ins), 0, b, 0)
            if r.random() < 0.2:   # fan-in: the host sums the two
                cv.connect(r.choice(ins), 0, b, 0)
        if signal:
            for k in (1, 2, 3):
                if ins and r.random() < 0.6:
                    cv.connect(r.choice(ins), 0, b, k)
        if recv:
            for k in range(4):
                if k == 0 or r.random() < 0.5:
                    rv = "%s-%d" % (name, k)
                    cv.connect(cv.obj("r " + rv), 0, b, k)
                    self.targets.append((rv, "left" if k == 0 else
                                         ("sig" if signal else "ctl")))
        return b

    def block_object(self, cv, g):
        r = self.rng
        size = 2 ** r.randint(0, 12)
        ov = 2 ** r.randint(0, 2)
        res = r.choice(RESAMPLE)
        if float(res) < 1 and size / float(res) > 8192:
            res = "1"
        kind = "switch~" if r.random() < 0.3 else "block~"
        blk = cv.obj("%s %d %d %s" % (kind, size, ov, res))
        rv = "blk%d" % g
        cv.connect(cv.obj("r " + rv), 0, blk, 0)
        self.targets.append((rv, kind if kind == "switch~" else "block~ " + res))
        return float(res)

    def probe(self, cv, unit, sr_factor):
        """Finite source -> [*~] poison gate -> sorvane~ -> snapshot~ -> print."""
        r = self.rng
        name = "p%d" % unit
        src = cv.obj("sig~ 0.25")
        gate = cv.obj("*~ 1")
        cv.connect(src, 0, gate, 0)
        cv.connect(cv.obj("r %s-poison" % name), 0, gate, 1)
        t = r.choice(TYPES)
        signal = r.random() < 0.5
        f, q, g = self.sane(sr_factor)
        if signal:
            b = cv.obj("sorvane~ %s" % t)
            for k, v in ((1, f), (2, q), (3, g)):
                cv.connect(cv.obj("sig~ %s" % v), 0, b, k)
        else:
            b = cv.obj("sorvane~ %s %s %s %s" % (t, f, q, g))
            for k, s in ((1, "f"), (2, "q"), (3, "g")):
                cv.connect(cv.obj("r %s-%s" % (name, s)), 0, b, k)
        self.boxes += 1
        cv.connect(gate, 0, b, 0)
        cv.connect(cv.obj("r " + name), 0, b, 0)
        # random messages reach the probe's left inlet too
        self.targets.append((name, "left"))
        snap = cv.obj("snapshot~")
        cv.connect(b, 0, snap, 0)
        cv.connect(cv.obj("r %s-check" % name), 0, snap, 0)
        fin = cv.obj("expr if($f1 == $f1 && abs($f1) < 1e+38 \\, 1 \\, 0)")
        cv.connect(snap, 0, fin, 0)
        pre = cv.obj("list prepend %d" % unit)
        cv.connect(fin, 0, pre, 0)
        pr = cv.obj("print PROBE")
        cv.connect(pre, 0, pr, 0)
        self.probes.append((unit, name, signal, sr_factor))

    def sane(self, sr_factor):
        r = self.rng
        f = "%g" % r.uniform(20, 0.4 * self.sr * sr_factor)
        return f, "%g" % r.uniform(0.2, 10), "%g" % r.uniform(-24, 24)

    def group(self, main, g, nboxes):
        cv = Canvas()
        sr_factor = 1.0
        if self.rng.random() < 0.8:
            sr_factor = self.block_object(cv, g)
        srcs = self.sources(cv, self.rng.randint(3, 6))
        ins = list(srcs)
        for i in range(nboxes):
            b = self.box(cv, "g%d-%d" % (g, i), ins)
            ins.append(b)   # later boxes may take earlier ones' output
        self.probe(cv, g, sr_factor)
        main.sub("g%d" % g, cv)

    def build(self, boxes, messages):
        r = self.rng
        main = Canvas()
        lb = main.obj("loadbang")
        on = main.obj("\\; pd dsp 1", "msg")
        ql = main.obj("qlist")
        rd = main.obj("read msgs.txt \\, bang", "msg")
        main.connect(lb, 0, on, 0)
        main.connect(lb, 0, rd, 0)
        main.connect(rd, 0, ql, 0)
        self.ndyn = 3
        per = 12
        static = max(per, boxes * 6 // 10)   # the rest come by dynamic patching
        g = 0
        while self.boxes < static:
            self.group(main, g, r.randint(per // 2, per * 2))
            g += 1
        self.ngroups = g
        for d in range(self.ndyn):
            main.sub("dyn%d" % d, Canvas())
        self.patch = ["#N canvas 0 0 800 600 12;"] + main.text()
        self.messages(boxes, messages)

    # ---- messages --------------------------------------------------------
    def line(self, text, delay=None):
        self.qlist.append(("%d " % delay if delay else "") + text + ";")
        self.nmessages += 1

    def random_message(self):
        r = self.rng
        rv, kind = r.choice(self.targets)
        if kind.startswith("block~"):
            # a new size and overlap at the same rate, so the probes stay valid
            res = kind.split()[1]
            size = 2 ** r.randint(0, 12 if float(res) >= 0.5 else 11)
            self.line("%s set %d %d %s" % (rv, size, 2 ** r.randint(0, 2), res))
            return
        if kind == "switch~":
            self.line("%s %d" % (rv, r.randint(0, 1)))
            return
        c = r.random()
        if kind == "left" and c < 0.45:
            # (a probe's NaN stays until "clear" only in the default form)
            msg = r.choice(TYPES + ["clear"] * 3 + ["coeffs", "response 1000", "plot nosuch"]
                           + ["order 2", "order 4", "order 8", "lr 4", "lr 8", "order 5"]
                           + ([] if re.match(r"p\d+$", rv) else
                              ["svf", "svf 0", "svf 1", "q", "bw", "slope"]))
            if r.random() < 0.1:
                msg += " " + " ".join(self.atom() for _ in range(r.randint(1, 4)))
        elif c < 0.7:
            msg = self.number()
        elif c < 0.8:
            msg = "list " + " ".join(self.atom() for _ in range(r.randint(0, 6)))
        elif c < 0.9:
            msg = "symbol " + self.symbol()
        else:
            msg = r.choice(UNKNOWN + ["bang"])
            if r.random() < 0.3:
                msg += " " + " ".join(self.atom() for _ in range(r.randint(1, 4)))
        self.line("%s %s" % (rv, esc(msg)), r.choice([None] * 6 + [1, 2, 5]))

    def dynamic(self):
        """Clear one dynamic subpatch and refill it while audio runs."""
        r = self.rng
        d = "pd-dyn%d" % r.randrange(self.ndyn)
        self.line(d + " clear", r.choice([None, 1, 3]))
        n = 0
        objs = []

        def obj(text):
            nonlocal n
            self.line("%s obj 10 %d %s" % (d, 10 + 20 * n, text))
            n += 1
            return n - 1
        if r.random() < 0.6:
            obj("block~ %d %d %s" % (2 ** r.randint(0, 12), 2 ** r.randint(0, 2), r.choice(["1", "2", "0.5"])))
        src = obj(r.choice(["osc~ 330", "noise~", "sig~ 1e+39", "expr~ sqrt(-1)", "sig~ 0"]))
        for _ in range(r.randint(1, 8)):
            args = self.creation_args()
            b = obj(" ".join(["sorvane~"] + [esc(a) for a in args]))
            self.boxes += 1
            prev = r.choice([src] + objs)
            self.line("%s connect %d 0 %d 0" % (d, prev, b))
            if len(args) < 2 and r.random() < 0.5:
                self.line("%s connect %d 0 %d %d" % (d, r.choice([src] + objs), b, r.randint(1, 3)))
            objs.append(b)

    def check(self, unit, name, signal, sr_factor):
        """Poison, confirm, restore, clear, confirm."""
        self.line("pd dsp 1")
        if ("blk%d" % unit, "switch~") in self.targets:
            self.line("blk%d 1" % unit)
        self.line("%s-poison 1e+39" % name)
        self.line("%s-check bang" % name, self.wait)
        self.expected.append((unit, 0))
        self.line("%s-poison 1" % name)
        if not signal:
            f, q, g = self.sane(sr_factor)
            self.line("%s-f %s" % (name, f))
            self.line("%s-q %s" % (name, q))
            self.line("%s-g %s" % (name, g))
        self.line(name + " clear")
        self.line("%s-check bang" % name, self.wait)
        self.expected.append((unit, 1))

    def messages(self, boxes, messages):
        r = self.rng
        checks = list(self.probes)
        r.shuffle(checks)
        ncheck = min(len(checks), 4)
        while self.nmessages < messages or self.boxes < boxes:
            c = r.random()
            if c < 0.01:
                self.line("pd dsp %d" % r.randint(0, 1), r.choice([None, 2]))
            elif c < 0.02 or self.boxes < boxes and c < 0.05:
                self.dynamic()
            elif checks and c < 0.02 + 0.005 * ncheck:
                self.check(*checks.pop())
            else:
                self.random_message()
        for p in checks[:ncheck]:
            self.check(*p)
        self.line("pd dsp 1")
        self.line("pd quit", 50)


def run_round(pd, module_dir, seed, boxes, messages, env, keep, timeout, launcher):
    rng = random.Random(seed)
    rd = Round(rng, boxes, messages)
    work = tempfile.mkdtemp(prefix="sorvane-fuzz-%d-" % seed)
    with open(os.path.join(work, "fuzz.pd"), "w") as f:
        f.write("\n".join(rd.patch) + "\n")
    with open(os.path.join(work, "msgs.txt"), "w") as f:
        f.write("\n".join(rd.qlist) + "\n")
    cmd = launcher + [pd, "-nogui", "-batch", "-noaudio", "-nrt", "-noprefs", "-stderr",
           "-r", str(rd.sr),
           "-path", module_dir, "-open", os.path.join(work, "fuzz.pd")]
    t0 = time.time()
    problems = []
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=env, timeout=timeout)
        out = p.stdout.decode("utf-8", "replace")
        if p.returncode != 0:
            problems.append("host exited with %d" % p.returncode)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace")
        problems.append("host did not finish within %d s" % timeout)
    took = time.time() - t0
    answers = []
    announced = 0
    for ln in out.splitlines():
        ln = ln.strip()
        if not ln:
            continue
        m = PROBE.fullmatch(ln)
        if m:
            answers.append((int(m.group(1)), int(m.group(2))))
        elif ALLOWED[0].fullmatch(ln):
            announced += 1
        elif not any(a.fullmatch(ln) for a in ALLOWED):
            problems.append("unexpected console line: " + ln)
    if announced != 1:
        problems.append("announcement posted %d times" % announced)
    if answers != rd.expected:
        problems.append("probe answers %s, expected %s" % (answers, rd.expected))
    if problems and not keep:
        keep = True
    if keep:
        print("  round %d kept in %s" % (seed, work))
    else:
        shutil.rmtree(work)
    return rd.boxes, rd.nmessages, took, problems[:20]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--module-dir", required=True, help="directory holding the built module")
    ap.add_argument("--pd", default="pd")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rounds", type=int, default=0, help="number of rounds (0: until --duration)")
    ap.add_argument("--duration", type=float, default=0, help="seconds to keep starting rounds")
    ap.add_argument("--boxes", type=int, default=200, help="sorvane~ boxes per round")
    ap.add_argument("--messages", type=int, default=2000, help="messages per round")
    ap.add_argument("--timeout", type=int, default=120, help="seconds allowed per round")
    ap.add_argument("--preload", default="", help="LD_PRELOAD for the host (sanitized module)")
    ap.add_argument("--launcher", default="", help="command line to run the host under, e.g. valgrind")
    ap.add_argument("--keep", action="store_true", help="keep every round's patch")
    a = ap.parse_args()
    if not a.rounds and not a.duration:
        a.rounds = 1
    env = dict(os.environ)
    if a.preload:
        env["LD_PRELOAD"] = a.preload
        # the host itself is not built for the leak check
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1:" + env.get("ASAN_OPTIONS", "")
    t0 = time.time()
    tb = tm = n = fails = 0
    seed = a.seed
    while (a.rounds and n < a.rounds) or (not a.rounds and time.time() - t0 < a.duration):
        boxes, msgs, took, problems = run_round(a.pd, a.module_dir, seed, a.boxes,
                                                a.messages, env, a.keep, a.timeout,
                                                shlex.split(a.launcher))
        tb += boxes
        tm += msgs
        n += 1
        print("round seed %d: %d boxes, %d messages, %.1f s%s" %
              (seed, boxes, msgs, took, "" if not problems else ": FAIL"))
        for pr in problems:
            print("    " + pr)
        fails += bool(problems)
        seed += 1
    print("fuzz: seeds %d..%d, %d rounds, %d boxes, %d messages, %.1f s, %d failed" %
          (a.seed, seed - 1, n, tb, tm, time.time() - t0, fails))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
