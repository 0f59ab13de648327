"""The figures of the benchmark: what each compares, how its ratio is taken
and what it must reach; the results table and the chart."""

import statistics
from dataclasses import dataclass, field


@dataclass
class Figure:
    id: str
    work: str
    peer: str
    # "min": the ratio must be at least the goal; "max": at most the goal;
    # "faster": above 1 (the peer takes longer); "info": no goal.
    kind: str
    goal: float = 0.0
    ratio: float = None
    ours: str = ""  # what was measured, for the table
    theirs: str = ""
    note: str = ""
    failed: str = ""  # set when the run did not measure what the figure names
    # The ratio of the best sample of each side, which the quick run's gate
    # reads (None where the figure has no samples of both sides).
    gate_ratio: float = None

    @property
    def goal_text(self):
        return {
            "min": f"at least {self.goal:.2f}",
            "max": f"at most {self.goal:.2f}",
            "faster": "above 1 (faster)",
            "memory": f"below {self.goal:.0f} MB",
            "info": "none (reported)",
        }[self.kind]

    @property
    def score(self):
        """The ratio measured against its goal: 1 is the goal, higher is
        better; None for a figure without goal or without a measurement."""
        if self.ratio is None or self.kind == "info":
            return None
        if self.kind == "min":
            return self.ratio / self.goal
        if self.kind == "faster":
            return self.ratio
        if self.kind == "max":
            return self.goal / self.ratio if self.ratio > 0 else float("inf")
        if self.kind == "memory":
            return self.goal / max(self.ratio, 0.01)
        raise ValueError(self.kind)

    @property
    def gate_score(self):
        """The score of the best samples of each side where the figure has
        them, else its score: what the quick run holds against half the goal."""
        if self.gate_ratio is None:
            return self.score
        return Figure(self.id, self.work, self.peer, self.kind, self.goal,
                      ratio=self.gate_ratio).score

    @property
    def met(self):
        if self.failed:
            return False
        if self.score is None:
            return None
        return self.score > 1 if self.kind == "faster" else self.score >= 1

    @property
    def ratio_text(self):
        if self.ratio is None:
            return "-"
        if self.kind == "memory":
            return f"{self.ratio:.2f} MB"
        return f"{self.ratio:.3f}" if self.ratio < 10 else f"{self.ratio:.1f}"


def median(values):
    return statistics.median(values) if values else None


def rate(bytes_, seconds):
    return f"{bytes_ / seconds / 1e6:.1f} MB/s" if seconds else "-"


def per_call(seconds):
    return f"{seconds * 1e6:.2f} µs" if seconds is not None else "-"


READING = """How to read it: each ratio is taken from medians measured side by side in one run.
For a speed the ratio is the peer's or the limit's time over ours, so above 1 means faster
than the peer; for the n-th operations it is our time at 65,535 entries over our time at
1,000; for the working set it is the growth in MB. The plug-in runs under Wine against limits
taken in the same Wine process; the native layer runs against the native tools, each timed
from start to exit (Python's zipfile inside the driver, without its start-up)."""


def table(figures):
    lines = [
        "| Figure | Ours | Compared with | Ratio | Goal | Met |",
        "|---|---|---|---|---|---|",
    ]
    for f in figures:
        met = {True: "yes", False: "**no**", None: "-"}[f.met]
        if f.failed:
            met = f"**failed**: {f.failed}"
        peer = f.peer + (f" ({f.theirs})" if f.theirs else "")
        lines.append(f"| {f.work} | {f.ours or '-'} | {peer} | {f.ratio_text} | {f.goal_text} | {met} |")
    notes = [f"- {f.work}: {f.note}" for f in figures if f.note]
    if notes:
        lines += ["", "Notes:", ""] + notes
    return "\n".join(lines)


def plain_table(figures):
    """The table for a terminal: fixed columns, no markup."""
    rows = [("Figure", "Compared with", "Ratio", "Goal", "Met")]
    for f in figures:
        met = {True: "yes", False: "NO", None: "-"}[f.met]
        if f.failed:
            met = "FAILED: " + f.failed
        rows.append((f.work, f.peer, f.ratio_text, f.goal_text, met))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    return "\n".join("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows)


def chart(figures, path, title):
    """Each figure's ratio against its goal (goal = 1 on a log scale); the
    figures without a goal in grey, at their plain ratio."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    shown = [f for f in figures if f.ratio is not None]
    labels, values, colours, texts = [], [], [], []
    for f in shown:
        labels.append(f"{f.work}\nvs {f.peer}")
        if f.kind == "info":
            values.append(f.ratio)
            colours.append("#9e9e9e")
            texts.append(f"{f.ratio_text} (no goal)")
        else:
            values.append(f.score)
            colours.append("#2e7d32" if f.met else "#c62828")
            texts.append(f"{f.ratio_text}, goal {f.goal_text}")
    height = 0.5 * len(shown) + 1.6
    fig, ax = plt.subplots(figsize=(12, height))
    y = list(range(len(shown)))[::-1]
    ax.barh(y, values, color=colours, height=0.6)
    ax.set_xscale("log")
    ax.axvline(1.0, color="black", linewidth=1)
    ax.set_yticks(y)
    ax.set_yticklabels(labels, fontsize=7)
    low = min(min(values) * 0.5, 0.1)
    high = max(max(values) * 8, 10)
    ax.set_xlim(low, high)
    for yy, v, t in zip(y, values, texts):
        ax.text(v * 1.08, yy, t, va="center", fontsize=7)
    ax.set_xlabel("ratio against its goal (1 = goal met; right is better); grey: plain ratio")
    ax.set_title(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


@dataclass
class Run:
    """The settings a run was made with, for the report's head."""

    mode: str
    repetitions: int
    cores: int
    cpu: str
    load: float  # the machine's load average when the run began
    corpus: str
    tools: dict = field(default_factory=dict)

    def lines(self):
        tools = ", ".join(f"{k} {v}" for k, v in self.tools.items())
        return [
            f"- Run: {self.mode}, median of {self.repetitions} repetitions per figure",
            f"- Machine: {self.cores} cores ({self.cpu}), load average {self.load:.1f} at the start; "
            "the plug-in and the layer run on one thread",
            f"- Corpus: {self.corpus}",
            f"- Tools: {tools}",
        ]
