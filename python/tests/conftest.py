"""Fixtures: a zeroed 4 KiB window file, a configuration whose window is
served by a mapping of that file, as the process owning the chip does, and
that configuration served on a Unix-domain socket and on TCP loopback.

HWSB820_TEST_ON_LOOP=1 starts the package's loop thread before any test, so
that local use is tested as it runs once a Server or Replica exists."""

import os

import pytest

import hwsb820

WINDOW_SIZE = 4096


def pytest_configure(config):
    if os.environ.get("HWSB820_TEST_ON_LOOP") == "1":
        # A replica of nothing starts the loop and stops at once.
        config._hwsb820_loop = hwsb820.Replica("unix:/nonexistent/hwsb820-test-loop.sock")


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


@pytest.fixture
def server(config, tmp_path):
    """The configuration, with two GPOs and an LED block, served on
    <tmp>/sb820.sock and on a free TCP port."""
    config.gpoIs("slotReset", "output", config.ham, 3, "activeLo")
    config.gpoIs("cardPresent", "input", config.ham, 8, "activeLo")
    config.ledBlockIs("power", 0x40, 0x41, None)
    with hwsb820.Server(config, [str(tmp_path / "sb820.sock"), "tcp:127.0.0.1:0"]) as s:
        yield s
