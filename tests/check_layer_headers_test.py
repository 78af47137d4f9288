#!/usr/bin/env python3
"""The floor check against small trees: a tree that keeps every rule passes,
and each kind of breach planted into it is reported at its line."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layer_headers  # noqa: E402

# What a sound tree may hold: the allowed seams and includes of the floors
# below, a bare include of a file beside, a backend where the layer is.
CLEAN = {
    "primitives/core/Tables.h": "#include <cstdint>\n",
    "primitives/core/Status.cpp": '#include "Tables.h"\n',
    "platform/Clock.h": '#include "primitives/core/Tables.h"\n',
    "platform/audio/Output.cpp": "#include <portaudio.h>\n#include <QTimer>\n",
    "framework/Log.h": '#include "platform/Clock.h"\n',
    "audio/deck/Song.h": '#include "framework/Log.h"\n#include "primitives.h"\n',
    "tools/Browser.h": '#include "app/ApplicationInterface.h"\n#include "audio/deck/Song.h"\n',
    "network/PanelNetwork.h": '#include "app/ApplicationInterface.h"\n',
    "scope/Scope.h": '#include "audio/deck/Song.h"\n',
    "app/ApplicationInterface.h": '#include "audio/deck/Song.h"\n#include "framework/Log.h"\n',
    "app/Velkarn.cpp": '#include "scope/Scope.h"\n#include "tools/Browser.h"\n#include "network/PanelNetwork.h"\n',
    "tests/platform/WindowTest.cpp": "#include <QWidget>\n",
    "tests/app/VelkarnTest.cpp": '#include "app/Velkarn.cpp"\n',
}

# (file, line planted into it, what the report names)
BREACHES = [
    ("primitives/core/Status.cpp", '#include "platform/Clock.h"', "primitives/ includes the floor above it platform/"),
    ("platform/Clock.h", '#include "framework/Log.h"', "platform/ includes the floor above it framework/"),
    ("framework/Log.h", '#include "audio/deck/Song.h"', "framework/ includes the floor above it audio/"),
    ("audio/deck/Song.h", '#include "tools/Browser.h"', "audio/ includes the floor above it tools/"),
    ("tools/Browser.h", '#include "network/PanelNetwork.h"', "tools/ includes the floor above it network/"),
    ("network/PanelNetwork.h", '#include "scope/Scope.h"', "network/ includes the floor above it scope/"),
    ("scope/Scope.h", '#include "app/Velkarn.h"', "scope/ includes the floor above it app/"),
    ("tools/Browser.h", '#include "app/Velkarn.h"', "tools/ includes the floor above it app/"),
    ("scope/Scope.h", '#include "app/ApplicationInterface.h"', "scope/ includes the floor above it app/"),
    ("audio/deck/Song.h", '#include "../../app/ApplicationInterface.h"', "audio/ includes the floor above it app/"),
    ("app/ApplicationInterface.h", '#include "tools/Browser.h"', "the application interface includes nothing above"),
    ("audio/deck/Song.h", "#include <QString>", "backend header outside platform/"),
    ("tests/app/VelkarnTest.cpp", "#include <portaudio.h>", "backend header outside platform/"),
    ("platform/Clock.h", "#include <alsa/asoundlib.h>", "a header includes a sound library's header"),
]


class FloorCheck(unittest.TestCase):
    def tree(self, files):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        root = pathlib.Path(directory.name)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return root

    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(check_layer_headers.check(self.tree(CLEAN)), [])

    def test_each_planted_include_is_reported_at_its_line(self):
        for name, line, what in BREACHES:
            with self.subTest(plant=name + ": " + line):
                files = dict(CLEAN)
                files[name] = files[name] + line + "\n"
                number = files[name].count("\n")
                problems = check_layer_headers.check(self.tree(files))
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith("%s:%d: %s" % (name, number, what)), problems)

    def test_two_files_of_different_floors_with_one_base_name_are_reported(self):
        files = dict(CLEAN)
        files["audio/Clock.cpp"] = '#include "framework/Log.h"\n'
        problems = check_layer_headers.check(self.tree(files))
        self.assertEqual(problems, ["files of different floors share the base name Clock: "
                                    "platform/Clock.h, audio/Clock.cpp"])
        # Within one floor a name may come twice (a class's header and source).
        files = dict(CLEAN)
        files["audio/sub/Song.cpp"] = '#include "audio/deck/Song.h"\n'
        self.assertEqual(check_layer_headers.check(self.tree(files)), [])


if __name__ == "__main__":
    unittest.main()
