# Helpers that turn the folder layout into targets: each top-level folder is one static
# library whose sources are globbed, so adding a file never needs an edit here.

set(TV_ALL_MODULE_LIBS "" CACHE INTERNAL "")

# In a sanitizer build every program fills the memory it frees (cmake/SanitizerDefaults.cpp),
# however it is started: by ctest, by hand, or by a test that starts another program.
function(tv_use_sanitizer_defaults target)
  if(TV_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
  endif()
  # In a thread sanitizer build every program reads the suppressions of the libraries' own
  # reports (cmake/tsan.supp), however it is started.
  if(TV_SANITIZE_THREAD)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/ThreadSanitizerDefaults.cpp)
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/cmake/ThreadSanitizerDefaults.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS "TV_TSAN_SUPPRESSIONS=\"${CMAKE_SOURCE_DIR}/cmake/tsan.supp\"")
  endif()
endfunction()

function(tv_add_module name)
  cmake_parse_arguments(ARG "WXPCH" "" "EXCLUDE;DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}(/|$)")
  endforeach()
  set(target tv_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_WXPCH)
      target_precompile_headers(${target} PRIVATE <wx/wx.h>)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(tv_add_test_support)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(srcs)
    add_library(tv_test_support STATIC ${srcs})
    target_include_directories(tv_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(tv_test_support PUBLIC tv_docformat tv_output tv_core tv_platform GTest::gtest)
  else()
    add_library(tv_test_support INTERFACE)
    target_include_directories(tv_test_support INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(tv_test_support INTERFACE tv_platform GTest::gtest)
  endif()
endfunction()

# tests/<module>/*_test.cpp: headless tests (leak checking on);
# *_gl_test.cpp: tests that need an EGL context (Mesa keeps allocations to exit, so leak checking off);
# *_gui_test.cpp: tests that need a display, label "gui", run under xvfb-run.
function(tv_add_module_tests name)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${name})
  if(NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(gl ${all})
  list(FILTER gl INCLUDE REGEX "_gl_test\\.cpp$")
  set(gui ${all})
  list(FILTER gui INCLUDE REGEX "_gui_test\\.cpp$")
  set(plain ${all})
  list(FILTER plain EXCLUDE REGEX "_(gl|gui)_test\\.cpp$")
  set(lib tv_${name})
  if(name STREQUAL "tools")
    set(lib tv_output)
  endif()
  # gtest_discover_tests flattens list-valued properties, so every property here has one value:
  # the sanitizer options go in two single-valued properties and each program has one label.
  set(ubsan "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1")
  if(plain)
    add_executable(tv_${name}_tests ${plain})
    tv_use_sanitizer_defaults(tv_${name}_tests)
    target_link_libraries(tv_${name}_tests PRIVATE ${lib} tv_test_support GTest::gtest_main GTest::gmock)
    gtest_discover_tests(tv_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1" ENVIRONMENT_MODIFICATION "${ubsan}" LABELS "${name}")
  endif()
  if(gl)
    add_executable(tv_${name}_gl_tests ${gl})
    tv_use_sanitizer_defaults(tv_${name}_gl_tests)
    target_link_libraries(tv_${name}_gl_tests PRIVATE ${lib} tv_test_support GTest::gtest_main GTest::gmock)
    gtest_discover_tests(tv_${name}_gl_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" ENVIRONMENT_MODIFICATION "${ubsan}" LABELS "gl")
  endif()
  if(gui)
    add_executable(tv_${name}_gui_tests ${gui})
    tv_use_sanitizer_defaults(tv_${name}_gui_tests)
    target_link_libraries(tv_${name}_gui_tests PRIVATE ${lib} tv_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(tv_${name}_gui_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" ENVIRONMENT_MODIFICATION "${ubsan}" LABELS "gui")
  endif()
endfunction()

function(tv_add_benchmarks)
  # The benchmarks build their documents with the test builders; without the tests that library
  # is made here.
  if(NOT TARGET tv_test_support)
    find_package(GTest REQUIRED)
    tv_add_test_support()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(bench_${n} ${src} ${CMAKE_SOURCE_DIR}/bench/support/TunedHeap.cpp)
    target_link_libraries(bench_${n} PRIVATE tv_output tv_docformat tv_core tv_platform tv_test_support
                          benchmark::benchmark benchmark::benchmark_main)
    # The benchmarks that start the program open the bundled sample of the sources.
    target_compile_definitions(bench_${n} PRIVATE TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # The views' drawing and picking are measured too; they need no display.
    if(TARGET tv_views)
      target_link_libraries(bench_${n} PRIVATE tv_views)
    endif()
  endforeach()
endfunction()

# Each fuzz/<name>.cpp defines LLVMFuzzerTestOneInput; with clang it becomes a libFuzzer binary.
function(tv_add_fuzzers)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(fuzz_${n} ${src})
    target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${n} PRIVATE tv_importers tv_output tv_docformat tv_core tv_platform)
  endforeach()
endfunction()
