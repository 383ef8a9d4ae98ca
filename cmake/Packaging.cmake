# Installation of the manual pages, and the Debian package made by CPack
# (cpack -G DEB) from everything the project installs: the program, the
# tools, the manual pages and the desktop files.
include(GNUInstallDirs)

# Manual pages, compressed as Debian installs them.
set(ZEFTRAN_MAN_PAGES zeftran.1 zeftran-dump.1 zeftran-compose.1 zeftran-plot.1 zeftran-report.1)
set(ZEFTRAN_MAN_BUILD ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZEFTRAN_MAN_BUILD})
foreach(page IN LISTS ZEFTRAN_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(ARCHIVE_CREATE OUTPUT ${ZEFTRAN_MAN_BUILD}/${page}.gz
    PATHS ${source} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9 MTIME 0)
  install(FILES ${ZEFTRAN_MAN_BUILD}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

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

set(ZEFTRAN_PACKAGE_MAINTAINER "zeftran developers <zeftran@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeftran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEFTRAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "INC toolpath file to APT cutter-location source translator")
set(CPACK_PACKAGE_DESCRIPTION
  "zeftran translates the binary INC toolpath file of the CAM system into APT\n"
  "cutter-location source for machine post-processors, from the command line\n"
  "or through an options dialog. zeftran-dump shows an INC file as text and\n"
  "zeftran-compose writes one from that text; zeftran-plot draws an APT file\n"
  "and zeftran-report estimates its machining time, lists its tools and\n"
  "checks it.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so the dialog's are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZEFTRAN_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
include(CPack)
