// Environment::Temperature::TempSensorConfig: the environment library's configuration of one temperature sensor (limits, location).
// Other libraries only reference it (by identity); here it is a plain
// named entity.
#pragma once

#include <Kiv/Entity.h>
#include <Models/Export.h>

namespace Environment::Temperature {

class MODELS_EXPORT TempSensorConfig : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    explicit TempSensorConfig(Kiv::Name name);
    ~TempSensorConfig() override;
};

} // namespace Environment::Temperature
