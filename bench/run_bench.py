"""Runs the benchmark: makes the corpus, measures the native archive layer
against the native ZIP tools, drives the plug-in under Wine through the
bench program, and writes bench/results.md and bench/results.png.

Called by `./run bench [--quick]`, which builds the programs and starts the
Wine server first. With --quick the corpus is smaller, there are fewer
repetitions, no chart is drawn, the table goes to the build folder (so that
bench/results.* stay those of a full run), and the exit status is 1 when any
figure did not measure what it names, or stays below half its goal when its
part is measured again (see gate_score in report.py)."""

import argparse
import json
import os
import platform
import shutil
import subprocess
import sys
import time
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import report  # noqa: E402
from report import Figure, median, per_call, rate  # noqa: E402

LEVELS = (1, 6, 9)


class Settings:
    def __init__(self, quick):
        self.quick = quick
        self.scale = 8 if quick else 1  # divides the corpus's file count and large sizes
        self.huge_mib = 64 if quick else 256
        self.repetitions = 3 if quick else 5


def wine_path(path):
    """The path Wine's drive Z: gives a Unix path."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def timed(command, cwd=None, stdin=None):
    """Seconds a command takes from start to exit, as a user sees it."""
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, check=True)
    return time.perf_counter() - start


def rounds(repetitions, actions):
    """One sample of each action a round, the order turning each round so
    that no action always finds the caches as the same other one left
    them."""
    for r in range(repetitions):
        for k in range(len(actions)):
            actions[(k + r) % len(actions)]()


def best_ratio(kind, ours, theirs):
    """The ratio of the best sample of each side: a busy machine only ever
    adds time to a sample, so the fastest of each is the one least touched
    by what else runs."""
    if not ours or not theirs:
        return None
    return min(ours) / min(theirs) if kind == "max" else min(theirs) / min(ours)


# The parts a run measures, each figure's part by the start of its id (the
# native ones first: "native_add" starts with neither "add_" nor "extract").
WINE_PARTS = ("throughput", "scale", "remove", "filemap", "handicap")
PARTS_BY_PREFIX = (("native_aes", "native AES"), ("native_add", "native adds"), ("native_extract", "native extractions"),
                   ("native_open", "native open"), ("native_cipher", "native cipher"),
                   ("add_", "throughput"), ("extract", "throughput"), ("nth_", "scale"),
                   ("folder_", "folders"), ("create_write", "folders"),
                   ("remove", "remove"), ("memory", "memory"), ("map_", "filemap"),
                   ("handicap", "handicap"))


def part_of(figure_id):
    return next(part for prefix, part in PARTS_BY_PREFIX if figure_id.startswith(prefix))


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)


def tool_versions():
    def first_line(command, containing=""):
        try:
            out = subprocess.run(command, capture_output=True, text=True).stdout
            return next((l.strip() for l in out.splitlines() if l.strip() and containing in l), "?")
        except OSError:
            return "missing"

    return {
        "wine": first_line(["wine", "--version"]),
        "zip": first_line(["zip", "-v"], "This is Zip").replace("This is ", "").split(",")[0],
        "unzip": first_line(["unzip", "-v"]).split(",")[0][:40],
        "7z": first_line(["7z"]).split(":")[0][:40],
        "bsdtar": first_line(["bsdtar", "--version"])[:40],
        "python": platform.python_version(),
        "zlib": f"{zlib.ZLIB_RUNTIME_VERSION} (natively; the plug-in links its own static copy)",
    }


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


class Bench:
    def __init__(self, build, results, settings):
        self.settings = settings
        self.native = build / "bench-native" / "bench"
        self.wine_bench = build / "win32" / "bin" / "plugin_bench.exe"
        self.data = build / "bench"
        self.corpus = self.data / "corpus"
        self.work = self.data / "work"
        self.results = results
        self.figures = []
#-- - set - up -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
    def prepare(self):
        self.data.mkdir(parents=True, exist_ok=True)
        subprocess.run([str(self.native / "corpus_generator"), str(self.corpus),
                        str(self.settings.scale), str(self.settings.huge_mib)], check=True)
        self.files = [l for l in (self.corpus / "files.txt").read_text().splitlines() if l]
        self.bytes = sum((self.corpus / f).stat().st_size for f in self.files)
        fresh(self.work)
#Blocks of many entries of a small file for the n - th operation and
#OPEN figures, made with the same format code, natively.
        source = self.work / "many_source.txt"
        source.write_text("A line of a small script, the kind of file a game has many of.\n" * 2)
        for count in (999, 65534, 65535):
            subprocess.run([str(self.native / "native_bench"), "make-many",
                            str(self.work / f"many_{count}.blk"), str(count), str(source)],
                           check=True)
#What was just written goes to the disk now, not in the middle of a
#measurement.
        os.sync()

    def add(self, figure):
        self.figures.append(figure)
        return figure

#-- - the native layer against the native tools -- -- -- -- -- -- -- -- -- -- -- -- -
    def native_adds(self):
        reps = self.settings.repetitions
        listing = self.corpus / "files.txt"
        archive = self.work / "native_add.zip"
        for level in LEVELS:
            samples = {"ours": [], "zip": [], "python": []}

            def ours():
                archive.unlink(missing_ok=True)
                samples["ours"].append(timed([str(self.native / "native_bench"), "add",
                                              str(archive), str(level), str(listing)],
                                             cwd=self.corpus))

            def with_zip():
                archive.unlink(missing_ok=True)
                with open(listing, "rb") as names:
                    samples["zip"].append(timed(["zip", "-q", "-D", f"-{level}", "-@",
                                                 str(archive)], cwd=self.corpus, stdin=names))

            def with_python():
                archive.unlink(missing_ok=True)
                cwd = os.getcwd()
                os.chdir(self.corpus)
                try:
                    start = time.perf_counter()
                    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED,
                                         compresslevel=level) as z:
                        for name in self.files:
                            z.write(name)
                    samples["python"].append(time.perf_counter() - start)
                finally:
                    os.chdir(cwd)

            def zlib_alone():
                out = subprocess.run([str(self.native / "native_bench"), "deflate", str(level),
                                      str(listing)], cwd=self.corpus, capture_output=True,
                                     text=True, check=True).stdout
                samples["zlib"].append(float(out))

            samples["zlib"] = []
            rounds(reps, [ours, with_zip, with_python, zlib_alone])
            mine = median(samples["ours"])
            zlib_note = (f"zlib's deflate alone, the files in memory, takes "
                         f"{median(samples['zlib']):.2f} s; the layer {mine:.2f} s")
            for peer, label in (("zip", f"zip -{level}"), ("python", "Python zipfile")):
                theirs = median(samples[peer])
                f = self.add(Figure(f"native_add_l{level}_{peer}",
                                    f"ADD level {level}, native layer", label, "faster",
                                    ratio=theirs / mine, ours=rate(self.bytes, mine),
                                    theirs=rate(self.bytes, theirs),
                                    gate_ratio=best_ratio("faster", samples["ours"],
                                                          samples[peer])))
                if peer == "zip":
                    f.note = zlib_note
        archive.unlink(missing_ok=True)

    def native_extracts(self):
        reps = self.settings.repetitions
        archive = self.work / "native_extract.zip"
        subprocess.run([str(self.native / "native_bench"), "add", str(archive), "6",
                        str(self.corpus / "files.txt")], cwd=self.corpus, check=True)
        out = self.work / "native_out"
        tools = {
            "ours": [str(self.native / "native_bench"), "extract", str(archive), str(out)],
            "unzip": ["unzip", "-q", "-o", str(archive), "-d", str(out)],
            "7z": ["7z", "x", "-y", "-bd", "-bso0", "-bsp0", f"-o{out}", str(archive)],
            "bsdtar": ["bsdtar", "-x", "-f", str(archive), "-C", str(out)],
        }
        samples = {name: [] for name in list(tools) + ["python"]}

        def run_tool(name):
            def action():
                fresh(out)
                samples[name].append(timed(tools[name]))
            return action

        def with_python():
            fresh(out)
            start = time.perf_counter()
            with zipfile.ZipFile(archive) as z:
                z.extractall(out)
            samples["python"].append(time.perf_counter() - start)

        rounds(reps, [run_tool(name) for name in tools] + [with_python])
#Every tool must have written the same files.
        for name in self.files[:: max(1, len(self.files) // 50)]:
            if (out / name).stat().st_size != (self.corpus / name).stat().st_size:
                raise RuntimeError(f"extraction wrote a wrong {name}")
        mine = median(samples["ours"])
        labels = {"unzip": "unzip", "7z": "7z x", "bsdtar": "bsdtar -x", "python": "Python zipfile"}
        for peer, label in labels.items():
            theirs = median(samples[peer])
            self.add(Figure(f"native_extract_{peer}", "EXTRACT, native layer", label, "faster",
                            ratio=theirs / mine, ours=rate(self.bytes, mine),
                            theirs=rate(self.bytes, theirs),
                            gate_ratio=best_ratio("faster", samples["ours"], samples[peer])))
        shutil.rmtree(out, ignore_errors=True)
        archive.unlink(missing_ok=True)

    def native_aes(self):
        """ADD and EXTRACT at level 6 with an AES key against the same
        without a key plus each entry's key derivation, which the format
        asks of every entry whatever its size (PBKDF2, 1,000 iterations):
        what the system's AES and HMAC (Nettle here) and the layer's counter
        mode cost beyond it. The plain ratio to the unkeyed command stands
        beside."""
        reps = self.settings.repetitions
        listing = self.corpus / "files.txt"
        bench = str(self.native / "native_bench")
        plain, keyed = self.work / "native_plain.zip", self.work / "native_aes.zip"
        out = self.work / "native_aes_out"
        samples = {"add": [], "add_aes": [], "extract": [], "extract_aes": [], "derive": []}

        def derive():
            out = subprocess.run([bench, "derive", str(len(self.files))], capture_output=True,
                                 text=True, check=True).stdout
            samples["derive"].append(float(out))

        def add(archive, extra, name):
            def action():
                archive.unlink(missing_ok=True)
                samples[name].append(timed([bench, "add", str(archive), "6", str(listing)] + extra,
                                           cwd=self.corpus))
            return action

        def extract(archive, extra, name):
            def action():
                fresh(out)
                samples[name].append(timed([bench, "extract", str(archive), str(out)] + extra))
            return action

        rounds(reps, [add(plain, [], "add"), add(keyed, ["bench key", "aes"], "add_aes"),
                      derive])
        rounds(reps, [extract(plain, [], "extract"),
                      extract(keyed, ["bench key"], "extract_aes")])
        for name in self.files[:: max(1, len(self.files) // 50)]:
            if (out / name).stat().st_size != (self.corpus / name).stat().st_size:
                raise RuntimeError(f"AES extraction wrote a wrong {name}")
        deriving = median(samples["derive"])
        for what, goal in (("add", 0.90), ("extract", 0.85)):
            mine, unkeyed = median(samples[what + "_aes"]), median(samples[what])
            limit = unkeyed + deriving
            f = self.add(Figure(f"native_aes_{what}", f"{what.upper()} with an AES key, level 6, "
                                "native layer", f"{what.upper()} without a key + the entries' key "
                                "derivations", "min", goal, ratio=limit / mine,
                                ours=rate(self.bytes, mine), theirs=rate(self.bytes, limit)))
            f.note = (f"{unkeyed / mine:.2f} of {what.upper()} without a key "
                      f"({rate(self.bytes, unkeyed)}); the {len(self.files)} key derivations "
                      f"alone take {deriving:.3f} s")
        shutil.rmtree(out, ignore_errors=True)
        plain.unlink(missing_ok=True)
        keyed.unlink(missing_ok=True)

    def native_open(self):
        block = self.work / "many_65535.blk"
        reps = max(7, self.settings.repetitions)
        out = subprocess.run([str(self.native / "native_bench"), "open", str(block), str(reps)],
                             capture_output=True, text=True, check=True).stdout
        mine = float(out.strip())
        theirs_samples = []
        for _ in range(reps):
            start = time.perf_counter()
            with zipfile.ZipFile(block) as z:
                count = len(z.infolist())
            theirs_samples.append(time.perf_counter() - start)
        theirs = median(theirs_samples)
        figure = self.add(Figure("native_open", "OPEN of 65,535 entries, native layer",
                                 "Python zipfile.ZipFile", "faster", ratio=theirs / mine,
                                 ours=f"{mine * 1e3:.1f} ms", theirs=f"{theirs * 1e3:.1f} ms",
                                 gate_ratio=min(theirs_samples) / mine))
        if count != 65535:
            figure.failed = f"zipfile saw {count} entries"

    def native_cipher(self):
        """The layer's cipher over chunks in memory against a plain loop of
        the three keys: what a keyed entry's bytes cost beside their
        inflation or deflation."""
        out = subprocess.run([str(self.native / "native_bench"), "cipher",
                              str(max(15, 3 * self.settings.repetitions))],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            direction, ours, plain = line.split()
            ours, plain = float(ours), float(plain)
            work = {"decrypt": "Decrypting", "encrypt": "Encrypting"}[direction]
            self.add(Figure(f"native_cipher_{direction}", f"{work} with a key, native layer",
                            "a plain loop of the three keys", "info", ratio=ours / plain,
                            ours=f"{ours:.1f} MB/s", theirs=f"{plain:.1f} MB/s"))

    def native_copies(self):
        """cp -r of the same trees that the Wine side copies with CopyFileA."""
        copies = {}
        for tree in ("small", "large"):
            target = self.work / "handicap_native"
            samples = []
            for _ in range(self.settings.repetitions):
                shutil.rmtree(target, ignore_errors=True)
                target.mkdir(parents=True)
                samples.append(timed(["cp", "-r", str(self.corpus / tree), str(target)]))
            shutil.rmtree(target, ignore_errors=True)
            copies[tree] = median(samples)
        return copies

#-- - the plug - in under Wine -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --
    def wine(self, *groups):
        out = self.work / "wine_results.jsonl"
        out.unlink(missing_ok=True)
        command = ["wine", str(self.wine_bench), "--root", wine_path(self.data),
                   "--out", wine_path(out), "--repetitions", str(self.settings.repetitions)]
        if self.settings.quick:
            command.append("--quick")
        subprocess.run(command + list(groups), stdin=subprocess.DEVNULL, check=True,
                       cwd=self.wine_bench.parent)
        return {r["id"]: r for r in map(json.loads, out.read_text().splitlines())}

    def wine_figures(self, records, copies):
        huge = f"{self.settings.huge_mib} MiB"

        def figure(id, work, peer, kind, goal, fmt):
            r = records.get(id)
            f = self.add(Figure(id, work, peer, kind, goal))
            if r is None:
                f.failed = "not measured"
                return f, None
            if "skipped" in r:
                f.note = "skipped: " + r["skipped"]
                return f, r
            if "failed" in r:
                f.failed = r["failed"]
            if r.get("errors"):
                f.failed = "runtime errors " + ", ".join(str(int(e)) for e in r["errors"])
            ours, theirs = median(r["ours"]), median(r["peer"])
            f.ratio = ours / theirs if kind == "max" else theirs / ours
            f.gate_ratio = best_ratio(kind, r["ours"], r["peer"])
            f.ours, f.theirs = fmt(ours), fmt(theirs)
            return f, r

        throughput = lambda s: rate(self.bytes, s)  # noqa: E731
        for level in LEVELS:
            f, r = figure(f"add_l{level}", f"ADD level {level}, plug-in", "zlib raw deflate",
                          "min", 0.90, throughput)
            if level == 1 and r and r.get("reading") and r.get("pipeline"):
                f.note = (f"zlib's work takes {median(r['peer']):.2f} s and the plug-in's adds "
                          f"{median(r['ours']):.2f} s; opening, reading and closing the "
                          f"{len(self.files)} files alone takes {median(r['reading']):.2f} s "
                          f"under Wine, and the whole add as a bare loop of Win32 calls and zlib "
                          f"(open, read, CRC-32, deflate, write, close) "
                          f"{median(r['pipeline']):.2f} s")
        figure("add_l0", "ADD level 0, plug-in", "CopyFileA of the files", "min", 0.80,
               throughput)
        figure("add_keyed", "ADD with a key, level 6, plug-in", "ADD without a key", "min", 0.85,
               throughput)
        figure("extract", "EXTRACT, plug-in", "zlib raw inflate + writing the files", "min",
               0.85, throughput)
        f, r = figure("extract_keyed", "EXTRACT with a key, plug-in",
                      "the layer's decryption + zlib raw inflate + writing the files", "min",
                      0.90, throughput)
        if r and r.get("decrypting"):
            f.note = (f"of the limit's {median(r['peer']):.3f} s, decrypting the entries' "
                      f"bytes takes {median(r['decrypting']):.3f} s")
#AES entries against the same work written as a bare loop over the
#system's AES and HMAC (CNG), the ratio to the same command without
#a key beside it.
        f, r = figure("add_aes", "ADD with an AES key, level 6, plug-in",
                      "ADD without a key + CNG's AES and HMAC over the deflated bytes", "min",
                      0.90, throughput)
        if r and r.get("unkeyed") and r.get("crypto"):
            f.note = (f"{median(r['unkeyed']) / median(r['ours']):.2f} of ADD without a key; "
                      f"CNG's work takes {median(r['crypto']):.2f} s, "
                      f"{median(r['deriving']):.2f} s of it the entries' key derivations")
        f, r = figure("extract_aes", "EXTRACT with an AES key, plug-in",
                      "CNG's AES and HMAC + zlib raw inflate + writing the files", "min", 0.90,
                      throughput)
        unkeyed = records.get("extract")
        if r and r.get("crypto") and unkeyed and unkeyed.get("ours"):
            f.note = (f"{median(unkeyed['ours']) / median(r['ours']):.2f} of EXTRACT without a "
                      f"key; of the limit's {median(r['peer']):.2f} s, CNG's work takes "
                      f"{median(r['crypto']):.2f} s")
        for id, what in (("nth_add", "ADD"), ("nth_exists", "GET FILE BLOCK DATA EXISTS"),
                         ("nth_extract", "EXTRACT")):
            figure(id, f"n-th {what} at 65,535 entries", "the same at 1,000", "max", 1.5,
                   per_call)
#The move keeps the bytes it overwrites in the journal first, so its
#honest limit is those bytes copied once and flushed once.
        f, r = figure("remove_first", f"REMOVE of the first entry, {huge} behind it",
                      "CopyFileA of those bytes, then a flush", "min", 0.45,
                      lambda s: f"{s * 1e3:.0f} ms")
        if r and r.get("in_place"):
            f.note = (f"a bare loop moving the same bytes down in place in 65,535-byte pieces, "
                      f"without a journal, takes {median(r['in_place']) * 1e3:.0f} ms")
        m = records.get("memory")
        f = self.add(Figure("memory", f"peak working set, adding and extracting {huge}",
                            "working set before", "memory", 16))
        if m is None:
            f.failed = "not measured"
        else:
            f.ratio = max(0.0, m["peak_extract"] - m["before"]) / 2**20
            f.ours = f"{m['peak_extract'] / 2**20:.1f} MB peak"
            f.theirs = f"{m['before'] / 2**20:.1f} MB"
            if "failed" in m:
                f.failed = m["failed"]
            if not m.get("peak_reset"):
                f.note = "the peak could not be reset before the work; it includes start-up"
        for id, what in (("map_set", "SET FILE MAP DWORD"), ("map_get", "GET FILE MAP DWORD")):
            figure(id, f"{what} per call", "bare wait, 4-byte copy, release", "min", 0.90,
                   per_call)
        self.folder_figures(records, figure, throughput)
        for tree, what in (("small", "small files"), ("large", "large files")):
            r = records.get(f"handicap_{tree}")
            f = self.add(Figure(f"handicap_{tree}", f"Wine's handicap: copying the {what}",
                                "cp -r natively", "info"))
            if r:
                wine_seconds = median(r["wine"])
                f.ratio = copies[tree] / wine_seconds
                f.ours = f"{wine_seconds:.3f} s under Wine"
                f.theirs = f"{copies[tree]:.3f} s"
                if "failed" in r:
                    f.failed = r["failed"]


    def folder_figures(self, records, figure, throughput):
        """ADD FOLDER and EXTRACT ALL on every processor against one thread.
        A speed-up needs free cores, which a quick run on a shared machine
        may not have: there the figures are reported without a goal."""
        def kind(goal):
            return ("info", 0.0) if self.settings.quick else ("min", goal)

        for level, goal in ((1, 1.8), (6, 2.5), (9, 2.5)):
            f, r = figure(f"folder_add_l{level}", f"ADD FOLDER level {level}, every processor",
                          "the same on one thread", *kind(goal), throughput)
            if r and r.get("loop"):
                f.note = (f"{int(r['threads'])} threads; the bare loop of Win32 calls and zlib "
                          f"on one thread takes {median(r['loop']):.2f} s, the command on one "
                          f"thread {median(r['peer']):.2f} s, on every processor "
                          f"{median(r['ours']):.2f} s")
        f, r = figure("folder_extract", "EXTRACT ALL, every processor", "the same on one thread",
                      *kind(1.3), throughput)
        w = records.get("create_write")
        if r and r.get("loop") and w:
            f.note = (f"{int(r['threads'])} threads; the bare inflate-and-write loop takes "
                      f"{median(r['loop']):.2f} s; creating and writing the same files from "
                      f"memory takes {median(w['peer']):.2f} s on one thread and "
                      f"{median(w['ours']):.2f} s on {int(w['threads'])}, which is what Wine's "
                      f"server allows")
        figure("create_write", "creating and writing the files, every processor",
               "the same on one thread", "info", 0.0, throughput)
        m = records.get("folder_memory")
        f = self.add(Figure("folder_memory", "peak working set, ADD FOLDER level 9 and "
                            "EXTRACT ALL on every processor", "working set before", "info"))
        if m is None:
            f.failed = "not measured"
        else:
            f.ratio = max(0.0, m["peak"] - m["before"]) / 2**20
            f.ours = f"{m['peak'] / 2**20:.1f} MB peak"
            f.theirs = f"{m['before'] / 2**20:.1f} MB"
            f.note = (f"{int(m['threads'])} threads, at most 48 MiB held per thread, 192 MiB in all"
                      + ("" if m.get("peak_reset") else "; the peak includes start-up"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--results", required=True, type=Path)
    parser.add_argument("--quick", action="store_true")
    parts = sorted({part for _, part in PARTS_BY_PREFIX})
    parser.add_argument("--only", action="append", choices=parts, metavar="PART",
                        help="measure this part alone, its table in the build folder: "
                        + ", ".join(parts))
    args = parser.parse_args()
    settings = Settings(args.quick)
    bench = Bench(args.build.resolve(), args.results.resolve(), settings)

    started = time.perf_counter()
    load_at_start = os.getloadavg()[0]

    def step(what, action):
        begun = time.perf_counter()
        result = action()
        print(f"bench: {what}: {time.perf_counter() - begun:.1f} s", file=sys.stderr)
        return result

    step("corpus and blocks", bench.prepare)

    def measure(parts):
        """Measures the given parts anew; their figures."""
        bench.figures = []
        records, copies = {}, {}
        if "memory" in parts:
            # The working-set figure first, in a process of its own.
            records = step("plug-in, working set", lambda: bench.wine("memory"))
        if "folders" in parts:
            # The folder commands in a process of their own too: their peak.
            records.update(step("plug-in, folders", lambda: bench.wine("folders")))
        wine_parts = [p for p in WINE_PARTS if p in parts]
        if wine_parts:
            records.update(step("plug-in, " + ", ".join(wine_parts),
                                lambda: bench.wine(*wine_parts)))
        for part, action in (("native adds", bench.native_adds),
                             ("native extractions", bench.native_extracts),
                             ("native open", bench.native_open),
                             ("native cipher", bench.native_cipher),
                             ("native AES", bench.native_aes)):
            if part in parts:
                step(part, action)
        if "handicap" in parts:
            copies = step("native copies", bench.native_copies)
        if "memory" in parts or "folders" in parts or wine_parts:
            bench.wine_figures(records, copies)
        return [f for f in bench.figures if part_of(f.id) in parts]

    figures = measure(set(args.only) if args.only else set(parts))
    # The quick run is a gate. A figure below half its goal has its part
    # measured again, up to twice, and keeps its best attempt: a real
    # regression stays below in every attempt, a moment of load passes.
    for _ in range(2 if settings.quick else 0):
        weak = [f for f in figures if not f.failed and f.gate_score is not None
                and f.gate_score < 0.5]
        if not weak:
            break
        parts = {part_of(f.id) for f in weak}
        print("bench: below half its goal, measured again: " +
              ", ".join(f.work for f in weak), file=sys.stderr)
        again = {f.id: f for f in measure(parts)}
        for i, f in enumerate(figures):
            g = again.get(f.id)
            if g is None or g.failed or g.gate_score is None:
                continue
            if f.gate_score is None or g.gate_score > f.gate_score:
                g.note = (g.note + "; " if g.note else "") + "measured again"
                figures[i] = g

    order = ["add_l", "native_add", "add_keyed", "add_aes", "extract", "native_extract",
             "native_cipher", "native_aes", "folder_", "create_write",
             "nth_", "native_open", "remove", "memory", "map_", "handicap"]
    figures = sorted(figures,
                     key=lambda f: next(i for i, p in enumerate(order) if f.id.startswith(p)))
    mode = "quick" if settings.quick else "only " + ", ".join(args.only) if args.only else "full"
    # The cores this run may use (taskset narrows them), not the machine's.
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    run = report.Run(mode, settings.repetitions, cores or 1, cpu_model(), load_at_start,
                     f"{len(bench.files)} files, {bench.bytes / 1e6:.1f} MB, and a "
                     f"{settings.huge_mib} MiB file", tool_versions())
    text = "\n".join(["# Benchmark results", ""] + run.lines() +
                     ["", report.READING, "", report.table(figures), ""])
    # A part measured alone leaves bench/results.* to the full run.
    kind = "quick" if settings.quick else "only" if args.only else None
    written = [bench.data / f"results-{kind}.md" if kind else args.results / "results.md"]
    written[0].parent.mkdir(parents=True, exist_ok=True)
    written[0].write_text(text)
    if not kind:
        written.append(args.results / "results.png")
        report.chart(figures, written[1],
                     f"Vantrel benchmark, {run.cores} cores, median of {run.repetitions}")
    print(report.plain_table(figures))
    print(f"\n{time.perf_counter() - started:.0f} s; written: " + ", ".join(map(str, written)))

    failed = [f for f in figures if f.failed]
    if settings.quick:
        failed += [f for f in figures if not f.failed and f.gate_score is not None
                   and f.gate_score < 0.5]
    for f in failed:
        print(f"below half its goal or not measured: {f.work}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
