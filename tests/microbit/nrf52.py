# The parts of the nRF52833 (micro:bit v2) that the safe's firmware uses,
# modelled from the chip's datasheet and the ARMv7-M
# architecture manual, and nothing more: the NVIC and the core's registers
# the firmware touches, CLOCK, TIMER0, UART0, GPIO P0 and P1, and the NVMC
# with its flash. Pure Python: unicorn_board.py runs the processor and maps
# these onto its memory; nrf52_test.py tests each on its own.
#
# Time is a count of picoseconds, so that the 16 MHz clock's 62.5 ns ticks
# are whole. A peripheral is told the time of each access (now) and asked
# when its next event falls (next_event), and advance(to) sets the events
# that fell by then. Every register the firmware touches and no model has is
# a fault: the rig stops on it, so that firmware that starts using something
# new is not run against a model that ignores it.

import random

PS_PER_US = 1_000_000
PS_PER_MS = 1_000 * PS_PER_US
# The processor's clock, 64 MHz.
CPU_HZ = 64_000_000
PS_PER_CYCLE = 10 ** 12 // CPU_HZ

# The flash: 512 KB in pages of 4 KB; a word written, or a page erased,
# stalls the processor until it is done (tWRITE, tERASEPAGE, the largest
# values the datasheet gives); a word may be written twice
# between two erases of its page (nWRITE), and a page takes 10,000 erases.
FLASH_BYTES = 512 * 1024
FLASH_PAGE_BYTES = 4096
FLASH_WRITE_PS = 41 * PS_PER_US
FLASH_ERASE_PS = 85 * PS_PER_MS
FLASH_WRITES_PER_ERASE = 2
FLASH_ENDURANCE = 10_000
RAM_START, RAM_BYTES = 0x2000_0000, 128 * 1024

# Where each model sits, and its interrupt.
SCS_BASE = 0xE000_E000
CLOCK_BASE = 0x4000_0000
UART0_BASE, UART0_IRQ = 0x4000_2000, 2
TIMER0_BASE, TIMER0_IRQ = 0x4000_8000, 8
NVMC_BASE = 0x4001_E000
GPIO_BASE, GPIO_PORT_STRIDE = 0x5000_0000, 0x300
# P0 has 32 pins, P1 ten.
PORT_PINS = (32, 10)
CHIP_IRQS = 48


class ModelFault(Exception):
    """The firmware did what the chip does not allow, or what no model here
    covers."""


def _fault(what, offset, access):
    raise ModelFault('%s: %s of register 0x%03x, which the rig does not model' % (what, access, offset))


class Nvic:
    """The interrupt controller: an interrupt is pending from the moment its
    peripheral's line is high (the line stays high while the event and its
    enable are both set), or once written pending; the processor takes the
    pending, enabled one of highest priority (lowest number among equals)
    that outranks what it is running."""

    def __init__(self):
        self.enabled = 0
        self.pending = 0
        self.priority = [0] * CHIP_IRQS
        self.lines = {}  # irq: a function that says whether its line is high

    def connect(self, irq, line):
        self.lines[irq] = line

    def sample(self):
        for irq, line in self.lines.items():
            if line():
                self.pending |= 1 << irq

    def next_irq(self, running_priority=None):
        """The interrupt to take now, or None."""
        self.sample()
        ready = self.pending & self.enabled
        if not ready:
            return None
        irq = min((n for n in range(ready.bit_length()) if ready >> n & 1), key=lambda n: (self.priority[n], n))
        if running_priority is not None and self.priority[irq] >= running_priority:
            return None
        return irq

    def any_waiting(self):
        """An interrupt pending and enabled, which wakes a WFI even with
        interrupts masked."""
        self.sample()
        return self.pending & self.enabled != 0

    def enter(self, irq):
        self.pending &= ~(1 << irq)

    def read(self, offset):
        if 0x100 <= offset < 0x108 or 0x180 <= offset < 0x188:
            return self.enabled >> (8 * (offset & 4)) & 0xFFFF_FFFF
        if 0x200 <= offset < 0x208 or 0x280 <= offset < 0x288:
            self.sample()
            return self.pending >> (8 * (offset & 4)) & 0xFFFF_FFFF
        if 0x400 <= offset < 0x400 + CHIP_IRQS:
            first = offset - 0x400
            return sum(self.priority[first + i] << (8 * i) for i in range(4))
        _fault('NVIC', offset, 'a read')

    def write(self, offset, value):
        shift = 8 * (offset & 4)
        if 0x100 <= offset < 0x108:
            self.enabled |= value << shift
        elif 0x180 <= offset < 0x188:
            self.enabled &= ~(value << shift)
        elif 0x200 <= offset < 0x208:
            self.pending |= value << shift
        elif 0x280 <= offset < 0x288:
            self.pending &= ~(value << shift)
        elif 0x400 <= offset < 0x400 + CHIP_IRQS:
            # The nRF52's NVIC implements the top three bits of each.
            for i in range(4):
                self.priority[offset - 0x400 + i] = value >> (8 * i) & 0xE0
        else:
            _fault('NVIC', offset, 'a write')


class SystemControl:
    """The system control space at 0xE000E000: the NVIC's registers and the
    coprocessor access register (the FPU's enable). No SysTick: the firmware
    keeps its time on TIMER0."""

    CPACR = 0xD88

    def __init__(self, nvic):
        self.nvic = nvic
        self.cpacr = 0

    def read(self, offset, now):
        if offset == self.CPACR:
            return self.cpacr
        return self.nvic.read(offset)

    def write(self, offset, value, now):
        if offset == self.CPACR:
            # Only CP10 and CP11, the FPU, exist.
            self.cpacr = value & 0x00F0_0000
        else:
            self.nvic.write(offset, value)

    def fpu_enabled(self):
        return self.cpacr == 0x00F0_0000


class Clock:
    """CLOCK: the crystal's start is all the firmware asks of it; the
    chip runs on its internal oscillator until the crystal is stable, with
    the same 16 MHz."""

    TASKS_HFCLKSTART, EVENTS_HFCLKSTARTED, HFCLKSTAT = 0x000, 0x100, 0x40C
    START_PS = 360 * PS_PER_US  # the crystal's start-up, typically

    def __init__(self):
        self.started_at = None
        self.event = 0

    def read(self, offset, now):
        self.advance(now)
        if offset == self.EVENTS_HFCLKSTARTED:
            return self.event
        if offset == self.HFCLKSTAT:
            running = self.started_at is not None and now >= self.started_at + self.START_PS
            return (1 << 16 | 1) if running else 0
        _fault('CLOCK', offset, 'a read')

    def write(self, offset, value, now):
        self.advance(now)
        if offset == self.TASKS_HFCLKSTART:
            if value & 1 and self.started_at is None:
                self.started_at = now
        elif offset == self.EVENTS_HFCLKSTARTED:
            self.event = value & 1
        else:
            _fault('CLOCK', offset, 'a write')

    def next_event(self):
        if self.started_at is None or self.event:
            return None
        return self.started_at + self.START_PS

    def advance(self, to):
        due = self.next_event()
        if due is not None and due <= to:
            self.event = 1


class Timer:
    """TIMER0 in timer mode: a counter of the 16 MHz clock divided by
    2^PRESCALER, BITMODE wide. A compare event comes when the counter moves
    on to the value of its CC register, not when CC is written equal to it;
    CAPTURE copies the counter into CC."""

    CHANNELS = 4
    TASKS_START, TASKS_STOP, TASKS_COUNT, TASKS_CLEAR, TASKS_SHUTDOWN = 0x000, 0x004, 0x008, 0x00C, 0x010
    TASKS_CAPTURE, EVENTS_COMPARE = 0x040, 0x140
    SHORTS, INTEN, INTENSET, INTENCLR = 0x200, 0x300, 0x304, 0x308
    MODE, BITMODE, PRESCALER, CC = 0x504, 0x508, 0x510, 0x540
    BITS = {0: 16, 1: 8, 2: 24, 3: 32}

    def __init__(self):
        self.running = False
        self.base = 0   # the count at `since`
        self.since = 0  # when the count last started from `base`
        self.prescaler = 4
        self.bitmode = 0
        self.cc = [0] * self.CHANNELS
        self.events = [0] * self.CHANNELS
        self.inten = 0
        self.seen = 0  # time up to which the events are set
        self.due = None  # each channel's next compare after seen, once worked out

    def period(self):
        return PS_PER_US * (1 << self.prescaler) // 16

    def ticks(self, now):
        """The count at now, unbounded."""
        if not self.running:
            return self.base
        return self.base + (now - self.since) // self.period()

    def _restart(self, now, count):
        self.base, self.since = count, now

    def counter(self, now):
        return self.ticks(now) % (1 << self.BITS[self.bitmode])

    def next_compare(self, channel, after):
        if not self.running:
            return None
        moved_to = self.ticks(after) + 1
        moved_to += (self.cc[channel] - moved_to) % (1 << self.BITS[self.bitmode])
        return self.since + (moved_to - self.base) * self.period()

    def _dues(self):
        if self.due is None:
            self.due = [self.next_compare(n, self.seen) for n in range(self.CHANNELS)]
        return self.due

    def next_event(self):
        times = [t for t in self._dues() if t is not None]
        return min(times) if times else None

    def advance(self, to):
        if to <= self.seen:
            return
        if any(due is not None and due <= to for due in self._dues()):
            for n, due in enumerate(self.due):
                if due is not None and due <= to:
                    self.events[n] = 1
            self.due = None
        self.seen = to

    def line(self):
        return any(self.events[n] and self.inten >> (16 + n) & 1 for n in range(self.CHANNELS))

    def read(self, offset, now):
        self.advance(now)
        if self.EVENTS_COMPARE <= offset < self.EVENTS_COMPARE + 4 * self.CHANNELS:
            return self.events[(offset - self.EVENTS_COMPARE) // 4]
        if self.CC <= offset < self.CC + 4 * self.CHANNELS:
            return self.cc[(offset - self.CC) // 4]
        if offset in (self.INTEN, self.INTENSET, self.INTENCLR):
            return self.inten
        registers = {self.MODE: 0, self.BITMODE: self.bitmode, self.PRESCALER: self.prescaler}
        if offset in registers:
            return registers[offset]
        _fault('TIMER0', offset, 'a read')

    def write(self, offset, value, now):
        self.advance(now)
        self.due = None
        if offset == self.TASKS_START and value & 1:
            if not self.running:
                self.running, self.since = True, now
        elif offset == self.TASKS_STOP and value & 1:
            self._restart(now, self.ticks(now))
            self.running = False
        elif offset == self.TASKS_CLEAR and value & 1:
            self._restart(now, 0)
        elif self.TASKS_CAPTURE <= offset < self.TASKS_CAPTURE + 4 * self.CHANNELS:
            if value & 1:
                self.cc[(offset - self.TASKS_CAPTURE) // 4] = self.counter(now)
        elif self.EVENTS_COMPARE <= offset < self.EVENTS_COMPARE + 4 * self.CHANNELS:
            self.events[(offset - self.EVENTS_COMPARE) // 4] = value & 1
        elif self.CC <= offset < self.CC + 4 * self.CHANNELS:
            self.cc[(offset - self.CC) // 4] = value % (1 << self.BITS[self.bitmode])
        elif offset == self.INTENSET:
            self.inten |= value & 0x000F_0000
        elif offset == self.INTENCLR:
            self.inten &= ~value
        elif offset == self.MODE:
            if value & 3 != 0:
                raise ModelFault('TIMER0: counter mode, which the rig does not model')
        elif offset == self.BITMODE:
            self._restart(now, self.ticks(now))
            self.bitmode = value & 3
        elif offset == self.PRESCALER:
            self._restart(now, self.ticks(now))
            self.prescaler = min(value & 0xF, 9)
        elif offset not in (self.TASKS_START, self.TASKS_STOP, self.TASKS_CLEAR):
            _fault('TIMER0', offset, 'a write')


class Uart:
    """UART0's transmitter, 8N1 with no flow control: a byte written to TXD
    goes out on the pin PSEL.TXD names over ten bit times at BAUDRATE's
    rate, and TXDRDY comes as its stop bit ends. A byte written before
    TXDRDY, or with the UART disabled or not started, is a fault of the
    firmware: the chip would garble or drop it."""

    TASKS_STARTTX, TASKS_STOPTX = 0x008, 0x00C
    EVENTS_TXDRDY, INTEN, INTENSET, INTENCLR = 0x11C, 0x300, 0x304, 0x308
    ENABLE, PSELRTS, PSELTXD, PSELCTS, PSELRXD = 0x500, 0x508, 0x50C, 0x510, 0x514
    TXD, BAUDRATE, CONFIG = 0x51C, 0x524, 0x56C
    TXDRDY_BIT = 1 << 7
    ENABLED = 4
    DISCONNECTED = 0xFFFF_FFFF

    def __init__(self):
        self.enabled = 0
        self.started = False
        self.psel = {self.PSELRTS: self.DISCONNECTED, self.PSELTXD: self.DISCONNECTED,
                     self.PSELCTS: self.DISCONNECTED, self.PSELRXD: self.DISCONNECTED}
        self.baudrate = 0x0400_0000  # 250000, the reset value
        self.config = 0
        self.inten = 0
        self.txdrdy = 0
        self.sending = None  # (byte, when its stop bit ends)
        self.sent = []       # (byte, the pin it goes out on, when it ends), from its start bit

    def byte_ps(self):
        """Ten bit times: the rate is BAUDRATE * 16 MHz / 2^32."""
        return 10 * (1 << 32) * PS_PER_US // (self.baudrate * 16)

    def next_event(self):
        return self.sending[1] if self.sending else None

    def advance(self, to):
        if self.sending and self.sending[1] <= to:
            self.sending = None
            self.txdrdy = 1

    def line(self):
        return bool(self.txdrdy and self.inten & self.TXDRDY_BIT)

    def read(self, offset, now):
        self.advance(now)
        if offset == self.EVENTS_TXDRDY:
            return self.txdrdy
        if offset in (self.INTEN, self.INTENSET, self.INTENCLR):
            return self.inten
        if offset in self.psel:
            return self.psel[offset]
        registers = {self.ENABLE: self.enabled, self.BAUDRATE: self.baudrate, self.CONFIG: self.config}
        if offset in registers:
            return registers[offset]
        _fault('UART0', offset, 'a read')

    def write(self, offset, value, now):
        self.advance(now)
        if offset == self.TASKS_STARTTX:
            self.started = self.started or bool(value & 1)
        elif offset == self.TASKS_STOPTX:
            self.started = self.started and not value & 1
        elif offset == self.EVENTS_TXDRDY:
            self.txdrdy = value & 1
        elif offset == self.INTENSET:
            self.inten |= value
        elif offset == self.INTENCLR:
            self.inten &= ~value
        elif offset in self.psel:
            self.psel[offset] = value
        elif offset == self.ENABLE:
            self.enabled = value & 0xF
        elif offset == self.BAUDRATE:
            self.baudrate = value
        elif offset == self.CONFIG:
            if value & 0x1F != 0:
                raise ModelFault('UART0: flow control or parity, which the rig does not model')
            self.config = value
        elif offset == self.TXD:
            self._send(value & 0xFF, now)
        else:
            _fault('UART0', offset, 'a write')

    def _send(self, byte, now):
        if self.enabled != self.ENABLED or not self.started:
            raise ModelFault('UART0: a byte written to TXD with the transmitter %s' % (
                'disabled' if self.enabled != self.ENABLED else 'not started'))
        if self.sending:
            raise ModelFault('UART0: a byte written to TXD before the one before it went (no TXDRDY)')
        self.sending = (byte, now + self.byte_ps())
        self.sent.append((byte, self.psel[self.PSELTXD], self.sending[1]))


class Gpio:
    """GPIO P0 and P1. A pin's level is what drives it: its output while it
    is one, else what the board drives onto it from outside (a button and
    its pull-up), else its own pull resistor; IN reads it unless the input
    buffer is disconnected. Pins are numbered as PSEL numbers them, the port
    in bit 5. Changes of the levels the chip drives are kept, in order, for
    whoever watches the pins."""

    OUT, OUTSET, OUTCLR, IN, DIR, DIRSET, DIRCLR, PIN_CNF = 0x504, 0x508, 0x50C, 0x510, 0x514, 0x518, 0x51C, 0x700

    def __init__(self):
        self.out = [0, 0]
        self.cnf = [[0x2] * 32, [0x2] * 32]  # the reset value: input, buffer disconnected
        self.outside = {}  # pin: level driven from outside the chip
        self.driven = {}   # pin: the level the chip drives it to, as last reported
        self.changes = []

    def _check(self, port, pin):
        if pin >= PORT_PINS[port]:
            raise ModelFault('GPIO: P%d.%02d, which the nRF52833 does not have' % (port, pin))

    def direction(self, port):
        return sum((self.cnf[port][n] & 1) << n for n in range(32))

    def level(self, number):
        port, pin = number >> 5, number & 31
        if self.cnf[port][pin] & 1:
            return bool(self.out[port] >> pin & 1)
        if number in self.outside:
            return self.outside[number]
        return (self.cnf[port][pin] >> 2 & 3) == 3

    def drive_from_outside(self, number, level):
        """A level the board puts on the pin (None: nothing drives it)."""
        if level is None:
            self.outside.pop(number, None)
        else:
            self.outside[number] = level

    def _note(self):
        for port in (0, 1):
            for pin in range(PORT_PINS[port]):
                number = port << 5 | pin
                level = bool(self.cnf[port][pin] & 1 and self.out[port] >> pin & 1)
                if self.driven.get(number, False) != level:
                    self.driven[number] = level
                    self.changes.append((number, level))

    def read(self, offset, port, now):
        if offset in (self.OUT, self.OUTSET, self.OUTCLR):
            return self.out[port]
        if offset in (self.DIR, self.DIRSET, self.DIRCLR):
            return self.direction(port)
        if offset == self.IN:
            cnf = self.cnf[port]
            level = sum(1 << n for n in range(PORT_PINS[port]) if cnf[n] & 3 == 1) & self.out[port]
            for n in range(PORT_PINS[port]):
                if not cnf[n] & 3:  # an input, its buffer connected
                    level |= self.level(port << 5 | n) << n
            return level
        if self.PIN_CNF <= offset < self.PIN_CNF + 128:
            return self.cnf[port][(offset - self.PIN_CNF) // 4]
        _fault('GPIO P%d' % port, offset, 'a read')

    def write(self, offset, value, port, now):
        pins = (1 << PORT_PINS[port]) - 1
        if value & ~pins and offset in (self.OUT, self.OUTSET, self.OUTCLR, self.DIR, self.DIRSET, self.DIRCLR):
            self._check(port, (value & ~pins).bit_length() - 1)
        if offset == self.OUT:
            self.out[port] = value
        elif offset == self.OUTSET:
            self.out[port] |= value
        elif offset == self.OUTCLR:
            self.out[port] &= ~value
        elif offset in (self.DIR, self.DIRSET, self.DIRCLR):
            for n in range(32):
                if value >> n & 1 or offset == self.DIR:
                    out = offset == self.DIRSET or (offset == self.DIR and value >> n & 1)
                    self.cnf[port][n] = self.cnf[port][n] & ~1 | int(out)
        elif self.PIN_CNF <= offset < self.PIN_CNF + 128:
            pin = (offset - self.PIN_CNF) // 4
            self._check(port, pin)
            if value >> 16 & 3:
                raise ModelFault('GPIO: P%d.%02d senses a level, which the rig does not model' % (port, pin))
            self.cnf[port][pin] = value & 0x3070F
        else:
            _fault('GPIO P%d' % port, offset, 'a write')
        self._note()


class Flash:
    """The flash and its controller, the NVMC. A write clears, in its word,
    the bits clear in the value, and an erase sets every bit of a page; each
    takes the time the datasheet gives, during which the
    processor is stalled. What the flash counts: each page's erases, and the
    writes to each word since its page's last erase; a word written more
    often than nWRITE allows is a fault (its bits are no longer sure). A
    power cut in the middle of a write leaves the word any mix of its old
    bits and the new ones; in the middle of an erase, any mix of the page's
    old bits and erased ones."""

    READY, READYNEXT, CONFIG, ERASEPAGE, ERASEALL, ERASEPCR0 = 0x400, 0x408, 0x504, 0x508, 0x50C, 0x510
    READ_ONLY, WRITE, ERASE = 0, 1, 2

    def __init__(self, size=FLASH_BYTES, page_bytes=FLASH_PAGE_BYTES, seed=0):
        self.data = bytearray(b'\xff' * size)
        self.page_bytes = page_bytes
        self.config = self.READ_ONLY
        self.erases = [0] * (size // page_bytes)
        self.writes = {}  # word address: writes since its page's erase
        self.overwritten = []  # word addresses written more than nWRITE times
        self.busy_until = 0
        self.power_cut_at = None  # the time the power goes, if set
        self.cut = None           # what the cut caught: ('write' or 'erase', address)
        self.random = random.Random(seed)

    def word(self, address):
        return int.from_bytes(self.data[address:address + 4], 'little')

    def _set_word(self, address, value):
        self.data[address:address + 4] = value.to_bytes(4, 'little')

    def load(self, address, data):
        """Puts an image into the flash, as a programmer does (no wear
        counted)."""
        self.data[address:address + len(data)] = data

    def _cut_within(self, now, length):
        return self.power_cut_at is not None and now <= self.power_cut_at < now + length

    def store(self, address, value, now):
        """A store by the processor into the flash; returns when the
        processor may go on."""
        if address & 3:
            raise ModelFault('NVMC: a write to 0x%x, not a whole aligned word' % address)
        if self.config != self.WRITE:
            raise ModelFault('NVMC: a write to the flash at 0x%x with CONFIG not enabling writes' % address)
        writes = self.writes.get(address, 0) + 1
        self.writes[address] = writes
        if writes > FLASH_WRITES_PER_ERASE:
            self.overwritten.append(address)
        old = self.word(address)
        if self._cut_within(now, FLASH_WRITE_PS):
            # Each bit the write clears may have been cleared or not.
            kept = self.random.getrandbits(32)
            self._set_word(address, old & (value | kept))
            self.cut = ('write', address)
            self.busy_until = self.power_cut_at
        else:
            self._set_word(address, old & value)
            self.busy_until = now + FLASH_WRITE_PS
        return self.busy_until

    def erase(self, address, now):
        page = address // self.page_bytes
        if self.config != self.ERASE:
            raise ModelFault('NVMC: a page erase with CONFIG not enabling erases')
        if address % self.page_bytes or page >= len(self.erases):
            raise ModelFault('NVMC: ERASEPAGE given 0x%x, not the start of a page' % address)
        first = page * self.page_bytes
        self.erases[page] += 1
        for word in range(first, first + self.page_bytes, 4):
            self.writes.pop(word, None)
        if self._cut_within(now, FLASH_ERASE_PS):
            for word in range(first, first + self.page_bytes, 4):
                self._set_word(word, self.word(word) | self.random.getrandbits(32))
            self.cut = ('erase', address)
            self.busy_until = self.power_cut_at
        else:
            self.data[first:first + self.page_bytes] = b'\xff' * self.page_bytes
            self.busy_until = now + FLASH_ERASE_PS
        return self.busy_until

    def read(self, offset, now):
        if offset in (self.READY, self.READYNEXT):
            return int(now >= self.busy_until)
        if offset == self.CONFIG:
            return self.config
        _fault('NVMC', offset, 'a read')

    def write(self, offset, value, now):
        """A write to the NVMC's registers; returns when the processor may
        go on."""
        if offset == self.CONFIG:
            self.config = value & 3
            return now
        if offset in (self.ERASEPAGE, self.ERASEPCR0):
            return self.erase(value, now)
        _fault('NVMC', offset, 'a write')
