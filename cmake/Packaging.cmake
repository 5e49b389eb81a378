# Installation and the Debian package (scripts/package runs cpack).
#
# The layout is the product family's: the program, the runner and the message
# catalogue in /opt/qs412/bin, with DAT/ and LOG/ beside it (the program finds
# them as ../DAT and ../LOG of its folder); the month-end job as a conffile in
# /etc/qs412, its systemd units installed but not enabled, the index scripts in
# /usr/share/qs412. Destinations are relative to the packaging prefix "/".
# Targets are installed by name, whatever libraries they are made of.

# One version number: the package's, the programs' --version and the
# changelog's latest entry.
foreach(target QS412 qs412-report)
  target_compile_definitions(${target} PRIVATE QS412_VERSION="${PROJECT_VERSION}")
endforeach()
set(QS412_PKG_SRC ${CMAKE_SOURCE_DIR}/deploy/package)
file(STRINGS ${QS412_PKG_SRC}/changelog QS412_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT QS412_CHANGELOG_HEAD MATCHES "^qs412 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "deploy/package/changelog: the latest entry is not version ${PROJECT_VERSION}: ${QS412_CHANGELOG_HEAD}")
endif()

# What the package holds besides the programs, made in the build folder: the
# message catalogue from its script, the manual pages and the changelog
# compressed as Debian keeps them.
set(QS412_PKG_OUT ${CMAKE_BINARY_DIR}/package-files)
find_program(QS412_SQLITE3 sqlite3)
find_program(QS412_GZIP gzip)
if(QS412_SQLITE3 AND QS412_GZIP)
  add_custom_command(OUTPUT ${QS412_PKG_OUT}/IDMSG.MDB
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QS412_PKG_OUT}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QS412_PKG_OUT}/IDMSG.MDB
    COMMAND ${QS412_SQLITE3} ${QS412_PKG_OUT}/IDMSG.MDB ".read ${CMAKE_SOURCE_DIR}/scripts/data/idmsg.sql"
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/data/idmsg.sql VERBATIM)
  set(QS412_PKG_GZ)
  foreach(f QS412.1 qs412-report.1 changelog)
    add_custom_command(OUTPUT ${QS412_PKG_OUT}/${f}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QS412_PKG_OUT}
      COMMAND sh -c "${QS412_GZIP} -9nc \"$0\" > \"$1\"" ${QS412_PKG_SRC}/${f} ${QS412_PKG_OUT}/${f}.gz
      DEPENDS ${QS412_PKG_SRC}/${f} VERBATIM)
    list(APPEND QS412_PKG_GZ ${QS412_PKG_OUT}/${f}.gz)
  endforeach()
  add_custom_target(qs412-package-files ALL DEPENDS ${QS412_PKG_OUT}/IDMSG.MDB ${QS412_PKG_GZ})
else()
  message(STATUS "sqlite3 or gzip not found: no installation rules (scripts/install-deps installs them)")
  return()
endif()

install(TARGETS QS412 qs412-report RUNTIME DESTINATION opt/qs412/bin)
install(FILES ${QS412_PKG_OUT}/IDMSG.MDB DESTINATION opt/qs412/bin)
install(DIRECTORY DESTINATION opt/qs412/DAT)
install(DIRECTORY DESTINATION opt/qs412/LOG)
# the programs on PATH, for the manual pages' names and the administrator
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
  foreach(p QS412 qs412-report)
    file(CREATE_LINK /opt/qs412/bin/\${p} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/\${p}\" SYMBOLIC)
  endforeach()")

install(FILES ${CMAKE_SOURCE_DIR}/deploy/monthly.ini DESTINATION etc/qs412)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/qs412-monthly.service ${CMAKE_SOURCE_DIR}/deploy/qs412-monthly.timer
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/data/indexes-pg.sql ${CMAKE_SOURCE_DIR}/scripts/data/indexes-sqlite.sql
        DESTINATION usr/share/qs412)
install(FILES ${QS412_PKG_SRC}/qs412.desktop DESTINATION usr/share/applications)
install(FILES ${QS412_PKG_SRC}/qs412.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${QS412_PKG_OUT}/QS412.1.gz ${QS412_PKG_OUT}/qs412-report.1.gz DESTINATION usr/share/man/man1)
install(FILES ${QS412_PKG_SRC}/copyright ${QS412_PKG_OUT}/changelog.gz DESTINATION usr/share/doc/qs412)
install(FILES ${QS412_PKG_SRC}/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME qs412)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qs412)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CONTACT "QS412 maintainers <qs412@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gift-ticket redemption statistics (票券回收統計)")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # qs412_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# the extended description; CPack puts the summary above it as the synopsis
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "QS412 is the back-office program of a store chain's gift-ticket operation:
ticket reports (preview, print, CSV, XLS, XLSX), ticket history queries,
the generation of issue batches and the bank's cancellation file, on a
store's SQLite database or the headquarters PostgreSQL database.

The package also holds the batch runner qs412-report and the month-end job
of headquarters with its systemd service and timer (not enabled).")
# Depends: dpkg-shlibdeps reads the programs' libraries (so libqt6charts6
# comes with the charts the output layer draws). Added by hand only
# what is loaded at run time, which it cannot see: Qt's database drivers and
# the window's platform plugin, the fonts the reports print with, and adduser
# and acl for the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, acl, libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, fonts-arphic-uming, fonts-arphic-ukai")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${QS412_PKG_SRC}/postinst ${QS412_PKG_SRC}/prerm ${QS412_PKG_SRC}/postrm ${QS412_PKG_SRC}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
