// The generic interfaces of the FRU library's classes that others extend
// (Fru::Gpo, Fru::GpoImpl): the attributes of their own, answered for any
// object of the class. Their descriptors get the makers when they are made.
#pragma once

#include <Kiv/KivType.h>

namespace Fru::internal {

void gpoGenericIfIs(Kiv::KivType* type);
void gpoImplGenericIfIs(Kiv::KivType* type);
void activeTypeGenericIfIs(Kiv::KivType* type);
void hamTypeGenericIfIs(Kiv::KivType* type);
void hamGenericIfIs(Kiv::KivType* type);
void pciHamGenericIfIs(Kiv::KivType* type);

} // namespace Fru::internal
