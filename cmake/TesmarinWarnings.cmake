# Warnings in every target of ours; tesmarin_target_defaults() is called on
# each library and program we define. They become errors only when asked
# (TESMARIN_WERROR, which `make` and CI turn on): a packager's or user's
# compiler and flags must never break a build.
option(TESMARIN_WERROR "Treat compiler warnings as errors" OFF)

function(tesmarin_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    if(TESMARIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
        # GCC 12 at -O3 reports "literal" + std::string as an overlapping
        # memcpy (GCC bug 105329, fixed in 13): shown, never fatal.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-error=restrict)
        endif()
    endif()
    tesmarin_unit_when_done(${target})
endfunction()
