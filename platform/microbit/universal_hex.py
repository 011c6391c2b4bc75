#!/usr/bin/env python3
# One HEX for either micro:bit: the micro:bit's "universal" Intel HEX, which
# holds the v1's image and the v2's, each in a section of its own that the
# board's interface chip takes or leaves by its board ID:
#
#   universal_hex.py V1.hex V2.hex UNIVERSAL.hex     makes it
#   universal_hex.py --split UNIVERSAL.hex V1.bin V2.bin
#                                                    reads it back, each
#                                                    board's bytes as
#                                                    "address: hex" lines
#
# The format, from the micro:bit Educational Foundation's public
# description: each section starts on a 512-byte boundary of the file (the
# USB blocks the interface chip takes) with an Extended Linear Address
# record, then a Block Start record (type 0x0A) with the board ID; then the
# board's Extended Linear Address records and its data, in records of type
# 0x00 for the v1 (which the v1's older interface chips read as they always
# did) and 0x0D for the v2 (which they ignore); Padded Data records (0x0C)
# and a Block End record (0x0B) fill the section to the next boundary. One
# End Of File record ends the file. Data records carry at most 32 bytes, the
# interface chip's limit.

import sys

V1_BOARD, V2_BOARD = 0x9900, 0x9903
DATA, END_OF_FILE, SEGMENT_ADDRESS, LINEAR_ADDRESS = 0x00, 0x01, 0x02, 0x04
BLOCK_START, BLOCK_END, PADDED_DATA, CUSTOM_DATA = 0x0A, 0x0B, 0x0C, 0x0D
SECTION_ALIGNMENT = 512
RECORD_BYTES = 32
# A record's line with no data: ':', length, address, type, checksum, '\n'.
EMPTY_RECORD_CHARS = 12


class HexError(Exception):
    pass


def record(kind, address, data=b''):
    fields = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + bytes(data)
    return ':%s%02X\n' % (fields.hex().upper(), -sum(fields) & 0xFF)


def records(text):
    """(type, address field, data) of each record of an Intel HEX text."""
    for number, line in enumerate(text.split(), 1):
        try:
            if not line.startswith(':'):
                raise ValueError
            fields = bytes.fromhex(line[1:])
        except ValueError:
            raise HexError('line %d is not an Intel HEX record' % number) from None
        if len(fields) < 5 or len(fields) != fields[0] + 5 or sum(fields) & 0xFF:
            raise HexError('line %d is not an Intel HEX record' % number)
        yield fields[3], fields[1] << 8 | fields[2], fields[4:-1]


def image(text, data_kinds=(DATA,)):
    """{address: byte} of an Intel HEX text's data records."""
    memory, base = {}, 0
    for kind, address, data in records(text):
        if kind in data_kinds:
            for i, byte in enumerate(data):
                memory[base + address + i] = byte
        elif kind == LINEAR_ADDRESS:
            base = int.from_bytes(data, 'big') << 16
        elif kind == SEGMENT_ADDRESS:
            base = int.from_bytes(data, 'big') << 4
        elif kind == END_OF_FILE:
            break
    return memory


def section(memory, board, data_kind):
    """A board's section: its data in runs of at most 32 bytes that never
    cross a 64 KB boundary, padded to the next 512-byte boundary."""
    lines = [record(LINEAR_ADDRESS, 0, b'\0\0'), record(BLOCK_START, 0, board.to_bytes(2, 'big') + b'\xc0\xde')]
    upper = 0
    addresses = sorted(memory)
    i = 0
    while i < len(addresses):
        start = addresses[i]
        run = bytearray([memory[start]])
        while (i + len(run) < len(addresses) and addresses[i + len(run)] == start + len(run)
               and len(run) < RECORD_BYTES and (start + len(run)) & 0xFFFF):
            run.append(memory[start + len(run)])
        if start >> 16 != upper:
            upper = start >> 16
            lines.append(record(LINEAR_ADDRESS, 0, upper.to_bytes(2, 'big')))
        lines.append(record(data_kind, start & 0xFFFF, run))
        i += len(run)
    gap = -(sum(map(len, lines)) + EMPTY_RECORD_CHARS) % SECTION_ALIGNMENT
    while gap > 2 * RECORD_BYTES:
        size = min(RECORD_BYTES, (gap - EMPTY_RECORD_CHARS) // 2)
        lines.append(record(PADDED_DATA, 0, b'\xff' * size))
        gap -= EMPTY_RECORD_CHARS + 2 * size
    lines.append(record(BLOCK_END, 0, b'\xff' * (gap // 2)))
    return ''.join(lines)


def universal(v1_text, v2_text):
    return (section(image(v1_text), V1_BOARD, DATA) + section(image(v2_text), V2_BOARD, CUSTOM_DATA)
            + record(END_OF_FILE, 0))


def split(text):
    """{board ID: {address: byte}} of a universal HEX's sections."""
    boards, board, base = {}, None, 0
    for kind, address, data in records(text):
        if kind == BLOCK_START:
            board = int.from_bytes(data[:2], 'big')
            boards.setdefault(board, {})
        elif kind == LINEAR_ADDRESS:
            base = int.from_bytes(data, 'big') << 16
        elif kind in (DATA, CUSTOM_DATA):
            if board is None:
                raise HexError('data before any section')
            for i, byte in enumerate(data):
                boards[board][base + address + i] = byte
        elif kind == BLOCK_END:
            board = None
        elif kind == END_OF_FILE:
            break
    return boards


def listing(memory):
    """The image as 'address: hex' lines of up to 32 contiguous bytes."""
    lines, addresses, i = [], sorted(memory), 0
    while i < len(addresses):
        start, run = addresses[i], bytearray()
        while i < len(addresses) and addresses[i] == start + len(run) and len(run) < RECORD_BYTES:
            run.append(memory[addresses[i]])
            i += 1
        lines.append('%08x: %s\n' % (start, run.hex()))
    return ''.join(lines)


def main(arguments):
    try:
        if len(arguments) == 4 and arguments[0] == '--split':
            with open(arguments[1], encoding='ascii') as f:
                boards = split(f.read())
            for board, path in ((V1_BOARD, arguments[2]), (V2_BOARD, arguments[3])):
                with open(path, 'w', encoding='ascii') as f:
                    f.write(listing(boards.get(board, {})))
            return 0
        if len(arguments) == 3:
            texts = []
            for path in arguments[:2]:
                with open(path, encoding='ascii') as f:
                    texts.append(f.read())
            with open(arguments[2], 'w', encoding='ascii') as f:
                f.write(universal(*texts))
            return 0
    except (OSError, UnicodeDecodeError, HexError) as error:
        print('universal_hex.py: %s' % error, file=sys.stderr)
        return 1
    print('usage: universal_hex.py V1.hex V2.hex UNIVERSAL.hex | --split UNIVERSAL.hex V1.bin V2.bin',
          file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
