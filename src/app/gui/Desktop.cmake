# Build and install rules of the desktop shell: Qt's code generators for the
# app library, the icon compiled into the program, the help reader, the help
# file built from its HTML, and the icon, desktop entry and help file installed.
include(GNUInstallDirs)

set(ZEFTRAN_RESOURCES ${PROJECT_SOURCE_DIR}/src/resources)

# The app library exists before this file is read, so CMAKE_AUTOMOC came too
# late for it.
set_target_properties(zeftran_app PROPERTIES AUTOMOC ON)

qt_add_resources(zeftran_app zeftran_icons
  PREFIX /zeftran
  BASE ${ZEFTRAN_RESOURCES}
  FILES
    ${ZEFTRAN_RESOURCES}/icons/zeftran-16.png
    ${ZEFTRAN_RESOURCES}/icons/zeftran-32.png
    ${ZEFTRAN_RESOURCES}/icons/zeftran-48.png
    ${ZEFTRAN_RESOURCES}/icons/zeftran-256.png)

# The help file is found beside the executable or in the installed data folder.
target_compile_definitions(zeftran_app PRIVATE
  ZEFTRAN_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}/zeftran")
# The options dialog starts the viewer from beside the program or from here.
target_compile_definitions(zeftran_app PRIVATE ZEFTRAN_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")

# chmlib reads the compiled help file; without it the help button shows nothing.
find_path(ZEFTRAN_CHMLIB_INCLUDE_DIR chm_lib.h)
find_library(ZEFTRAN_CHMLIB_LIBRARY chm)
if(ZEFTRAN_CHMLIB_INCLUDE_DIR AND ZEFTRAN_CHMLIB_LIBRARY)
  target_include_directories(zeftran_app PRIVATE ${ZEFTRAN_CHMLIB_INCLUDE_DIR})
  target_link_libraries(zeftran_app PRIVATE ${ZEFTRAN_CHMLIB_LIBRARY})
  target_compile_definitions(zeftran_app PRIVATE ZEFTRAN_HAVE_CHMLIB=1)
else()
  message(WARNING "chmlib (libchm-dev) not found: the help button will show nothing")
endif()

# Help/VELMARC.chm beside the executable, compiled from the HTML help pages
# by Free Pascal's chmcmd.
set(ZEFTRAN_HELP_SOURCES
  ${ZEFTRAN_RESOURCES}/help/VELMARC.hhp
  ${ZEFTRAN_RESOURCES}/help/Zeftran/zeftranINC_To_APT.htm)
set(ZEFTRAN_HELP_FILE ${PROJECT_BINARY_DIR}/Help/VELMARC.chm)
find_program(ZEFTRAN_CHMCMD chmcmd)
if(ZEFTRAN_CHMCMD)
  set(help_work ${PROJECT_BINARY_DIR}/help-build)
  add_custom_command(OUTPUT ${ZEFTRAN_HELP_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${help_work}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZEFTRAN_RESOURCES}/help ${help_work}
    COMMAND ${CMAKE_COMMAND} -E chdir ${help_work} ${ZEFTRAN_CHMCMD} VELMARC.hhp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/Help
    COMMAND ${CMAKE_COMMAND} -E copy ${help_work}/VELMARC.chm ${ZEFTRAN_HELP_FILE}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DEPENDS ${ZEFTRAN_HELP_SOURCES}
    COMMENT "Compiling the help file Help/VELMARC.chm"
    VERBATIM)
  add_custom_target(zeftran_help ALL DEPENDS ${ZEFTRAN_HELP_FILE})
  install(FILES ${ZEFTRAN_HELP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/zeftran/Help)
else()
  message(WARNING "chmcmd (fp-utils) not found: Help/VELMARC.chm is not built")
endif()

install(FILES ${ZEFTRAN_RESOURCES}/zeftran.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZEFTRAN_RESOURCES}/icons/zeftran.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 256)
  install(FILES ${ZEFTRAN_RESOURCES}/icons/zeftran-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME zeftran.png)
endforeach()
