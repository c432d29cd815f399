#!/usr/bin/env python3
"""The hand-written texts that name every effect name the effects of effects/effects.txt.

The build, the packages and their checks read the table; the demo patch, the notes in the
packages and the package description are written by hand, and a new or renamed effect must reach
them too: the demo patch's chooser loads each FreeFrame plug-in in the table's order, the Windows
notes name each DLL, and the Debian and Pd texts name each effect."""
import os
import re
import sys
import unittest

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SRC, "scripts"))
from effect_table import rows  # noqa: E402


def text(path):
    with open(os.path.join(SRC, path)) as f:
        return f.read()


class EffectLists(unittest.TestCase):
    def test_demo_chooser_loads_each_plug_in_in_order(self):
        loaded = re.findall(r"fgdemo-ff load (\w+)", text("pd/fluxgrain-demo.pd"))
        self.assertEqual(loaded, [r["name"] for r in rows()])

    def test_texts_name_each_effect(self):
        cases = [("packaging/windows/README.txt", "{name}.dll"),
                 ("packaging/windows/README-ffgl.txt", "{ffgl_file}.dll"),
                 ("packaging/debian/description", "{word}"), ("pd/README.txt", "{word}")]
        for path, form in cases:
            words = set(re.findall(r"\w+(?:\.\w+)*", text(path)))
            for row in rows():
                with self.subTest(path=path, effect=row["word"]):
                    self.assertTrue(form.format(**row) in words, f"{path} does not name {form.format(**row)}")


if __name__ == "__main__":
    unittest.main()
