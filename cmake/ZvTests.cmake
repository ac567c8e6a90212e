include(GoogleTest)

# The test programs' own code may be optimised less than the code under test;
# the libraries they test keep the build type's optimisation. CI takes -Og:
# it compiles the tests in about a third less time than -O1 and, unlike
# -O0, still runs GCC's flow-based warnings (uninitialized values, use
# after free, dangling pointers, buffer overflows).
set(ZV_TEST_OPT "" CACHE STRING "Extra compile options of the test programs, e.g. -Og")

# zv_add_test_groups(<prefix> <root> [SPLIT <folders...>] LIBS <libs...>
#                    [ARCHIVE <static library> [WHOLE_ARCHIVE <areas...>]]
#                    [PCH_FAMILY <name>] [TEST_FILTER <gtest filter>])
# One GoogleTest program per area below <root>: the tests of each first-level
# folder (of each second-level folder below the folders named in SPLIT) are
# one program, named <prefix>_<area>_tests. The programs link the libraries,
# so each carries only its own tests and a new test folder adds no copy of
# the code under test. ARCHIVE is linked whole into the areas named in
# WHOLE_ARCHIVE (where code registers itself from files nothing else refers
# to), and as a plain archive into the others. The programs share the
# precompiled header of PCH_FAMILY (zv_pch_family(): the test framework and
# what most tests include). Every test is labelled
# <prefix>, so `ctest -L '^engine$'` selects the engine's tests. TEST_FILTER
# leaves out of CTest the tests it does not match (registered elsewhere).
# A unity build of whole targets ignores SPLIT: there each program costs a
# parse of Qt and the test framework (about 2 s), a moc step and a link
# however few its tests, so fewer, larger programs build faster.
# zv_test_program() names the program that holds a folder's tests.
function(zv_add_test_groups prefix root)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "ARCHIVE;PCH_FAMILY;TEST_FILTER" "SPLIT;LIBS;WHOLE_ARCHIVE" ${ARGN})
  set(zv_discover_filter "")
  if(ARG_TEST_FILTER)
    set(zv_discover_filter TEST_FILTER "${ARG_TEST_FILTER}")
  endif()
  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${root}/*_test.cpp)
  set(groups "")
  foreach(t ${all_tests})
    file(RELATIVE_PATH rel ${root} ${t})
    string(REPLACE "/" ";" parts "${rel}")
    list(LENGTH parts depth)
    set(group "root")
    if(depth GREATER 1)
      list(GET parts 0 group)
      if(depth GREATER 2 AND group IN_LIST ARG_SPLIT AND NOT ZV_UNITY_WHOLE)
        list(GET parts 1 second)
        set(group "${group}_${second}")
      endif()
    endif()
    list(APPEND groups "${group}")
    list(APPEND zv_group_files_${group} ${t})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  # Sanitized code runs several times slower: the blemish tests' exports of
  # painted photos at full size take some 10 processor minutes there.
  set(zv_test_timeout 300)
  if(ZV_SANITIZE)
    set(zv_test_timeout 1800)
  endif()
  foreach(group IN LISTS groups)
    if(group STREQUAL "root")
      set(target ${prefix}_tests)
    else()
      set(target ${prefix}_${group}_tests)
    endif()
    add_executable(${target} ${zv_group_files_${group}})
    if(ZV_TEST_OPT)
      target_compile_options(${target} PRIVATE ${ZV_TEST_OPT})
    endif()
    if(ARG_PCH_FAMILY)
      zv_precompile(${target} FAMILY ${ARG_PCH_FAMILY})
    endif()
    if(ARG_ARCHIVE AND group IN_LIST ARG_WHOLE_ARCHIVE)
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_ARCHIVE}>")
    elseif(ARG_ARCHIVE)
      target_link_libraries(${target} PRIVATE ${ARG_ARCHIVE})
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_compile_definitions(${target} PRIVATE
      ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZV_BIN_DIR="${ZV_BIN_DIR}"
      ZV_TEST_TMP_DIR="${CMAKE_BINARY_DIR}/test_tmp")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_property(GLOBAL APPEND PROPERTY ZV_TEST_TARGETS ${target})
    # The discovered tests' properties reach set_tests_properties() as one
    # flat list, so every value here must be free of semicolons: a list value
    # would shift the pairs and silently drop the labels and the timeout.
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      ${zv_discover_filter}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT ${zv_test_timeout}
                 LABELS "${prefix}")
  endforeach()
endfunction()

# zv_test_program(<out var> <prefix> <folder> [<subfolder>])
# The program zv_add_test_groups() builds the tests of <folder> (of
# <folder>/<subfolder> when <folder> is split) into.
function(zv_test_program out prefix folder)
  if(ARGC GREATER 3 AND NOT ZV_UNITY_WHOLE)
    set(${out} ${prefix}_${folder}_${ARGV3}_tests PARENT_SCOPE)
  else()
    set(${out} ${prefix}_${folder}_tests PARENT_SCOPE)
  endif()
endfunction()
