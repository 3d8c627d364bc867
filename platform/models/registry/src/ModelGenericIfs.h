// The generic interfaces of the model classes that the SB820 library
// extends (ControllerConfig, RemoteDiodeConfig): the attributes of their
// own, answered for any object of the class. Their descriptors get the
// makers when they are made.
#pragma once

#include <Kiv/KivType.h>

namespace Hardware::internal {

void controllerConfigGenericIfIs(Kiv::KivType* type);
void remoteDiodeConfigGenericIfIs(Kiv::KivType* type);

} // namespace Hardware::internal
