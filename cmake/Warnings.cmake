# Our own code builds with warnings as errors; JUCE headers come in as system headers.
function(tw_own_code target)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
        $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow>)
    if(TW_SANITIZE)
        # A sanitizer finding fails the test instead of scrolling past.
        target_compile_options(${target} PRIVATE -fsanitize=${TW_SANITIZE} -fno-omit-frame-pointer
            -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=${TW_SANITIZE})
    endif()
endfunction()
