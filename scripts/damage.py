"""Random damaged databases for the differential run of tbxmend (scripts/differential.py).

    make_case(seed) -> Case     the same seed gives the same bytes on every machine
    write_case(case, directory) writes NAME.HDR, NAME.DTA and NAME.INX (when it has them)

Case.kinds names the damage written into a case; differential.py --stats counts them.
"""
import dataclasses
import os
import random

RECORD_END = 0x0D
END_MARK = ord('\\')
DELETED_MARK = ord('/')
END_ENTRY_MARK = b'\\(\xff)'
MAX_RECORDS = 65533
END_SEARCH_RECORDS = 10
PRINTABLE = bytes(range(0x20, 0x7F))
HIGH = bytes(range(0x80, 0x100))
CONTROLS = bytes(range(0x00, 0x20))
NAMES = ['DB', 'CLIENTS', 'A', 'ORDERS1', 'STOCK_2']
FIELD_NAMES = ['NUMBER', 'NAME', 'CITY', 'NOTES', 'X', 'AMOUNT', 'PHONE', 'LONG_NAME_123']


@dataclasses.dataclass
class Case:
    seed: str
    name: str                # base name of the files
    header: bytes
    data: bytes | None       # None: no data file
    index: bytes | None      # None: no index file
    kinds: list[str]         # the damage written into it, for --stats and reports
    hard_link: bool = False  # run the in-place compaction through a second link too
    lower_case: bool = False  # file names in lower case

    def file_names(self):
        base = self.name.lower() if self.lower_case else self.name
        ext = (lambda e: e.lower()) if self.lower_case else (lambda e: e)
        return base + ext('.HDR'), base + ext('.DTA'), base + ext('.INX')


# --- header ---------------------------------------------------------------------------------

def field_length(rng, last):
    roll = rng.random()
    if roll < 0.25:
        return 1
    if roll < 0.60:
        return rng.randint(2, 12)
    if roll < 0.85:
        return rng.randint(13, 80)
    return rng.randint(81, 400 if last and rng.random() < 0.3 else 254)


def field_lines(rng, number, length):
    name = rng.choice(FIELD_NAMES)[:12]
    clause = rng.choice(['', '', ':99999:', '"Default"', '*A'])
    name_line = (name.ljust(12) + clause).rstrip() if clause else name
    row, column = 3 + number * 2, rng.choice([2, 14, 30])
    window = rng.randint(1, max(1, min(length, 79 - column)))
    form = rng.randrange(3)
    numbers = (f'{length}' if form == 0 else f'{length},{row},{column}' if form == 1
               else f'{length},{row},{column},{window}')
    return [name_line, numbers]


def header_bytes(rng, lengths, kinds):
    lines = [f'TBX;{rng.randint(0, 9999)},{rng.choice(["Members", "Client register", "T"])}']
    for number, length in enumerate(lengths):
        lines += field_lines(rng, number, length)
    if rng.random() < 0.02:
        kinds.append('bad-header')
        lines += ['BROKEN', '300,3,14' if rng.random() < 0.5 else '5,99,14']
    if rng.random() < 0.5:
        lines += ['|' + f' Field {n + 1}'.ljust(80) + '|' for n in range(len(lengths))]
    return ('\r\n'.join(lines) + '\r\n').encode('ascii')


# --- records --------------------------------------------------------------------------------

def sound_record(rng, length):
    body = bytearray(rng.choices(PRINTABLE, k=length - 1))
    if length > 2 and rng.random() < 0.1:
        body[rng.randrange(1, length - 1)] = rng.choice(HIGH)
    while body and body[0] in (END_MARK, DELETED_MARK):
        body[0] = rng.choice(b'ABCDEFGH0123 ')
    return body + bytes([RECORD_END])


def record_count(rng, big):
    if big:
        return MAX_RECORDS + rng.randint(1, 300)
    roll = rng.random()
    if roll < 0.05:
        return 0
    if roll < 0.30:
        return rng.randint(1, 10)
    if roll < 0.70:
        return rng.randint(11, 100)
    return rng.randint(101, 400)


def mark_some(rng, records, count, byte, first=0, last=None):
    last = len(records) if last is None else last
    for k in rng.sample(range(first, last), min(count, max(0, last - first))):
        records[k][0] = byte


def add_deleted(rng, records, kinds):
    if records:
        kinds.append('deleted')
        mark_some(rng, records, rng.randint(1, max(1, len(records) // 5)), DELETED_MARK)


def add_early_backslash(rng, records, kinds):
    if len(records) > END_SEARCH_RECORDS:
        kinds.append('backslash-early')
        mark_some(rng, records, rng.randint(1, 3), END_MARK, 0, len(records) - END_SEARCH_RECORDS)


def add_controls(rng, records, kinds):
    length = len(records[0]) if records else 0
    if length < 2:
        return
    kinds.append('control')
    for _ in range(rng.randint(1, 3 + len(records) // 10)):
        record = rng.choice(records)
        at = rng.randrange(length - 1)
        run = rng.randint(1, min(4, length - 1 - at))
        byte_set = rng.choice([b'\t', b'\x00', b'\x1b', CONTROLS])
        record[at:at + run] = bytes(rng.choices(byte_set, k=run))


def add_lost_returns(rng, records, kinds):
    if records:
        kinds.append('lost-cr')
        for record in rng.sample(records, rng.randint(1, min(5, len(records)))):
            record[-1] = rng.choice(b' A\n\x00\xb0')


def end_marker_records(rng, records, kinds):
    """Appends or marks the end-of-file record(s); returns the records to write."""
    roll = rng.random()
    if not records or roll < 0.3:
        kinds.append('end-missing')
        return records
    last = records[-1]
    marker = bytearray([END_MARK]) + last[1:-1] + bytes([RECORD_END])
    if roll < 0.65:
        kinds.append('end-present')
        return records + [marker]
    if roll < 0.8:
        kinds.append('end-duplicated')
        return records + [marker, bytearray(marker)]
    kinds.append('end-inside-last-ten')
    at = max(0, len(records) - rng.randint(1, END_SEARCH_RECORDS))
    records[at][0] = END_MARK
    return records


def add_tail(rng, data, record_length, kinds):
    roll = rng.random()
    if roll < 0.15:
        kinds.append('garbage-tail')
        size = rng.randint(1, 3 * record_length)
        return data + bytes(rng.choices(PRINTABLE + CONTROLS + HIGH, k=size))
    if roll < 0.25 and len(data) > 1:
        kinds.append('partial-last')
        return data[:-rng.randint(1, min(record_length - 1, len(data) - 1) or 1)]
    return data


# --- index ----------------------------------------------------------------------------------

def index_entry(record, offsets, number):
    entry = bytearray()
    for off in offsets:
        entry += record[off:off + 2]
    stored = (number + 1) & 0xFFFF
    return entry + bytes([stored & 0xFF, stored >> 8])


def index_for(records, lengths):
    """Entries for the records as they stand and the end entry behind them."""
    offsets = [sum(lengths[:i]) for i in range(len(lengths))]
    entries = [index_entry(r, offsets, k) for k, r in enumerate(records)]
    end = bytearray(entries[-1] if entries else bytes(2 * len(lengths) + 2))
    end[0:4] = END_ENTRY_MARK
    return b''.join(bytes(e) for e in entries) + bytes(end)


def index_bytes(rng, records, lengths, exact, kinds):
    if exact:
        kinds.append('index-exact')
        return index_for(records, lengths)
    roll = rng.random()
    if roll < 0.2:
        kinds.append('index-missing')
        return None
    if roll < 0.45:
        kinds.append('index-stale')
        return index_for(records[:rng.randint(0, len(records))], lengths)[:-(2 * len(lengths) + 2)]
    if roll < 0.7:
        kinds.append('index-wrong-size')
        return bytes(rng.choices(range(256), k=rng.randint(0, 600)))
    kinds.append('index-same-size')
    return index_for(records, lengths)


# --- cases ----------------------------------------------------------------------------------

def damaged_records(rng, records, kinds, deleted_chance):
    if rng.random() < deleted_chance:
        add_deleted(rng, records, kinds)
    if rng.random() < 0.3:
        add_early_backslash(rng, records, kinds)
    if rng.random() < 0.45:
        add_controls(rng, records, kinds)
    if rng.random() < 0.3:
        add_lost_returns(rng, records, kinds)
    return end_marker_records(rng, records, kinds)


def clean_files(rng, lengths, records, kinds, hard_link):
    """A database as a repair that keeps deleted records leaves it: sound records, one end
    marker, the exact index."""
    kinds.append('clean')
    records = records or [sound_record(rng, 1 + sum(lengths))]
    if rng.random() < (0.8 if hard_link else 0.3):
        add_deleted(rng, records, kinds)
    marker = bytearray([END_MARK]) + records[-1][1:]
    data = b''.join(bytes(r) for r in records + [marker])
    return data, index_bytes(rng, records, lengths, True, kinds)


def damaged_files(rng, lengths, records, kinds, hard_link):
    roll = rng.random()
    if roll < 0.03:
        kinds.append('empty-data')
        return b'', index_bytes(rng, records, lengths, False, kinds)
    if roll < 0.04 and not hard_link:
        kinds.append('no-data')
        return None, index_bytes(rng, records, lengths, False, kinds)
    records = damaged_records(rng, records, kinds, 0.8 if hard_link else 0.45)
    data = add_tail(rng, b''.join(bytes(r) for r in records), 1 + sum(lengths), kinds)
    return data, index_bytes(rng, records, lengths, False, kinds)


def make_case(seed):
    rng = random.Random(seed)
    kinds = []
    big = rng.random() < 0.004
    if big:
        kinds.append('over-65533')
        lengths = [rng.randint(1, 3)]
    else:
        count = rng.randint(1, 4)
        lengths = [field_length(rng, n == count - 1) for n in range(count)]
    header = header_bytes(rng, lengths, kinds)
    records = [sound_record(rng, 1 + sum(lengths)) for _ in range(record_count(rng, big))]
    hard_link = rng.random() < 0.15
    if hard_link:
        kinds.append('hard-link')
    if not big and rng.random() < 0.1:
        data, index = clean_files(rng, lengths, records, kinds, hard_link)
    else:
        data, index = damaged_files(rng, lengths, records, kinds, hard_link)
    lower_case = rng.random() < 0.05
    if lower_case:
        kinds.append('lower-case-names')
    return Case(seed, rng.choice(NAMES), header, data, index, kinds, hard_link, lower_case)


def write_case(case, directory):
    os.makedirs(directory, exist_ok=True)
    for name, content in zip(case.file_names(), (case.header, case.data, case.index)):
        if content is not None:
            with open(os.path.join(directory, name), 'wb') as f:
                f.write(content)


def case_seed(seed, number):
    return f'{seed}:{number}'
