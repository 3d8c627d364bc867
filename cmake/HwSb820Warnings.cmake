# Warnings every target of the project builds with.
function(hwsb820_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(HWSB820_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
