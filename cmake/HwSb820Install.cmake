# Install rules and the exported CMake package.
#
# The install tree:
#   lib/ (LIBDIR)         libHwSb820.so (the library and the platform stand-ins' code)
#                         with its SONAME links
#   include/hwsb820/      HwSb820, values/ entities/ gpo/ reflection/ replication/, Kiv/ Fru/ ...
#   LIBDIR/cmake/HwSb820/ HwSb820Config.cmake, HwSb820ConfigVersion.cmake, HwSb820Targets*.cmake
#   LIBDIR/pkgconfig/     hwsb820.pc
#   DOCDIR                LICENSE
#   bin/, MANDIR          the programs and their man pages (their own CMakeLists)
#
# Headers are installed by directory so that a new header needs no edit here,
# and the platform's targets are those hwsb820_platform_library recorded, so
# that a new one needs none either; internal/ folders hold bookkeeping that
# no public header may include.
include(CMakePackageConfigHelpers)

set(HWSB820_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/HwSb820")

get_property(hwsb820_platform_libraries GLOBAL PROPERTY HWSB820_PLATFORM_LIBRARIES)
get_property(hwsb820_platform_include_dirs GLOBAL PROPERTY HWSB820_PLATFORM_INCLUDE_DIRS)
# A trailing slash installs a folder's contents.
list(TRANSFORM hwsb820_platform_include_dirs APPEND "/")

install(TARGETS ${hwsb820_platform_libraries} HwSb820
    EXPORT HwSb820Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${HWSB820_INSTALL_INCLUDEDIR})

install(DIRECTORY ${hwsb820_platform_include_dirs}
    DESTINATION ${HWSB820_INSTALL_INCLUDEDIR}
    FILES_MATCHING
        PATTERN "*.h"
        PATTERN "internal" EXCLUDE)

install(DIRECTORY
        ${PROJECT_SOURCE_DIR}/values
        ${PROJECT_SOURCE_DIR}/entities
        ${PROJECT_SOURCE_DIR}/gpo
        ${PROJECT_SOURCE_DIR}/reflection
        ${PROJECT_SOURCE_DIR}/replication
    DESTINATION ${HWSB820_INSTALL_INCLUDEDIR}
    FILES_MATCHING
        PATTERN "*.h"
        PATTERN "internal" EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/HwSb820 ${HWSB820_GENERATED_INCLUDEDIR}/HwSb820Version.h
    DESTINATION ${HWSB820_INSTALL_INCLUDEDIR})

install(EXPORT HwSb820Targets
    NAMESPACE HwSb820::
    FILE HwSb820Targets.cmake
    DESTINATION ${HWSB820_INSTALL_CMAKEDIR})

configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/HwSb820Config.cmake.in
    ${PROJECT_BINARY_DIR}/HwSb820Config.cmake
    INSTALL_DESTINATION ${HWSB820_INSTALL_CMAKEDIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/HwSb820ConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${PROJECT_BINARY_DIR}/HwSb820Config.cmake
        ${PROJECT_BINARY_DIR}/HwSb820ConfigVersion.cmake
    DESTINATION ${HWSB820_INSTALL_CMAKEDIR})

# pkg-config: written by the install itself (cmake/HwSb820PkgConfig.cmake.in).
set(HWSB820_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${PROJECT_SOURCE_DIR}/cmake/HwSb820PkgConfig.cmake.in
    ${PROJECT_BINARY_DIR}/HwSb820PkgConfig.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/HwSb820PkgConfig.cmake)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
