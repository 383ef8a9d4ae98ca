# Installation of the manual pages, the INC file type and the package
# documents, and the Debian package made by CPack (cpack -G DEB) from
# everything the project installs: the program, the tools, the manual pages,
# the desktop files.
include(GNUInstallDirs)

# Files compressed as Debian installs them: gzip -n -9 keeps the name and
# the time stamp out of the header, so the same text always gives the same
# bytes. The default build makes them.
find_program(ZEFTRAN_GZIP gzip REQUIRED)
function(zeftran_gzip source compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${ZEFTRAN_GZIP} -n -9 -c ${source} > ${compressed}
    DEPENDS ${source})
  get_filename_component(name ${compressed} NAME)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(zeftran_gz_${target} ALL DEPENDS ${compressed})
endfunction()

# A manual page of section 1, compressed and installed.
set(ZEFTRAN_MAN_BUILD ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZEFTRAN_MAN_BUILD})
function(zeftran_install_man_page source)
  get_filename_component(page ${source} NAME)
  zeftran_gzip(${source} ${ZEFTRAN_MAN_BUILD}/${page}.gz)
  install(FILES ${ZEFTRAN_MAN_BUILD}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
foreach(page zeftran.1 zeftran-plot.1 zeftran-report.1 zeftran-sim.1)
  zeftran_install_man_page(${PROJECT_SOURCE_DIR}/man/${page})
endforeach()
# The pages of the dump and compose tools carry the table of record types,
# written into their template from the record layouts when building.
foreach(page zeftran-dump.1 zeftran-compose.1)
  add_custom_command(OUTPUT ${ZEFTRAN_MAN_BUILD}/${page}
    COMMAND zeftran-make-man ${PROJECT_SOURCE_DIR}/man/${page} ${ZEFTRAN_MAN_BUILD}/${page}
    DEPENDS zeftran-make-man ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  zeftran_install_man_page(${ZEFTRAN_MAN_BUILD}/${page})
endforeach()
if(ZEFTRAN_BUILD_GUI)
  zeftran_install_man_page(${PROJECT_SOURCE_DIR}/man/zeftran-view.1)
endif()

# The INC file type for the shared MIME database. Installing it (and the
# desktop entry) is all a package does: Debian's shared-mime-info and
# desktop-file-utils watch /usr/share/mime/packages and /usr/share/applications
# with file triggers and run update-mime-database and update-desktop-database
# themselves, so the package needs no maintainer scripts.
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/zeftran-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zeftran.xml)

# The desktop entry and the icons are installed by the desktop shell's build
# rules (src/app/gui/Desktop.cmake) when it is part of the build; without
# them, whatever of these files the tree holds is installed here.
if(ZEFTRAN_BUILD_GUI AND NOT DEFINED ZEFTRAN_RESOURCES)
  set(resources ${PROJECT_SOURCE_DIR}/src/resources)
  if(EXISTS ${resources}/zeftran.desktop)
    install(FILES ${resources}/zeftran.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(EXISTS ${resources}/icons/zeftran.svg)
    install(FILES ${resources}/icons/zeftran.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
  foreach(size 16 32 48 256)
    if(EXISTS ${resources}/icons/zeftran-${size}.png)
      install(FILES ${resources}/icons/zeftran-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME zeftran.png)
    endif()
  endforeach()
endif()

# The Debian package installs under the same prefix the program was built
# for, since the program finds its help file there.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packaging: the Debian package installs under ${CMAKE_INSTALL_PREFIX}; "
                 "configure with -DCMAKE_INSTALL_PREFIX=/usr for a package in Debian's layout")
endif()

# The project's address, as the README gives it.
set(ZEFTRAN_PACKAGE_MAINTAINER "zeftran developers <zeftran@example.org>")
set(ZEFTRAN_DEBIAN_REVISION 1)
set(ZEFTRAN_DEBIAN_VERSION ${PROJECT_VERSION}-${ZEFTRAN_DEBIAN_REVISION})

# /usr/share/doc/zeftran: the machine-readable copyright file, the Debian
# changelog (compressed as the manual pages are) and the README.
set(ZEFTRAN_DOC_BUILD ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${ZEFTRAN_DOC_BUILD}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${ZEFTRAN_DOC_BUILD}/changelog.Debian @ONLY)
zeftran_gzip(${ZEFTRAN_DOC_BUILD}/changelog.Debian ${ZEFTRAN_DOC_BUILD}/changelog.Debian.gz)
set(ZEFTRAN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/zeftran)
install(FILES ${ZEFTRAN_DOC_BUILD}/copyright ${ZEFTRAN_DOC_BUILD}/changelog.Debian.gz
              ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${ZEFTRAN_DOCDIR})
# The package is built here, not uploaded to Debian: there is no bug its
# first changelog entry could close.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zeftran)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeftran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZEFTRAN_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT ${ZEFTRAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "INC toolpath file to APT cutter-location source translator")
set(CPACK_PACKAGE_DESCRIPTION
  "zeftran translates the binary INC toolpath file of the CAM system into APT\n"
  "cutter-location source for machine post-processors, from the command line\n"
  "or through an options dialog. zeftran-dump shows an INC file as text and\n"
  "zeftran-compose writes one from that text; zeftran-plot draws an APT file\n"
  "and zeftran-report estimates its machining time, lists its tools and\n"
  "checks it; zeftran-view shows the toolpath of an APT or INC file\n"
  "interactively; zeftran-sim simulates its cutting, checks it for\n"
  "collisions and compares the result with the part.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the binaries link come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so the dialog's are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZEFTRAN_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
include(CPack)
