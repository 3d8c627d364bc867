"""Pins on a window file: every byte checked in the file itself."""

import pytest

import hwsb820
from hwsb820 import Direction, Polarity


def pin_byte(window, offset):
    return window.read_bytes()[0x100 + offset]


def put_pin_byte(window, offset, value):
    data = bytearray(window.read_bytes())
    data[0x100 + offset] = value
    window.write_bytes(bytes(data))


def gpo(config, name, direction, polarity, offset):
    return config.gpoIs(name, direction, config.ham, offset, polarity)


@pytest.mark.parametrize("polarity, before, after_set, after_clear", [
    (Polarity.activeLo, 0xFF, 0xBF, 0xFF),
    (Polarity.activeHi, 0x00, 0x40, 0x00),
    (Polarity.activeHi, 0xBF, 0xFF, 0xBF),   # bits other than 6 written back as read
])
def test_outputs_change_only_bit_6(config, window, polarity, before, after_set, after_clear):
    driver = gpo(config, "out", Direction.output, polarity, 5).make_driver()
    assert pin_byte(window, 5) & 0x20 == 0   # doMakeImpl enabled the output driver
    put_pin_byte(window, 5, before)
    driver.set()
    assert pin_byte(window, 5) == after_set
    driver.clear()
    assert pin_byte(window, 5) == after_clear


@pytest.mark.parametrize("polarity, raw, state", [
    (Polarity.activeHi, 0x80, True), (Polarity.activeHi, 0x7F, False),
    (Polarity.activeLo, 0x00, True), (Polarity.activeLo, 0x80, False),
])
def test_inputs_read_bit_7_and_write_nothing(config, window, polarity, raw, state):
    driver = gpo(config, "in", "input", polarity, 9).make_driver()
    assert pin_byte(window, 9) == 0x20       # output driver off for an input
    put_pin_byte(window, 9, raw)
    assert driver.read() is state
    assert driver.lastReadState is state
    assert pin_byte(window, 9) == raw


def test_a_driver_used_against_its_direction_raises_and_touches_nothing(config, window):
    out = gpo(config, "out", "output", "activeHi", 3).make_driver()
    inp = gpo(config, "in", "input", "activeHi", 4).make_driver()
    put_pin_byte(window, 3, 0x5A)
    put_pin_byte(window, 4, 0xA5)
    with pytest.raises(hwsb820.InternalException) as refused:
        out.read()
    assert refused.value.condition == "direction() == input()"
    assert refused.value.source == "HwSb820" and refused.value.line == 88
    for call in (inp.set, inp.clear, inp.doSetOutputHigh):
        with pytest.raises(hwsb820.InternalException, match=r"direction\(\) == output\(\)"):
            call()
    assert (pin_byte(window, 3), pin_byte(window, 4)) == (0x5A, 0xA5)


def test_the_window_is_the_file(config, window):
    ham = config.ham
    ham.write8(0x10C, 0x3C)
    assert pin_byte(window, 0x0C) == 0x3C
    put_pin_byte(window, 0x0D, 0x81)
    assert ham.read8(0x10D) == 0x81
    with pytest.raises(hwsb820.RangeException):
        ham.read8(4096)
