// TestSupport::ObjectWatch: counts which of a set of counted objects are
// still alive, to prove that nothing leaks without touching the classes.
//
// watch() records the object's process-wide id (Kiv::PtrInterface::
// kivObjectId); live() counts the watched ids that still find a held
// object. An object freed as it should be is no longer found; one kept by a
// reference cycle still is.
//
//   TestSupport::ObjectWatch watch;
//   watch.watch(*gpo->impl());
//   gpo = nullptr;
//   EXPECT_EQ(watch.live(), 0u);
#pragma once

#include <Kiv/PtrInterface.h>

#include <cstddef>
#include <vector>

namespace TestSupport {

class ObjectWatch {
public:
    void watch(Kiv::PtrInterface const& object) { ids_.push_back(object.kivObjectId()); }
    std::size_t live() const {
        std::size_t n = 0;
        for (Kiv::ObjectId id : ids_)
            if (Kiv::PtrInterface::kivObjectOfId(id)) ++n;
        return n;
    }

private:
    std::vector<Kiv::ObjectId> ids_;
};

} // namespace TestSupport
