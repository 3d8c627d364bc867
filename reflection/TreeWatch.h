// Hardware::Sb820::TreeWatch: every change of an entity and of everything it
// owns (owned children, members of its collections, and theirs), heard
// through the generic interface and the type registry alone: it needs no
// compile-time knowledge of the types it meets.
//
// Guarantees:
//   - the reactor is told (entity, attribute id, key) for each change as
//     the entity's generic observers hear it: key is the member's key for a
//     change of a keyed collection (a member added, removed or replaced),
//     null otherwise;
//   - a member or child that appears is watched from then on, one that goes
//     is let go of when its parent reports it (the watch never keeps a
//     removed entity alive longer than that report);
//   - it only listens: it changes nothing.
//
// Ownership: holds a generic interface (and so a counted reference) of each
// entity it watches; dropping the watch lets all of them go.
//
// WARNING: on the entities' activity thread only; the reactor runs inside
// the change's notification and must not destroy the watch.
//
//   Hardware::Sb820::TreeWatch watch(config, [](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
//       std::cout << e.fullName() << " changed " << e.attributeString(id) << '\n';
//   });
#pragma once

#include "values/Export.h"

#include <Kiv/Entity.h>
#include <Kiv/Ptr.h>

#include <functional>
#include <memory>
#include <string>

namespace Kiv {
class GenericIf;
}

namespace Hardware::Sb820 {

class HWSB820_EXPORT TreeWatch {
public:
    using ChangeReactor = std::function<void(Kiv::Entity const& entity, Kiv::AttributeId attribute,
                                             Kiv::GenericIf const* key)>;

    TreeWatch(Kiv::Ptr<Kiv::Entity> const& root, ChangeReactor reactor);
    ~TreeWatch();
    TreeWatch(TreeWatch const&) = delete;
    TreeWatch& operator=(TreeWatch const&) = delete;

    // How many entities it watches (the root included).
    std::size_t entities() const;

    class Node;

private:
    std::unique_ptr<Node> root_;
    ChangeReactor reactor_;
};

// One change as a line of text, as the entity's interface reads now:
//   "sb820 opMode: 'diagsMode'"
//   "sb820 gpo['spare']: Kiv::Entity('sb820/spare')"   a member that is there
//   "sb820 gpo['spare']: removed"                       one that is not
//   "sb820/fans ham: Kiv::Entity('sb820/sb820')"
// References and members without object ids (they differ between a source
// and its replicas); a read that fails shows "!" and the error's text. The
// change as data, read once, is genericChange (GenericChange.h).
HWSB820_EXPORT std::string changeText(Kiv::Entity const& entity, Kiv::AttributeId attribute, Kiv::GenericIf const* key);

} // namespace Hardware::Sb820
