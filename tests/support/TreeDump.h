// The tree as the generic dump writes it, without object ids and with the
// members of each collection by key: what a source and its replica print
// alike when they hold the same, in one process or two.
#pragma once

#include <HwSb820>

#include <sstream>
#include <string>

namespace TestSupport {

inline std::string treeDump(Kiv::PtrInterface const& root) {
    std::ostringstream text;
    Hardware::Sb820::genericDump(text, &root, Hardware::Sb820::GenericDumpOptions::comparable());
    return text.str();
}

} // namespace TestSupport
