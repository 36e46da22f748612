# Installation of the manual page and the Debian package.
#
# `cmake --install <build>` puts the program in ${CMAKE_INSTALL_BINDIR} and
# tallidex(1) in ${CMAKE_INSTALL_MANDIR}/man1. In a configured build folder
# `cpack -G DEB` then makes tallidex_<version>_<arch>.deb from the same
# install rules, for `dpkg -i`.

# The page is installed gzip-compressed, as Debian keeps its manual pages.
# It is compressed when the build folder is configured, and again whenever
# man/tallidex.1 changes, so that every build target can be installed.
set(TALLIDEX_MAN_SOURCE ${PROJECT_SOURCE_DIR}/man/tallidex.1)
set(TALLIDEX_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tallidex.1.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALLIDEX_MAN_SOURCE})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
file(ARCHIVE_CREATE OUTPUT ${TALLIDEX_MAN_PAGE} PATHS ${TALLIDEX_MAN_SOURCE}
     FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
install(FILES ${TALLIDEX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME tallidex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TALLIDEX developers")
set(CPACK_PACKAGE_CONTACT "TALLIDEX developers <tallidex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "file-area counter and report bulletin for a PCBoard-style BBS")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tallidex)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME tallidex)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TALLIDEX developers <tallidex@localhost>")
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
