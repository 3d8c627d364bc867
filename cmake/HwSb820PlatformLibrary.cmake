# hwsb820_platform_library(<Name> OUTPUT <file name> [LINKS <targets>...] SOURCES <files>...)
#
# One shared library of the platform layer: target HwSb820<Name> with alias
# and export name HwSb820::<Name>, headers under its include/ folder, C++20
# carried to its users.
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
endfunction()
