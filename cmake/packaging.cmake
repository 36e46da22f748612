# SPDX-License-Identifier: MIT
#
# Installation and the Debian package.
#
# `cmake --install <build>` puts the program in ${CMAKE_INSTALL_BINDIR},
# tallidex(1) in ${CMAKE_INSTALL_MANDIR}/man1 and the documents in
# ${CMAKE_INSTALL_DOCDIR} (share/doc/tallidex): the copyright file in
# Debian's machine-readable format, LICENSE, the changelog made from
# CHANGELOG.md and the README of doc/. In a configured build folder
# `cpack -G DEB` then makes tallidex_<version>_<arch>.deb from the same
# install rules, for `dpkg -i`.
#
# The package is reproducible: with SOURCE_DATE_EPOCH set (tools/
# package-test.sh sets it from the last commit, as reproducible builds do),
# two builds of the same source give the same bytes. Compressed files are
# made with `gzip -n`, which records neither a name nor a time.

include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)

set(TALLIDEX_MAINTAINER "TALLIDEX developers <tallidex@example.org>")
set(TALLIDEX_DOC_FOLDER ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${TALLIDEX_DOC_FOLDER})

# tallidex_gzip(<input> <output.gz>): compressed when the build folder is
# configured, so that every build target can be installed; the folder is
# configured again whenever <input> changes.
find_program(TALLIDEX_GZIP gzip REQUIRED)
function(tallidex_gzip input output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  execute_process(COMMAND ${TALLIDEX_GZIP} -9 -n -c ${input}
                  OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The manual page, with the project's version in its title line whatever
# number the source names there.
set(TALLIDEX_MAN_SOURCE ${PROJECT_SOURCE_DIR}/man/tallidex.1)
set(TALLIDEX_MAN_VERSIONED ${PROJECT_BINARY_DIR}/man/tallidex.1)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALLIDEX_MAN_SOURCE})
file(READ ${TALLIDEX_MAN_SOURCE} tallidex_man_text)
string(REGEX REPLACE "(\n?\\.TH [^\n]*\"tallidex )[0-9][0-9A-Za-z.+~]*\"" "\\1${PROJECT_VERSION}\""
                     tallidex_man_text "${tallidex_man_text}")
file(WRITE ${TALLIDEX_MAN_VERSIONED} "${tallidex_man_text}")
tallidex_gzip(${TALLIDEX_MAN_VERSIONED} ${PROJECT_BINARY_DIR}/man/tallidex.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/tallidex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documents. A native package's changelog is changelog.gz.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
tallidex_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${TALLIDEX_DOC_FOLDER}/changelog
                          tallidex "${TALLIDEX_MAINTAINER}" ${PROJECT_VERSION})
tallidex_gzip(${TALLIDEX_DOC_FOLDER}/changelog ${TALLIDEX_DOC_FOLDER}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_SOURCE_DIR}/doc/README
              ${PROJECT_SOURCE_DIR}/LICENSE ${TALLIDEX_DOC_FOLDER}/changelog.gz
              ${PROJECT_SOURCE_DIR}/doc/tallidex-report.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (`cmake --install --strip`, and the package) also drops
# the compiler's .comment and .note sections, as Debian strips a program.
set(tallidex_strip_code [[
  if(CMAKE_INSTALL_DO_STRIP AND NOT "@CMAKE_STRIP@" STREQUAL "")
    execute_process(
      COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/tallidex"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])
string(CONFIGURE "${tallidex_strip_code}" tallidex_strip_code @ONLY)
install(CODE "${tallidex_strip_code}")

set(CPACK_PACKAGE_NAME tallidex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TALLIDEX developers")
set(CPACK_PACKAGE_CONTACT "${TALLIDEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "file-area counter and report bulletin for a PCBoard-style BBS")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tallidex)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME tallidex)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLIDEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line before it and indents
# it for the control file (an empty line there is a paragraph break).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TALLIDEX is a text-mode utility for the operator of a PCBoard-style
bulletin-board system. It reads up to 40 file-area list files, counts
their file entries and adds up the sizes listed, compares the result
with the counts saved at its previous run (OLDCOUNT.DAT) and writes a
report bulletin for the callers: per area the previous counts, what is
new and the totals, then the system totals in files and megabytes.

The first run, or a run with the CF switch, asks the set-up questions
on an 80x25 text screen and writes TALLIDX.CFG. Later runs need no
terminal and suit cron.")
# Depends: worked out from the libraries the program links against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
