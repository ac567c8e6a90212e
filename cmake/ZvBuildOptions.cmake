# Warnings, sanitizers and the linker, for every target of the tree: the
# program, the libraries, the tests, the benchmarks and the test support.

option(ZV_WERROR "Treat warnings as errors (CI)" OFF)
option(ZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# GCC 12 reports every field a designated initializer leaves to its default
# member initializer; the code relies on exactly that (GCC 13 stops warning).
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(ZV_WERROR)
  # GCC 12 reports copies inside std::string and std::vector as out of
  # bounds or over-reads (its bug 105329); those stay visible but do not
  # stop the build.
  add_compile_options(-Werror -Wno-error=array-bounds -Wno-error=stringop-overread)
endif()

option(ZV_TSAN "Build with ThreadSanitizer (scripts/test runs the import and eye batch tests under it)" OFF)
# The optimisation level of sanitized code, in place of the build type's
# (empty: the build type's own).
set(ZV_SANITIZE_OPT "" CACHE STRING "Optimisation of a sanitizer build, e.g. -O1")
if(ZV_SANITIZE AND ZV_TSAN)
  message(FATAL_ERROR "ZV_SANITIZE and ZV_TSAN exclude each other: build them in folders of their own")
endif()

if(ZV_SANITIZE)
  # Stop at the first fault so a test fails instead of printing and going on.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if((ZV_SANITIZE OR ZV_TSAN) AND ZV_SANITIZE_OPT)
  # Compile options follow the build type's flags, so this level wins. GCC's
  # "may be used uninitialized" guesses change with the level and the
  # instrumentation (an optional's destructor, for one) and stay warnings.
  add_compile_options(${ZV_SANITIZE_OPT})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

# The linker: mold when installed (scripts/deps.sh installs it), else lld,
# else the toolchain's own. Linking is a large share of a build with many
# test programs; mold links them several times faster than GNU ld.
set(ZV_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
if(ZV_LINKER STREQUAL "auto")
  find_program(ZV_MOLD mold)
  find_program(ZV_LLD ld.lld)
  if(ZV_MOLD)
    set(ZV_LINKER mold)
  elseif(ZV_LLD)
    set(ZV_LINKER lld)
  else()
    set(ZV_LINKER default)
  endif()
endif()
if(NOT ZV_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${ZV_LINKER})
endif()
message(STATUS "Linker: ${ZV_LINKER}")

# Debug information: "full" (-g) by default; "lines" (-g1: file and line
# tables for sanitizer reports, no variables) for CI's sanitizer run; "none"
# for CI's main build, whose test failures are reported by the tests
# themselves and where debug information only makes compiling (by about a
# twentieth), linking and the build folder slower and larger.
set(ZV_DEBUG_INFO "full" CACHE STRING "Debug information: full, lines or none")
if(ZV_DEBUG_INFO STREQUAL "lines" OR ZV_DEBUG_INFO STREQUAL "none")
  foreach(config RELWITHDEBINFO DEBUG)
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_C_FLAGS_${config} "${CMAKE_C_FLAGS_${config}}")
  endforeach()
  if(ZV_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-g1)
  endif()
endif()

# Unity builds: each target's sources compiled in batches, so the headers
# they share are parsed once per batch instead of once per file. CI's cold
# builds take them, a whole target in one batch (the fewest parses: on two
# cores a sixth faster than batches of 16); a developer's build leaves them
# off, since a change to one file would recompile its whole batch.
option(ZV_UNITY "Compile each target's sources in batches" OFF)
set(ZV_UNITY_BATCH 0 CACHE STRING "Source files per batch of a unity build; 0: a whole target in one")
set(ZV_UNITY_WHOLE OFF)
if(ZV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH})
  if(ZV_UNITY_BATCH EQUAL 0)
    set(ZV_UNITY_WHOLE ON)
  endif()
  # A batch includes its sources like headers, and GCC then reports every
  # type of a source's anonymous namespace used by a test fixture or a
  # coroutine frame, which in a file of its own is no fault.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()
# A whole target in one batch leaves a second core idle while the largest
# target compiles; ZV_UNITY_MAX splits every target of more sources into
# batches of even size at most that large (zv_unity_cap_batches()).
set(ZV_UNITY_MAX 0 CACHE STRING "Most source files in one batch of a whole-target unity build; 0: no limit")

# zv_unity_cap_batches(<folder>): caps the batches of every target defined
# at or below <folder> (call once, at the end of the top-level list file).
function(zv_unity_cap_batches dir)
  if(NOT ZV_UNITY OR ZV_UNITY_MAX LESS_EQUAL 0)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(sources ${t} SOURCES)
    if(NOT unity OR NOT sources)
      continue()
    endif()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|c)$")
    list(LENGTH sources count)
    if(count GREATER ZV_UNITY_MAX)
      math(EXPR batches "(${count} + ${ZV_UNITY_MAX} - 1) / ${ZV_UNITY_MAX}")
      math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zv_unity_cap_batches(${sub})
  endforeach()
endfunction()

# Static libraries as thin archives: they name the object files instead of
# copying them, so the engine's archive for tests adds nothing to the build
# folder and costs no copying.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()
