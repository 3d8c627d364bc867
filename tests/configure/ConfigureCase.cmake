# cmake -P script behind the Configure.* tests (CMakeLists.txt gives the
# variables). Every failure ends it with FATAL_ERROR.
file(REMOVE_RECURSE ${WORK_DIR})

# Asio is searched as a header: with the search rooted in an empty folder it
# is not there. GoogleTest is a CMake package: disabled, it is not found.
set(no_asio -DCMAKE_FIND_ROOT_PATH=${WORK_DIR}/empty -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY)
set(no_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(CASE STREQUAL "WithoutAsio")
    set(options ${no_asio})
    set(expected "HwSb820: standalone Asio not found: install the Debian package libasio-dev")
elseif(CASE STREQUAL "WithoutGoogleTest")
    set(options ${no_gtest} -DHWSB820_BUILD_TESTS=ON)
    set(expected "HwSb820: GoogleTest and GoogleMock not found: install the Debian packages libgtest-dev libgmock-dev, or configure with -DHWSB820_BUILD_TESTS=OFF")
elseif(CASE STREQUAL "TestsOffWithoutGoogleTest")
    set(options ${no_gtest} -DHWSB820_BUILD_TESTS=OFF -DHWSB820_BUILD_EXAMPLES=ON)
    set(expected "")
else()
    message(FATAL_ERROR "unknown case ${CASE}")
endif()

file(MAKE_DIRECTORY ${WORK_DIR}/empty)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
        "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" ${options}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

if(expected)
    # CMake wraps a message's lines; the text is compared with the wrapping undone.
    string(REGEX REPLACE "[ \n]+" " " flat "${errors}")
    string(FIND "${flat}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "configure ${CASE}: exited ${result}; expected it to stop with\n  ${expected}\n--- errors:\n${errors}")
    endif()
    return()
endif()

if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure ${CASE} failed (${result}):\n${output}\n${errors}")
endif()
# The library and the demo are there; no test, not even the demo's.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target help OUTPUT_VARIABLE targets)
foreach(target HwSb820 sb820-demo)
    if(NOT targets MATCHES "(^|\n)${target}:")
        message(FATAL_ERROR "configure ${CASE}: no target ${target}:\n${targets}")
    endif()
endforeach()
if(targets MATCHES "_tests:")
    message(FATAL_ERROR "configure ${CASE}: test targets without GoogleTest:\n${targets}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
