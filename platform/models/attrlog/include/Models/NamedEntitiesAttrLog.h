// Replication of the sibling libraries' entities that are made from a name
// alone and only referred to by others (Hardware::Led::LedConfig,
// Environment::Temperature::TempSensorConfig and TempSensorStatus,
// Environment::Cooling::FanConfig and FanStatus): namedEntitiesReplicable()
// gives their descriptors the makers of a replica's entity (from the name in
// its creation record) and of the state adapter that sends that record
// (Kiv::NamedEntityKivNboAttrLogSa). After it, each descriptor answers true
// to isReplicable(). Idempotent and thread-safe; nothing runs at load time.
//
//   Models::namedEntitiesReplicable();
//   Kiv::KivType::named("Hardware::Led::LedConfig")->isReplicable();   // true
#pragma once

#include <Models/Export.h>

namespace Models {

MODELS_EXPORT void namedEntitiesReplicable();

} // namespace Models
