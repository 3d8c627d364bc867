"""Callables as observers: what they are told, in order, and that neither
their exceptions nor their own cancellation reach the change."""

import hwsb820


def test_changes_reach_the_callable_with_the_entity_the_attribute_and_the_key(config):
    seen = []
    config.on_change(lambda entity, attribute, key: seen.append((entity, attribute, key)))
    config.gpoIs("slotReset", "output", config.ham, 3, "activeLo")
    config.opMode = "diagsMode"
    config.opMode = "diagsMode"          # no change, no announcement
    config.tempSensorIs("1", "9", None, None, "temp1")
    config.gpoDel("slotReset")
    assert seen == [(config, "gpo", "slotReset"), (config, "opMode", None),
                    (config, "tempSensor", hwsb820.Sb820TempInput.temp1), (config, "gpo", "slotReset")]


def test_a_failing_callable_is_reported_to_itself_and_the_others_still_hear(config, recwarn):
    heard = []

    def failing(entity, attribute, key):
        raise ValueError("observer broke")

    bad = config.on_change(failing)
    config.on_change(lambda e, a, k: heard.append(a))
    config.configReady = True            # does not raise
    assert config.configReady is True and heard == ["configReady"]
    assert isinstance(bad.last_error, ValueError)


def test_cancelled_subscriptions_are_not_called_even_from_inside_a_delivery(config):
    calls = []
    first = None

    def cancelling(entity, attribute, key):
        calls.append("first")
        first.cancel()

    first = config.on_change(cancelling)
    with config.on_change(lambda e, a, k: calls.append("second")) as second:
        config.opMode = 1
        config.opMode = 0
    config.opMode = 1
    assert calls == ["first", "second", "second"]
    assert not first.active and not second.active
