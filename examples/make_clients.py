#!/usr/bin/env python3
"""Writes the sample database CLIENTS.HDR, CLIENTS.DTA and CLIENTS.INX into this folder.

The files are committed; run this only to make them again after changing it. The damage
written into the data and index files is listed in README.md beside it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# name line (name in columns 1-12, clauses after), numeric line
FIELDS = [
    ('NUMBER      :99999:*A', '5,3,14'),
    ('NAME', '25,4,14,20'),
    ('FIRM        "Private"', '25,5,14'),
    ('STREET', '30,6,14'),
    ('ZIP         :99999:', '5,7,14'),
    ('CITY        "Springfield"*M', '20,7,24'),
    ('PHONE       :(999) 999-9999:', '14,8,14'),
    ('SINCE       :99/99/99: (TODAY)', '8,9,14'),
    ('RATE        (PRICE*1.16).2*A "45.00"', '8,10,14'),
    ('HOURS', '4,10,40'),
    ('BALANCE     (RATE*HOURS).2 :-99999.99: "Note: 0"', '9,11,14'),
    ('NOTES', '60,13,14,40'),
]

SCREEN = [
    ' Client no.',
    ' Name',
    ' Firm',
    ' Street',
    ' Zip / City',
    ' Phone',
    ' Since',
    ' Rate                            Hours',  # the HOURS field starts at column 40
    ' Balance',
    '',
    ' Notes',
]


def header_bytes():
    lines = ['TBX;3,Client register']
    for name_line, numbers in FIELDS:
        lines.append(name_line)
        lines.append(numbers)
    for text in SCREEN:
        lines.append('|' + text.ljust(80) + '|')
    return ('\r\n'.join(lines) + '\r\n').encode('ascii')


LENGTHS = [int(numbers.split(',')[0]) for _, numbers in FIELDS]
RECORD_LENGTH = 1 + sum(LENGTHS)

CLIENTS = [
    ('10001', 'Ada Brown', 'Brown & Sons', '12 Mill Road', '40213', 'Springfield',
     '(555) 201-3344', '03/12/91', '45.00', '12', '540.00', 'Pays on time'),
    ('10002', 'Jack Olsen', 'Private', '7 Harbour Lane', '40217', 'Springfield',
     '(555) 201-8812', '11/02/92', '38.50', '4', '154.00', ''),
    ('10003', 'Maria Costa', 'Costa Imports', '99 King Street', '40300', 'Riverton',
     '(555) 377-1020', '06/07/90', '52.00', '30', '1560.00', 'Wants a monthly statement'),
    ('10004', 'Li Wei', 'Private', '3 Oak Court', '40213', 'Springfield',
     '(555) 201-0042', '01/05/93', '45.00', '2', '90.00', 'Moved from Riverton'),
    ('10005', 'Tom Hardy', 'Hardy Garage', '1 Station Road', '40290', 'Eastwood',
     '(555) 412-7766', '09/09/89', '40.00', '16', '640.00', ''),
    ('10006', 'Olga Petrov', 'Private', '21 Elm Street', '40213', 'Springfield',
     '(555) 201-5151', '04/04/94', '45.00', '1', '45.00', 'Left in 1995'),
    ('10007', 'Sam Okafor', 'Okafor Print', '8 Bridge Street', '40300', 'Riverton',
     '(555) 377-9090', '02/28/91', '55.00', '22', '1210.00', 'Prints our forms'),
    ('10008', 'Eva Lindqvist', 'Private', '15 Lake View', '40217', 'Springfield',
     '(555) 201-6060', '12/01/92', '38.50', '6', '231.00', ''),
    ('10009', 'Paul Dubois', 'Dubois Bakery', '44 Market Square', '40213', 'Springfield',
     '(555) 201-2233', '05/15/90', '45.00', '9', '405.00', 'Fresh bread on Fridays'),
    ('10010', 'Nina Rossi', 'Private', '2 Hill Crescent', '40290', 'Eastwood',
     '(555) 412-1188', '07/07/93', '40.00', '3', '120.00', ''),
    ('10011', 'Ken Adams', 'Adams Legal', '60 Court Street', '40300', 'Riverton',
     '(555) 377-4545', '10/10/88', '60.00', '40', '2400.00', 'Call before noon'),
    ('10012', 'Rosa Diaz', 'Private', '9 Garden Row', '40213', 'Springfield',
     '(555) 201-7878', '03/03/94', '45.00', '5', '225.00', ''),
    ('10013', 'Ivan Novak', 'Novak Tools', '5 Forge Lane', '40290', 'Eastwood',
     '(555) 412-3030', '08/08/91', '42.00', '18', '756.00', 'Discount 5 %'),
    ('10014', 'Grace Kim', 'Private', '31 Park Avenue', '40217', 'Springfield',
     '(555) 201-9191', '11/11/92', '38.50', '7', '269.50', ''),
    ('10015', 'Omar Haddad', 'Haddad Travel', '17 Port Road', '40300', 'Riverton',
     '(555) 377-6262', '01/20/93', '50.00', '11', '550.00', 'Books the fair trips'),
    ('10016', 'Beth Young', 'Private', '4 Church Walk', '40213', 'Springfield',
     '(555) 201-4040', '06/30/94', '45.00', '2', '90.00', ''),
]


def record(values):
    text = ''.join(v.ljust(n)[:n] for v, n in zip(values, LENGTHS))
    return bytearray(text.encode('ascii') + b'\r')


def data_bytes():
    records = [record(values) for values in CLIENTS]
    records[1][0:1] = b'\\'                       # backslash in the first byte, far from the end
    records[3][14:15] = b'\t'                     # control characters inside fields
    records[3][40:41] = b'\x01'
    records[5][0:1] = b'/'                        # deleted
    records[8][RECORD_LENGTH - 1:] = b' '         # carriage return lost
    records[10][0:1] = b'/'                       # deleted
    records[12][60:62] = b'\x00\x1b'              # a NUL and an Esc
    end = bytearray(records[-1])                   # end-of-file record
    end[0:1] = b'\\'
    garbage = (b'GARBAGE BEHIND THE END MARKER ' * 12)[:300]  # not a whole record
    return b''.join(bytes(r) for r in records) + bytes(end) + garbage


def index_bytes():
    # A stale index: entries for the first five records only, and no end entry.
    out = bytearray()
    offsets = [sum(LENGTHS[:i]) for i in range(len(LENGTHS))]
    for number, values in enumerate(CLIENTS[:5]):
        r = record(values)
        for off in offsets:
            out += r[off:off + 2]
        out += bytes([(number + 1) & 0xFF, (number + 1) >> 8])
    return bytes(out)


def main():
    for name, data in (('CLIENTS.HDR', header_bytes()), ('CLIENTS.DTA', data_bytes()),
                       ('CLIENTS.INX', index_bytes())):
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
