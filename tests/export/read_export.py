#!/usr/bin/env python3
"""Reads an export with the standard readers and prints it in one plain form: a line of the
column names, then a line per row, each value as the hex of its UTF-8 bytes ("-" when empty),
blank-separated. Numbers and flags print as their text.

    read_export.py csv|jsonl FILE
    read_export.py sqlite FILE TABLE
"""
import csv
import json
import sqlite3
import sys


def show(values):
    print(" ".join(str(v).encode("utf-8").hex() if str(v) != "" else "-" for v in values))


def text(value):
    if value is True:
        return "true"
    if value is False:
        return "false"
    return str(value)


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    if fmt == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            for row in csv.reader(f, strict=True):
                show(row)
    elif fmt == "jsonl":
        keys = None
        with open(path, encoding="utf-8") as f:
            for line in f:
                row = json.loads(line)
                if keys is None:
                    keys = list(row)
                    show(keys)
                if list(row) != keys:
                    sys.exit("keys differ: %r" % list(row))
                show(text(v) for v in row.values())
    else:
        db = sqlite3.connect(path)
        table = sys.argv[3].replace('"', '""')
        columns = db.execute('PRAGMA table_info("%s")' % table).fetchall()
        show(c[1] for c in columns)
        for row in db.execute('SELECT * FROM "%s" ORDER BY rowid' % table):
            for column, value in zip(columns, row):
                wanted = str if column[2] == "TEXT" else int
                if not isinstance(value, wanted):
                    sys.exit("column %s holds %r" % (column[1], value))
            show(row)


if __name__ == "__main__":
    main()
