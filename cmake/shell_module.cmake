# One shell module: the library shell_<name>, linked into HalcyraGlass, and
# its tests.
#
#   halcyra_shell_module(<name>
#     SOURCES <files>             the module's sources (module.cpp has its install())
#     [LIBRARIES <targets>]       what the module links besides shell_core
#     [TESTS <files>]             one gtest program shell_<name>_tests, run by CTest
#     [TESTS_FOLDER])             tests/CMakeLists.txt adds test programs that need more
#                                 (a display, a keyring, tools of their own)
function(halcyra_shell_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TESTS_FOLDER" "" "SOURCES;LIBRARIES;TESTS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "halcyra_shell_module(${name}): no SOURCES")
  endif()
  add_library(shell_${name} STATIC ${arg_SOURCES})
  target_link_libraries(shell_${name} PUBLIC shell_core ${arg_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY HALCYRA_SHELL_MODULES shell_${name})
  if(NOT HALCYRA_BUILD_TESTS)
    return()
  endif()
  if(arg_TESTS)
    add_executable(shell_${name}_tests ${arg_TESTS})
    target_link_libraries(shell_${name}_tests PRIVATE shell_${name} shell_test_support GTest::gtest_main)
    gtest_discover_tests(shell_${name}_tests DISCOVERY_TIMEOUT 30)
  endif()
  if(arg_TESTS_FOLDER)
    add_subdirectory(tests)
  endif()
endfunction()
