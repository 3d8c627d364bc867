// LedOffset's attribute-log forms. The value has no fields, so it takes no
// bytes in a record: nothing is read and nothing is written. They live here,
// with the rest of the library's record code, so that values/ needs only
// the attribute log's forward declarations.
#include "values/LedOffset.h"

#include <Kiv/NboAttrLog.h>

namespace Hardware::Sb820 {

LedOffset::LedOffset(Kiv::NboAttrLog::In*, Kiv::StreamBogon) {}

Kiv::Ptr<Kiv::NboAttrLog::Out> const& operator<<(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, LedOffset) {
    return out;
}

} // namespace Hardware::Sb820
