# cmake -P script behind the Consumer.* tests (see CMakeLists.txt for the
# variables it is given). MODE install installs the build into a scratch
# prefix; MODE package makes the Debian package of it with CPack and unpacks
# that into a scratch root (dpkg -x), where the prefix is <root>/usr. Both
# then check the installed tree and build and run the consumer project
# against it through CMake and through pkg-config. Every failure ends it
# with FATAL_ERROR.

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}): ${ARGN}")
    endif()
endfunction()

# A stray search path would hide a missing RPATH.
unset(ENV{LD_LIBRARY_PATH})

set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")

if(MODE STREQUAL "install")
    set(prefix ${WORK_DIR}/prefix)
    run("installing the build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
elseif(MODE STREQUAL "package")
    set(root ${WORK_DIR}/root)
    set(prefix ${root}/usr)
    run("making the Debian package" ${CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
        -B ${WORK_DIR}/cpack)
    file(GLOB deb ${WORK_DIR}/cpack/libhwsb820_${VERSION}_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "no libhwsb820_${VERSION}_<arch>.deb in ${WORK_DIR}/cpack")
    endif()
    # Its dependencies are declared: at least the C and C++ runtimes.
    execute_process(COMMAND dpkg-deb --field ${deb} Package Depends
        RESULT_VARIABLE result OUTPUT_VARIABLE fields ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT fields MATCHES "Package: libhwsb820\n"
       OR NOT fields MATCHES "Depends: [^\n]*libc6" OR NOT fields MATCHES "Depends: [^\n]*libstdc\\+\\+6")
        message(FATAL_ERROR "dpkg-deb --field ${deb} exited ${result}:\n${fields}${errors}")
    endif()
    run("unpacking the Debian package" dpkg -x ${deb} ${root})
else()
    message(FATAL_ERROR "MODE is install or package, not '${MODE}'")
endif()

# The library with its SONAME link and its link-time name. The platform
# stand-ins' code is inside it: no library of the real platform's names
# (libkiv.so, libfru.so, ...) is installed to shadow the real ones, and a
# program loads one object.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(real ${prefix}/${LIBDIR}/libHwSb820.so.${VERSION})
if(NOT EXISTS ${real} OR IS_SYMLINK ${real})
    message(FATAL_ERROR "not installed as a file: ${real}")
endif()
foreach(link libHwSb820.so.${major} libHwSb820.so)
    if(NOT IS_SYMLINK ${prefix}/${LIBDIR}/${link})
        message(FATAL_ERROR "not installed as a link: ${prefix}/${LIBDIR}/${link}")
    endif()
endforeach()
file(GLOB others RELATIVE ${prefix}/${LIBDIR} ${prefix}/${LIBDIR}/lib*.so*)
list(FILTER others EXCLUDE REGEX "^libHwSb820\\.so")
if(others)
    message(FATAL_ERROR "installed beside libHwSb820: ${others}")
endif()

foreach(file ${LIBDIR}/cmake/HwSb820/HwSb820Config.cmake ${LIBDIR}/pkgconfig/hwsb820.pc ${DOCDIR}/LICENSE)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${prefix}/${file}")
    endif()
endforeach()

# The chief header, and nothing from internal/ nor anything that reaches for it.
set(include_root ${prefix}/${INCLUDEDIR})
if(NOT EXISTS ${include_root}/HwSb820)
    message(FATAL_ERROR "chief header not installed: ${include_root}/HwSb820")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES true RELATIVE ${include_root} ${include_root}/*)
foreach(path IN LISTS installed)
    if(path MATCHES "(^|/)internal(/|$)")
        message(FATAL_ERROR "internal path installed: ${path}")
    endif()
    if(NOT IS_DIRECTORY ${include_root}/${path})
        file(STRINGS ${include_root}/${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](.*/)?internal/")
        if(includes)
            message(FATAL_ERROR "installed ${path} includes a header that is not installed: ${includes}")
        endif()
    endif()
endforeach()

run("configuring the consumer" ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build}
    -G ${GENERATOR}
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
    "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)

# find_package must have taken the package just installed, not another one.
file(STRINGS ${build}/CMakeCache.txt found REGEX "^HwSb820_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
if(NOT found STREQUAL "${prefix}/${LIBDIR}/cmake/HwSb820")
    message(FATAL_ERROR "find_package(HwSb820) took ${found}, not the package in ${prefix}")
endif()

run("building the consumer" ${CMAKE_COMMAND} --build ${build})

execute_process(COMMAND ${build}/consumer ${prefix}/${LIBDIR}/libHwSb820.so.${VERSION}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "version ${VERSION}\ncompiled against ${VERSION} (${VERSION})\nentity consumer refs 2\nrefs 1\ndirection output\nrefused: Direction\nregistry mismatches 0\n")
if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "consumer exited with ${result}\n--- printed:\n${output}--- expected:\n${expected}--- errors:\n${errors}")
endif()

# The same program built the way a Makefile would, with what pkg-config says
# and nothing else (the sanitizer flags of this build aside); run where the
# loader would find the library of an installed package.
find_program(pkg_config NAMES pkg-config pkgconf REQUIRED)
set(pkg_config_env PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig)
if(root)
    list(APPEND pkg_config_env PKG_CONFIG_SYSROOT_DIR=${root})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${pkg_config_env} ${pkg_config} --cflags --libs hwsb820
    RESULT_VARIABLE result OUTPUT_VARIABLE pc_flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs hwsb820 failed (${result}): ${errors}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(own_flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS}")
run("building the consumer with pkg-config" ${CXX_COMPILER} ${own_flags}
    ${PROJECT_DIR}/main.cpp ${PROJECT_DIR}/RegistryCheck.cpp ${pc_flags} -o ${WORK_DIR}/consumer-pkg-config)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
        ${WORK_DIR}/consumer-pkg-config ${prefix}/${LIBDIR}/libHwSb820.so.${VERSION}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "consumer built with pkg-config exited with ${result}\n--- printed:\n${output}--- expected:\n${expected}--- errors:\n${errors}")
endif()

# Every program answers --help and --version, and has its man page.
foreach(program IN LISTS PROGRAMS)
    foreach(option --help --version)
        execute_process(COMMAND ${prefix}/${BINDIR}/${program} ${option}
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
        if(NOT result EQUAL 0 OR (option STREQUAL "--version" AND NOT output MATCHES " ${VERSION}\n"))
            message(FATAL_ERROR "installed ${program} ${option} exited with ${result}\n--- printed:\n${output}--- errors:\n${errors}")
        endif()
    endforeach()
    if(WITH_MAN_PAGES AND NOT EXISTS ${prefix}/${MANDIR}/man1/${program}.1.gz)
        message(FATAL_ERROR "no man page installed: ${prefix}/${MANDIR}/man1/${program}.1.gz")
    endif()
endforeach()

# An installed program finds the libraries beside it, with no search path set.
if(WITH_DEMO)
    execute_process(COMMAND ${prefix}/${BINDIR}/sb820-demo
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT output MATCHES "^libHwSb820 ${VERSION}\n")
        message(FATAL_ERROR "installed sb820-demo exited with ${result}\n--- printed:\n${output}--- errors:\n${errors}")
    endif()
endif()
