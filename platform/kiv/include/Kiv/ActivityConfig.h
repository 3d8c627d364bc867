// Kiv::ActivityConfig: the activity a reactor's deferred notifications run
// on (PtrInterface::NotifieeConst::kivFwkActivity). The activity loop that
// runs them comes with a later target; until then an activity is only a
// counted object that reactors name and the type registry describes.
#pragma once

#include <Kiv/Export.h>
#include <Kiv/PtrInterface.h>

namespace Kiv {

class KIV_EXPORT ActivityConfig : public PtrInterface {
public:
    // Defined by HwSb820::KivRegistry.
    static KivType* _fwkType();

    ActivityConfig() = default;
    ~ActivityConfig() override = default;
};

} // namespace Kiv
