# The decoder fuzz target (src/common/image/fuzz): libFuzzer needs clang, so
# it is compiled by clang++ with AddressSanitizer beside the main build, from
# the decoders' own sources. Its corpus is kept in the repository; the test
# decode_fuzz_test.cpp runs it for a bounded time. Absent without clang or
# the libFuzzer runtime (the test then skips).
find_program(ZV_CLANGXX NAMES clang++ clang++-14)
file(GLOB ZV_FUZZER_RUNTIME /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
if(NOT ZV_BUILD_TESTS OR NOT ZV_CLANGXX OR NOT ZV_FUZZER_RUNTIME)
  return()
endif()

# Its build ignores the tree's sanitizer and optimisation options, so a
# second build folder of the same tree (CI's sanitizer run) may take the
# first one's program instead of compiling the same one again.
set(ZV_DECODE_FUZZ_PREBUILT "" CACHE FILEPATH "A decode_fuzz program built from this tree in another build folder")
if(ZV_DECODE_FUZZ_PREBUILT)
  if(NOT EXISTS ${ZV_DECODE_FUZZ_PREBUILT})
    message(FATAL_ERROR "ZV_DECODE_FUZZ_PREBUILT: ${ZV_DECODE_FUZZ_PREBUILT} does not exist")
  endif()
  set(ZV_DECODE_FUZZ ${ZV_DECODE_FUZZ_PREBUILT} CACHE INTERNAL "")
  add_custom_target(decode_fuzz)
  return()
endif()

set(zv_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
file(GLOB zv_fuzz_sources CONFIGURE_DEPENDS
  ${zv_src}/common/image/*.cpp ${zv_src}/common/image/raw/*.cpp ${zv_src}/common/log/*.cpp
  ${zv_src}/common/parallel/*.cpp)
list(FILTER zv_fuzz_sources EXCLUDE REGEX "_test\\.cpp$")
list(APPEND zv_fuzz_sources ${zv_src}/common/system/system_info.cpp ${zv_src}/common/system/page_buffer.cpp
  ${zv_src}/common/system/vector_state.cpp)
file(GLOB zv_fuzz_headers CONFIGURE_DEPENDS
  ${zv_src}/common/image/*.hpp ${zv_src}/common/image/raw/*.hpp ${zv_src}/common/log/*.hpp
  ${zv_src}/common/parallel/*.hpp)

# The main build's warnings, less the one clang reports in code we cannot
# change: Exiv2 0.27 hands images out as std::auto_ptr (Image::AutoPtr).
set(zv_fuzz_warnings -Wall -Wextra -Wno-deprecated-declarations)
if(ZV_WERROR)
  list(APPEND zv_fuzz_warnings -Werror)
endif()
set(zv_fuzz_flags "")
foreach(dir ${OpenCV_INCLUDE_DIRS} ${ZV_ENGINE_DEPS_INCLUDE_DIRS})
  list(APPEND zv_fuzz_flags -isystem ${dir})
endforeach()
set(ZV_DECODE_FUZZ ${CMAKE_BINARY_DIR}/fuzz/decode_fuzz CACHE INTERNAL "")
# One translation unit of the target and every source: they share most of
# their headers, which clang then parses once instead of once per file.
set(zv_fuzz_unity_text "")
foreach(source ${zv_src}/common/image/fuzz/decode_fuzz_target.cc ${zv_fuzz_sources})
  string(APPEND zv_fuzz_unity_text "#include \"${source}\"\n")
endforeach()
set(zv_fuzz_unity ${CMAKE_BINARY_DIR}/fuzz/decode_fuzz_all.cc)
file(CONFIGURE OUTPUT ${zv_fuzz_unity} CONTENT "${zv_fuzz_unity_text}" @ONLY)
add_custom_command(OUTPUT ${ZV_DECODE_FUZZ}
  COMMAND ${ZV_CLANGXX} -std=c++20 -O1 -g1 -fsanitize=fuzzer,address ${zv_fuzz_warnings} -I${zv_src} -I${CMAKE_CURRENT_SOURCE_DIR}/include ${zv_fuzz_flags}
          ${zv_fuzz_unity} -o ${ZV_DECODE_FUZZ}
          ${ZV_ENGINE_DEPS_LDFLAGS} -lopencv_core -ltbb
  DEPENDS ${zv_fuzz_unity} ${zv_src}/common/image/fuzz/decode_fuzz_target.cc ${zv_fuzz_sources} ${zv_fuzz_headers}
  COMMENT "Building the decoder fuzz target with clang"
  VERBATIM)
add_custom_target(decode_fuzz ALL DEPENDS ${ZV_DECODE_FUZZ})
