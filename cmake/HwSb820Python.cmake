# The Python package: found pieces or a clear word on what is missing, then
# python/. One interpreter for building, installing and testing: the
# system's /usr/bin/python3 where it exists (Debian's pybind11 and pytest
# are built for it), even when another python3 comes first on PATH.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the hwsb820 package is built for")
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
if(Python3_FOUND)
    find_package(pybind11 2.6 CONFIG QUIET)
endif()
if(NOT Python3_FOUND)
    message(WARNING "hwsb820: no Python 3 interpreter with its headers (Debian: python3-dev); "
                    "the Python package is left out (HWSB820_BUILD_PYTHON=OFF silences this)")
elseif(NOT pybind11_FOUND)
    message(WARNING "hwsb820: pybind11 is missing (Debian: pybind11-dev); "
                    "the Python package is left out (HWSB820_BUILD_PYTHON=OFF silences this)")
else()
    message(STATUS "hwsb820: Python package for ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
    add_subdirectory(python)
endif()
