# The standard library and fmt take a good part of a unit's compile time when parsed anew, so the libraries
# and benchmarks compile them once into a precompiled header. Only outside headers belong here: a project
# header in it would rebuild every unit whenever it changed. A unit whose flags or defines keep it from
# using the header says so (-Winvalid-pch) and compiles correctly, only slower.
set(VANTRIC_PRECOMPILED_HEADERS
  <fmt/format.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <expected> <filesystem> <functional>
  <limits> <map> <memory> <mutex> <optional> <span> <string> <string_view> <unordered_map> <utility>
  <variant> <vector>)
# The header shared by the small libraries and the benchmarks, built with their common flags.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vantric_precompiled.cpp CONTENT "// The anchor of the shared precompiled header.\n")
add_library(vantric_precompiled OBJECT ${PROJECT_BINARY_DIR}/vantric_precompiled.cpp)
target_compile_options(vantric_precompiled PRIVATE -Wall -Wextra)
target_link_libraries(vantric_precompiled PRIVATE fmt::fmt)
target_precompile_headers(vantric_precompiled PRIVATE ${VANTRIC_PRECOMPILED_HEADERS})

# A target marked UNITY compiles its units in batches (CMake's unity build): the project headers they share
# are parsed once a batch instead of once a unit, which about halves the target's compile time. The names a
# unit keeps to itself (anonymous namespaces, statics, using-directives) must then be unique across the
# target. -DVANTRIC_UNITY_BUILD=OFF compiles unit by unit, for the quickest rebuild of one edited unit.
option(VANTRIC_UNITY_BUILD "Compile the targets marked UNITY in batches of units" ON)
set(VANTRIC_UNITY_BATCH_SIZE 8 CACHE STRING "Units a batch of a unity-built target holds")
function(vantric_unity target)
  if(VANTRIC_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VANTRIC_UNITY_BATCH_SIZE})
  endif()
endfunction()

# vantric_library(<name> [UNITY] [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [PRECOMPILE <headers>...]
#                 [CGAL_UNITS <files>...])
#   A static library of every .cpp below the current source directory. Sources are globbed so that adding a
#   unit needs no edit of shared build files; CONFIGURE_DEPENDS re-globs on every build. PRECOMPILE names
#   outside headers that most of its units include, added to a precompiled header of its own. CGAL_UNITS
#   (relative to the current source directory) are the units that include the geometry kernel: only they
#   are compiled with its flags (-frounding-math) and defines, the rest of the library with the usual ones.
function(vantric_library name)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;PRIVATE_DEPS;PRECOMPILE;CGAL_UNITS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_CGAL_UNITS)
    list(TRANSFORM ARG_CGAL_UNITS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    foreach(unit IN LISTS ARG_CGAL_UNITS)
      if(NOT unit IN_LIST sources)
        message(FATAL_ERROR "${name}: the geometry-kernel unit ${unit} does not exist")
      endif()
    endforeach()
    list(REMOVE_ITEM sources ${ARG_CGAL_UNITS})
  endif()
  # A unit that includes the kernel without its flags compiles, but its interval arithmetic then rounds the
  # wrong way: every unit that includes a kernel header, directly or through a header of this library, must
  # be listed.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(kernel_includes "<CGAL/")
  foreach(header IN LISTS headers)
    file(STRINGS ${header} hits REGEX "^#include <CGAL/")
    if(hits)
      file(RELATIVE_PATH header ${PROJECT_SOURCE_DIR}/src ${header})
      list(APPEND kernel_includes "\"${header}\"")
    endif()
  endforeach()
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include ")
    foreach(kernel_include IN LISTS kernel_includes)
      string(FIND "${includes}" "#include ${kernel_include}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${name}: ${source} includes the geometry kernel; list it in CGAL_UNITS")
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # A large library pays for a header of its own, built with its own flags and defines; the geometry
    # kernel's flags (and the extra defines of some dependencies) would not match the shared one.
    list(LENGTH sources count)
    if(count GREATER_EQUAL 24 OR ARG_PRECOMPILE)
      target_precompile_headers(${name} PRIVATE ${VANTRIC_PRECOMPILED_HEADERS} ${ARG_PRECOMPILE})
    elseif(NOT "CGAL::CGAL" IN_LIST ARG_DEPS AND NOT "CGAL::CGAL" IN_LIST ARG_PRIVATE_DEPS)
      target_precompile_headers(${name} REUSE_FROM vantric_precompiled)
    endif()
    if(ARG_UNITY)
      vantric_unity(${name})
    endif()
    if(ARG_CGAL_UNITS)
      # Their objects go into the library; the kernel's libraries are linked, its compile flags stay here.
      add_library(${name}_cgal OBJECT ${ARG_CGAL_UNITS})
      target_include_directories(${name}_cgal PRIVATE ${PROJECT_SOURCE_DIR}/src)
      target_compile_options(${name}_cgal PRIVATE -Wall -Wextra)
      target_link_libraries(${name}_cgal PRIVATE ${ARG_DEPS} ${ARG_PRIVATE_DEPS} CGAL::CGAL)
      target_link_libraries(${name} PRIVATE ${name}_cgal)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vantric_tests(<name> [UNITY] [DEPS <targets>...] [WINDOW_SUITES <suites>...])
#   One GoogleTest binary of every *_test.cpp below the current source directory, registered with CTest.
#   Tests find the source and build roots through tests/support (source_dir(), build_dir()).
#   WINDOW_SUITES names the test suites that start the real program: their tests get the label `window`,
#   which scripts/test runs apart and retries once. VANTRIC_TEST_LABEL tells each test its label ("none"
#   outside those suites), so that a test elsewhere that starts the program fails instead of going unlabelled.
function(vantric_tests name)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;WINDOW_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vantric_test_support GTest::gmock vantric_test_main)
  # Every test binary is compiled with the flags of the support library, so one precompiled header serves all.
  target_precompile_headers(${name} REUSE_FROM vantric_test_support)
  if(ARG_UNITY)
    vantric_unity(${name})
  endif()
  set(environment "VANTRIC_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_WINDOW_SUITES)
    list(TRANSFORM ARG_WINDOW_SUITES APPEND ".*" OUTPUT_VARIABLE window_patterns)
    list(JOIN window_patterns ":" window_filter)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${window_filter}"
      PROPERTIES LABELS window ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "VANTRIC_TEST_LABEL=set:window")
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${window_filter}"
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "VANTRIC_TEST_LABEL=set:none")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "VANTRIC_TEST_LABEL=set:none")
  endif()
endfunction()

# vantric_benchmark(<name> <source> [DEPS <targets>...])
function(vantric_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_precompile_headers(${name} REUSE_FROM vantric_precompiled)
endfunction()
