// One entity of each of the library's five types, for tests that hold for
// every state adapter.
#pragma once

#include "entities/FanController.h"
#include "entities/LedBlock.h"
#include "entities/Sb820Config.h"
#include "entities/Sb820TempSensor.h"
#include "gpo/Sb820Gpo.h"
#include "replication/FanControllerKivNboAttrLogSa.h"
#include "replication/LedBlockKivNboAttrLogSa.h"
#include "replication/Sb820ConfigKivNboAttrLogSa.h"
#include "replication/Sb820GpoKivNboAttrLogSa.h"
#include "replication/Sb820TempSensorKivNboAttrLogSa.h"

#include <cstddef>

namespace replicationTest {

using namespace Hardware::Sb820;

// Each case pairs an entity type, as E, with a static made() that returns a new one, so a test
// template can take the case as its parameter and build each type the same way. References to
// other entities are passed as null, so the entity stands alone.
struct LedBlockCase {
    using E = LedBlock;
    static Kiv::Ptr<E> made() { return ledBlockFactory("power", 0x40, 0x41, nullptr); }
};
struct Sb820ConfigCase {
    using E = Sb820Config;
    static Kiv::Ptr<E> made() { return sb820ConfigFactory("sb820"); }
};
struct Sb820GpoCase {
    using E = Sb820Gpo;
    static Kiv::Ptr<E> made() { return Kiv::Ptr<E>(new Sb820Gpo("fan0", output, nullptr, 5, activeHi)); }
};
struct FanControllerCase {
    using E = FanController;
    static Kiv::Ptr<E> made() { return Kiv::Ptr<E>(new FanController("fans")); }
};
struct Sb820TempSensorCase {
    using E = Sb820TempSensor;
    static Kiv::Ptr<E> made() {
        // The two ids differ, 3 and 17, so a record that swapped them would not match.
        return Kiv::Ptr<E>(new Sb820TempSensor(Hardware::SensorId(3), Hardware::SensorId(17), nullptr, nullptr, tempInt));
    }
};

// The observers on an entity's list (registered notifiees).
template <class E>
std::size_t registeredNotifiees(E const& e) {
    // Counted by following the links from the head: an empty list gives 0.
    std::size_t n = 0;
    for (auto* o = e.kivNotifieeList().head(); o; o = o->kivListNext_) ++n;
    return n;
}

} // namespace replicationTest
