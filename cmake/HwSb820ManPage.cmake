# hwsb820_man_page(<target> NAME <one-line description> [SECTION <n>] [INCLUDE <file>])
#
# The man page of a program of this project, made at build time by running
# it with --help and --version through help2man, so that the page never
# drifts from what the program prints. The page goes to
# <binary dir>/<target>.<n>.gz (section 1 unless given), is built with the
# program (target <target>-man, part of ALL) and installed under
# MANDIR/man<n>. INCLUDE adds a help2man include file: sections such as
# [EXAMPLES], [FILES] or [SEE ALSO] that --help does not print.
#
#   add_executable(sb820-gpio ...)
#   hwsb820_man_page(sb820-gpio NAME "set, read and watch SB820 GPIO pins" INCLUDE sb820-gpio.h2m)
#
# HWSB820_BUILD_MAN_PAGES: ON needs help2man, OFF makes none, AUTO (the
# default) makes them when help2man is installed and says so when not.
set(HWSB820_BUILD_MAN_PAGES AUTO CACHE STRING "Make the programs' man pages with help2man: ON, OFF or AUTO")
set_property(CACHE HWSB820_BUILD_MAN_PAGES PROPERTY STRINGS ON OFF AUTO)

set(hwsb820_man_pages OFF)
string(TOUPPER "${HWSB820_BUILD_MAN_PAGES}" hwsb820_man_choice)
if(hwsb820_man_choice STREQUAL "AUTO" OR HWSB820_BUILD_MAN_PAGES)
    find_program(HWSB820_HELP2MAN help2man)
    find_program(HWSB820_GZIP gzip)
    if(HWSB820_HELP2MAN AND HWSB820_GZIP)
        set(hwsb820_man_pages ON)
    elseif(hwsb820_man_choice STREQUAL "AUTO")
        message(STATUS "HwSb820: help2man not found (Debian package help2man): no man pages are made")
    else()
        message(FATAL_ERROR "HwSb820: the man pages need help2man and gzip: install the Debian packages "
                            "help2man and gzip, or configure with -DHWSB820_BUILD_MAN_PAGES=OFF")
    endif()
endif()

function(hwsb820_man_page target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SECTION;INCLUDE" "")
    if(NOT arg_NAME)
        message(FATAL_ERROR "hwsb820_man_page(${target}) needs NAME, the line of its NAME section")
    endif()
    # The installed-package tests run each program with --help and --version.
    set_property(TARGET HwSb820 APPEND PROPERTY HWSB820_PROGRAMS ${target})
    if(NOT hwsb820_man_pages)
        return()
    endif()
    if(NOT arg_SECTION)
        set(arg_SECTION 1)
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.${arg_SECTION})
    set(include_options "")
    set(include_files "")
    if(arg_INCLUDE)
        cmake_path(ABSOLUTE_PATH arg_INCLUDE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE include_file)
        set(include_options --include=${include_file})
        set(include_files ${include_file})
    endif()
    # --no-info: there is no Texinfo manual. The page carries no build date
    # when SOURCE_DATE_EPOCH is set (help2man honours it), as package builds do.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${HWSB820_HELP2MAN} --no-info --section=${arg_SECTION} "--name=${arg_NAME}"
                "--source=libHwSb820 ${PROJECT_VERSION}" ${include_options}
                --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${HWSB820_GZIP} -9nf ${page}
        DEPENDS ${target} ${include_files}
        COMMENT "Making the man page of ${target}"
        VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
    if(HWSB820_INSTALL)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${arg_SECTION})
    endif()
endfunction()
