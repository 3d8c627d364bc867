# The platform layer: sources and targets split by concern, code in the
# library's own shared object.
#
# hwsb820_platform_code_in(<target>)
#     Names the shared library that holds the code of every concern declared
#     after it (libHwSb820). Call it once, before the first concern.
#
# hwsb820_platform_library(<Name> [LINKS <targets>...] SOURCES <files>...)
#     One concern: its sources compile into the object library
#     HwSb820<Name> (add sources and private include folders there), whose
#     objects go into that shared library; HwSb820::<Name> (export name
#     <Name>) is what a user links: the concern's headers (its include/
#     folder), C++20, the concerns it builds on, and the shared library.
#     LINKS names other concerns as HwSb820::<Other>, declared before, or
#     any other target (Threads::Threads), which users get too.
#
# Why one object: a program pays at start-up for every shared object it
# loads: opening and mapping it, and a symbol lookup through every loaded
# object for each symbol it imports. Split into ten objects, the platform
# and the library imported one another's vtables, typeinfo and functions
# (some 2,500 symbol relocations, most of them vtable slots of derived
# classes naming base-class functions) and took more time to load than
# everything they do at load time. In one object, bound with
# -Bsymbolic-functions, those slots and calls need no lookup at all.
#
# The global property HWSB820_PLATFORM_LIBRARIES lists the concerns' link
# targets and HWSB820_PLATFORM_INCLUDE_DIRS their header folders, for the
# install rules, so that a new concern needs no edit there.
function(hwsb820_platform_code_in target)
    set_property(GLOBAL PROPERTY HWSB820_PLATFORM_CODE_IN ${target})
endfunction()

function(hwsb820_platform_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;SOURCES")
    get_property(holder GLOBAL PROPERTY HWSB820_PLATFORM_CODE_IN)
    if(NOT holder)
        message(FATAL_ERROR "hwsb820_platform_library(${name}) before hwsb820_platform_code_in")
    endif()
    set(objects HwSb820${name})
    set(link HwSb820${name}Link)
    set(headers ${CMAKE_CURRENT_SOURCE_DIR}/include)

    add_library(${objects} OBJECT ${arg_SOURCES})
    target_include_directories(${objects} PUBLIC ${headers})
    target_compile_features(${objects} PUBLIC cxx_std_20)
    # Code of the shared library: calls bind inside it (hwsb820_shared_loading).
    target_compile_options(${objects} PRIVATE -fno-semantic-interposition)
    hwsb820_warnings(${objects})

    add_library(${link} INTERFACE)
    add_library(HwSb820::${name} ALIAS ${link})
    set_target_properties(${link} PROPERTIES EXPORT_NAME ${name})
    target_include_directories(${link} INTERFACE
        $<BUILD_INTERFACE:${headers}>
        $<INSTALL_INTERFACE:${HWSB820_INSTALL_INCLUDEDIR}>)
    target_compile_features(${link} INTERFACE cxx_std_20)
    target_link_libraries(${link} INTERFACE ${holder})

    # The holder takes the objects, and gives its users the headers (in the
    # install tree they share the library's folder) and the outside targets.
    target_link_libraries(${holder} PRIVATE ${objects})
    target_include_directories(${holder} PUBLIC $<BUILD_INTERFACE:${headers}>)

    # A concern compiles against the other concerns' objects (their headers)
    # and is used with their link targets.
    foreach(dependency IN LISTS arg_LINKS)
        if(dependency MATCHES "^HwSb820::(.+)$")
            set(dependency_objects HwSb820${CMAKE_MATCH_1})
            if(NOT TARGET ${dependency_objects}Link)
                message(FATAL_ERROR "hwsb820_platform_library(${name}): ${dependency} is not declared before it")
            endif()
            target_link_libraries(${objects} PUBLIC ${dependency_objects})
        else()
            target_link_libraries(${objects} PUBLIC ${dependency})
            target_link_libraries(${holder} PUBLIC ${dependency})
        endif()
        target_link_libraries(${link} INTERFACE ${dependency})
    endforeach()

    set_property(GLOBAL APPEND PROPERTY HWSB820_PLATFORM_LIBRARIES ${link})
    set_property(GLOBAL APPEND PROPERTY HWSB820_PLATFORM_INCLUDE_DIRS ${headers})
endfunction()
