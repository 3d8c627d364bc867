// checkRegistry: compares what the loaded library registered, and the
// .kiv.type section of the library file at libraryFile, with the registry
// content this program expects; prints each mismatch to stderr and returns
// how many there were (0: all as expected).
#pragma once

#include <string>

int checkRegistry(std::string const& libraryFile);
