# What the build needs from the machine, found before anything is built, so
# that a missing package stops configure with one line that names it (its
# Debian package, which `./setup` installs) instead of a compiler error
# halfway through the build.
#
# hwsb820_require(<what> FOUND <variable> DEBIAN <packages>... [UNLESS <option>])
#     Stops configure when <variable> is false: "<what> not found: install
#     the Debian package(s) ...", and ", or configure with -D<option>=OFF"
#     when something optional (an ON option) needs it.
#
#   find_package(CLI11 CONFIG QUIET)
#   hwsb820_require("CLI11" FOUND CLI11_FOUND DEBIAN libcli11-dev UNLESS HWSB820_BUILD_TOOLS)
#
# What is found here: standalone Asio (always: the activity loop and the
# sockets; target hwsb820_asio, for the sources that use it and never for
# an installed header), GoogleTest and GoogleMock with the tests, Google
# Benchmark with the benchmarks, clang with the fuzz targets. The peers of
# the benchmarks are optional and reported by bench/ itself.
function(hwsb820_require what)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOUND;UNLESS" "DEBIAN")
    if(${arg_FOUND})
        return()
    endif()
    list(LENGTH arg_DEBIAN count)
    list(JOIN arg_DEBIAN " " packages)
    if(count GREATER 1)
        set(text "${what} not found: install the Debian packages ${packages}")
    else()
        set(text "${what} not found: install the Debian package ${packages}")
    endif()
    if(arg_UNLESS)
        string(APPEND text ", or configure with -D${arg_UNLESS}=OFF")
    endif()
    message(FATAL_ERROR "HwSb820: ${text}")
endfunction()

find_package(Threads REQUIRED)

find_path(HWSB820_ASIO_INCLUDE_DIR asio.hpp DOC "Folder of standalone Asio's asio.hpp")
hwsb820_require("standalone Asio" FOUND HWSB820_ASIO_INCLUDE_DIR DEBIAN libasio-dev)
add_library(hwsb820_asio INTERFACE)
target_include_directories(hwsb820_asio SYSTEM INTERFACE ${HWSB820_ASIO_INCLUDE_DIR})
target_link_libraries(hwsb820_asio INTERFACE Threads::Threads)

if(HWSB820_BUILD_TESTS)
    find_package(GTest QUIET)
    hwsb820_require("GoogleTest and GoogleMock" FOUND GTest_FOUND DEBIAN libgtest-dev libgmock-dev
                    UNLESS HWSB820_BUILD_TESTS)
    if(NOT TARGET GTest::gmock)
        hwsb820_require("GoogleMock" FOUND FALSE DEBIAN libgmock-dev UNLESS HWSB820_BUILD_TESTS)
    endif()
endif()

if(HWSB820_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    hwsb820_require("Google Benchmark" FOUND benchmark_FOUND DEBIAN libbenchmark-dev UNLESS HWSB820_BUILD_BENCHMARKS)
endif()

if(HWSB820_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HwSb820: the fuzz targets need clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++ (Debian packages clang libclang-rt-14-dev), or "
                        "-DHWSB820_BUILD_FUZZERS=OFF")
endif()
