# SPDX-License-Identifier: MIT
#
# The hardening a Debian package build gives a program, for Release builds:
# fortified libc calls (which need the optimiser), stack protector and
# stack-clash probes, control-flow protection where the target has it, a
# position-independent executable, and relocations resolved and made
# read-only at start-up. Source paths are written relative to the
# repository, so the program (its run-time error addresses included) does
# not depend on where the tree was checked out.
#
# TALLIDEX_HARDENING=OFF leaves all of it out, to measure what it costs.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(TALLIDEX_HARDENING "Harden Release builds as Debian packages are" ON)

if(TALLIDEX_HARDENING)
  set(tallidex_hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TALLIDEX_HAS${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      list(APPEND tallidex_hardening_flags ${flag})
    endif()
  endforeach()
  add_compile_options("$<$<CONFIG:Release>:${tallidex_hardening_flags}>")
  add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")

  # -fPIE for every object and -pie for the program. Not the -fPIC that
  # POSITION_INDEPENDENT_CODE gives static libraries: -fPIC lets each
  # function be interposed, which keeps the compiler from inlining within
  # a library and cost a whole counting run 6 to 15 % when measured.
  check_pie_supported(OUTPUT_VARIABLE tallidex_pie_output LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    add_compile_options("$<$<CONFIG:Release>:-fPIE>")
    add_link_options("$<$<CONFIG:Release>:-pie>")
  else()
    message(WARNING "the linker cannot make a position-independent executable: ${tallidex_pie_output}")
  endif()
endif()

add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>")
