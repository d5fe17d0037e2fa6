#!/usr/bin/env python3
"""Reads the pitch pictures that `sonavel-cli plot` writes as a program would: an XML parse of the
SVG, then the notes found by their data-voice, data-column and data-cents attributes."""
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

CLI = sys.argv.pop(1)
EXAMPLES = Path(sys.argv.pop(1))
SVG = "{http://www.w3.org/2000/svg}"


def run(*args, stdin=""):
    return subprocess.run([CLI, *map(str, args)], input=stdin, capture_output=True, text=True)


def notes(svg_path):
    root = ET.parse(svg_path).getroot()
    assert root.tag == SVG + "svg", root.tag
    return [e for e in root.iter(SVG + "line") if "data-voice" in e.attrib]


def find(elements, voice, column):
    return [e for e in elements if e.get("data-voice") == str(voice) and e.get("data-column") == str(column)]


class PlotSvg(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def plot(self, source, *options):
        out = self.tmp / "picture.svg"
        result = run("plot", source, out, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, f"{out} enregistré\n")
        return notes(out)

    def test_the_comma_pump_bass_ends_two_commas_low_then_returns(self):
        elements = self.plot(EXAMPLES / "pompe-du-comma.snv")
        bass = {int(e.get("data-column")): e.get("data-cents") for e in elements if e.get("data-voice") == "4"}
        self.assertEqual(bass[1], "2394.135")  # C2
        self.assertEqual(bass[9], "2351.122")  # C2-2
        self.assertEqual(f"{float(bass[1]) - float(bass[9]):.3f}", "43.013")
        self.assertEqual(bass[10], bass[1])
        # Holds are no notes of their own: A3-1 = in voice 1 is one element from column 2.
        self.assertEqual(find(elements, 1, 3), [])
        self.assertEqual(len(find(elements, 1, 2)), 1)

    def test_pythagorean_pictures_leave_the_commas_out(self):
        elements = self.plot(EXAMPLES / "pompe-du-comma.snv", "--pythagorean")
        self.assertEqual(find(elements, 4, 9)[0].get("data-cents"), find(elements, 4, 1)[0].get("data-cents"))

    def test_a_glide_spans_its_start_column(self):
        elements = self.plot(EXAMPLES / "glissandi.snv")
        glide = find(elements, 2, 1)[0]  # E3~ then E3-1, columns of 2 beats
        target = find(elements, 2, 2)[0]
        self.assertIn("glide", glide.get("class"))
        self.assertEqual(glide.get("data-cents"), "4001.955")
        self.assertEqual(glide.get("data-end-cents"), "3980.449")
        self.assertEqual(float(glide.get("x2")), float(target.get("x1")))
        self.assertAlmostEqual(float(glide.get("x2")) - float(glide.get("x1")), 2 * 40.0)
        self.assertGreater(float(glide.get("y2")), float(glide.get("y1")), "a glide down slopes down")
        self.assertEqual(glide.get("y2"), target.get("y1"))
        # C4 = = in voice 1 is one bar three columns long.
        bar = find(elements, 1, 1)[0]
        self.assertAlmostEqual(float(bar.get("x2")) - float(bar.get("x1")), 3 * 2 * 40.0)

    def test_muted_voices_are_faded_and_faulty_cells_left_out(self):
        source = self.tmp / "faults.snv"
        rows = ["1\t1\t1\t1"] + ["C\tD\tE\tF"] * 2 + ["A\tAB\t=\tC"] + ["G\tG\tG\tG"] * 14
        result = run("write", source, stdin="\n".join(rows) + "\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        elements = self.plot(source)
        # Voice 3: the faulty AB and the hold after it sound nothing.
        self.assertEqual([e.get("data-column") for e in elements if e.get("data-voice") == "3"], ["1", "4"])
        # Seventeen voices: the seventeenth has no channel and is drawn muted.
        for e in elements:
            muted = e.get("data-voice") == "17"
            self.assertEqual("muted" in e.get("class"), muted)
            self.assertEqual(e.get("stroke-opacity") is not None, muted)
        self.assertEqual(len({e.get("stroke") for e in elements if e.get("data-voice") in ("1", "2", "3")}), 3)

    def test_the_lattice_of_a_column_places_its_pitch_classes(self):
        out = self.tmp / "lattice.svg"
        result = run("plot", EXAMPLES / "pompe-du-comma.snv", out, "--lattice", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        root = ET.parse(out).getroot()
        def points(kind):
            return {(int(c.get("data-fifths")), int(c.get("data-thirds")))
                    for c in root.iter(SVG + "circle") if c.get("class") == kind}
        # C, E-1 and G: a just major triad, a triangle of three links.
        self.assertEqual(points("sounding"), {(0, 0), (0, 1), (1, 0)})
        self.assertEqual(len([l for l in root.iter(SVG + "line")]), 3)
        # Behind, the whole pump: down to C-2 (two commas, (-8, 2)).
        self.assertIn((-8, 2), points("tablature"))
        self.assertIn("E-1", [t.text for t in root.iter(SVG + "text")])

    def test_every_note_carries_its_voice_column_and_cents(self):
        for example in sorted(EXAMPLES.glob("*.snv")):
            for e in self.plot(example):
                self.assertRegex(e.get("data-cents"), r"^\d+\.\d{3}$", example.name)
                self.assertGreaterEqual(int(e.get("data-column")), 1)
                self.assertGreaterEqual(int(e.get("data-voice")), 1)

    def test_the_names_of_the_keys_are_at_the_left(self):
        out = self.tmp / "picture.svg"
        self.assertEqual(run("plot", EXAMPLES / "pompe-du-comma.snv", out).returncode, 0)
        root = ET.parse(out).getroot()
        names = [t.text for t in root.iter(SVG + "text")]
        # Every key from one under the lowest note (F1-1) to one over the highest (E4-1).
        self.assertEqual(names[0], "D#1")
        self.assertEqual(names[-1], "F4")
        self.assertEqual(len(names), 12 * 3 + 3)
        self.assertIn("C#2", names)
        self.assertTrue(all(float(t.get("x")) < 40 for t in root.iter(SVG + "text")))


if __name__ == "__main__":
    unittest.main()
