// Hardware::Sb820::KivNboAttrLogSaAdapter: the library's name for the
// framework's adapter notifiee template (Kiv/KivNboAttrLogSaAdapter.h),
// which every T::KivNboAttrLogSa::KivNboAttrLogSaAdapter_ derives from. The
// guarantees, ownership and thread rules are the framework's.
//
//   class LedBlock::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
//       : public KivNboAttrLogSaAdapter<LedBlock::KivNboAttrLogSa, LedBlock::Notifiee> {
//       void onIsNondestructing() override { if (auto* sa = kivRawSa()) sa->onIsNondestructing(); }
//   };
#pragma once

#include <Kiv/KivNboAttrLogSaAdapter.h>

namespace Hardware::Sb820 {

template <class Sa, class NotifieeT>
using KivNboAttrLogSaAdapter = Kiv::KivNboAttrLogSaAdapter<Sa, NotifieeT>;

} // namespace Hardware::Sb820
