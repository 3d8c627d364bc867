# hwsb820_shared_loading(<target>)
#
# Link options that make one of the project's shared libraries cheap to load,
# since every program that uses the library pays for its loading at start-up:
#   -fno-semantic-interposition, --dynamic-list
#       calls, vtable slots and typeinfo references bind to the library's
#       own definitions when it is linked, not by symbol lookup in the
#       loader: a lookup walks every loaded object's symbol table, and the
#       library's vtables and typeinfo alone made some 500 of them. Only
#       variables stay interposable (the dynamic list names every variable
#       the objects define, made just before the link by
#       HwSb820DynamicList.cmake): a program that uses one
#       (Kiv::VFPtrInterface::enableThreadSafePointers) holds it by a copy
#       relocation, and the library must use that copy, not its own. A copy
#       of a vtable or a typeinfo is the same whichever one is used (typeinfo
#       compares by name);
#   -z pack-relative-relocs
#       the remaining position fixups are stored packed (a few words in place
#       of 24 bytes each), where the linker and the C library support it.
# Without nm the library keeps -Bsymbolic-functions: calls bind, typeinfo
# and vtables are looked up.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" HWSB820_HAVE_PACK_RELATIVE_RELOCS)
set(HWSB820_DYNAMIC_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/HwSb820DynamicList.cmake)

function(hwsb820_shared_loading target)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    target_link_options(${target} PRIVATE -Wl,-O1)
    if(HWSB820_HAVE_PACK_RELATIVE_RELOCS)
        target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
    if(NOT CMAKE_NM)
        target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
        return()
    endif()
    set(objects ${CMAKE_CURRENT_BINARY_DIR}/${target}.objects)
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynamic-list)
    add_custom_command(TARGET ${target} PRE_LINK
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECTS=${objects} -DOUTPUT=${list}
                -P ${HWSB820_DYNAMIC_LIST_SCRIPT}
        VERBATIM)
    target_link_options(${target} PRIVATE -Wl,--dynamic-list=${list})
    # The object libraries linked into it are known once every folder is read.
    cmake_language(EVAL CODE "
        cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                       CALL hwsb820_list_objects [[${target}]] [[${objects}]])")
endfunction()

# Writes the object files of target, and of the object libraries it links,
# one a line, for the dynamic list.
function(hwsb820_list_objects target file)
    set(lines "$<TARGET_OBJECTS:${target}>")
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
        if(TARGET ${library})
            get_target_property(type ${library} TYPE)
            if(type STREQUAL "OBJECT_LIBRARY")
                list(APPEND lines "$<TARGET_OBJECTS:${library}>")
            endif()
        endif()
    endforeach()
    list(JOIN lines ";" lines)
    file(GENERATE OUTPUT ${file} CONTENT "$<JOIN:${lines},\n>\n")
endfunction()
