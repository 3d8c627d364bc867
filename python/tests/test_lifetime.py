"""No entity outlives its last Python holder: live objects counted by their
process-wide ids, and the module's own entity objects counted too."""

import gc

import hwsb820


def test_deleting_the_configuration_frees_every_entity_it_made(window):
    before = hwsb820.live_objects()
    config = hwsb820.Config("sb820")
    ham = config.hamIs("sb820", 0, 4096, str(window), "sb820", "", "0000:00:14.0", "1002:4385", False)
    ham.map_file(str(window))
    drivers = [config.gpoIs(n, "output", ham, o, "activeHi").make_driver() for n, o in (("a", 3), ("b", 4))]
    config.ledBlockIs("power", 0x40, 0x41, None)
    config.fanControllerIs("fans")
    # A callable that holds the configuration: a cycle through the subscription.
    config.on_change(lambda entity, attribute, key: config.opMode)
    members = list(config.gpo.values()) + list(config.ledBlock.values()) + [config.fanController]
    ids = [hwsb820.object_id(e) for e in [config, ham] + drivers + members]
    assert all(hwsb820.is_alive(i) for i in ids)
    assert hwsb820.live_objects() == before + len(ids)
    del config, ham, drivers, members
    gc.collect()
    assert [i for i in ids if hwsb820.is_alive(i)] == []
    assert hwsb820.live_objects() == before


def test_one_entity_has_one_python_object_while_it_lives(config):
    g = config.gpoIs("a", "output", config.ham, 3, "activeHi")
    assert config.gpo["a"] is g and hash(config.gpo["a"]) == hash(g)
    object_id = g.object_id
    del g
    assert hwsb820.is_alive(object_id)           # the configuration holds it
    config.gpoDel("a")
    assert not hwsb820.is_alive(object_id)
