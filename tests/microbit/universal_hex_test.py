#!/usr/bin/env python3
# The HEX for either micro:bit (platform/microbit/universal_hex.py): read
# back, it gives each board's image byte for byte as that board's own HEX
# gives it, laid out as the boards' interface chips take it. Run by ctest in
# the microbit-v2 workflow, with SAFE_UNIVERSAL_HEX, SAFE_V1_HEX and
# SAFE_V2_HEX in the environment (the build's three HEX files); the cases on
# small images need none.

import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'platform', 'microbit'))
import universal_hex as uh  # noqa: E402


def read(name):
    with open(os.environ[name], encoding='ascii') as f:
        return f.read()


def lines_at(text):
    """(offset in the file, record type, address, data) of each record."""
    at, found = 0, []
    for line in text.splitlines(True):
        kind, address, data = next(uh.records(line))
        found.append((at, kind, address, data))
        at += len(line)
    return found


class built(unittest.TestCase):
    """The build's universal HEX against its two single-board ones."""

    def setUp(self):
        self.text = read('SAFE_UNIVERSAL_HEX')
        self.v1, self.v2 = uh.image(read('SAFE_V1_HEX')), uh.image(read('SAFE_V2_HEX'))

    def test_reads_back_into_each_boards_image(self):
        boards = uh.split(self.text)
        self.assertEqual(sorted(boards), [uh.V1_BOARD, uh.V2_BOARD])
        self.assertEqual(boards[uh.V1_BOARD], self.v1)
        self.assertEqual(boards[uh.V2_BOARD], self.v2)
        self.assertNotEqual(self.v1, self.v2)

    def test_an_interface_chip_that_knows_only_intel_hex_takes_the_v1s_image(self):
        self.assertEqual(uh.image(self.text), self.v1)

    def test_is_laid_out_as_the_interface_chips_take_it(self):
        records = lines_at(self.text)
        self.assertEqual(records[0][1:], (uh.LINEAR_ADDRESS, 0, b'\0\0'), 'the first line a plain record')
        self.assertEqual(records[-1][1], uh.END_OF_FILE)
        self.assertEqual(sum(kind == uh.END_OF_FILE for _, kind, _, _ in records), 1)
        starts = [(at, data[:2]) for at, kind, _, data in records if kind == uh.BLOCK_START]
        self.assertEqual([board for _, board in starts], [b'\x99\x00', b'\x99\x03'], 'the v1 first')
        ends = [at + len(uh.record(kind, address, data)) for at, kind, address, data in records
                if kind == uh.BLOCK_END]
        for at, _ in starts:
            self.assertEqual((at - len(uh.record(uh.LINEAR_ADDRESS, 0, b'\0\0'))) % uh.SECTION_ALIGNMENT, 0)
        for end in ends:
            self.assertEqual(end % uh.SECTION_ALIGNMENT, 0)
        self.assertTrue(all(len(data) <= uh.RECORD_BYTES for _, _, _, data in records))
        second = starts[1][0]
        kinds = lambda part: {kind for at, kind, _, _ in records if part(at)} & {uh.DATA, uh.CUSTOM_DATA}
        self.assertEqual(kinds(lambda at: at < second), {uh.DATA})
        self.assertEqual(kinds(lambda at: at > second), {uh.CUSTOM_DATA})


class small_images(unittest.TestCase):
    # (case, v1's image, v2's image) as {address: byte}
    CASES = (
        ('one byte each', {0: 1}, {0: 2}),
        ('a run across a 64 KB boundary', {0xFFF0 + i: i for i in range(40)}, {0x3E000 + i: 0xFF for i in range(64)}),
        ('runs with a hole', {**{i: 7 for i in range(10)}, **{100 + i: 8 for i in range(70)}}, {0x20000000: 9}),
        ('an empty image', {}, {0: 0}),
    )

    @staticmethod
    def hex_text(memory):
        text, upper = '', 0
        for address in sorted(memory):
            if address >> 16 != upper:
                upper = address >> 16
                text += uh.record(uh.LINEAR_ADDRESS, 0, upper.to_bytes(2, 'big'))
            text += uh.record(uh.DATA, address & 0xFFFF, bytes([memory[address]]))
        return text + uh.record(uh.END_OF_FILE, 0)

    def test_each_reads_back(self):
        for case, v1, v2 in self.CASES:
            with self.subTest(case):
                text = uh.universal(self.hex_text(v1), self.hex_text(v2))
                self.assertEqual(uh.split(text), {uh.V1_BOARD: v1, uh.V2_BOARD: v2})
                self.assertEqual((len(text) - len(uh.record(uh.END_OF_FILE, 0))) % uh.SECTION_ALIGNMENT, 0)

    def test_a_run_never_crosses_a_64_kb_boundary(self):
        text = uh.section({0xFFF0 + i: i for i in range(40)}, uh.V1_BOARD, uh.DATA)
        spans = []
        base = 0
        for kind, address, data in uh.records(text):
            if kind == uh.LINEAR_ADDRESS:
                base = int.from_bytes(data, 'big') << 16
            elif kind == uh.DATA:
                spans.append((base + address, len(data)))
        self.assertEqual(spans, [(0xFFF0, 16), (0x10000, 24)])

    def test_a_record_that_is_not_intel_hex_is_refused(self):
        for text in (':0400000A9900C0DEBC\n', 'hello\n', ':04\n'):
            with self.subTest(text):
                with self.assertRaises(uh.HexError):
                    uh.split(text)


if __name__ == '__main__':
    unittest.main()
