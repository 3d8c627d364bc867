// TestSupport::Widget: an entity type only the tests register ("Test::
// Widget"), for proving that the generic readers (the dump, the walk, the
// JSON form, change texts) need no compile-time knowledge of a type. A
// widget has a read-only size (300), an owned child (301), a plain
// reference (302), an attribute whose read fails with "broken" (303), one
// its interface does not answer (304) and an operation doIt (305).
//
//   Kiv::Ptr<TestSupport::Widget> w(new TestSupport::Widget("w"));
//   w->child = new TestSupport::Widget("inner");
//   Hardware::Sb820::genericDump(std::cout, w.ptr());
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>

namespace TestSupport {

struct Widget : Kiv::Entity {
    using Kiv::Entity::Entity;
    // Registered on first use.
    static Kiv::KivType* type();
    Kiv::KivType const* fwkType() const override { return type(); }

    unsigned int size = 3;
    Kiv::Ptr<Widget> child;
    Kiv::Ptr<Widget> peer;
};

} // namespace TestSupport
