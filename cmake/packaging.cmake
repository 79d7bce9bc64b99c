# Where `cmake --install` puts things, and the packages cpack makes of them.
#
# Two components: runtime (the tool, the receiver, the manual page, the
# README) for people who upload images, and development (the serial library,
# its header and a CMake package) for programs that drive ports the same way.

# A project that adds this tree with add_subdirectory keeps its own install
# rules and packages.
if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  # A zip is unpacked and run where it lands: the programs beside the README.
  set(ZAVARER_RUNTIME_DIR .)
  set(ZAVARER_README_DIR .)
else()
  set(ZAVARER_RUNTIME_DIR ${CMAKE_INSTALL_BINDIR})
  # Debian keeps a package's documents under its own, lower-case, name.
  set(ZAVARER_README_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavarer)
endif()

install(TARGETS Zavarer RUNTIME DESTINATION ${ZAVARER_RUNTIME_DIR} COMPONENT runtime)
if(TARGET zavarer-receiver)
  install(TARGETS zavarer-receiver RUNTIME DESTINATION ${ZAVARER_RUNTIME_DIR} COMPONENT runtime)
endif()
install(FILES README.md DESTINATION ${ZAVARER_README_DIR} COMPONENT runtime)

if(NOT WIN32)
  configure_file(doc/Zavarer.1.in Zavarer.1 @ONLY)
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  add_custom_command(OUTPUT Zavarer.1.gz
                     COMMAND ${GZIP_EXECUTABLE} -9 -n -c Zavarer.1 > Zavarer.1.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/Zavarer.1
                     COMMENT "Compressing the manual page")
  add_custom_target(manual_page ALL DEPENDS Zavarer.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Zavarer.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

# "serial" is too common a name for the shared include and library
# directories, so the module lives in a zavarer directory in both.
install(TARGETS serial EXPORT ZavarerTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/zavarer COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zavarer)
install(FILES serial/serial.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zavarer/serial COMPONENT development)
install(EXPORT ZavarerTargets NAMESPACE Zavarer:: FILE ZavarerConfig.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zavarer COMPONENT development)
write_basic_package_version_file(ZavarerConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZavarerConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zavarer COMPONENT development)

set(CPACK_PACKAGE_NAME zavarer)
set(CPACK_PACKAGE_VENDOR "The Zavarer developers")
set(CPACK_PACKAGE_CONTACT "Zavarer developers <dev@zavarer.invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Zavarer-${PROJECT_VERSION}-windows)
  # Only what a user runs: the development files stay with `cmake --install`.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL runtime)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zavarer)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME zavarer-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)

# The first line of a description is the summary that package managers list.
cpack_add_component(runtime DISPLAY_NAME "Zavarer"
  DESCRIPTION "Kolv uploader: sends a raw image to a device on a serial port
Zavarer uploads a raw binary image of up to 64 KiB to a Kolv device as paced
130-byte frames and shows a progress line while it does. zavarer-receiver
takes such frames on a pseudo-terminal or a serial port and checks them.")
cpack_add_component(development DISPLAY_NAME "Zavarer serial library"
  DESCRIPTION "Serial port library of the Zavarer uploader
Opens COM1 to COM16 or any device path from a rate preset or a line settings
text, and writes bytes. Find it from CMake with find_package(Zavarer) and link
Zavarer::serial.")

if(ZAVARER_BUILD_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(packaging_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging)
  add_test(NAME Packaging.ManualPageRendersCleanly
           COMMAND ${packaging_tests}/manual_page_test.sh ${CMAKE_CURRENT_BINARY_DIR}/Zavarer.1.gz)
  find_program(DPKG_DEB_EXECUTABLE dpkg-deb)
  if(DPKG_DEB_EXECUTABLE)
    if(TARGET zavarer-receiver)
      set(with_receiver ON)
    else()
      set(with_receiver OFF)
    endif()
    add_test(NAME Packaging.DebianPackageInstallsAndRuns
             COMMAND ${packaging_tests}/deb_test.sh ${CMAKE_CURRENT_BINARY_DIR} ${ZAVARER_VERSION} ${with_receiver}
                     ${packaging_tests}/consumer ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
                     ${CMAKE_CXX_COMPILER} "${CMAKE_EXE_LINKER_FLAGS}")
    set_tests_properties(Packaging.DebianPackageInstallsAndRuns PROPERTIES TIMEOUT 300)
  endif()
endif()

if(ZAVARER_BUILD_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING)
  # A prefix of its own: the test maps a COM port in it.
  add_test(NAME Packaging.WindowsZipRunsUnderWine
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/zip_test.sh ${CMAKE_CURRENT_BINARY_DIR}
                   ${ZAVARER_VERSION} ${CMAKE_CPACK_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_under_wine.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/wineprefix-package ${ZAVARER_NATIVE_BUILD_DIR}/tools/zavarer-receiver)
  set_tests_properties(Packaging.WindowsZipRunsUnderWine PROPERTIES TIMEOUT 300)
endif()
