# cmake -P script behind the Consumer.InstalledPackage test (see CMakeLists.txt
# for the variables it is given). Every failure ends it with FATAL_ERROR.

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}): ${ARGN}")
    endif()
endfunction()

# A stray search path would hide a missing RPATH.
unset(ENV{LD_LIBRARY_PATH})

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run("installing the build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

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

# An installed program finds the libraries beside it, with no search path set.
if(WITH_DEMO)
    execute_process(COMMAND ${prefix}/${BINDIR}/sb820-demo
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT output MATCHES "^libHwSb820 ${VERSION}\n")
        message(FATAL_ERROR "installed sb820-demo exited with ${result}\n--- printed:\n${output}--- errors:\n${errors}")
    endif()
endif()
