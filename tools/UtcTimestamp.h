// Sb820Tools::utcTimestamp: the time stamp of the tools' event lines, RFC
// 3339 in UTC to the microsecond ("2025-12-26T10:15:02.481203Z"), so that
// lines of sb820-gpio monitor and sb820-inspect --follow sort and compare
// as text.
#pragma once

#include <chrono>
#include <string>

namespace Sb820Tools {

std::string utcTimestamp(std::chrono::system_clock::time_point at);

} // namespace Sb820Tools
