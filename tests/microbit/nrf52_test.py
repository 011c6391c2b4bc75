#!/usr/bin/env python3
# The nRF52833's models (nrf52.py), each on its own against what the chip's
# datasheet says of its registers. Pure Python: no processor, no
# firmware.
#
#   nrf52_test.py

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nrf52  # noqa: E402
from nrf52 import PS_PER_US, PS_PER_MS, ModelFault  # noqa: E402

T = nrf52.Timer
U = nrf52.Uart
G = nrf52.Gpio
F = nrf52.Flash


def started_timer(prescaler=4, bitmode=3, at=0):
    timer = nrf52.Timer()
    timer.write(T.PRESCALER, prescaler, at)
    timer.write(T.BITMODE, bitmode, at)
    timer.write(T.TASKS_CLEAR, 1, at)
    timer.write(T.TASKS_START, 1, at)
    return timer


class timer(unittest.TestCase):
    def test_compare_comes_as_the_counter_moves_on_to_cc(self):
        # (prescaler, bitmode, CC, when the event comes)
        cases = (
            (4, 3, 1000, 1000 * PS_PER_US),      # 1 MHz: the firmware's tick
            (0, 3, 16, 1 * PS_PER_US),           # 16 MHz
            (4, 0, 5, 5 * PS_PER_US),            # 16 bits
            (9, 3, 1, 32 * PS_PER_US),           # 31.25 kHz, the slowest
        )
        for prescaler, bitmode, cc, due in cases:
            with self.subTest(prescaler=prescaler, bitmode=bitmode, cc=cc):
                timer = started_timer(prescaler, bitmode)
                timer.write(T.CC, cc, 0)
                self.assertEqual(timer.next_event(), due)
                timer.advance(due - 1)
                self.assertEqual(timer.read(T.EVENTS_COMPARE, due - 1), 0)
                timer.advance(due)
                self.assertEqual(timer.read(T.EVENTS_COMPARE, due), 1)

    def test_cc_written_equal_to_the_counter_waits_for_the_wrap(self):
        timer = started_timer(bitmode=0)  # 16 bits, 1 MHz
        timer.advance(700 * PS_PER_US)
        timer.write(T.CC, 700, 700 * PS_PER_US)
        self.assertEqual(timer.next_compare(0, 700 * PS_PER_US), (700 + 65536) * PS_PER_US)
        timer.advance(2 * 700 * PS_PER_US)
        self.assertEqual(timer.events[0], 0)

    def test_a_cc_behind_the_counter_comes_after_the_wrap(self):
        timer = started_timer(bitmode=3)
        now = 5000 * PS_PER_US
        timer.advance(now)
        timer.write(T.CC, 1000, now)
        self.assertEqual(timer.next_compare(0, now), ((1 << 32) + 1000) * PS_PER_US)

    def test_capture_copies_the_counter(self):
        timer = started_timer()
        now = 1234 * PS_PER_US + 999_999  # not yet the next microsecond
        timer.write(T.TASKS_CAPTURE + 4, 1, now)
        self.assertEqual(timer.read(T.CC + 4, now), 1234)

    def test_stop_holds_the_count_and_clear_zeroes_it(self):
        timer = started_timer()
        timer.write(T.TASKS_STOP, 1, 10 * PS_PER_US)
        timer.write(T.TASKS_CAPTURE, 1, 50 * PS_PER_US)
        self.assertEqual(timer.cc[0], 10)
        timer.write(T.TASKS_START, 1, 50 * PS_PER_US)
        timer.write(T.TASKS_CLEAR, 1, 60 * PS_PER_US)
        timer.write(T.TASKS_CAPTURE, 1, 63 * PS_PER_US)
        self.assertEqual(timer.cc[0], 3)

    def test_the_line_is_the_event_and_its_enable(self):
        timer = started_timer()
        timer.write(T.CC, 10, 0)
        timer.advance(10 * PS_PER_US)
        self.assertFalse(timer.line())
        timer.write(T.INTENSET, 1 << 16, 10 * PS_PER_US)
        self.assertTrue(timer.line())
        timer.write(T.EVENTS_COMPARE, 0, 10 * PS_PER_US)
        self.assertFalse(timer.line())

    def test_counter_mode_and_unknown_registers_are_refused(self):
        for offset, value in ((T.MODE, 1), (T.SHORTS, 1), (0x514, 0)):
            with self.subTest(offset=hex(offset)):
                with self.assertRaises(ModelFault):
                    nrf52.Timer().write(offset, value, 0)


def started_uart(psel=6):
    uart = nrf52.Uart()
    uart.write(U.PSELTXD, psel, 0)
    uart.write(U.BAUDRATE, 0x01D7_E000, 0)
    uart.write(U.ENABLE, 4, 0)
    uart.write(U.TASKS_STARTTX, 1, 0)
    return uart


class uart(unittest.TestCase):
    def test_a_byte_takes_ten_bit_times_at_115200_baud(self):
        uart = started_uart()
        uart.write(U.TXD, 0x41, 0)
        due = uart.next_event()
        self.assertAlmostEqual(due / PS_PER_US, 10 / 115200 * 1e6, delta=0.1)
        uart.advance(due - 1)
        self.assertEqual(uart.read(U.EVENTS_TXDRDY, due - 1), 0)
        uart.advance(due)
        self.assertEqual(uart.read(U.EVENTS_TXDRDY, due), 1)
        self.assertEqual(uart.sent, [(0x41, 6, due)])

    def test_txdrdy_raises_the_line_only_when_enabled(self):
        uart = started_uart()
        uart.write(U.TXD, 1, 0)
        uart.advance(PS_PER_MS)
        self.assertFalse(uart.line())
        uart.write(U.INTENSET, U.TXDRDY_BIT, PS_PER_MS)
        self.assertTrue(uart.line())
        uart.write(U.EVENTS_TXDRDY, 0, PS_PER_MS)
        self.assertFalse(uart.line())

    def test_a_byte_it_cannot_send_is_a_fault(self):
        # (case, what is done before the byte)
        cases = (
            ('before the last one went', lambda uart: uart.write(U.TXD, 1, 0)),
            ('disabled', lambda uart: uart.write(U.ENABLE, 0, 0)),
            ('stopped', lambda uart: uart.write(U.TASKS_STOPTX, 1, 0)),
        )
        for case, before in cases:
            with self.subTest(case):
                uart = started_uart()
                before(uart)
                with self.assertRaises(ModelFault):
                    uart.write(U.TXD, 2, 10 * PS_PER_US)

    def test_the_next_byte_may_go_once_txdrdy_came(self):
        uart = started_uart(psel=37)
        uart.write(U.TXD, 1, 0)
        uart.advance(uart.next_event())
        uart.write(U.TXD, 2, PS_PER_MS)
        self.assertEqual([(byte, pin) for byte, pin, _ in uart.sent], [(1, 37), (2, 37)])


class gpio(unittest.TestCase):
    def test_an_output_shows_once_its_pin_is_one(self):
        gpio = nrf52.Gpio()
        gpio.write(G.OUTSET, 1 << 21, 0, 0)
        self.assertEqual(gpio.changes, [])
        gpio.write(G.PIN_CNF + 4 * 21, 3, 0, 0)
        gpio.write(G.OUTCLR, 1 << 21, 0, 0)
        gpio.write(G.OUTSET, 1 << 5, 1, 0)
        gpio.write(G.DIRSET, 1 << 5, 1, 0)
        self.assertEqual(gpio.changes, [(21, True), (21, False), (37, True)])

    def test_in_reads_what_drives_each_pin(self):
        # (case, PIN_CNF, driven from outside, level IN reads)
        cases = (
            ('a button released, its pull-up on the board', 0x0, True, 1),
            ('a button pressed', 0xC, False, 0),
            ('nothing outside, the pull-up', 0xC, None, 1),
            ('nothing outside, the pull-down', 0x4, None, 0),
            ('the input buffer disconnected', 0x2, True, 0),
        )
        for case, cnf, outside, level in cases:
            with self.subTest(case):
                gpio = nrf52.Gpio()
                gpio.write(G.PIN_CNF + 4 * 14, cnf, 0, 0)
                gpio.drive_from_outside(14, outside)
                self.assertEqual(gpio.read(G.IN, 0, 0) >> 14 & 1, level)

    def test_an_output_reads_back_its_level(self):
        gpio = nrf52.Gpio()
        gpio.write(G.PIN_CNF + 4 * 2, 1, 0, 0)  # output, input buffer connected
        gpio.write(G.OUTSET, 1 << 2, 0, 0)
        self.assertEqual(gpio.read(G.IN, 0, 0), 1 << 2)

    def test_pins_the_chip_does_not_have_and_sensing_are_refused(self):
        cases = (
            ('P1.10', lambda gpio: gpio.write(G.PIN_CNF + 4 * 10, 3, 1, 0)),
            ('P1.31 set', lambda gpio: gpio.write(G.OUTSET, 1 << 31, 1, 0)),
            ('sensing', lambda gpio: gpio.write(G.PIN_CNF + 4 * 14, 3 << 16, 0, 0)),
            ('LATCH', lambda gpio: gpio.read(0x520, 0, 0)),
        )
        for case, do in cases:
            with self.subTest(case):
                with self.assertRaises(ModelFault):
                    do(nrf52.Gpio())


class nvic(unittest.TestCase):
    def test_takes_the_pending_enabled_interrupt(self):
        nvic = nrf52.Nvic()
        timer_line = [False]
        nvic.connect(8, lambda: timer_line[0])
        self.assertIsNone(nvic.next_irq())
        timer_line[0] = True
        self.assertIsNone(nvic.next_irq(), 'not enabled')
        self.assertTrue(nvic.pending & 1 << 8)
        self.assertFalse(nvic.any_waiting())
        nvic.write(0x100, 1 << 8)
        self.assertEqual(nvic.next_irq(), 8)
        nvic.write(0x180, 1 << 8)
        self.assertIsNone(nvic.next_irq())

    def test_order_and_preemption(self):
        nvic = nrf52.Nvic()
        nvic.write(0x100, 1 << 2 | 1 << 8)
        nvic.write(0x200, 1 << 2 | 1 << 8)
        self.assertEqual(nvic.next_irq(), 2, 'lowest number among equals')
        nvic.write(0x408, 0x40 << 0)  # interrupt 8 before 2
        nvic.write(0x400, 0x80 << 16)
        self.assertEqual(nvic.next_irq(), 8)
        self.assertIsNone(nvic.next_irq(running_priority=0x40), 'no preemption by an equal')
        self.assertEqual(nvic.next_irq(running_priority=0x80), 8)

    def test_a_line_still_high_pends_again_after_its_handler(self):
        nvic = nrf52.Nvic()
        nvic.connect(2, lambda: True)
        nvic.write(0x100, 1 << 2)
        nvic.enter(2)
        self.assertEqual(nvic.next_irq(), 2)

    def test_system_control_has_the_fpu_enable_and_no_systick(self):
        scs = nrf52.SystemControl(nrf52.Nvic())
        scs.write(0xD88, 0xFFFF_FFFF, 0)
        self.assertTrue(scs.fpu_enabled())
        self.assertEqual(scs.read(0xD88, 0), 0x00F0_0000)
        for offset in (0x010, 0x018):  # SysTick's CTRL and CVR
            with self.subTest(hex(offset)):
                with self.assertRaises(ModelFault):
                    scs.write(offset, 1, 0)


def writable(flash, mode=F.WRITE):
    flash.write(F.CONFIG, mode, 0)
    return flash


class flash(unittest.TestCase):
    PAGE = 0x3E000

    def test_a_write_clears_bits_and_stalls_for_its_time(self):
        flash = writable(nrf52.Flash())
        self.assertEqual(flash.store(self.PAGE, 0x1234_5678, 0), 41 * PS_PER_US)
        self.assertEqual(flash.read(F.READY, 40 * PS_PER_US), 0)
        self.assertEqual(flash.read(F.READY, 41 * PS_PER_US), 1)
        flash.store(self.PAGE, 0xFFFF_0000, PS_PER_MS)
        self.assertEqual(flash.word(self.PAGE), 0x1234_0000)

    def test_an_erase_sets_its_page_alone_stalls_and_is_counted(self):
        flash = writable(nrf52.Flash())
        for at in (self.PAGE - 4, self.PAGE, self.PAGE + 4092, self.PAGE + 4096):
            flash.store(at, 0, 0)
        flash.write(F.CONFIG, F.ERASE, 0)
        self.assertEqual(flash.write(F.ERASEPAGE, self.PAGE, 0), 85 * PS_PER_MS)
        self.assertEqual([flash.word(at) for at in (self.PAGE - 4, self.PAGE, self.PAGE + 4092, self.PAGE + 4096)],
                         [0, 0xFFFF_FFFF, 0xFFFF_FFFF, 0])
        self.assertEqual(flash.erases[self.PAGE // 4096], 1)
        self.assertEqual(sum(flash.erases), 1)

    def test_a_word_written_more_often_than_allowed_is_flagged(self):
        flash = writable(nrf52.Flash())
        flash.store(self.PAGE, 0xFFFF_FF00, 0)
        flash.store(self.PAGE, 0xFFFF_0000, 0)
        self.assertEqual(flash.overwritten, [])
        flash.store(self.PAGE, 0xFF00_0000, 0)
        self.assertEqual(flash.overwritten, [self.PAGE])
        flash.write(F.CONFIG, F.ERASE, 0)
        flash.write(F.ERASEPAGE, self.PAGE, 0)
        flash.write(F.CONFIG, F.WRITE, 0)
        flash.store(self.PAGE, 0, 0)
        flash.store(self.PAGE, 0, 0)
        self.assertEqual(flash.overwritten, [self.PAGE], 'an erase starts the count again')

    def test_what_the_nvmc_refuses(self):
        cases = (
            ('a write with CONFIG read-only', F.READ_ONLY, lambda flash: flash.store(self.PAGE, 0, 0)),
            ('a write with CONFIG erase', F.ERASE, lambda flash: flash.store(self.PAGE, 0, 0)),
            ('a write not aligned', F.WRITE, lambda flash: flash.store(self.PAGE + 2, 0, 0)),
            ('an erase with CONFIG write', F.WRITE, lambda flash: flash.write(F.ERASEPAGE, self.PAGE, 0)),
            ('an erase of a 1 KB page', F.ERASE, lambda flash: flash.write(F.ERASEPAGE, self.PAGE + 1024, 0)),
            ('an erase of everything', F.ERASE, lambda flash: flash.write(F.ERASEALL, 1, 0)),
        )
        for case, mode, do in cases:
            with self.subTest(case):
                with self.assertRaises(ModelFault):
                    do(writable(nrf52.Flash(), mode))

    def test_a_power_cut_in_a_write_leaves_a_mix_of_old_and_new_bits(self):
        old, new = 0xFFFF_00FF, 0x0F0F_0F0F
        seen = set()
        for seed in range(20):
            flash = writable(nrf52.Flash(seed=seed))
            flash.store(self.PAGE, old, 0)
            flash.power_cut_at = 100 * PS_PER_US
            self.assertEqual(flash.store(self.PAGE, new, 90 * PS_PER_US), 100 * PS_PER_US)
            self.assertEqual(flash.cut, ('write', self.PAGE))
            word = flash.word(self.PAGE)
            self.assertEqual(word & ~old, 0, 'no bit set that was clear')
            self.assertEqual(word & (old & new), old & new, 'every bit both keep is kept')
            seen.add(word)
        self.assertGreater(len(seen), 10, 'the mix differs from cut to cut')

    def test_a_power_cut_outside_a_write_changes_nothing(self):
        flash = writable(nrf52.Flash())
        flash.power_cut_at = 41 * PS_PER_US
        flash.store(self.PAGE, 0x1234_5678, 0)
        self.assertIsNone(flash.cut)
        self.assertEqual(flash.word(self.PAGE), 0x1234_5678)

    def test_a_power_cut_in_an_erase_leaves_a_mix_of_old_and_erased_bits(self):
        flash = writable(nrf52.Flash(seed=3))
        for at in range(self.PAGE, self.PAGE + 4096, 4):
            flash.store(at, 0, 0)
        flash.write(F.CONFIG, F.ERASE, 0)
        flash.power_cut_at = 40 * PS_PER_MS
        self.assertEqual(flash.write(F.ERASEPAGE, self.PAGE, 0), 40 * PS_PER_MS)
        words = {flash.word(at) for at in range(self.PAGE, self.PAGE + 4096, 4)}
        self.assertGreater(len(words), 100)
        self.assertEqual(flash.erases[self.PAGE // 4096], 1, 'an erase begun wears the page as one done')


if __name__ == '__main__':
    unittest.main()
