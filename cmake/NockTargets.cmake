# Target helpers shared by every folder. Sources are found by globbing, so a new
# file needs no CMake edit.

# Warnings are errors in our own code.
add_library(nock_warnings INTERFACE)
target_compile_options(nock_warnings INTERFACE -Wall -Wextra -Werror)

# nock_glob_sources(<out-var> <dir>): every .cpp below <dir>.
function(nock_glob_sources out dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# nock_add_test_suites(<dir> LIBRARIES <libs...>): one GoogleTest executable per
# sub-folder of <dir>, named after its path (tests/engine/vm -> engine_vm_tests).
function(nock_add_test_suites dir)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
  file(RELATIVE_PATH prefix "${PROJECT_SOURCE_DIR}/tests" "${dir}")
  string(REPLACE "/" "_" prefix "${prefix}")
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY "${child}")
      continue()
    endif()
    nock_glob_sources(sources "${child}")
    if(NOT sources)
      continue()
    endif()
    get_filename_component(name "${child}" NAME)
    set(target "${prefix}_${name}_tests")
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} nock_warnings GTest::gtest GTest::gmock GTest::gtest_main)
    # Test code compiles at -O1, a third faster than -O3; the code under test
    # keeps the build's own optimisation.
    target_compile_options(${target} PRIVATE -O1)
    target_compile_definitions(${target} PRIVATE
      NOCK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NOCK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# nock_add_benchmarks(<dir> LIBRARIES <libs...>): one Google Benchmark program per
# .cpp file in <dir>, named bench_<file>.
function(nock_add_benchmarks dir)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(bench_${name} ${source})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBRARIES} nock_warnings benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# nock_add_library(<name> <dir> [INCLUDE_ROOT <root>] [EXCLUDE <regex>]): a
# static library of every .cpp below <dir> whose path does not match <regex>,
# with <root> (default <dir>) as its include root. A folder that is absent or
# holds no sources yet gives an interface library, so dependants configure
# either way.
function(nock_add_library name dir)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT;EXCLUDE" "" ${ARGN})
  if(NOT ARG_INCLUDE_ROOT)
    set(ARG_INCLUDE_ROOT "${dir}")
  endif()
  set(sources "")
  if(IS_DIRECTORY "${dir}")
    nock_glob_sources(sources "${dir}")
  endif()
  if(sources AND ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${ARG_INCLUDE_ROOT}")
    target_link_libraries(${name} PRIVATE nock_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${ARG_INCLUDE_ROOT}")
  endif()
endfunction()

# nock_link(<name> <scope> <libs...>): links whatever kind nock_add_library made.
function(nock_link name scope)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} ${ARGN})
endfunction()
