# Warnings, sanitizers and the linker, for every target of the tree: the
# program, the libraries, the tests, the benchmarks and the test support.

option(ZV_WERROR "Treat warnings as errors (CI)" OFF)
option(ZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_compile_options(-Wall -Wextra)
if(ZV_WERROR)
  add_compile_options(-Werror)
endif()

if(ZV_SANITIZE)
  # Stop at the first fault so a test fails instead of printing and going on.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
