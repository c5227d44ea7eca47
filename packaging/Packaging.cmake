# Debian packages by CPack, one per install component (cmake/Install.cmake):
#   cpack --config build/CPackConfig.cmake -B OUTDIR
# scripts/package does the whole job (Release build with prefix /usr, then
# cpack). Packages are stripped; debug symbols are left out.
include(GNUInstallDirs)

set(VARTEK_PACKAGE_MAINTAINER "VARTEK toolset developers <vartek@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(VARTEK_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages (VERSION-RELEASE)")
set(VARTEK_PACKAGE_VERSION ${PROJECT_VERSION}-${VARTEK_PACKAGE_RELEASE})
set(VARTEK_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Every package carries its copyright and changelog in /usr/share/doc/PACKAGE.
# The changelog's date is SOURCE_DATE_EPOCH when set (scripts/package: the
# last commit's), so the same tree gives the same packages.
string(TIMESTAMP VARTEK_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${VARTEK_PACKAGE_DIR}/changelog.Debian.in
               ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(vartek_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)

# The extended description, wrapped to lines of at most 72 characters.
function(vartek_wrap_text out text)
  # Semicolons of the text must not split the word list: a one-character
  # stand-in keeps the widths right.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" width)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(width GREATER 72)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" text "${lines}${line}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# vartek_deb_package(COMPONENT PACKAGE name SECTION s SUMMARY line
#                    DESCRIPTION paragraph [DEPENDS component...])
# makes the install component COMPONENT the Debian package PACKAGE. Its
# shared-library dependencies are computed (dpkg-shlibdeps); DEPENDS adds
# the packages of our other components it needs at the same version.
set(VARTEK_PACKAGE_COMPONENTS "")
function(vartek_deb_package component)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;SECTION;SUMMARY;DESCRIPTION" "DEPENDS")
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${arg_PACKAGE} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  # First line: the synopsis; the rest: the extended description.
  vartek_wrap_text(text "${arg_DESCRIPTION}")
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${arg_SUMMARY}\n${text}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DEPENDS ${arg_DEPENDS} PARENT_SCOPE)
  # Control files of the package's own (packaging/PACKAGE/), if any.
  file(GLOB extra ${VARTEK_PACKAGE_DIR}/${arg_PACKAGE}/*)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${extra} PARENT_SCOPE)
  install(FILES ${VARTEK_PACKAGE_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${arg_PACKAGE} COMPONENT ${component})
  set(VARTEK_PACKAGE_COMPONENTS ${VARTEK_PACKAGE_COMPONENTS} ${component} PARENT_SCOPE)
endfunction()

if(TARGET VartekCfg)
  vartek_deb_package(configurator PACKAGE vartekcfg SECTION utils
    SUMMARY "configurator of VARTEK door access controllers"
    DESCRIPTION "VartekCfg edits the configuration of a VARTEK access controller offline and keeps it in a .vrk file; it reads and writes configurations with verification, reads and prints the event journal, sets the clock, changes reader modes, enrols cards, finds controllers on the local network and updates their firmware. The user interface is in Russian.")
endif()
if(TARGET vartek OR TARGET vartek-sim)
  set(_vartek_tools_depends "")
  if(TARGET vartek-regsvr)
    set(_vartek_tools_depends runtime)
  endif()
  vartek_deb_package(tools PACKAGE vartek-tools SECTION utils
    SUMMARY "command-line tools for VARTEK door access controllers"
    DESCRIPTION "vartek runs every controller operation of the configurator from scripts (configurations, event journal, clock, reader modes, cards, firmware), with JSON output. vartek-sim simulates controllers on loopback UDP ports and pseudo-terminals, for trying and testing without hardware. vartek-regsvr registers the automation server; vartek-frame prints protocol frames."
    DEPENDS ${_vartek_tools_depends})
endif()
if(TARGET VartekControl)
  vartek_deb_package(runtime PACKAGE libvartekcontrol1 SECTION libs
    SUMMARY "automation server for VARTEK door access controllers"
    DESCRIPTION "libVartekControl is an in-process automation server with a COM-compatible binary interface: clients create it by its ProgID, poll many controllers through it and receive their events. This package holds the server and the COM runtime library (libvartekcom) that the server and its clients share.")
  vartek_deb_package(dev PACKAGE libvartekcontrol-dev SECTION libdevel
    SUMMARY "development files for VARTEK automation clients"
    DESCRIPTION "The client header VartekControl.h, the COM runtime headers, the link name of the COM runtime, a pkg-config file (vartekcontrol) and a CMake package (find_package(VartekControl), target VartekControl::VartekControl) for programs that drive the VARTEK automation server."
    DEPENDS runtime)
  vartek_deb_package(python PACKAGE python3-vartek SECTION python
    SUMMARY "Python access to the VARTEK automation server"
    DESCRIPTION "The Python package vartek drives VARTEK door access controllers through the automation server of libvartekcontrol1: it creates the server's object, registers controllers, sends requests and delivers the controllers' events to callbacks, iterators and asyncio. The server is registered for the user on first use."
    DEPENDS runtime)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any (>= 3.9)")
endif()
if(TARGET vartek-gateway)
  vartek_deb_package(gateway PACKAGE vartek-gateway SECTION net
    SUMMARY "MQTT gateway for VARTEK door access controllers"
    DESCRIPTION "vartek-gateway follows the event journals and link states of the controllers of a VartekCfg controller directory, over UDP and serial lines, and publishes every event, with the names of controller, device, event and card holder, to an MQTT broker. It takes a few commands over MQTT and runs as the systemd service vartek-gateway.service, which is installed but neither enabled nor started: it needs /etc/vartek/gateway.conf first.")
endif()
# Further packages join here (see packaging/README.md).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vartek)
set(CPACK_PACKAGE_VENDOR "VARTEK toolset developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARTEK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Install with DESTDIR: CMAKE_INSTALL_PREFIX stays the real prefix, which
# install(CODE) rules write into files (the gateway's unit).
set(CPACK_SET_DESTDIR ON)
set(CPACK_COMPONENTS_ALL ${VARTEK_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VARTEK_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARTEK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE vartek)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the build tree; the package that holds them
# comes from the component's DEPENDS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
