# hwsb820_shared_loading(<target>)
#
# Link options that make one of the project's shared libraries cheap to load,
# since every program that uses the library pays for its loading at start-up:
#   -fno-semantic-interposition, -Bsymbolic-functions
#       calls and vtable slots bind to the library's own functions when it is
#       linked, not by symbol lookup in the loader (nobody interposes them;
#       data symbols stay interposable, so the one-definition rule still holds
#       across libraries);
#   -z pack-relative-relocs
#       the remaining position fixups are stored packed (a few words in place
#       of 24 bytes each), where the linker and the C library support it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" HWSB820_HAVE_PACK_RELATIVE_RELOCS)

function(hwsb820_shared_loading target)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions -Wl,-O1)
    if(HWSB820_HAVE_PACK_RELATIVE_RELOCS)
        target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
endfunction()
