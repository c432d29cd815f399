"""Reads effects/effects.txt, the one table of the effects, for the Python checks that list them.

rows() gives a dict per effect, in the table's order, keyed by the column names below;
column(name) gives one column."""
import os

COLUMNS = ["source", "key", "id", "name", "ffgl_id", "ffgl_file", "filter", "word", "shown", "deken"]
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "effects", "effects.txt")


def rows(path=TABLE):
    with open(path) as f:
        lines = [line for line in f.read().splitlines() if line.strip() and not line.startswith("#")]
    return [dict(zip(COLUMNS, (cell.strip() for cell in line.split("|")))) for line in lines]


def column(name, path=TABLE):
    return [row[name] for row in rows(path)]
