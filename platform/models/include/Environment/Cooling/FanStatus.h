// Environment::Cooling::FanStatus: the environment library's live status of one fan.
// Other libraries only reference it (by identity); here it is a plain
// named entity.
#pragma once

#include <Kiv/Entity.h>
#include <Models/Export.h>

namespace Environment::Cooling {

class MODELS_EXPORT FanStatus : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    explicit FanStatus(Kiv::Name name);
    ~FanStatus() override;
};

} // namespace Environment::Cooling
