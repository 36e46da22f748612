# SPDX-License-Identifier: MIT
#
# Whether the tests are configured. They need GoogleTest, libvterm (found
# through pkg-config) and Python 3; the program itself needs none of them.
#
#   TALLIDEX_TESTS=AUTO (default)  tests when all of those are found
#   TALLIDEX_TESTS=ON              tests, and a missing one stops the configure
#   TALLIDEX_TESTS=OFF             no tests, nothing looked for
#
# Afterwards TALLIDEX_TESTS reads ON or OFF in every folder below this one,
# which is what tallidex_library() and tests/ go by; one configure message
# says which it is and why.

set(TALLIDEX_TESTS AUTO CACHE STRING "Build the unit and end-to-end tests: AUTO (when their dependencies are found), ON or OFF")
set_property(CACHE TALLIDEX_TESTS PROPERTY STRINGS AUTO ON OFF)

string(TOUPPER "${TALLIDEX_TESTS}" tallidex_tests_wanted)
if(tallidex_tests_wanted STREQUAL "AUTO")
  find_package(GTest QUIET)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
  endif()
  find_package(Python3 QUIET COMPONENTS Interpreter)

  set(tallidex_tests_missing)
  if(NOT GTest_FOUND)
    list(APPEND tallidex_tests_missing "GoogleTest (libgtest-dev)")
  endif()
  if(NOT PKG_CONFIG_FOUND)
    list(APPEND tallidex_tests_missing "pkg-config (to find libvterm)")
  elseif(NOT VTERM_FOUND)
    list(APPEND tallidex_tests_missing "libvterm (libvterm-dev)")
  endif()
  if(NOT Python3_Interpreter_FOUND)
    list(APPEND tallidex_tests_missing "Python 3")
  endif()

  if(tallidex_tests_missing)
    list(JOIN tallidex_tests_missing ", " tallidex_tests_missing)
    message(STATUS "Tests: off, not found: ${tallidex_tests_missing} "
                   "(-DTALLIDEX_TESTS=ON makes them required; tools/install-deps.sh test installs them)")
    set(TALLIDEX_TESTS OFF)
  else()
    message(STATUS "Tests: on (GoogleTest, libvterm and Python 3 found)")
    set(TALLIDEX_TESTS ON)
  endif()
elseif(TALLIDEX_TESTS)
  find_package(GTest REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  message(STATUS "Tests: on (-DTALLIDEX_TESTS=${TALLIDEX_TESTS})")
  set(TALLIDEX_TESTS ON)
else()
  message(STATUS "Tests: off (-DTALLIDEX_TESTS=${TALLIDEX_TESTS})")
  set(TALLIDEX_TESTS OFF)
endif()

if(TALLIDEX_TESTS)
  enable_testing()
  include(GoogleTest)
endif()
