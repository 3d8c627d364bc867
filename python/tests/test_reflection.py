"""Reflective access: attributes by name, collections as mappings,
enumerations from the registry, errors with the framework's texts, and a
type only a test module registers, reached the same way."""

import json

import pytest

import hwsb820
from hwsb820 import Direction, OperationalMode, Polarity


def test_attributes_read_and_write_through_the_generic_interface(config):
    g = config.gpoIs("slotReset", Direction.output, config.ham, 3, Polarity.activeLo)
    assert (g.name, g.offset, g.direction, g.polarity) == ("slotReset", 3, Direction.output, Polarity.activeLo)
    assert g.ham is config.ham and g.impl is None
    assert isinstance(g, hwsb820.Sb820Gpo) and isinstance(config, hwsb820.Config)
    assert config.opMode is OperationalMode.normalMode
    for given in (OperationalMode.diagsMode, 0, "diagsMode"):
        config.opMode = given
        assert config.opMode == OperationalMode(given if not isinstance(given, str) else 1)
    config.configReady = True
    assert config.configReady is True
    assert str(config.ham.address) == "0000:00:14.0" and config.ham.size == 4096


def test_refusals_carry_the_framework_texts_and_change_nothing(config):
    g = config.gpoIs("fanBoost", "output", config.ham, 5, "activeHi")
    cases = [
        (lambda: setattr(g, "offset", 7), hwsb820.OpNotSupportedException, "offset does not support operation 0x80"),
        (lambda: config.gpoIs("fanBoost", "output", config.ham, 6, "activeHi"), hwsb820.NameInUseException,
         "Reinstantiating the entity with name 'fanBoost' where constructor parameter attribute _offset has a "
         "different value of 6 than the current value of 5 not allowed"),
        (lambda: config.gpoIs("x", "output", None), hwsb820.TypeException, "offset"),
        (lambda: config.gpoIs(None, "output", None, 7, "activeHi"), hwsb820.TypeException, "name"),
        (lambda: config.gpoIs("x", "output", None, 7, "activeHi", 1), hwsb820.UnknownArgException, "gpo"),
        (lambda: config.gpoIs("x", "sideways", None, 7, "activeHi"), hwsb820.RangeException, None),
        (lambda: setattr(config, "opMode", None), hwsb820.TypeException, "opMode"),
        (lambda: config.gpoIs("x", 7, None, 1, "activeHi"), hwsb820.RangeException, "Direction"),
        (lambda: config.gpo.create("x", "output", None, 2 ** 32, "activeHi"), hwsb820.RangeException, None),
        (lambda: g.doMakeImpl(1), hwsb820.UnknownArgException, "doMakeImpl"),
    ]
    before = hwsb820.dump(config)
    for request, cls, text in cases:
        with pytest.raises(cls) as refused:
            request()
        assert isinstance(refused.value, hwsb820.Exception)
        if text is not None:
            assert str(refused.value) == text
    assert hwsb820.dump(config) == before
    assert config.gpo.modifications == 1
    with pytest.raises(AttributeError):
        config.opmode = 1   # a misspelt attribute is not silently made


def test_collections_are_read_only_mappings_in_key_order(config):
    for name, offset in (("overTemp", 9), ("cardPresent", 8), ("slotReset", 3)):
        config.gpo.create(name=name, direction="input", ham=config.ham, offset=offset, polarity="activeHi")
    gpo = config.gpo
    assert len(gpo) == 3 and list(gpo) == ["cardPresent", "overTemp", "slotReset"]
    assert [g.offset for g in gpo.values()] == [8, 9, 3]
    assert "overTemp" in gpo and "nothing" not in gpo and gpo.get("nothing") is None
    with pytest.raises(KeyError):
        gpo["nothing"]
    assert gpo["overTemp"] is config.gpoIs("overTemp", "input", config.ham, 9, "activeHi")
    removed = config.gpoDel("overTemp")
    assert removed.name == "overTemp" and removed.parent is None if hasattr(removed, "parent") else True
    assert list(gpo) == ["cardPresent", "slotReset"] and gpo.delete("overTemp") is None
    assert gpo.modifications == 4
    with pytest.raises(AttributeError):
        config.gpo = {}
    config.tempSensorIs(hwsb820.Value("Hardware::SensorId", "1"), "9", None, None, "temp0")
    config.tempSensorIs("0", "10", None, None, hwsb820.Sb820TempInput.tempInt)
    assert list(config.tempSensor) == [hwsb820.Sb820TempInput.tempInt, hwsb820.Sb820TempInput.temp0]
    assert str(config.tempSensor["temp0"].globalId) == "9"
    fans = config.fanControllerIs("fans")
    assert config.fanController is fans and config.fanControllerDel() is fans and config.fanController is None


def test_enumerations_are_int_enums_made_from_the_registry():
    assert issubclass(Direction, __import__("enum").IntEnum)
    assert [(m.name, m.value) for m in Direction] == [("input", 0), ("output", 1)]
    assert [m.name for m in hwsb820.Sb820TempInput] == ["tempInt", "temp0", "temp1", "temp2", "temp3"]
    assert hwsb820.class_of("Hardware::Sb820::OperationalMode") is OperationalMode


def test_to_dict_and_dump_follow_the_generic_walk(config):
    config.gpoIs("slotReset", "output", config.ham, 3, "activeLo").make_driver()
    d = config.to_dict()
    assert d["opMode"] is OperationalMode.normalMode and d["fanController"] is None
    assert d["ham"]["address"] == "0000:00:14.0" and d["ham"]["size"] == 4096
    assert d["gpo"]["slotReset"]["offset"] == 3
    assert d["gpo"]["slotReset"]["impl"].startswith("Kiv::Entity('slotReset_sb820GpoImpl'")
    json.dumps(d)   # plain data
    text = hwsb820.dump(config, object_ids=False)
    assert text.startswith("Hardware::Sb820::Sb820Config Kiv::Entity('sb820')\n")
    assert "\n    ['slotReset'] Hardware::Sb820::Sb820Gpo Kiv::Entity('sb820/slotReset')\n" in text
    assert "\n      offset: 3\n" in text


def test_a_type_only_a_test_registers_is_reached_the_same_way():
    import _hwsb820_testtypes  # registers PyTest::Gauge
    assert "PyTest::Gauge" in hwsb820.types()
    g = hwsb820.new("PyTest::Gauge", "tank", capacity=10)
    h = hwsb820.class_of("PyTest::Gauge")("spare", 3)
    assert (g.name, g.capacity, g.level, g.peer) == ("tank", 10, 0, None)
    g.level = 7
    g.peer = h
    assert g.level == 7 and g.peer is h
    with pytest.raises(hwsb820.RangeException, match="^level 11 above capacity$"):
        g.level = 11
    with pytest.raises(hwsb820.OpNotSupportedException, match="^capacity does not support operation 0x80$"):
        g.capacity = 1
    assert g.level == 7
    g.reset()
    assert g.level == 0
    assert g.to_dict() == {"isNondestructing": False, "level": 0, "capacity": 10, "peer": str(h)}
    assert hwsb820.dump(g, object_ids=False).splitlines()[0] == "PyTest::Gauge Kiv::Entity('tank')"
    with pytest.raises(hwsb820.TypeException, match="^capacity$"):
        hwsb820.new("PyTest::Gauge", "empty")
