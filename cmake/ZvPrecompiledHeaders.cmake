# Precompiled headers: the standard library and Qt headers that most files of
# a library include, parsed once per library instead of once per file.
# Test programs and benchmarks add their framework (ZV_PCH_TEST,
# ZV_PCH_BENCH).

set(ZV_PCH_STD <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <span> <string> <string_view> <utility> <vector>)
set(ZV_PCH_QT_CORE <QByteArray> <QDebug> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QObject> <QPointer> <QPromise> <QString> <QStringList> <QVariant>)
set(ZV_PCH_QT_WIDGETS <QColor> <QHBoxLayout> <QImage> <QLabel> <QPainter> <QPixmap> <QPushButton> <QTimer>
    <QVBoxLayout> <QWidget>)

set(ZV_PCH_TEST <gtest/gtest.h>)
set(ZV_PCH_QT_TEST <QTemporaryDir> <QTest>)
set(ZV_PCH_BENCH <benchmark/benchmark.h> <chrono> <cstdio> <filesystem>)

option(ZV_PCH "Precompile the common standard library and Qt headers" ON)

# GCC 12 loses the system-header mark of code inlined from a precompiled
# <string>, and then reports its known false overreads and overflows
# (std::string built by chained additions) in nearly every test file. (A header
# GCC refuses is reported by CMake's -Winvalid-pch, an error in CI.)
function(zv_pch_flags target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# zv_pch_family(<name> LIBS <libs...> [OPTIONS <options...>] HEADERS <headers...>)
# One precompiled header for many programs of one kind (the engine's tests,
# the application's tests, the benchmarks): each of them alone, compiled in
# one translation unit, would gain nothing from a header of its own, but
# together they parse the same headers dozens of times. <name> is a library
# of one empty file that makes the header with the programs' own
# libraries and options (GCC uses a precompiled header only where those
# match); zv_precompile(<target> FAMILY <name>) uses it.
function(zv_pch_family name)
  cmake_parse_arguments(ARG "" "" "LIBS;OPTIONS;HEADERS" ${ARGN})
  if(NOT ZV_PCH)
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header of ${name}'s programs is made with this file.\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  # As the programs compile: position-independent executables.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${ARG_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  zv_pch_flags(${name})
endfunction()

# zv_precompile(<target> [FAMILY <name>] [<headers...>])
# A program of a family takes the family's header; any other target
# precompiles <headers> for itself. Not in a unity build of whole targets:
# there each batch of up to ZV_UNITY_MAX sources parses those headers once
# anyway, and a header of its own saved nothing measurable (the interface
# library's batches) while adding a compile step.
function(zv_precompile target)
  cmake_parse_arguments(ARG "" "FAMILY" "" ${ARGN})
  if(NOT ZV_PCH)
    return()
  endif()
  if(ARG_FAMILY)
    target_precompile_headers(${target} REUSE_FROM ${ARG_FAMILY})
    zv_pch_flags(${target})
  elseif(ARG_UNPARSED_ARGUMENTS AND NOT ZV_UNITY_WHOLE)
    target_precompile_headers(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
  endif()
endfunction()
