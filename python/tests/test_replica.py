"""Replicas and servers from Python: a Python-built configuration served
and followed through its changes, over a Unix-domain socket and TCP, in this
process and from a C++ process (sb820-demo --serve --changes); the failures'
texts; Ctrl-C during a wait; nothing left after del or at exit."""

import gc
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
import weakref

import pytest

import hwsb820


def same_tree(a, b):
    return hwsb820.dump(a, object_ids=False, members_by_key=True) == hwsb820.dump(b, object_ids=False,
                                                                                   members_by_key=True)


@pytest.mark.parametrize("form", ["path", "unix", "tcp"])
def test_a_replica_holds_the_served_tree_at_every_address_form(server, form):
    path, tcp = server.addresses
    address = {"path": path, "unix": "unix:" + path, "tcp": tcp}[form]
    with hwsb820.Replica(address) as replica:
        copy = replica.wait_synced(10)
        assert copy is replica.config and replica.synced and replica.connections == 1
        assert same_tree(copy, server.config) and copy is not server.config
        assert list(copy.gpo) == ["cardPresent", "slotReset"] and copy.gpo["slotReset"].offset == 3
    assert replica.stopped and replica.config is copy     # closed: it stays readable
    assert tcp.startswith("tcp:127.0.0.1:") and not tcp.endswith(":0")


def test_changes_reach_the_iterator_and_the_callbacks_in_order_on_the_loop_thread(server):
    config = server.config
    replica = hwsb820.Replica(server.addresses[0])
    copy = replica.wait_synced(10)
    heard, threads, done = [], set(), threading.Event()

    def callback(entity, attribute, key):
        heard.append((entity, attribute, key))
        threads.add(threading.get_ident())
        if attribute == "configReady":
            done.set()

    replica.on_change(callback)
    changes = replica.changes(timeout=10)
    config.opMode = "diagsMode"
    config.gpoIs("spare", "output", config.ham, 12, "activeHi")
    config.gpo["cardPresent"].activeType = "activeInverted"
    config.gpoDel("slotReset")
    seen = [next(changes) for _ in range(4)]
    assert [str(c) for c in seen] == [
        "sb820 opMode: 'diagsMode'",
        "sb820 gpo['spare']: Kiv::Entity('sb820/spare')",
        "sb820/cardPresent activeType: 'activeInverted'",
        "sb820 gpo['slotReset']: removed",
    ]
    assert seen[0] == (copy, "opMode", None) and seen[2].entity is copy.gpo["cardPresent"]
    gpo_id = {a["name"]: a["id"] for a in config.descriptor.attributes}["gpo"]
    assert (seen[1].attribute, seen[1].key, seen[1].attribute_id) == ("gpo", "spare", gpo_id)
    assert copy.opMode == hwsb820.OperationalMode.diagsMode and list(copy.gpo) == ["cardPresent", "spare"]
    assert same_tree(copy, config)
    config.configReady = True
    assert done.wait(10)                                 # queued before the callbacks are told
    assert heard == [tuple(c) for c in seen] + [(copy, "configReady", None)]
    assert threading.get_ident() not in threads          # the loop's thread called it
    replica.close()                                      # what is queued is still given, then it ends
    assert [str(c) for c in changes] == ["sb820 configReady: true"]


def test_a_lost_server_is_told_and_the_same_config_resynchronised(config, tmp_path):
    path = str(tmp_path / "sb820.sock")
    server = hwsb820.Server(config, path)
    replica = hwsb820.Replica(path, first_retry=0.05)
    copy = replica.wait_synced(10)
    changes = replica.changes(timeout=10)
    server.close()
    config.opMode = "diagsMode"                          # while nobody serves it
    with hwsb820.Server(config, path) as again:
        assert next(changes) == (copy, None, None)       # the whole tree may have changed
        assert replica.wait_synced(10) is copy and replica.connections == 2
        assert copy.opMode == hwsb820.OperationalMode.diagsMode and same_tree(copy, again.config)
        assert replica.last_error is None                # in sync again (before this server goes too)
    replica.close()


@pytest.mark.parametrize("kind", ["unix", "tcp"])
def test_nothing_at_the_address_is_the_clients_reason(tmp_path, kind):
    if kind == "unix":
        address = str(tmp_path / "none.sock")
        reason = "cannot connect to %s: No such file or directory" % address
    else:
        import socket
        with socket.socket() as s:                       # a port nobody listens on
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        address = "tcp:127.0.0.1:%d" % port
        reason = "cannot connect to 127.0.0.1:%d: Connection refused" % port
    replica = hwsb820.Replica(address)
    with pytest.raises(hwsb820.ConnectionError) as failed:
        replica.wait_synced(10)
    assert str(failed.value) == reason and failed.value.address == address and not failed.value.retrying
    assert isinstance(failed.value, ConnectionError) and replica.stopped
    with pytest.raises(hwsb820.ConnectionError, match="^cannot connect to "):
        next(replica.changes())
    trying = hwsb820.Replica(address, keep_trying=True, first_retry=0.05)
    with pytest.raises(hwsb820.TimeoutError) as late:
        trying.wait_synced(0.3)
    assert str(late.value) == "not in sync with %s after 0.3 s: %s" % (address, reason)
    assert isinstance(late.value, TimeoutError) and not trying.stopped
    trying.close()
    with pytest.raises(hwsb820.ConnectionError, match="the replica is closed$"):
        trying.wait_synced(1)


@pytest.mark.parametrize("given, error, text", [
    ("tcp:127.0.0.1", hwsb820.RangeException, "'tcp:127.0.0.1' is not an address: TCP needs tcp:HOST:PORT"),
    ("", hwsb820.RangeException, "'' is not an address: it is empty"),
    ("tcp:example.com:80", None, "tcp:example.com:80: 'example.com' is not an IP address (or localhost)"),
])
def test_an_address_that_is_not_one_is_refused_with_its_text(given, error, text):
    if error:
        with pytest.raises(error) as refused:
            hwsb820.Replica(given)
    else:
        with pytest.raises(hwsb820.ConnectionError) as refused:
            hwsb820.Replica(given).wait_synced(10)
    assert str(refused.value) == text


@pytest.mark.parametrize("make, text", [
    (lambda c, p: hwsb820.Replica(p, first_retry=0), "first_retry is a number of seconds above 0, not 0"),
    (lambda c, p: hwsb820.Replica(p, greeting_limit=float("inf")), "greeting_limit is a number of seconds above 0, not inf"),
    (lambda c, p: hwsb820.Server(c, p, stall_limit=-1), "stall_limit is a number of seconds above 0, not -1"),
    (lambda c, p: hwsb820.Replica(p).wait_synced(-0.5), "timeout is a number of seconds from 0, not -0.5"),
])
def test_times_that_would_spin_or_make_no_sense_are_refused(config, tmp_path, make, text):
    with pytest.raises(ValueError) as refused:
        make(config, str(tmp_path / "sb820.sock"))
    assert str(refused.value) == text and not (tmp_path / "sb820.sock").exists()


def test_a_server_that_cannot_listen_says_why_and_leaves_nothing(config, tmp_path):
    taken = tmp_path / "file"
    taken.write_text("mine")
    first = tmp_path / "first.sock"
    with pytest.raises(hwsb820.Exception) as refused:
        hwsb820.Server(config, [str(first), str(taken)])
    assert str(refused.value) == "%s exists and is not a socket" % taken
    assert taken.read_text() == "mine" and not first.exists()
    with pytest.raises(TypeError, match="serves an Sb820Config"):
        hwsb820.Server(config.ham, str(first))
    with hwsb820.Server(config) as server:
        assert server.addresses == []
        assert server.listen(str(first)) == str(first) and first.exists()
        with pytest.raises(hwsb820.Exception, match="is in use by a running server$"):
            hwsb820.Server(config, str(first))
    assert not first.exists() and server.closed


def test_the_server_counts_and_lists_its_replicas_and_logs_them(config, tmp_path):
    path = str(tmp_path / "sb820.sock")
    lines = []
    with hwsb820.Server(config, path, log=lines.append) as server:
        with hwsb820.Replica(path) as replica:
            replica.wait_synced(10)
            [served] = server.replicas
            assert (served["number"], served["address"], served["synced"]) == (1, path, True)
            assert served["peer"].startswith("pid %d " % os.getpid())
            counters = server.counters
            assert counters["connections"] == 1 and counters["records_out"] > 0
            assert counters["bytes_out"] == served["counters"]["bytes_out"] > counters["records_out"]
            assert set(counters) >= {"refused_peers", "refused_writes", "disconnects", "drops", "drops_stalled"}
    assert lines[0] == "replica 1 (%s) connected on %s" % (served["peer"], path)


@pytest.mark.parametrize("wait", ["changes", "wait_synced"])
def test_ctrl_c_interrupts_a_blocked_wait_at_once(server, tmp_path, wait):
    if wait == "changes":
        replica = hwsb820.Replica(server.addresses[0])
        replica.wait_synced(10)
        blocked = lambda: next(replica.changes())        # noqa: E731  nothing changes
    else:
        replica = hwsb820.Replica(str(tmp_path / "none.sock"), keep_trying=True)
        blocked = lambda: replica.wait_synced()          # noqa: E731  nothing ever answers
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            blocked()
    finally:
        timer.cancel()
    assert time.monotonic() - started < 2
    replica.close()


def test_a_wait_inside_a_callback_is_refused_not_a_deadlock(server):
    replica = hwsb820.Replica(server.addresses[0])
    replica.wait_synced(10)
    idle = replica.changes()
    done, refused = threading.Event(), []

    def waits(entity, attribute, key):
        try:
            next(idle)                                   # this change, queued before the callbacks are told
            next(idle)                                   # nothing queued: it would wait on the loop itself
        except RuntimeError as e:
            refused.append(str(e))
        done.set()

    replica.on_change(waits)
    server.config.opMode = "diagsMode"
    assert done.wait(10)
    assert refused == ["a replica's changes cannot be waited for on the loop's own thread (in a callback)"]
    replica.close()


def test_a_forked_child_is_refused_and_leaves_the_parents_server_alone(tmp_path):
    path = tmp_path / "sb820.sock"
    program = textwrap.dedent("""
        import os, sys, hwsb820
        config = hwsb820.Config("sb820")
        server = hwsb820.Server(config, sys.argv[1], log=print)
        child = os.fork()
        if child == 0:
            try:
                config.opMode = "diagsMode"
            except RuntimeError as e:
                print("child:", e, flush=True)
            sys.exit(0)                                  # the child's end closes nothing of the parent's
        os.waitpid(child, 0)
        print("parent:", os.path.exists(sys.argv[1]), config.opMode.name, flush=True)
    """)
    done = subprocess.run([sys.executable, "-c", program, str(path)], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == [
        "child: hwsb820 cannot be used in a process forked from one whose loop thread runs (it is not in the "
        "child): use it in the parent, or start children with spawn",
        "parent: True normalMode",
    ]
    assert not path.exists()


def test_python_threads_share_served_entities(server):
    config = server.config
    made = []
    worker = threading.Thread(target=lambda: made.append(config.gpoIs("spare", "output", config.ham, 12, "activeHi")))
    worker.start()
    worker.join()
    assert made == [config.gpo["spare"]] and made[0].offset == 12


def test_nothing_of_a_replica_or_a_server_is_left_after_del_cycles_included(config, tmp_path):
    gc.collect()
    before = hwsb820.live_objects()
    path = str(tmp_path / "sb820.sock")
    # Callables that hold what holds them: cycles only the collector ends.
    holder = []
    server = hwsb820.Server(config, path, log=lambda line, held=holder: None)
    replica = hwsb820.Replica(path)
    copy = replica.wait_synced(10)
    changes = replica.changes()
    replica.on_change(lambda entity, attribute, key, held=holder: None)
    holder += [server, replica, changes]
    ids = [copy.object_id, copy.ham.object_id] + [g.object_id for g in copy.gpo.values()]
    gone = [weakref.ref(o) for o in (server, replica, changes)]
    assert all(hwsb820.is_alive(i) for i in ids)
    del server, replica, changes, copy, holder
    gc.collect()
    assert [r for r in gone if r() is not None] == []
    assert [i for i in ids if hwsb820.is_alive(i)] == []
    assert hwsb820.live_objects() == before


def test_at_exit_servers_and_replicas_close_and_their_sockets_go(tmp_path):
    path = tmp_path / "sb820.sock"
    program = textwrap.dedent("""
        import sys, hwsb820
        config = hwsb820.Config("sb820")
        server = hwsb820.Server(config, sys.argv[1], log=print)
        replica = hwsb820.Replica(sys.argv[1])
        replica.wait_synced(10)
        print("synced", flush=True)
    """)
    done = subprocess.run([sys.executable, "-c", program, str(path)], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (0, "") and "synced" in done.stdout.splitlines()
    assert not path.exists()


# The demo's --changes round, as a replica reports each change.
DEMO_ROUND = [
    "sb820 opMode: 'diagsMode'",
    "sb820/slotReset activeType: 'activeInverted'",
    "sb820 gpo['spare']: Kiv::Entity('sb820/spare')",
    "sb820 opMode: 'normalMode'",
    "sb820/slotReset activeType: 'activeNormal'",
    "sb820 gpo['spare']: removed",
]


@pytest.mark.skipif(not os.environ.get("HWSB820_DEMO"), reason="sb820-demo is not built")
def test_a_replica_of_the_cpp_demo_follows_its_changes(tmp_path):
    path = str(tmp_path / "demo.sock")
    demo = subprocess.Popen([os.environ["HWSB820_DEMO"], "--serve", path, "--changes"], stdout=subprocess.PIPE,
                            text=True)
    try:
        lines = []
        for line in demo.stdout:                         # its tree, then it serves
            lines.append(line)
            if line.startswith("the configuration"):
                break
        replica = hwsb820.Replica(path)
        copy = replica.wait_synced(20)
        changes = replica.changes(timeout=20)
        seen = [str(next(changes)) for _ in range(4)]
        start = DEMO_ROUND.index(seen[0])
        assert seen == [DEMO_ROUND[(start + i) % len(DEMO_ROUND)] for i in range(4)]
        assert copy.opMode in (hwsb820.OperationalMode.diagsMode, hwsb820.OperationalMode.normalMode)
        assert sorted(copy.gpo) == sorted(set(copy.gpo) | {"slotReset"})
        replica.close()
    finally:
        demo.terminate()
        demo.wait(timeout=20)
        demo.stdout.close()
