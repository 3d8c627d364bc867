"""Fixtures: a zeroed 4 KiB window file and a configuration whose window is
served by a mapping of that file, as the process owning the chip does."""

import pytest

import hwsb820

WINDOW_SIZE = 4096


@pytest.fixture
def window(tmp_path):
    path = tmp_path / "resource0"
    path.write_bytes(bytes(WINDOW_SIZE))
    return path


@pytest.fixture
def config(window):
    c = hwsb820.Config("sb820")
    ham = c.hamIs("sb820", 0, WINDOW_SIZE, str(window), "sb820", "", "0000:00:14.0", "1002:4385", False)
    ham.map_file(str(window))
    return c
