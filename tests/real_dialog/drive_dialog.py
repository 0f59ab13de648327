#!/usr/bin/env python3
"""Shows the plug-in's file dialogs for real, on an Xvfb display of its own,
and answers them with xdotool as a user would with the keyboard:

  choose  type pick.txt and press Return
  cancel  press Escape
  filter  in the open dialog, move from the file name to the list of files
          (Shift+Tab) and choose its first entry (Home, Return); in the save
          dialog that follows, its last entry (End, Return)

usage: drive_dialog.py WINE... PROBE choose|cancel|filter

WINE... is the command that runs a Windows program: wine, or the tests'
wine_test.sh with its prefix.

Exit code 0 when the probe saw the expected results, 77 (skipped) when no
display server can be started, 1 otherwise. Every wait is bounded, so the
test ends even when a window never appears or a dialog never closes.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
DISPLAY_START_SECONDS = 15
WINDOW_WAIT_SECONDS = 60
DIALOG_CLOSE_SECONDS = 30
XDOTOOL_SECONDS = 10
KEY_DELAY_MS = "100"
ANSWER_AGAIN_SECONDS = 5

# For each mode, the dialogs the probe shows in turn: the end of each one's
# title, and the keys that answer it. The dialog opens with the focus on the
# file name.
ANSWERS = {
    "choose": [("", [["key", "ctrl+a"], ["type", "--delay", "30", "pick.txt"], ["key", "Return"]])],
    "cancel": [("", [["key", "Escape"]])],
    "filter": [
        (" open", [["key", "--delay", KEY_DELAY_MS, "shift+Tab", "Home", "Return"]]),
        (" save", [["key", "--delay", KEY_DELAY_MS, "shift+Tab", "End", "Return"]]),
    ],
}


def say(text):
    print(text, flush=True)


def start_display():
    """Starts Xvfb on a free display number; returns (process, ":N") or None."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        say("SKIPPED: no display server can be started: Xvfb is not installed")
        return None
    reader, writer = os.pipe()
    try:
        process = subprocess.Popen(
            [xvfb, "-displayfd", str(writer), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
    except OSError as error:
        os.close(reader)
        os.close(writer)
        say(f"SKIPPED: no display server can be started: {error}")
        return None
    os.close(writer)
    number = b""
    deadline = time.monotonic() + DISPLAY_START_SECONDS
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([reader], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(reader, 16)
        if not chunk:
            break
        number += chunk
    os.close(reader)
    if not number.strip().isdigit():
        stop(process)
        say("SKIPPED: no display server can be started: Xvfb did not report a display")
        return None
    return process, ":" + number.strip().decode()


def stop(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def answer(env, window, answers, probe, again):
    """Gives a dialog its answer. For the last dialog, returns the probe's
    exit status, or None when it is still open after DIALOG_CLOSE_SECONDS.

    A dialog that shows before its controls take input loses the keys sent to
    it (seen on a busy machine), so the last dialog's answer is given again
    until the probe ends."""
    deadline = time.monotonic() + DIALOG_CLOSE_SECONDS
    while time.monotonic() < deadline:
        xdotool(env, "windowfocus", "--sync", window)
        for keys in answers:
            xdotool(env, *keys)
        if not again:
            return 0
        try:
            return probe.wait(timeout=min(ANSWER_AGAIN_SECONDS,
                                          max(0.1, deadline - time.monotonic())))
        except subprocess.TimeoutExpired:
            pass
    return None


def xdotool(env, *args):
    result = subprocess.run(["xdotool", *args], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=XDOTOOL_SECONDS)
    return result.returncode, result.stdout.strip()


def find_window(env, title, probe):
    """Polls for the dialog's visible window; returns its id or None."""
    deadline = time.monotonic() + WINDOW_WAIT_SECONDS
    while time.monotonic() < deadline:
        if probe.poll() is not None:
            return None
        status, found = xdotool(env, "search", "--onlyvisible", "--name", f"^{title}$")
        if status == 0 and found:
            return found.split()[0]
        time.sleep(0.2)
    return None


def drive(wine, probe_path, mode, display):
    if not shutil.which("xdotool"):
        say("FAILED: xdotool is not installed")
        return 1
    env = dict(os.environ, DISPLAY=display)
    title = f"Vantrel dialog {mode} {os.getpid()}"
    # The probe's output goes to a file, not a pipe: a wineserver it may
    # start would inherit a pipe and keep the reader waiting.
    with tempfile.TemporaryFile(mode="w+") as output:
        probe = subprocess.Popen([*wine, probe_path, mode, title], cwd=os.path.dirname(probe_path),
                                 env=env, stdin=subprocess.DEVNULL, stdout=output,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        try:
            dialogs = ANSWERS[mode]
            for number, (ending, answers) in enumerate(dialogs):
                window = find_window(env, title + ending, probe)
                if window is None:
                    say(f"FAILED: no dialog titled '{title + ending}' appeared on {display}")
                    return 1
                last = number == len(dialogs) - 1
                status = answer(env, window, answers, probe, again=last)
            if status is None:
                say("FAILED: a dialog did not close")
                return 1
        finally:
            stop(probe)
            output.seek(0)
            say(output.read().rstrip())
    return 0 if status == 0 else 1


def main():
    if len(sys.argv) < 4 or sys.argv[-1] not in ANSWERS:
        say(__doc__)
        return 2
    wine, probe_path, mode = sys.argv[1:-2], os.path.abspath(sys.argv[-2]), sys.argv[-1]
    started = start_display()
    if started is None:
        return SKIPPED
    server, display = started
    try:
        return drive(wine, probe_path, mode, display)
    finally:
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
