"""hwsb820: the SB820 chip model of libHwSb820, from Python.

Every type in the process's type registry is reachable here with no Python
code of its own: an entity is an object of a class made from its type's
descriptor, whose attributes are the type's registered attributes, read and
written through the generic interface.

    import hwsb820
    config = hwsb820.Config("sb820")
    ham = config.hamIs("sb820", 0, 4096, "/tmp/window", "sb820", "", "0000:00:14.0", "1002:4385", False)
    ham.map_file("/tmp/window")                 # this process owns the window's bytes
    gpo = config.gpoIs("slotReset", "output", ham, 3, "activeLo")
    config.on_change(lambda entity, attribute, key: print(attribute, key))
    driver = gpo.make_driver()
    driver.set(); driver.clear()
    config.opMode = hwsb820.OperationalMode.diagsMode
    config.gpo["slotReset"].offset              # 3
    print(hwsb820.dump(config))

Reading and writing:
  - value and reference attributes are properties (``gpo.offset``,
    ``config.opMode = ...``); the generic interface refuses what the type does
    not allow with its own exception (a constructor parameter such as
    ``offset`` is read only: OpNotSupportedException);
  - an owned child is a property (``config.ham``, None when there is none)
    with ``<name>Is(...)`` to make it and ``<name>Del()`` to remove it;
  - a keyed collection is a read-only mapping (``config.gpo["slotReset"]``,
    ``len``, iteration in key order) with ``create`` and ``delete``, also
    reachable as ``config.gpoIs(...)`` and ``config.gpoDel(key)``;
  - operations are methods (``gpo.doMakeImpl()``, ``driver.doRead()``);
  - enumerations are IntEnum classes made from the registry; an enumeration
    argument may be given as its member, its number or its name;
  - values of other types are Value objects, or given as their text.
Arguments go by position or by their registered parameter names.

Serving and following (addresses are "PATH", "unix:PATH" or "tcp:HOST:PORT"):

    server = hwsb820.Server(config, "/tmp/sb820.sock")     # serves it, in the background
    replica = hwsb820.Replica("unix:/tmp/sb820.sock")      # here or in another process
    replica.wait_synced(5)                                 # its Sb820Config, live
    replica.on_change(lambda entity, attribute, key: print(entity, attribute, key))
    for change in replica.changes(timeout=10):             # or wait for them; Ctrl-C interrupts
        print(change)                                      # "sb820 opMode: 'diagsMode'"
    replica.close(); server.close()                        # or use them in with blocks

Errors are hwsb820.Exception and its subclasses mirroring the framework's
(RangeException, NameInUseException, InternalException, TypeException, ...),
with the framework's exact texts; a refused request changes nothing. A
replica's failed or lost connection is hwsb820.ConnectionError (a builtin
ConnectionError) with the client's one-line reason; a wait that runs out of
time is hwsb820.TimeoutError (both a ConnectionError and a TimeoutError).

Threads: one thread owns the entities, observers and connections. Until the
first Server or Replica it is the caller's, as in local use: every change
runs synchronously on it. The first Server or Replica starts the package's
loop thread, which owns them from then on, those made earlier included:
every call from any Python thread runs there while the caller waits with
the GIL released, so a change still has happened when the call returns and
Python threads may share entities. Callables (``on_change``, a Server's
``log``) are called on the thread that owns the entities, during the change,
with the GIL held; a callable must not wait for another thread that calls
the package. Waits (``wait_synced``, ``changes()``) release the GIL and
honour Ctrl-C. At exit the loop closes every Server and Replica. A child
forked while the loop runs cannot use the package (RuntimeError): start
children with the "spawn" method.
Lifetime: a Python object holds its entity as a counted reference does; one
entity has one Python object at a time, and a subscription lives as long as
the object it was made on, or until cancelled.
"""

import atexit as _atexit
import enum as _enum
import os as _os

from . import _hwsb820 as _core
from ._hwsb820 import (  # noqa: F401  (the public names)
    AttrLogEntityException,
    AttrLogRecordException,
    BadIndexAttrException,
    Changes,
    Collection,
    ConnectionError,
    ConstException,
    Descriptor,
    EntityIdUnavailableException,
    Exception,
    InternalException,
    NameInUseException,
    OpNotSupportedException,
    RangeException,
    Replica,
    Server,
    Subscription,
    TimeoutError,
    TypeException,
    UnknownArgException,
    UnknownAttrException,
    Value,
    descriptor,
    is_alive,
    library_version,
    live_objects,
)

__version__ = _core.library_version()


class Entity(_core.Entity):
    """The base of every entity class: what all entities answer besides their registered attributes."""

    __slots__ = ()

    def to_dict(self):
        """The attributes, children and members as nested dicts.

        Values are bool, int, str or enumeration members; references and values
        without a Python form are their texts; collections are dicts by key.
        """
        return _core.to_dict(self)

    def on_change(self, callback):
        """Calls ``callback(entity, attribute, key)`` after every change of this entity.

        ``attribute`` is the attribute's name; ``key`` is the member's key for a
        change of a keyed collection's member, else None. The callable runs on
        the thread that owns the entities (the caller's in local use, the
        package's loop thread once a Server or Replica exists), during the
        change, with the GIL held; an exception it raises never reaches the
        change's caller (it goes to sys.unraisablehook and to the
        subscription's last_error). Returns the Subscription; it lives as
        long as this object, or until cancel().
        """
        return _core.on_change(self, callback)

    @property
    def descriptor(self):
        """The descriptor of this entity's type."""
        return _core.descriptor_of(self)

    @property
    def object_id(self):
        """The process-wide id of the entity (see hwsb820.is_alive)."""
        return _core.object_id(self)

    def __repr__(self):
        return "<%s %s>" % (type(self).__qualname__, _core.str_rep(self))

    def __str__(self):
        return _core.str_rep(self)


class _Gpo:
    """GPOs (types derived from Fru::Gpo)."""

    __slots__ = ()

    def make_driver(self):
        """Asks the GPO for its pin driver (doMakeImpl) and returns it."""
        self.doMakeImpl()
        return self.impl


class _GpoDriver:
    """Pin drivers (types derived from Fru::GpoImpl)."""

    __slots__ = ()

    def set(self):
        """Drives the pin to its active level (doSet)."""
        self.doSet()

    def clear(self):
        """Drives the pin to its inactive level (doClear)."""
        self.doClear()

    def read(self):
        """Samples the pin (doRead) and returns its logical state."""
        self.doRead()
        return self.lastReadState


class _Window:
    """Register windows (types derived from Fru::Ham): what serves their bytes."""

    __slots__ = ()

    def map_file(self, path, size=None, offset=0):
        """Serves this window with a shared mapping of the file (its size, or the window's)."""
        _core.map_file(self, path, size, offset)

    def map_memory(self, size=None):
        """Serves this window with zeroed memory of its size."""
        _core.map_memory(self, size)

    def unmap(self):
        """Detaches what serves this window."""
        _core.unmap(self)

    def read8(self, offset):
        """The byte at offset, read through the window's implementation."""
        return _core.read8(self, offset)

    def write8(self, offset, value):
        """Stores a byte at offset through the window's implementation."""
        _core.write8(self, offset, value)


# Behaviour of the platform's base types, which any type derived from them gets.
_MIXINS = (("Fru::GpoImpl", _GpoDriver), ("Fru::Gpo", _Gpo), ("Fru::Ham", _Window))


def _property(d, a):
    writable = a["kind"] != "framework"
    return _core.attribute_property(d, a["name"], writable)


def _collection(name, doc):
    def get(self):
        return _core.collection(self, name)

    return property(get, None, None, doc)


def _creator(name, parameters):
    def create(self, *args, **kwargs):
        return _core.create(self, name, *args, **kwargs)

    create.__name__ = create.__qualname__ = name + "Is"
    create.__doc__ = "Makes %s from (%s) and returns it (the existing one when the arguments are equal)." % (
        name, ", ".join("%s: %s" % p for p in parameters))
    return create


def _deleter(name, keyed):
    if keyed:
        def delete(self, key):
            return _core.delete(self, name, key)
    else:
        def delete(self):
            return _core.delete(self, name)
    delete.__name__ = delete.__qualname__ = name + "Del"
    delete.__doc__ = "Removes %s%s and returns it; None when there is none." % (name, "'s member with the key" if keyed else "")
    return delete


def _operation(name):
    def call(self, *args):
        return _core.call(self, name, *args)

    call.__name__ = call.__qualname__ = name
    call.__doc__ = "Calls the operation %s through the generic interface." % name
    return call


def _attribute_doc(a):
    text = "%s %s (%s, id %d)" % (a["name"], a["type"], a["kind"], a["id"])
    if a["parameters"]:
        text += ": made from (%s)" % ", ".join("%s: %s" % p for p in a["parameters"])
    return text


def _make_class(d):
    """The Python class of a descriptor's entities, made from its registered attributes."""
    bases = tuple(mixin for name, mixin in _MIXINS if d.is_a(name)) + (Entity,)
    lines = ["%s (%s%s), from the type registry." % (d.qualified_name, d.kind, ", base " + d.base.qualified_name if d.base else "")]
    if d.constructor:
        lines.append("Made from (%s)." % ", ".join("%s: %s" % p for p in d.constructor))
    lines.append("")
    ns = {"__slots__": (), "__module__": "hwsb820", "__qualname__": d.name, "descriptor": d}
    for a in d.attributes:
        name, kind = a["name"], a["kind"]
        # Framework-reserved members (kiv...) and attributes without an id stay hidden.
        if kind == "none" or name.startswith("kiv") or name in ns:
            continue
        lines.append(_attribute_doc(a))
        if kind in ("value", "reference", "framework"):
            ns[name] = _property(d, a)
        elif kind == "child":
            ns[name] = _property(d, dict(a, kind="framework"))
            ns[name + "Is"] = _creator(name, a["parameters"])
            ns[name + "Del"] = _deleter(name, False)
        elif kind == "collection":
            ns[name] = _collection(name, _attribute_doc(a))
            ns[name + "Is"] = _creator(name, a["parameters"])
            ns[name + "Del"] = _deleter(name, True)
        elif kind == "operation":
            ns[name] = _operation(name)
    ns["__doc__"] = "\n".join(lines)
    # "descriptor" is the class's; instances answer the same through Entity.descriptor.
    return type(d.name, bases, ns)


def _make_enum(d):
    cls = _enum.IntEnum(d.name, d.enumerators, module=__name__, qualname=d.name)
    cls.__doc__ = "%s, an enumeration from the type registry." % d.qualified_name
    return cls


_types = {}


def class_of(qualified_name):
    """The Python class of a registered type: an entity class, an IntEnum, or Value for other values."""
    cls = _types.get(qualified_name)
    if cls is None:
        d = _core.descriptor(qualified_name)
        if d.kind == "enumeration":
            cls = _enum_for(d)
        elif d.kind == "value":
            cls = Value
        else:
            cls = _class_for(d)
        _types[qualified_name] = cls
    return cls


_classes = {}
_enums = {}


def _class_for(d):
    cls = _classes.get(d)
    if cls is None:
        cls = _classes[d] = _make_class(d)
    return cls


def _enum_for(d):
    cls = _enums.get(d)
    if cls is None:
        cls = _enums[d] = _make_enum(d)
    return cls


class Change(tuple):
    """One change of a replica's tree, as ``(entity, attribute, key)``.

    It unpacks as an ``on_change`` callable's arguments: ``entity`` is the
    entity that changed, ``attribute`` the attribute's name, ``key`` the
    member's key for a change of a keyed collection (a member added, removed
    or replaced), else None. After a reconnection one change
    ``(config, None, None)`` says the whole tree may have changed.
    ``attribute_id`` is the attribute's id (0 for that one), and ``text`` (also
    ``str(change)``) the change as a line, read when it arrived:
    ``"sb820 opMode: 'diagsMode'"``, ``"sb820 gpo['spare']: removed"``.
    """

    def __new__(cls, entity, attribute, key, attribute_id=0, text=""):
        self = tuple.__new__(cls, (entity, attribute, key))
        self.attribute_id = attribute_id
        self.text = text
        return self

    entity = property(lambda self: self[0], doc="The entity that changed.")
    attribute = property(lambda self: self[1], doc="The attribute's name (None: the whole tree).")
    key = property(lambda self: self[2], doc="The member's key, or None.")

    def __str__(self):
        return self.text

    def __repr__(self):
        return "Change(entity=%r, attribute=%r, key=%r)" % self


_core._hooks(_class_for, _enum_for, Change)
# The loop thread, once there is one, ends before the interpreter does; a
# forked child has none.
_atexit.register(_core._stop_loop)
_os.register_at_fork(after_in_child=_core._forked)


def new(qualified_name, *args, **kwargs):
    """A new entity of a registered type, made from its constructor arguments."""
    return class_of(qualified_name)(*args, **kwargs)


def dump(entity, object_ids=True, members_by_key=False):
    """The generic dump of an entity: every attribute and member, as indented text."""
    return _core.dump(entity, object_ids, members_by_key)


def types():
    """The qualified names of every registered type, in registration order."""
    return [d.qualified_name for d in _core.registered()]


def object_id(entity):
    """The process-wide id of an entity (see is_alive)."""
    return _core.object_id(entity)


def __getattr__(name):
    # The library's own types by short name (hwsb820.Direction, hwsb820.Sb820Gpo).
    for d in _core.registered():
        if d.name == name:
            cls = class_of(d.qualified_name)
            globals()[name] = cls
            return cls
    raise AttributeError("module 'hwsb820' has no attribute %r" % name)


# hwsb820.Config("sb820"): the chip's root configuration.
Config = class_of("Hardware::Sb820::Sb820Config")
