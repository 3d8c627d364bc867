"""Writes the type stubs of the built hwsb820 package: its fixed API, and one
class per type the registry holds once the library is loaded, with the
attributes and methods the package makes for it.

    PYTHONPATH=build/default/python python3 python/tools/make_stubs.py OUT.pyi
"""

import inspect
import sys

import hwsb820
from hwsb820 import _hwsb820 as core

PY_TYPES = {"Kiv::Builtin<bool>": "bool", "bool": "bool", "Kiv::Builtin<unsigned int>": "int", "U32": "int",
            "Kiv::Name": "str", "Kiv::String": "str", "Kiv::Builtin<void*>": "None"}


def doc(text, indent):
    if not text:
        return ""
    pad = " " * indent
    body = text.replace('"""', "'''").strip().splitlines()
    return pad + '"""' + ("\n" + pad).join(body) + ("\n" + pad if len(body) > 1 else "") + '"""\n'


def python_type(name, known):
    if name in PY_TYPES:
        return PY_TYPES[name]
    short = known.get(name)
    if short:
        return short   # stubs need no quotes for names defined later
    try:
        d = core.descriptor(name)
    except KeyError:
        return "Any"
    if d.kind == "enumeration":
        return "int"
    if d.kind == "value":
        return "Value | str"
    return "Entity"


def parameters(params, known):
    return ", ".join("%s: %s | None = ..." % (n, python_type(t, known)) for n, t in params)


def class_stub(d, known):
    cls = hwsb820.class_of(d.qualified_name)
    bases = ", ".join(b.__name__ if b.__name__ == "Entity" else "_" + b.__name__.lstrip("_") for b in cls.__bases__)
    out = ["class %s(%s):\n" % (d.name, bases), doc(cls.__doc__, 4)]
    for a in d.attributes:
        name, kind = a["name"], a["kind"]
        if kind == "none" or name.startswith("kiv"):
            continue
        t = python_type(a["type"], known)
        if kind in ("value", "reference", "framework"):
            opt = " | None" if kind == "reference" else ""
            out.append("    %s: %s%s\n" % (name, t, opt))
        elif kind == "child":
            out.append("    @property\n    def %s(self) -> %s | None: ...\n" % (name, t))
            out.append("    def %sIs(self, %s) -> %s: ...\n" % (name, parameters(a["parameters"], known), t))
            out.append("    def %sDel(self) -> %s | None: ...\n" % (name, t))
        elif kind == "collection":
            out.append("    @property\n    def %s(self) -> Collection: ...\n" % name)
            out.append("    def %sIs(self, %s) -> %s: ...\n" % (name, parameters(a["parameters"], known), t))
            out.append("    def %sDel(self, key: Any) -> %s | None: ...\n" % (name, t))
        elif kind == "operation":
            out.append("    def %s(self, *args: Any) -> Any: ...\n" % name)
    return "".join(out)


def enum_stub(d):
    cls = hwsb820.class_of(d.qualified_name)
    out = ["class %s(IntEnum):\n" % d.name, doc(cls.__doc__, 4)]
    out += ["    %s = %d\n" % (n, v) for n, v in d.enumerators] or ["    pass\n"]
    return "".join(out)


def function_stub(name, f):
    try:
        signature = str(inspect.signature(f))
    except (TypeError, ValueError):
        signature = "(*args: Any, **kwargs: Any)"
    return "def %s%s:\n" % (name, signature) + doc(f.__doc__, 4) + "    ...\n"


FIXED = '''import builtins
import os
from enum import IntEnum
from typing import Any, Callable, Iterable, Iterator

__version__: str

class Exception(builtins.Exception):
    exception_ids: int
class RangeException(Exception): ...
class NameInUseException(Exception): ...
class InternalException(Exception):
    condition: str
    source: str
    line: int
    function: str
class EntityIdUnavailableException(Exception): ...
class AttrLogRecordException(Exception): ...
class AttrLogEntityException(Exception): ...
class ConstException(Exception): ...
class BadIndexAttrException(Exception): ...
class OpNotSupportedException(Exception): ...
class TypeException(Exception): ...
class UnknownArgException(Exception): ...
class UnknownAttrException(Exception): ...

class ConnectionError(builtins.ConnectionError):
    """A replica's failed or lost connection; str() is the client's one-line reason."""
    address: str
    retrying: bool
class TimeoutError(ConnectionError, builtins.TimeoutError):
    """A replica not in sync, or with no change, within the time given."""

class Descriptor:
    """The registered description of one type."""
    name: str
    qualified_name: str
    kind: str
    base: Descriptor | None
    constructor: list[tuple[str, str]]
    attributes: list[dict[str, Any]]
    enumerators: list[tuple[str, int]]
    def is_a(self, qualified_name: str) -> bool: ...

class Value:
    """A value of a registered type without a plain Python form; str() is its text."""
    type_name: str
    def __init__(self, type_name: str, text: str) -> None: ...

class Subscription:
    """A callable observing changes (Entity.on_change, Replica.on_change)."""
    active: bool
    last_error: BaseException | None
    def cancel(self) -> None: ...
    def __enter__(self) -> Subscription: ...
    def __exit__(self, *args: Any) -> None: ...

class Collection:
    """A keyed collection as a read-only mapping, iterated in key order."""
    modifications: int
    def __getitem__(self, key: Any) -> Entity: ...
    def __contains__(self, key: object) -> bool: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Any]: ...
    def keys(self) -> list[Any]: ...
    def values(self) -> list[Entity]: ...
    def items(self) -> list[tuple[Any, Entity]]: ...
    def get(self, key: Any, default: Any = None) -> Any: ...
    def create(self, *args: Any, **kwargs: Any) -> Entity: ...
    def delete(self, key: Any) -> Entity | None: ...

class Entity:
    """The base of every entity class."""
    descriptor: Descriptor
    object_id: int
    def to_dict(self) -> dict[str, Any]: ...
    def on_change(self, callback: Callable[[Entity, str, Any], object]) -> Subscription: ...

class Change(tuple[Entity, str | None, Any]):
    """One change of a replica's tree: (entity, attribute, key); str() is its line."""
    entity: Entity
    attribute: str | None
    key: Any
    attribute_id: int
    text: str
    def __new__(cls, entity: Entity, attribute: str | None, key: Any, attribute_id: int = 0,
                text: str = "") -> Change: ...

class Changes(Iterator[Change]):
    """A replica's changes from its making on; next() blocks (Ctrl-C interrupts it)."""
    pending: int
    closed: bool
    def __iter__(self) -> Changes: ...
    def __next__(self) -> Change: ...
    def close(self) -> None: ...
    def __enter__(self) -> Changes: ...
    def __exit__(self, *args: Any) -> None: ...

class Replica:
    """A live replica of a served configuration ("PATH", "unix:PATH" or "tcp:HOST:PORT")."""
    config: Sb820Config | None
    synced: bool
    stopped: bool
    connected: bool
    connections: int
    address: str
    last_error: ConnectionError | None
    def __init__(self, address: str | os.PathLike[str], *, keep_trying: bool = False,
                 first_retry: float | None = None, longest_retry: float | None = None,
                 greeting_limit: float | None = None) -> None: ...
    def wait_synced(self, timeout: float | None = None) -> Sb820Config: ...
    def on_change(self, callback: Callable[[Entity, str | None, Any], object]) -> Subscription: ...
    def changes(self, timeout: float | None = None) -> Changes: ...
    def close(self) -> None: ...
    def __enter__(self) -> Replica: ...
    def __exit__(self, *args: Any) -> None: ...

class Server:
    """Serves a configuration to replicas at one or more addresses."""
    addresses: list[str]
    counters: dict[str, int]
    replicas: list[dict[str, Any]]
    config: Sb820Config
    closed: bool
    def __init__(self, config: Sb820Config, address: str | os.PathLike[str] | Iterable[str | os.PathLike[str]] | None = None,
                 *, writable: bool = False, output_capacity: int | None = None, output_limit: int | None = None,
                 stall_limit: float | None = None, allowed_users: Iterable[int] = (),
                 allowed_groups: Iterable[int] = (), log: Callable[[str], object] | None = None) -> None: ...
    def listen(self, address: str | os.PathLike[str]) -> str: ...
    def close(self) -> None: ...
    def __enter__(self) -> Server: ...
    def __exit__(self, *args: Any) -> None: ...

class _Gpo:
    def make_driver(self) -> Any: ...
class _GpoDriver:
    def set(self) -> None: ...
    def clear(self) -> None: ...
    def read(self) -> bool: ...
class _Window:
    def map_file(self, path: str, size: int | None = None, offset: int = 0) -> None: ...
    def map_memory(self, size: int | None = None) -> None: ...
    def unmap(self) -> None: ...
    def read8(self, offset: int) -> int: ...
    def write8(self, offset: int, value: int) -> None: ...

def descriptor(qualified_name: str) -> Descriptor: ...
def is_alive(object_id: int) -> bool: ...
def live_objects() -> int: ...
def library_version() -> str: ...
'''


def main(path):
    types = [d for d in core.registered()]
    # Every type reachable from the registered ones' attributes, so the stubs name them all.
    seen, queue = {}, list(types)
    while queue:
        d = queue.pop(0)
        if d.qualified_name in seen:
            continue
        seen[d.qualified_name] = d
        for a in d.attributes:
            for name in [a["type"]] + [t for _, t in a["parameters"]]:
                try:
                    queue.append(core.descriptor(name))
                except KeyError:
                    pass
        if d.base:
            queue.append(d.base)
    known = {}
    for q, d in seen.items():
        if d.kind in ("entity", "other", "enumeration") and q not in PY_TYPES:
            known.setdefault(q, d.name)
    # Short names must be unique at module level: keep the first.
    names, chosen = set(), []
    for q, d in seen.items():
        # The framework's own classes are Entity to Python.
        if d.kind == "value" or q in PY_TYPES or d.name in names or q.startswith("Kiv::"):
            continue
        if d.kind not in ("entity", "enumeration", "other"):
            continue
        names.add(d.name)
        chosen.append(d)
    known = {d.qualified_name: d.name for d in chosen}
    out = ['"""Type stubs of hwsb820, written from the type registry of the built package."""\n', FIXED, "\n"]
    for name in ("new", "dump", "types", "object_id", "class_of"):
        out.append(function_stub(name, getattr(hwsb820, name)))
    out.append("\n")
    for d in chosen:
        if d.kind == "enumeration":
            out.append(enum_stub(d) + "\n")
    for d in chosen:
        if d.kind != "enumeration":
            try:
                out.append(class_stub(d, known) + "\n")
            except Exception as e:  # a type the package cannot make a class of stays out
                out.append("# %s: %s\n" % (d.qualified_name, e))
    out.append("Config = Sb820Config\n")
    with open(path, "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
