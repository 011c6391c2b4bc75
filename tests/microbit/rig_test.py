#!/usr/bin/python3
# The micro:bit v2's firmware on the rig (unicorn_board.py): the rig's own
# exception entry and return, and what the rig shows that QEMU cannot: the
# flash's wear over a long run of changes, and power cuts in the middle of a
# word's write or a page's erase. Run by ctest in the microbit-v2 workflow,
# one case a test, with the system's Python (Debian's python3-unicorn is for
# it alone):
#
#   /usr/bin/python3 rig_test.py flash_wear
#
# with SAFE_FIRMWARE (the v2's ELF) in the environment. The firmware's own
# code keeps each change: the test calls board_keep() as the safe does, on
# a board that has shown its start screen.

import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import elf_symbols  # noqa: E402
import nrf52  # noqa: E402
import unicorn_board  # noqa: E402
from unicorn.arm_const import (UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_R0, UC_ARM_REG_R1,  # noqa: E402
                               UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_XPSR)

FIRMWARE = os.environ.get('SAFE_FIRMWARE', '')
KEEP, KEPT_STATE = '_Z10board_keep13platform_kept', '_Z16board_kept_statev'
# Where a call returns to: a breakpoint the firmware's own run never reaches
# while the test calls (the tick's stop is not armed).
RETURN = 'safe_stop_here'
# Free RAM far above the firmware's (which takes its first 16 KB): what
# board_kept_state() returns, and below it the calls' stack.
SCRATCH = nrf52.RAM_START + nrf52.RAM_BYTES - 64
# Records a 4 KB page holds: 8 bytes each, after its header's 8.
RECORDS_A_PAGE = nrf52.FLASH_PAGE_BYTES // 8 - 1


class Firmware:
    """The v2's firmware, stopped where it first sleeps, with the start
    screen shown and interrupts masked: a caller of its functions."""

    def __init__(self, kept_data=None):
        self.symbols = elf_symbols.read_symbols(FIRMWARE)
        self.kept = (self.symbols['kept_pages'], self.symbols['kept_pages_end'])
        self.board = unicorn_board.Board(FIRMWARE, kept=(*self.kept, kept_data))
        self.boot()

    def boot(self):
        self.board.set_breakpoints([self.symbols['safe_sleep_here'], self.symbols[RETURN]])
        assert self.board.run(30) == self.symbols['safe_sleep_here']

    def call(self, name, r0, r1=0, cut_at=None):
        """Calls the firmware's function with r0 and r1 from where it
        sleeps, on a stack of its own; returns what the flash was doing when
        the power went, if cut_at cuts it."""
        uc = self.board.uc
        sp = uc.reg_read(UC_ARM_REG_SP)
        uc.reg_write(UC_ARM_REG_SP, SCRATCH - 8)
        uc.reg_write(UC_ARM_REG_R0, r0)
        uc.reg_write(UC_ARM_REG_R1, r1)
        uc.reg_write(UC_ARM_REG_LR, self.symbols[RETURN] | 1)
        uc.reg_write(UC_ARM_REG_PC, self.symbols[name])
        if cut_at is not None:
            return self.board.run_until_power_cut(cut_at)
        assert self.board.run(60) == self.symbols[RETURN]
        uc.reg_write(UC_ARM_REG_SP, sp)
        return None

    def keep(self, code, penalty=0, cut_at=None):
        return self.call(KEEP, code, penalty, cut_at)

    def kept_state(self):
        self.call(KEPT_STATE, SCRATCH)
        return self.board.read32(SCRATCH), self.board.read32(SCRATCH + 4)

    def restart(self):
        self.board.reset()
        self.boot()


class exceptions(unittest.TestCase):
    """An interrupt taken as the architecture takes it: the eight-word frame
    pushed on an 8-byte aligned stack (the padding said in the stacked
    xPSR), the handler from the vector table with LR = EXC_RETURN, and every
    register as it was once the handler returns."""

    REGISTERS = (UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR)

    def test_entry_and_return(self):
        firmware = Firmware()
        board, uc = firmware.board, firmware.board.uc
        handler = firmware.symbols['timer0_irq_handler']
        # (case, the stack pointer before)
        for case, sp in (('aligned', SCRATCH - 256), ('padded', SCRATCH - 252)):
            with self.subTest(case):
                values = [0x1111_0000 * (n + 1) + n for n in range(len(self.REGISTERS))]
                for register, value in zip(self.REGISTERS, values):
                    uc.reg_write(register, value)
                uc.reg_write(UC_ARM_REG_SP, sp)
                uc.reg_write(UC_ARM_REG_PC, 0x1234)
                xpsr = uc.reg_read(UC_ARM_REG_XPSR)
                board._enter(nrf52.TIMER0_IRQ)
                frame_at = (sp - 32) & ~7
                self.assertEqual(uc.reg_read(UC_ARM_REG_SP), frame_at)
                frame = [board.read32(frame_at + 4 * n) for n in range(8)]
                self.assertEqual(frame[:6], values)
                self.assertEqual(frame[6], 0x1234)
                self.assertEqual(frame[7] & (1 << 9), (sp & 4) << 7)
                self.assertEqual(uc.reg_read(UC_ARM_REG_PC), handler)
                self.assertEqual(uc.reg_read(UC_ARM_REG_LR), 0xFFFF_FFF9)
                for register in self.REGISTERS[:5]:
                    uc.reg_write(register, 0)
                board._return()
                self.assertEqual([uc.reg_read(register) for register in self.REGISTERS], values)
                self.assertEqual(uc.reg_read(UC_ARM_REG_SP), sp)
                self.assertEqual(uc.reg_read(UC_ARM_REG_PC), 0x1234)
                self.assertEqual(uc.reg_read(UC_ARM_REG_XPSR) & 0xF800_0000, xpsr & 0xF800_0000)
                self.assertEqual(board.active, [])


class flash_wear(unittest.TestCase):
    """A long run of changes as a user makes them (codes registered, wrong
    codes and their penalties served, now and then the code cleared with
    0): each reads back, no word is written more often between erases than
    the flash allows, and the two pages wear evenly, one erase each in
    every 2 x 511 changes but for the clears. The figures are printed: from
    the chip's 10,000 erases a page, the changes the log takes before a page
    wears out."""

    CHANGES = 3000
    # One change in this many clears the code.
    CLEAR_EVERY = 100

    def changes(self):
        code, changes = 1, []
        while len(changes) < self.CHANGES:
            code = code % 999 + 1
            changes += [(code, 0), (code, 1), (code, 0)]
            if len(changes) % self.CLEAR_EVERY < 3:
                changes.append((0, 0))
        return changes[:self.CHANGES]

    def test_the_log_wears_its_pages_evenly(self):
        firmware = Firmware()
        flash = firmware.board.flash
        pages = [page // nrf52.FLASH_PAGE_BYTES for page in range(*firmware.kept, nrf52.FLASH_PAGE_BYTES)]
        before = [flash.erases[page] for page in pages]
        clears = 0
        for n, (code, penalty) in enumerate(self.changes()):
            firmware.keep(code, penalty)
            clears += code == 0
            if n % 97 == 0:
                self.assertEqual(firmware.kept_state(), (code, penalty), 'change %d' % n)
        self.assertEqual(flash.overwritten, [], 'words written more than twice between erases')
        erases = [flash.erases[page] - before[page_index] for page_index, page in enumerate(pages)]
        self.assertEqual(sum(flash.erases) - sum(before), sum(erases), 'no page but the log\'s erased')
        # A page is erased each time the log comes back to it: every
        # 511 changes, and at the first change after a clear left it zeroed.
        switches = self.CHANGES // RECORDS_A_PAGE + clears
        self.assertLessEqual(sum(erases), switches)
        self.assertGreaterEqual(sum(erases), self.CHANGES // RECORDS_A_PAGE - 1)
        self.assertLessEqual(max(erases) - min(erases), 1, erases)
        lasting = nrf52.FLASH_ENDURANCE * self.CHANGES // max(erases)
        print('\n%d changes (%d clears): erases per page %s; a page\'s %d erases last %d changes'
              % (self.CHANGES, clears, erases, nrf52.FLASH_ENDURANCE, lasting), file=sys.stderr)
        without_clears = nrf52.FLASH_ENDURANCE * 2 * RECORDS_A_PAGE
        print('with no clear: one erase a page in %d changes, %d changes in all'
              % (2 * RECORDS_A_PAGE, without_clears), file=sys.stderr)


class power_cuts(unittest.TestCase):
    """The power cut at instants spread over a change's words and over a
    page's erase, on the flash as the chip has it (a cut word any mix of its
    old and new bits): the next start reads the state before the change or
    the one after it, never a third."""

    def cut_keeps(self, setup, change, instants_us):
        """For each instant (microseconds into the change): keeps the states
        of setup, then change with the power cut at that instant, and reads
        what the next start finds. Returns what the flash was doing at each
        cut."""
        firmware = Firmware()
        for code, penalty in setup:
            firmware.keep(code, penalty)
        kept = firmware.board.read_bytes(firmware.kept[0], firmware.kept[1] - firmware.kept[0])
        caught = []
        for n, instant in enumerate(instants_us):
            with self.subTest(instant_us=instant):
                firmware = Firmware(kept)
                firmware.board.flash.random.seed(n)
                before = firmware.kept_state()
                doing = firmware.keep(*change, cut_at=firmware.board.now + instant * nrf52.PS_PER_US)
                caught.append(doing[0] if doing else None)
                firmware.restart()
                self.assertIn(firmware.kept_state(), (before, change))
        return caught

    def test_within_a_records_words(self):
        # A change appended to the page in use: two words of 41 us each.
        caught = self.cut_keeps([(703, 0)], (703, 1), [0, 10, 20, 30, 40, 41, 50, 60, 70, 81, 90])
        self.assertGreaterEqual(caught.count('write'), 8, caught)

    def test_within_a_page_erase_and_a_page_switch(self):
        # The change that fills the page in use, and the next, which erases
        # the other page (left zeroed by a clear) and switches to it.
        setup = [(5, 0), (0, 0)] + [(n % 999 + 1, n % 2) for n in range(RECORDS_A_PAGE - 1)]
        instants = [1_000, 40_000, 84_000, 85_020, 85_050, 85_100, 85_130, 85_170]
        caught = self.cut_keeps(setup, (42, 0), instants)
        self.assertEqual(caught[:3], ['erase'] * 3, caught)
        self.assertGreaterEqual(caught[3:].count('write'), 4, caught)


if __name__ == '__main__':
    unittest.main()
