# The symbols of a 32-bit little-endian ELF file (an ARM firmware): name to
# address, from its symbol table. Only the standard library.

import struct

_SHT_SYMTAB = 2
_STT_FUNC = 2


class NotAnElf(Exception):
    pass


def read_symbols(path):
    """{name: address} of every named symbol; a Thumb function's address
    without its mode bit, as a breakpoint wants it."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'\x7fELF' or data[4] != 1 or data[5] != 1:
        raise NotAnElf('%s is not a 32-bit little-endian ELF file' % path)
    shoff, = struct.unpack_from('<I', data, 0x20)
    shentsize, shnum = struct.unpack_from('<HH', data, 0x2e)
    sections = [struct.unpack_from('<IIIIIIIIII', data, shoff + i * shentsize) for i in range(shnum)]
    symbols = {}
    for _, kind, _, _, offset, size, link, _, _, entsize in sections:
        if kind != _SHT_SYMTAB:
            continue
        strings = sections[link][4]
        for at in range(offset, offset + size, entsize):
            name, value, _, info, _, _ = struct.unpack_from('<IIIBBH', data, at)
            if name == 0:
                continue
            end = data.index(b'\0', strings + name)
            if info & 0xf == _STT_FUNC:
                value &= ~1
            symbols[data[strings + name:end].decode('latin-1')] = value
    if not symbols:
        raise NotAnElf('%s has no symbols' % path)
    return symbols
