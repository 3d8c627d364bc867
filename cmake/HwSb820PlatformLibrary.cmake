# hwsb820_platform_library(<Name> OUTPUT <file name> [LINKS <targets>...] SOURCES <files>...)
#
# One shared library of the platform layer: target HwSb820<Name> with alias
# and export name HwSb820::<Name>, headers under its include/ folder, C++20
# carried to its users. The file name is this project's own (hwsb820-...),
# so that an installed stand-in never takes the place of the real platform's
# library of the same role. Each library is recorded in the global
# properties HWSB820_PLATFORM_LIBRARIES and HWSB820_PLATFORM_INCLUDE_DIRS,
# from which the install rules take every target and its headers.
function(hwsb820_platform_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT" "LINKS;SOURCES")
    set(target HwSb820${name})
    add_library(${target} SHARED ${arg_SOURCES})
    add_library(HwSb820::${name} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${arg_OUTPUT}
        EXPORT_NAME ${name}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${HWSB820_INSTALL_INCLUDEDIR}>)
    target_compile_features(${target} PUBLIC cxx_std_20)
    if(arg_LINKS)
        target_link_libraries(${target} PUBLIC ${arg_LINKS})
    endif()
    hwsb820_warnings(${target})
    hwsb820_shared_loading(${target})
    set_property(GLOBAL APPEND PROPERTY HWSB820_PLATFORM_LIBRARIES ${target})
    set_property(GLOBAL APPEND PROPERTY HWSB820_PLATFORM_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()
