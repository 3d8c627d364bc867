/*
 * Defines the adapter's destructor and its stream-adapter test out of line.
 */
#include <Kiv/KivNboAttrLogSa.h>

namespace Kiv {

Entity::KivNboAttrLogSa::~KivNboAttrLogSa() = default;
bool Entity::KivNboAttrLogSa::isStreamAdapter() const { return true; }

} // namespace Kiv
