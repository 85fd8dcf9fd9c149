# One place for the warnings every target of ours builds with.
add_library(bincoder_warnings INTERFACE)
target_compile_options(bincoder_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(BINCODER_WERROR)
  target_compile_options(bincoder_warnings INTERFACE -Werror)
endif()
