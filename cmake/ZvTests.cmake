include(GoogleTest)

# zv_add_test_suites(<prefix> <root> <libs...>)
# One GoogleTest executable per folder that holds *_test.cpp files below
# <root>, named after the folder's path, so one area's tests build and run
# apart from the others'.
function(zv_add_test_suites prefix root)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  set(libs ${ARGN})
  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${root}/*_test.cpp)
  set(dirs "")
  foreach(t ${all_tests})
    get_filename_component(d ${t} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir ${dirs})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(RELATIVE_PATH rel ${root} ${dir})
    string(REPLACE "/" "_" name "${rel}")
    if(name STREQUAL "")
      set(target ${prefix}_tests)
    else()
      set(target ${prefix}_${name}_tests)
    endif()
    add_executable(${target} ${tests})
    target_link_libraries(${target} PRIVATE ${libs})
    target_compile_definitions(${target} PRIVATE
      ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZV_BIN_DIR="${ZV_BIN_DIR}"
      ZV_TEST_TMP_DIR="${CMAKE_BINARY_DIR}/test_tmp")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_property(GLOBAL APPEND PROPERTY ZV_TEST_TARGETS ${target})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZV_BIN_DIR=${ZV_BIN_DIR}" TIMEOUT 300)
  endforeach()
endfunction()
