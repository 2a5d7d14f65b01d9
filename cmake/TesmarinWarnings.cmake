# Warnings are errors in every target of ours; tesmarin_target_defaults()
# is called on each library and program we define.
function(tesmarin_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()
