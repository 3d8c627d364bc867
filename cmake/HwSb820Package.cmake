# The Debian package, made by CPack from the install rules:
#
#   cmake --workflow --preset package     # build/package/libhwsb820_<version>_<arch>.deb
#   cpack -G DEB --config build/<preset>/CPackConfig.cmake    # from any configured tree
#
# One package, libhwsb820, holds everything the install rules install: the
# library, its headers, the CMake package, hwsb820.pc, the programs and their
# man pages, the licence. Its dependencies are the shared libraries those
# files load, found by dpkg-shlibdeps (Debian packages dpkg-dev and file),
# plus what a part of the tree adds to the global property
# HWSB820_PACKAGE_DEPENDS:
#
#   # python/CMakeLists.txt: the module installs into HWSB820_INSTALL_PYTHONDIR
#   # (Debian's folder for packaged modules under the package's prefix /usr)
#   # and needs the interpreter it was built for.
#   set_property(GLOBAL APPEND PROPERTY HWSB820_PACKAGE_DEPENDS "python3 (>= 3.11)" "python3 (<< 3.12)")
#
# Included at the end of the top-level CMakeLists.txt, after every install
# rule and dependency has been declared.
get_property(hwsb820_package_depends GLOBAL PROPERTY HWSB820_PACKAGE_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libhwsb820)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The libHwSb820 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "model of the SB820 chip's GPIO pins, LEDs, temperature inputs and fan controller")
set(CPACK_PACKAGE_DESCRIPTION "libHwSb820 models the hardware functions of the SB820, a PCI chip, in the Kiv
object framework: the configuration model with change notification, the
GPIO pin drivers, type registration and a generic interface, and
replication over the attribute log. The package holds the library (with
the platform stand-ins it is built on), its headers, CMake package and
pkg-config file, and the programs with their man pages.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # libhwsb820_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The libHwSb820 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
list(JOIN hwsb820_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# CPack runs dpkg-shlibdeps on the files that `file` says are ELF objects.
find_program(HWSB820_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(HWSB820_FILE file)
if(HWSB820_DPKG_SHLIBDEPS AND HWSB820_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
else()
    # What every C++ program of this tree loads, declared by hand.
    set(hwsb820_runtime "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
    if(CPACK_DEBIAN_PACKAGE_DEPENDS)
        string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${hwsb820_runtime}, ")
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "${hwsb820_runtime}")
    endif()
    message(STATUS "HwSb820: dpkg-shlibdeps or file not found (Debian packages dpkg-dev, file): "
                   "the package declares its runtime dependencies by hand")
endif()

include(CPack)
