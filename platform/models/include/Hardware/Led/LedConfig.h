// Hardware::Led::LedConfig: the LED library's configuration of one LED
// (colour scheme, blink pattern). Other libraries only reference it (by
// identity); here it is a plain named entity.
#pragma once

#include <Kiv/Entity.h>
#include <Models/Export.h>

namespace Hardware::Led {

class MODELS_EXPORT LedConfig : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    explicit LedConfig(Kiv::Name name);
    ~LedConfig() override;
};

} // namespace Hardware::Led
