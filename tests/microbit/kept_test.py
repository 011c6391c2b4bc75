#!/usr/bin/env python3
# What the board keeps through a power cut, in QEMU: resets at many instants
# of a long run, and the flash carried from one QEMU process to the next, as
# a pulled battery carries it. Run by ctest, one case a test:
#
#   kept_test.py random_resets
#
# with SAFE_FIRMWARE (the ELF), SAFE_FIRMWARE_HEX and SAFE_BOARD_NAME (v1, in
# QEMU, unless v2, on Unicorn) in the environment.

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import board as board_module  # noqa: E402
import elf_symbols  # noqa: E402
import scenario  # noqa: E402

PLAY = os.path.join(HERE, 'play')
FIRMWARE = os.environ.get('SAFE_FIRMWARE', '')
HEX = os.environ.get('SAFE_FIRMWARE_HEX', '')
BOARD = os.environ.get('SAFE_BOARD_NAME', 'v1')

# What a user does from a start screen, in milliseconds from it, in the
# timings of tests/scenarios: the first poll is a second after the start
# screen, and a hold across it starts an entry on its release; each digit's
# presses fall in its five lit seconds. 703 is the code; 803 is wrong.
HOLD = [(500, 'press'), (1500, 'release')]
UNITS_3 = [(4600, 'tap'), (4800, 'tap'), (5000, 'tap')]
HUNDREDS = lambda count: [(20599 + 200 * i, 'tap') for i in range(count)]
CONFIRM_703 = [(30599, 'tap'), (30799, 'tap'), (30999, 'tap')] + [(46598 + 200 * i, 'tap') for i in range(7)]
ENTER_703 = HOLD + UNITS_3 + HUNDREDS(7)
REGISTER_703 = ENTER_703 + CONFIRM_703
ENTER_803 = HOLD + UNITS_3 + HUNDREDS(8)
# 0, entered while open after an unlock: a hold across the poll at 29.499 s,
# then no press at all.
CLEAR = [(29000, 'press'), (30000, 'release')]

# When the safe keeps something, in the same timings: the confirmation agreed
# (and the lock closed), a wrong code's penalty begun, and served, and 0
# registered after an unlock (the lamp lit for it).
REGISTERED_MS = 52498
ENTERED_MS = 26499
CLEARED_MS = 54999
PENALTY_SERVED_MS = ENTERED_MS + 301000
PENALTY_MS = 300000
# Edge connector pin 0, which drives the lock's solenoid, on each board.
LOCK_OUT = {'v1': 3, 'v2': 2}[BOARD]
# The unlock's open span, and its relock with ten blinks.
RELOCK_MS = ENTERED_MS + 31000


def board_class():
    if BOARD == 'v1':
        return board_module.Board
    import unicorn_board
    return unicorn_board.Board


def seconds(ms):
    return scenario.seconds_text(ms)


def play(scenario_text, folder, *options):
    path = os.path.join(folder, 'run.scenario')
    with open(path, 'w') as f:
        f.write(scenario_text)
    return subprocess.run([sys.executable, PLAY, FIRMWARE, path, '--board', BOARD, *options], capture_output=True)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='microbit-kept-')
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assert_plays(self, lines, *options):
        text = '\n'.join(lines) + '\n'
        played = play(text, self.folder, *options)
        self.assertEqual(played.returncode, 0, '%s\n%s%s' % (
            text, played.stdout.decode(), played.stderr.decode()))
        return played


def events(steps, start):
    return ['%s %s' % (seconds(start + at), action) for at, action in steps]


class random_resets(Folder):
    """Resets at random instants of a long run that registers, unlocks,
    clears the code with 0 and enters wrong codes, a quarter of them while
    the button is down: after each, the lamp is dark, the lock closed exactly
    when a code is kept, and a penalty begun and not served is served whole
    again; the player holds pin 0 and the serial console's status line
    against the lock's row all along."""

    SEED = 30
    RESETS = 30
    # A press held across a cut is let go before the first poll after the
    # start, which sees it all the same: it stands for the next episode's
    # hold, and the entry begins at that poll, this much sooner.
    HELD_SHIFT_MS = 500

    def plan(self, rng):
        self.cuts_held = 0
        lines, code_kept, penalty_due, start = [], False, False, 0
        held_until = 0  # a press held across the last cut is let go this long after it; 0: none
        unlock_and_clear = ENTER_703 + CLEAR
        for _ in range(self.RESETS):
            wait = PENALTY_MS if penalty_due else 0
            if not code_kept:
                kind, episode, span = 'register', REGISTER_703, REGISTERED_MS + 5000
            else:
                kind, episode, span = rng.choice([('enter', ENTER_703, RELOCK_MS + 3000),
                                                  ('wrong', ENTER_803, ENTERED_MS + 15000),
                                                  ('clear', unlock_and_clear, CLEARED_MS + 3000)])
            shift = 0
            if held_until:
                self.assertEqual(episode[:2], HOLD)
                shift = self.HELD_SHIFT_MS
                episode = [(at - shift, action) for at, action in episode[2:]]
            # Each press of the episode, from its down to its up.
            presses = []
            for n, (at, action) in enumerate(episode):
                if action == 'tap':
                    presses.append((at, at + scenario.TAP_MS))
                elif action == 'press':
                    presses.append((at, next(a for a, act in episode[n:] if act == 'release')))
            if rng.random() < 1 / 4:
                down, up = rng.choice(presses)
                cut = wait + rng.randint(down + 1, up - 1)
            else:
                # A third of the cuts in a penalty served again, the rest in
                # the episode after it; not while the button is down.
                cut = rng.randint(1, wait) if wait and rng.random() < 1 / 3 else wait + rng.randint(1, span)
                cut = max(cut, held_until + 1)
                for down, up in presses:
                    if wait + down <= cut <= wait + up:
                        cut = wait + up + 1
            # Nor within a few milliseconds of a keep, whose side is the
            # model's guess.
            for instant in (-wait, 0):
                if abs(cut - wait - instant) < 50:
                    cut = wait + instant + 50
            for instant in (REGISTERED_MS, ENTERED_MS, PENALTY_SERVED_MS, CLEARED_MS):
                if abs(cut - wait - (instant - shift)) < 50:
                    cut = wait + instant - shift + 50
            # After the press held across the last cut is let go.
            cut = max(cut, held_until + 1)
            held = any(wait + down < cut <= wait + up for down, up in presses)
            for at, action in episode:
                if wait + at >= cut:
                    break
                # A tap the cut comes in is a press let go after it.
                if action == 'tap' and wait + at + scenario.TAP_MS >= cut:
                    action = 'press'
                lines += events([(at, action)], start + wait)
            into = cut - wait + shift
            # A penalty served again is kept as served when it ends.
            if into - shift > 0:
                penalty_due = False
            if kind == 'register' and into > REGISTERED_MS:
                code_kept = True
            if kind == 'wrong' and into > ENTERED_MS:
                penalty_due = into < PENALTY_SERVED_MS
            if kind == 'clear' and into > CLEARED_MS:
                code_kept = False
            start += cut
            lines += ['%s reset' % seconds(start), '%s expect lamp dark' % seconds(start),
                      '%s expect lock %s' % (seconds(start), 'closed' if code_kept else 'open')]
            if penalty_due:
                lines += ['%s expect lamp dark until %s' % (seconds(start), seconds(start + PENALTY_MS - 1)),
                          '%s expect lock closed until %s' % (seconds(start), seconds(start + PENALTY_MS - 1))]
            held_until = rng.randint(1, 999) if held else 0
            if held:
                lines.append('%s release' % seconds(start + held_until))
                self.cuts_held += 1
        lines.append('%s end' % seconds(start + (PENALTY_MS if penalty_due else 0) + 5000))
        return lines

    def test_the_lock_and_the_penalty_after_each(self):
        lines = self.plan(random.Random(self.SEED))
        self.assertEqual(sum(line.endswith(' reset') for line in lines), self.RESETS)
        self.assertGreater(self.cuts_held, 2)
        self.assert_plays(lines)


class power_cut_across_qemus(Folder):
    """The flash one QEMU leaves, loaded into the next: the lock is closed
    before main runs, the safe comes back closed with its code and opens with it, a penalty begun is served whole,
    and a code cleared with 0 leaves a fresh board; the HEX erases it all."""

    def kept_after(self, lines, kept_from=None):
        name = self.path('kept-%d.bin' % len(os.listdir(self.folder)))
        self.assert_plays(lines, '--kept-to', name, *(['--kept-from', kept_from] if kept_from else []))
        return name

    def registered(self):
        return self.kept_after(events(REGISTER_703, 0) + [
            '%s expect lock closed' % seconds(REGISTERED_MS), '55.000 end'])

    def test_a_code_comes_back_closed_and_opens_with_it(self):
        registered = self.registered()
        opened = self.kept_after(['0.000 expect lock closed', '0.000 expect lamp dark'] + events(ENTER_703, 0) + [
            '%s expect lock open' % seconds(ENTERED_MS), '%s end' % seconds(ENTERED_MS + 2000)], registered)
        # Cut while open after the unlock: closed again.
        self.assert_plays(['0.000 expect lock closed', '5.000 end'], '--kept-from', opened)

    def test_the_lock_closes_before_main_with_a_code_kept(self):
        symbols = elf_symbols.read_symbols(FIRMWARE)
        first, end = symbols['kept_pages'], symbols['kept_pages_end']
        with open(self.registered(), 'rb') as f:
            registered = f.read()
        for kept, closed in ((registered, True), (None, False)):
            with self.subTest(code_kept=closed):
                board = board_class()(FIRMWARE, kept=(first, end, kept))
                try:
                    board.set_breakpoints([symbols['main']])
                    self.assertEqual(board.run(30), symbols['main'])
                    # qtest tells the pins' changes before its next answer.
                    board.read32(first)
                    self.assertEqual((LOCK_OUT, True) in board.pin_changes(), closed)
                    self.assertEqual(board.console(), b'')
                finally:
                    board.close()

    def test_what_a_run_keeps_outlasts_its_own_resets(self):
        """The flash given is where the run starts, not what each power cut
        brings back: a code registered before a reset is kept through it,
        and one cleared before a reset stays cleared."""
        symbols = elf_symbols.read_symbols(FIRMWARE)
        erased = self.path('erased.bin')
        with open(erased, 'wb') as f:
            f.write(b'\xff' * (symbols['kept_pages_end'] - symbols['kept_pages']))
        cut = REGISTERED_MS + 1000
        self.assert_plays(events(REGISTER_703, 0) + [
            '%s reset' % seconds(cut), '%s expect lock closed until %s' % (seconds(cut), seconds(cut + 5000)),
            '%s end' % seconds(cut + 5000)], '--kept-from', erased)
        cleared = ENTERED_MS + 31000
        self.assert_plays(events(ENTER_703 + CLEAR, 0) + [
            '%s expect lock open' % seconds(CLEARED_MS), '%s reset' % seconds(cleared),
            '%s expect lock open until %s' % (seconds(cleared), seconds(cleared + 5000)),
            '%s end' % seconds(cleared + 5000)], '--kept-from', self.registered())

    def test_a_penalty_begun_is_served_whole_at_the_next_start(self):
        begun = self.kept_after(events(ENTER_803, 0) + [
            '%s end' % seconds(ENTERED_MS + 3000)], self.registered())
        # A hold across a poll in the middle of it starts nothing.
        self.assert_plays(
            ['0.000 expect lock closed until %s' % seconds(PENALTY_MS + 26000),
             '0.000 expect lamp dark until %s' % seconds(PENALTY_MS)]
            + events(HOLD, 100000) + events(ENTER_703, PENALTY_MS) + [
                '%s expect lock open' % seconds(PENALTY_MS + ENTERED_MS),
                '%s end' % seconds(PENALTY_MS + ENTERED_MS + 2000)], '--kept-from', begun)

    def test_a_code_cleared_with_0_leaves_a_fresh_board(self):
        cleared = self.kept_after(events(ENTER_703 + CLEAR, 0) + [
            '%s expect lamp lit' % seconds(ENTERED_MS + 28500), '%s end' % seconds(ENTERED_MS + 31000)],
            self.registered())
        self.assert_plays(['0.000 expect lock open', '5.000 end'], '--kept-from', cleared)

    def test_the_hex_erases_what_was_kept(self):
        symbols = elf_symbols.read_symbols(FIRMWARE)
        first, end = symbols['kept_pages'], symbols['kept_pages_end']
        image, base = {}, 0
        with open(HEX) as f:
            for line in f:
                record = bytes.fromhex(line.strip()[1:])
                if record[3] in (2, 4):
                    base = int.from_bytes(record[4:6], 'big') << (4 if record[3] == 2 else 16)
                elif record[3] == 0:
                    at = base + int.from_bytes(record[1:3], 'big')
                    for i, byte in enumerate(record[4:4 + record[0]]):
                        image[at + i] = byte
        flashed = bytes(image.get(at, 0) for at in range(first, end))
        self.assertEqual(flashed, b'\xff' * (end - first))
        erased = self.path('erased.bin')
        with open(erased, 'wb') as f:
            f.write(flashed)
        self.assert_plays(['0.000 expect lock open', '5.000 end'], '--kept-from', erased)


if __name__ == '__main__':
    unittest.main()
