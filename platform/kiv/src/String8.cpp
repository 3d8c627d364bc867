#include <Kiv/String8.h>

#include <functional>
#include <ostream>

namespace Kiv {

std::ostream& operator<<(std::ostream& os, String8 const& s) { return os.write(s.charPtr(), static_cast<std::streamsize>(s.size())); }

} // namespace Kiv
