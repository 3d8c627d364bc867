// Environment::Temperature::TempSensorStatus: the environment library's live status of one temperature sensor.
// Other libraries only reference it (by identity); here it is a plain
// named entity.
#pragma once

#include <Kiv/Entity.h>
#include <Models/Export.h>

namespace Environment::Temperature {

class MODELS_EXPORT TempSensorStatus : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    explicit TempSensorStatus(Kiv::Name name);
    ~TempSensorStatus() override;
};

} // namespace Environment::Temperature
