// Environment::Cooling::FanConfig: the environment library's configuration of one fan.
// Other libraries only reference it (by identity); here it is a plain
// named entity.
#pragma once

#include <Kiv/Entity.h>
#include <Models/Export.h>

namespace Environment::Cooling {

class MODELS_EXPORT FanConfig : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    explicit FanConfig(Kiv::Name name);
    ~FanConfig() override;
};

} // namespace Environment::Cooling
