#!/usr/bin/env python3
# The safe's micro:bit firmware in QEMU, held against the program itself.
# Run by ctest in the microbit workflow, one case a test:
#
#   firmware_test.py plays_as_on_the_host.test_unlock
#
# with the files named in the environment: SAFE_FIRMWARE (the ELF),
# SAFE_FIRMWARE_HEX, SAFE_BOARD_NAME (v1, in QEMU, unless v2), SAFE_HOST (the program built for this computer),
# SAFE_SCENARIOS (tests/scenarios), SAFE_SOURCE (the source tree) and
# SAFE_HOST_CXX (this computer's compiler) for the debouncer's model, and for
# the budget SAFE_NM, SAFE_BUDGET_SCRIPT, SAFE_FLASH_BUDGET and
# SAFE_RAM_BUDGET.

import os
import pty
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import debounce  # noqa: E402
import scenario  # noqa: E402

# The player and the program speak the locale's language; the cases word
# what they say in English.
os.environ['LC_ALL'] = 'en_US.UTF-8'
os.environ.pop('LANGUAGE', None)

PLAY = os.path.join(HERE, 'play')
FIRMWARE = os.environ.get('SAFE_FIRMWARE', '')
BOARD = os.environ.get('SAFE_BOARD_NAME', 'v1')
HOST = os.environ.get('SAFE_HOST', '')
SCENARIOS = os.environ.get('SAFE_SCENARIOS', os.path.join(HERE, '..', 'scenarios'))
# How far apart the board's edges and the program's may lie.
EDGE_TOLERANCE_MS = 2
# How long the program may take to show its start screen on a terminal.
START_SCREEN_S = 10


def run(command, **options):
    return subprocess.run(command, capture_output=True, **options)


def play(scenario_path, *options, firmware=None, **run_options):
    return run([sys.executable, PLAY, firmware or FIRMWARE, scenario_path, '--board', BOARD, *options],
               **run_options)


def host_play(scenario_path, *options):
    return run([HOST, '--play', scenario_path, *options])


def vcd_edges(path):
    """{'lamp': [(ms, value)], 'lock': [...], 'button': [...]} from a dump."""
    with open(path) as f:
        text = f.read()
    names = dict(re.findall(r'\$var wire 1 (\S) (\w+) \$end', text))
    edges = {name: [] for name in names.values()}
    at = 0
    body = text.split('$enddefinitions $end', 1)[1]
    for line in body.split('\n'):
        if line.startswith('#'):
            at = int(line[1:])
        elif line[:1] in ('0', '1') and line[1:] in names:
            edges[names[line[1:]]].append((at, line[0] == '1'))
    return edges


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='microbit-test-')
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), 'w') as f:
            f.write(text)
        return self.path(name)

    def assert_plays_like_the_host(self, played, clean=None):
        """Plays `played` on the board and `clean` (the same by default) with
        the program; both meet their expectations, and every lamp and lock
        edge of the one lies within the tolerance of the other's."""
        board = play(played, '--vcd', self.path('board.vcd'))
        self.assertEqual(board.returncode, 0, board.stderr.decode())
        host = host_play(clean or played, '--vcd', self.path('host.vcd'))
        self.assertEqual(host.returncode, 0, host.stderr.decode())
        board_edges, host_edges = vcd_edges(self.path('board.vcd')), vcd_edges(self.path('host.vcd'))
        for wire in ('lamp', 'lock'):
            ours, theirs = board_edges[wire], host_edges[wire]
            self.assertEqual(len(ours), len(theirs), '%s: %s\nagainst %s' % (wire, ours, theirs))
            for (at, value), (host_at, host_value) in zip(ours, theirs):
                self.assertEqual(value, host_value, wire)
                self.assertLessEqual(abs(at - host_at), EDGE_TOLERANCE_MS,
                                     '%s %d at %d ms on the board, %d ms on the host' % (wire, value, at, host_at))
        return board


class plays_as_on_the_host(Folder):
    """Every scenario of the suite: its expectations hold on the board, its
    dump is the program's but for the version that names the player, power
    cuts and all, and the program replays it exactly."""


def _scenario_case(path):
    def test(self):
        board = self.assert_plays_like_the_host(path)
        self.assertEqual(board.stderr.decode(), '', 'no press of the suite is lost to the debouncer')
        dumps = []
        for name in ('board.vcd', 'host.vcd'):
            with open(self.path(name)) as f:
                dumps.append(f.read().split('\n', 1)[1])
        self.assertEqual(dumps[0], dumps[1])
        replay = host_play(self.path('board.vcd'))
        self.assertEqual(replay.returncode, 0, replay.stderr.decode())
    return test


for _file in sorted(os.listdir(SCENARIOS)):
    if _file.endswith('.scenario'):
        setattr(plays_as_on_the_host, 'test_' + _file[:-len('.scenario')],
                _scenario_case(os.path.join(SCENARIOS, _file)))


def terminal_start_screen():
    """The program's start screen as a UTF-8 terminal gets it, up to its
    second status line: read from a pseudo-terminal, with TERM=dumb so that
    nothing but the panel is sent."""
    pid, master = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM='dumb', LC_ALL='C.UTF-8')
        os.execve(HOST, [HOST], env)
    shown = b''
    deadline = time.monotonic() + START_SCREEN_S
    try:
        while shown.count('[ 開 ]\r'.encode()) == 0 and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    break
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(master)
    return shown[:shown.find('[ 開 ]\r'.encode()) + len('[ 開 ]\r'.encode())]


class start_screen(Folder):
    def test_is_the_terminals_utf8_start_screen_byte_for_byte(self):
        reference = terminal_start_screen()
        self.assertTrue(reference.endswith('    －    [ 開 ]\r'.encode()), reference)
        board = play(self.write('s.scenario', '2 end\n'), '--console', self.path('console'))
        self.assertEqual(board.returncode, 0, board.stderr.decode())
        with open(self.path('console'), 'rb') as f:
            console = f.read()
        self.assertEqual(console[:len(reference)], reference)
        self.assertEqual(console[len(reference):], b'', 'nothing more in the first two seconds')


class slow_serial_line(Folder):
    """The whole start screen and its status line come through a serial line
    that pushes back: QEMU, when its socket takes a byte late, marks it sent
    without raising the UART's interrupt, and a console that waits on that
    interrupt alone stops part way for good."""

    # Small reads with pauses: the socket fills, and QEMU takes bytes late.
    READ_BYTES, PAUSE_S = 16, 0.01
    # Long enough for the board in real time on a busy machine; a console
    # that has stopped never gets there.
    DEADLINE_S = 60

    def test_shows_the_whole_start_screen_to_a_slow_reader(self):
        reference = terminal_start_screen()
        self.assertTrue(reference.endswith('    －    [ 開 ]\r'.encode()), reference)
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(self.path('serial'))
        listener.listen(1)
        listener.settimeout(self.DEADLINE_S)
        qemu = subprocess.Popen(
            ['qemu-system-arm', '-M', 'microbit', '-nodefaults', '-display', 'none', '-kernel', FIRMWARE,
             '-serial', 'unix:' + self.path('serial')],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(qemu.wait)
        self.addCleanup(qemu.kill)
        line, _ = listener.accept()
        self.addCleanup(line.close)
        shown = b''
        deadline = time.monotonic() + self.DEADLINE_S
        while len(shown) < len(reference) and time.monotonic() < deadline:
            if not select.select([line], [], [], 0.1)[0]:
                continue
            data = line.recv(self.READ_BYTES)
            if not data:
                break
            shown += data
            time.sleep(self.PAUSE_S)
        self.assertEqual(shown[:len(reference)], reference,
                         'the console stopped after %d bytes of %d' % (len(shown), len(reference)))


def chattering(text, bounces_ms):
    """The scenario with every press and release bouncing: at each edge the
    contacts go the other way and back at the offsets given (ms after it).
    Taps become a press and a release; expectations stay as they were."""
    script = scenario.read_scenario(text.encode())
    events = []
    for start, stop in script.holds:
        for edge, down in ((start, True), (stop, False)):
            events.append((edge, 'press' if down else 'release'))
            for n, offset in enumerate(bounces_ms):
                events.append((edge + offset, ('release' if down else 'press') if n % 2 == 0
                               else ('press' if down else 'release')))
    lines = ['%s %s' % (scenario.seconds_text(at), what) for at, what in sorted(events)]
    lines += [line for line in text.split('\n') if ' expect ' in line.split('#')[0]]
    lines.append('%s end' % scenario.seconds_text(script.end))
    return '\n'.join(lines) + '\n'


class chattering_contacts(Folder):
    # Within the 10 ms after the first edge the contacts open and close again
    # four times; the clean scenario's edges and expectations must still hold.
    BOUNCES_MS = (1, 3, 4, 7)

    def test_enter_the_same_code_as_clean_ones(self):
        with open(os.path.join(SCENARIOS, 'unlock.scenario')) as f:
            clean = f.read()
        bouncing = self.write('bouncing.scenario', chattering(clean, self.BOUNCES_MS))
        self.assert_plays_like_the_host(bouncing, os.path.join(SCENARIOS, 'unlock.scenario'))

    def test_are_what_the_host_would_count_as_presses(self):
        # The same chatter on the host is so many presses: the scenario
        # above tells the debouncing apart from doing nothing.
        with open(os.path.join(SCENARIOS, 'unlock.scenario')) as f:
            bouncing = self.write('bouncing.scenario', chattering(f.read(), self.BOUNCES_MS))
        self.assertEqual(host_play(bouncing).returncode, 3)


class hex_image(Folder):
    def test_boots_through_the_loader_and_plays_as_the_elf(self):
        path = os.path.join(SCENARIOS, 'malformed_digit.scenario')
        from_hex = play(path, '--hex', os.environ['SAFE_FIRMWARE_HEX'])
        self.assertEqual(from_hex.returncode, 0, from_hex.stderr.decode())
        self.assertEqual(from_hex.stdout, host_play(path).stdout)


class budget(Folder):
    def check(self, flash, ram):
        shutil.copy(FIRMWARE, self.path('f.elf'))
        shutil.copy(os.environ['SAFE_FIRMWARE_HEX'], self.path('f.hex'))
        return run(['cmake', '-DNM=' + os.environ['SAFE_NM'], '-DFIRMWARE=' + self.path('f.elf'),
                    '-DHEX=' + self.path('f.hex'), '-DFLASH_BUDGET=%d' % flash, '-DRAM_BUDGET=%d' % ram,
                    '-P', os.environ['SAFE_BUDGET_SCRIPT']])

    def used(self):
        said = self.check(1 << 30, 1 << 30).stderr.decode()
        found = re.search(r'flash (\d+) of \d+ bytes; RAM (\d+) of', said)
        self.assertIsNotNone(found, said)
        return int(found.group(1)), int(found.group(2))

    def test_the_firmware_is_within_its_budget(self):
        flash, ram = self.used()
        self.assertLessEqual(flash, int(os.environ['SAFE_FLASH_BUDGET']))
        self.assertLessEqual(ram, int(os.environ['SAFE_RAM_BUDGET']))
        self.assertLessEqual(int(os.environ['SAFE_FLASH_BUDGET']), 8 * 1024)
        self.assertLessEqual(int(os.environ['SAFE_RAM_BUDGET']), 1024)

    def test_a_byte_over_leaves_no_image_to_flash(self):
        flash, ram = self.used()
        for over in ((flash - 1, ram), (flash, ram - 1)):
            checked = self.check(*over)
            self.assertNotEqual(checked.returncode, 0, over)
            self.assertIn('over its budget', checked.stderr.decode())
            self.assertFalse(os.path.exists(self.path('f.elf')) or os.path.exists(self.path('f.hex')), over)


class player_words(Folder):
    """The player's refusals, timeline and unmet expectations are those of
    `safe --play`, word for word and status for status."""

    REFUSED = {
        'unknown_event': '1 tap\n2 push\n',
        'not_a_time': '1,5 tap\n',
        'time_goes_backwards': '2 tap\n\n1 tap\n',
        'press_while_pressed': '1 press\n2 press\n',
        'inside_a_tap': '1 tap\n1.049 press\n',
        'after_the_end': '5 end\n6 tap\n',
        'escape_sequence': '0.5 \x1b]0;TITLE\a\n',
        'long_word': '1 ' + 'x' * 100 + '\n',
        'expect_the_lock_lit': '1 expect lock lit\n',
        'blinks_without_a_span': '1 expect lamp blinks 3\n',
        'until_not_after': '2 expect lamp lit until 2\n',
        'past_the_end': '1 tap\n5 expect lock open\n4 end\n',
    }

    def test_refusals(self):
        for name, text in self.REFUSED.items():
            with self.subTest(name):
                path = self.write(name + '.scenario', text)
                board, host = play(path), host_play(path)
                self.assertEqual((board.returncode, board.stderr), (host.returncode, host.stderr))
                self.assertEqual(board.returncode, 2)

    def test_a_dump_that_would_replace_the_scenario(self):
        path = self.write('s.scenario', '1 tap\n')
        board, host = play(path, '--vcd', path), host_play(path, '--vcd', path)
        self.assertEqual(board.returncode, host.returncode)
        self.assertEqual(board.stderr.decode().split(': ', 1)[1], host.stderr.decode().split(': ', 1)[1])

    def test_timeline_and_unmet_expectations(self):
        path = self.write('first-digit.scenario', '\n'.join((
            '0.500 press', '1.500 release', '4.600 tap', '4.800 tap', '5.000 tap',
            '1.000 expect lamp lit', '1.200 expect lamp dark', '2.500 expect lamp blinks 2 until 4.500',
            '4.500 expect lamp lit until 9.600', '10.000 end', '')))
        board, host = play(path), host_play(path)
        self.assertEqual(board.returncode, 3)
        self.assertEqual((board.returncode, board.stdout, board.stderr), (host.returncode, host.stdout, host.stderr))



def on_a_terminal(command):
    """What command's standard output and error show on a terminal, as the
    rows the terminal is left with: a carriage return goes back to the
    row's start, to be written over."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    sent = b''
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the last writer has gone
            break
        if not data:
            break
        sent += data
    os.close(master)
    process.wait()
    rows = []
    for line in sent.decode().split('\n'):
        row = ''
        for part in line.split('\r'):
            row = part + row[len(part):]
        rows.append(row.rstrip())
    return process.returncode, sent.decode(), rows


class player_progress(Folder):
    """On a terminal the player says where it is in the scenario, also
    through a penalty that the board sleeps through in one go, and leaves
    the timeline as it would be without."""

    def test_through_a_penalty_on_a_terminal(self):
        # The safe of wrong_code_penalty, until two minutes into its penalty.
        with open(os.path.join(SCENARIOS, 'wrong_code_penalty.scenario')) as f:
            text = f.read()
        path = self.write('penalty.scenario', text[:text.index('# Refused')] + '200.000 end\n')
        status, sent, rows = on_a_terminal([sys.executable, PLAY, FIRMWARE, path])
        self.assertEqual(status, 0, sent)
        timeline = host_play(path).stdout.decode().split('\n')
        self.assertEqual(rows, timeline, sent)
        # Said within the longest stretch with nothing in the timeline.
        times = [int(line[:3]) * 1000 + int(line[4:7]) for line in timeline if line] + [200_000]
        quiet_from, quiet_to = max(zip(times, times[1:]), key=lambda pair: pair[1] - pair[0])
        said = [round(float(at) * 1000) for at in re.findall(r'([0-9.]+) s of 200\.0 s', sent)]
        self.assertTrue([at for at in said if quiet_from < at < quiet_to],
                        'nothing said between %d and %d ms: %s' % (quiet_from, quiet_to, said))


class player_outputs(Folder):
    """An output that is a file read, the other output or where the player's
    own words go is refused before anything is written, under any of its
    names; a run that fails leaves the files it would have written as they
    were."""

    # (case, the scenario as given, options, words the refusal says)
    REFUSED = (
        ('dump over the firmware', 's.scenario', ['--vcd', 'f.elf'],
         'the dump f.elf is the firmware f.elf: writing it would destroy the firmware'),
        ('console over the scenario', 's.scenario', ['--console', 's.scenario'],
         'the console file s.scenario is the scenario s.scenario: writing it would destroy the scenario'),
        ('absolute name of a link to the firmware', 's.scenario', ['--vcd', '{folder}/link.elf'],
         'is the firmware f.elf'),
        ('hard link to the scenario', 's.scenario', ['--console', 'hard.scenario'], 'is the scenario s.scenario'),
        ('the HEX image', 's.scenario', ['--hex', 'f.hex', '--console', './f.hex'], 'is the HEX image f.hex'),
        ('scenario on standard input', '-', ['--console', 's.scenario'], 'is the scenario (standard input)'),
        ('one new file named two ways', 's.scenario', ['--vcd', 'new', '--console', 'real/../new'],
         'the console file real/../new is the dump new: writing both would destroy the dump'),
        ('one new file through a linked folder', 's.scenario', ['--vcd', 'alias/new', '--console', 'real/new'],
         'is the dump alias/new'),
    )

    def lay_out(self, folder):
        """The files of a case, in a folder of its own: a case that
        overwrites one leaves the others theirs."""
        os.makedirs(folder, exist_ok=True)
        shutil.copy(FIRMWARE, os.path.join(folder, 'f.elf'))
        shutil.copy(os.environ['SAFE_FIRMWARE_HEX'], os.path.join(folder, 'f.hex'))
        with open(os.path.join(folder, 's.scenario'), 'w') as f:
            f.write('1 tap\n2 end\n')
        os.symlink('f.elf', os.path.join(folder, 'link.elf'))
        os.link(os.path.join(folder, 's.scenario'), os.path.join(folder, 'hard.scenario'))
        os.mkdir(os.path.join(folder, 'real'))
        os.symlink('real', os.path.join(folder, 'alias'))
        return folder

    def files(self, folder):
        """Every file under folder, by name, with its bytes."""
        found = {}
        for under, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(under, name)
                with open(path, 'rb') as f:
                    found[os.path.relpath(path, folder)] = f.read()
        return found

    def test_an_output_over_an_input_or_the_other_output(self):
        for n, (case, scenario_name, options, words) in enumerate(self.REFUSED):
            with self.subTest(case):
                folder = self.lay_out(self.path(str(n)))
                before = self.files(folder)
                options = [option.format(folder=folder) for option in options]
                with open(os.path.join(folder, 's.scenario'), 'rb') as stdin:
                    refused = play(scenario_name, *options, firmware='f.elf', cwd=folder, stdin=stdin)
                said = refused.stderr.decode()
                self.assertEqual(refused.returncode, 2, said)
                self.assertEqual(said.count('\n'), 1, said)
                self.assertTrue(said.startswith('play: ') and words in said, said)
                self.assertEqual(refused.stdout, b'')
                self.assertEqual(self.files(folder), before)

    def test_an_output_where_standard_output_goes(self):
        folder = self.lay_out(self.folder)
        with open(self.path('out'), 'wb') as stdout:
            refused = subprocess.run([sys.executable, PLAY, 'f.elf', 's.scenario', '--vcd', 'out'],
                                     cwd=folder, stdout=stdout, stderr=subprocess.PIPE)
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(refused.stderr.decode(), 'play: the dump out is where standard output goes: '
                                                  'writing it would destroy what goes there\n')

    def test_a_failed_run_leaves_the_old_files(self):
        folder = self.lay_out(self.folder)
        self.write('dump.vcd', 'an old dump\n')
        self.write('console', 'an old console\n')
        self.write('broken.hex', 'not an Intel HEX image\n')
        before = self.files(folder)
        failed = play('s.scenario', '--hex', 'broken.hex', '--vcd', 'dump.vcd', '--console', 'console',
                      firmware='f.elf', cwd=folder)
        self.assertEqual(failed.returncode, 1, failed.stderr.decode())
        self.assertEqual(self.files(folder), before)


def dump_body(path):
    """A dump without its header, which names the board it was played on."""
    with open(path) as f:
        return f.read().split('$enddefinitions $end', 1)[1]


class both_boards(Folder):
    """The same scenario, three power cuts in it, plays to the same dump on
    the v1 in QEMU (SAFE_V1_FIRMWARE), on the v2 and with the program."""

    # A registration, a cut; an unlock, a cut while open; a cut at once after.
    SCENARIO = '\n'.join((
        '0.500 press', '1.500 release', '4.600 tap', '4.800 tap', '5.000 tap',
        *['%.3f tap' % (20.599 + 0.2 * i) for i in range(7)],
        '30.599 tap', '30.799 tap', '30.999 tap', *['%.3f tap' % (46.598 + 0.2 * i) for i in range(7)],
        '55.000 reset', '55.000 expect lock closed',
        '56.500 press', '57.500 release', '60.600 tap', '60.800 tap', '61.000 tap',
        *['%.3f tap' % (76.599 + 0.2 * i) for i in range(7)],
        '82.900 expect lock open', '83.000 reset', '83.000 expect lock closed',
        '83.500 reset', '83.500 expect lock closed', '90.000 end', ''))

    def test_the_same_dump_on_either_board(self):
        path = self.write('three-cuts.scenario', self.SCENARIO)
        host = host_play(path, '--vcd', self.path('host.vcd'))
        self.assertEqual(host.returncode, 0, host.stderr.decode())
        for board, firmware in (('v1', os.environ['SAFE_V1_FIRMWARE']), ('v2', FIRMWARE)):
            with self.subTest(board):
                played = run([sys.executable, PLAY, firmware, path, '--board', board,
                              '--vcd', self.path(board + '.vcd')])
                self.assertEqual(played.returncode, 0, played.stderr.decode())
                self.assertEqual(dump_body(self.path(board + '.vcd')), dump_body(self.path('host.vcd')))


# Feeds debounce.cpp one sample per character of each argument ('1': the
# contacts closed) and prints, a line per argument, each edge it takes as
# MS+ or MS-.
DEBOUNCE_DRIVER = r"""
#include <cstdio>
#include "platform/cortex_m/debounce.h"
int main(int argc, char** argv) {
    for (int run = 1; run < argc; ++run) {
        debouncer button;
        for (int at = 0; argv[run][at] != '\0'; ++at) {
            const debounced taken = debounce_sample(button, argv[run][at] == '1');
            if (taken != debounced::none) std::printf("%d%c ", at, taken == debounced::press ? '+' : '-');
        }
        std::printf("\n");
    }
}
"""


class debouncer_model(Folder):
    """The player's model of the debouncer, with its constant, takes the
    edges the firmware's own code takes, sample by sample."""

    # [from, to) of each hold, in milliseconds.
    CASES = {
        'one tap': [(5, 55)],
        'a press within the lock-out after a release': [(0, 50), (53, 56)],
        'a press that outlasts it': [(0, 50), (53, 80)],
        'a press just at its end': [(0, 50), (60, 63)],
        'a press one millisecond before its end': [(0, 50), (59, 62)],
        'a release within the lock-out after a press': [(0, 5), (8, 40)],
        'chatter': [(0, 1), (3, 4), (7, 60), (61, 63), (64, 66)],
        'a release and a press in one millisecond': [(0, 50), (50, 100)],
        'a one-millisecond press': [(20, 21)],
    }
    SEED_CASES = 300

    def samples(self, holds):
        length = max(to for _, to in holds) + 3 * debounce.CHATTER_MS
        return ''.join('1' if any(start <= at < stop for start, stop in holds) else '0' for at in range(length))

    def test_takes_the_edges_the_firmware_takes(self):
        source = self.write('driver.cpp', DEBOUNCE_DRIVER)
        built = run([os.environ['SAFE_HOST_CXX'], '-std=c++20', '-I', os.environ['SAFE_SOURCE'], source,
                     os.path.join(os.environ['SAFE_SOURCE'], 'platform', 'cortex_m', 'debounce.cpp'),
                     '-o', self.path('driver')])
        self.assertEqual(built.returncode, 0, built.stderr.decode())
        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        cases = dict(self.CASES)
        for n in range(self.SEED_CASES):
            holds, at = [], rng.randrange(0, 3)
            for _ in range(rng.randrange(1, 8)):
                stop = at + rng.randrange(1, 2 * debounce.CHATTER_MS)
                holds.append((at, stop))
                at = stop + rng.randrange(0, 2 * debounce.CHATTER_MS)
            cases['seed %d, case %d' % (seed, n)] = holds
        names = list(cases)
        taken = run([self.path('driver')] + [self.samples(cases[name]) for name in names])
        self.assertEqual(taken.returncode, 0)
        for name, line in zip(names, taken.stdout.decode().split('\n')):
            with self.subTest(name, holds=cases[name]):
                firmware = [(int(word[:-1]), word[-1] == '+') for word in line.split()]
                self.assertEqual(debounce.taken_edges(cases[name]), firmware)


class bounces(Folder):
    """The player warns, before the run, of a press or a release that the
    board will not see where `safe --play` sees it; and the board indeed
    does not."""

    # (case, scenario, the warnings: line and words)
    CASES = (
        ('a press 3 ms after a release', '1 tap\n1.053 press\n1.056 release\n',
         [(2, 'a press of 3 ms, 3 ms after a release, is a bounce to the board: it will not see it')]),
        ('a press that outlasts the lock-out', '1 tap\n1.053 press\n1.070 release\n', []),
        ('a press after the lock-out', '1 tap\n1.060 press\n1.063 release\n', []),
        ('a release 3 ms after a 5 ms press', '1 press\n1.005 release\n1.008 press\n2 release\n',
         [(2, 'a release of 3 ms, 5 ms after a press, is a bounce to the board: it will not see it')]),
        ('a tap at the end of a tap', '1 tap\n1.050 tap\n',
         [(1, 'a release of 0 ms, 50 ms after a press, falls between two of the board\'s samples: '
              'it will not see it')]),
        ('taps as a person taps them', '1 tap\n1.200 tap\n1.400 press\n1.500 release\n', []),
    )

    def test_warnings_said_from_the_scenario(self):
        for case, text, warnings in self.CASES:
            with self.subTest(case):
                self.assertEqual(debounce.unseen(scenario.read_scenario(text.encode())), warnings)

    def test_a_press_within_the_lock_out_is_said_and_not_seen(self):
        # A blip after the first unit of the confirmation: the program counts
        # four units and refuses the code; the board counts three and locks,
        # as the clean scenario expects.
        clean = os.path.join(SCENARIOS, 'register.scenario')
        with open(clean) as f:
            lines = f.read().split('\n')
        at = lines.index('30.599 tap      # units: 3') + 1
        lines[at:at] = ['30.652 press', '30.655 release']
        blip = self.write('blip.scenario', '\n'.join(lines))
        self.assertEqual(host_play(blip).returncode, 3)
        board = self.assert_plays_like_the_host(blip, clean)
        self.assertEqual(board.stderr.decode(), '%s:%d: a press of 3 ms, 3 ms after a release, is a bounce '
                                                'to the board: it will not see it\n' % (blip, at + 1))


if __name__ == '__main__':
    unittest.main()
