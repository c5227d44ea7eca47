# `cmake --install build [--prefix DIR]`: the programs with their man pages,
# the automation server with its COM runtime, the client's development
# files (headers, pkg-config, CMake package), and the configurator's desktop
# integration. Parts left out of the build are left out here.
#
# Every rule names its component, one per Debian package
# (packaging/Packaging.cmake):
#   configurator  VartekCfg and its desktop files
#   tools         vartek, vartek-sim, vartek-regsvr, vartek-frame
#   runtime       libVartekControl.so.1 and libvartekcom.so.1
#   dev           headers, link names, vartekcontrol.pc, VartekControlConfig.cmake
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# In a system library folder (a /usr install, the packages) the loader finds
# the libraries by itself and an RPATH is wrong; elsewhere the programs and
# the server find them relative to their own place.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" _vartek_system_libdir)
set(VARTEK_INSTALL_RPATH OFF)
if(_vartek_system_libdir EQUAL -1)
  set(VARTEK_INSTALL_RPATH ON)
endif()

# program        component     man page
set(_vartek_programs
  VartekCfg      configurator  configurator/forms/main/VartekCfg.1
  vartek         tools         ""
  vartek-sim     tools         simulator/vartek-sim.1
  vartek-regsvr  tools         automation/tools/vartek-regsvr.1
  vartek-frame   tools         protocol/tools/vartek-frame.1)
# (vartek's page is installed by cli/ with its bash completion.)
while(_vartek_programs)
  list(POP_FRONT _vartek_programs program component page)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    if(page)
      vartek_install_man(COMPONENT ${component} PAGES ${PROJECT_SOURCE_DIR}/${page})
    endif()
  endif()
endwhile()
# The Wireshark dissector, in the folder of Lua plugins Wireshark loads for
# every user ("tshark -G folders": Global Lua Plugins).
if(TARGET vartek-sim OR TARGET vartek)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/vartek.lua
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/wireshark/plugins COMPONENT tools)
endif()
# The registration tool finds the COM runtime in the installed library folder.
if(TARGET vartek-regsvr AND VARTEK_INSTALL_RPATH)
  set_target_properties(vartek-regsvr PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

# The automation server is loaded by its registered path (dlopen), so only
# the COM runtime is linked by clients and exported to CMake; both carry a
# versioned SONAME, their link names go with the development files.
set(VARTEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VartekControl)
set(VARTEK_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/vartek)
if(TARGET VartekControl)
  install(TARGETS VartekControl
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  # The server finds the COM runtime beside it.
  if(VARTEK_INSTALL_RPATH)
    set_target_properties(VartekControl PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()
if(TARGET vartek_com)
  set_target_properties(vartek_com PROPERTIES EXPORT_NAME Com)
  install(TARGETS vartek_com EXPORT VartekControlTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
          INCLUDES DESTINATION ${VARTEK_HEADER_DIR})
  # The client header and every COM runtime header it and clients include.
  file(GLOB _vartek_com_headers ${PROJECT_SOURCE_DIR}/automation/com/Com*.h)
  install(FILES ${PROJECT_SOURCE_DIR}/automation/include/VartekControl.h ${_vartek_com_headers}
          DESTINATION ${VARTEK_HEADER_DIR} COMPONENT dev)

  # VartekControl::VartekControl, what a client links: the runtime and headers.
  add_library(vartek_control_client INTERFACE)
  target_link_libraries(vartek_control_client INTERFACE vartek_com)
  set_target_properties(vartek_control_client PROPERTIES EXPORT_NAME VartekControl)
  install(TARGETS vartek_control_client EXPORT VartekControlTargets)
  install(EXPORT VartekControlTargets NAMESPACE VartekControl::
          DESTINATION ${VARTEK_CMAKE_DIR} COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/VartekControlConfig.cmake.in
    ${CMAKE_BINARY_DIR}/packaging/VartekControlConfig.cmake
    INSTALL_DESTINATION ${VARTEK_CMAKE_DIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/VartekControlConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/VartekControlConfig.cmake
                ${CMAKE_BINARY_DIR}/packaging/VartekControlConfigVersion.cmake
          DESTINATION ${VARTEK_CMAKE_DIR} COMPONENT dev)

  # pkg-config: the prefix follows the .pc file, so an unpacked or moved
  # tree works as well as the installed one.
  file(RELATIVE_PATH _vartek_pc_to_prefix
       ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" _vartek_pc_to_prefix "${_vartek_pc_to_prefix}")
  set(VARTEK_PC_PREFIX "\${pcfiledir}/${_vartek_pc_to_prefix}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/vartekcontrol.pc.in
                 ${CMAKE_BINARY_DIR}/packaging/vartekcontrol.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/vartekcontrol.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

# The configurator's desktop integration: entry (opens .vrk files), MIME
# type, AppStream metainfo, icon.
if(TARGET VartekCfg)
  set(VARTEK_MAIN_DIR ${PROJECT_SOURCE_DIR}/configurator/forms/main)
  get_target_property(VARTEK_APP_ID VartekCfg VARTEK_APP_ID)
  install(FILES ${VARTEK_MAIN_DIR}/${VARTEK_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT configurator)
  install(FILES ${VARTEK_MAIN_DIR}/${VARTEK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT configurator)
  install(FILES ${VARTEK_MAIN_DIR}/vartekcfg-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${VARTEK_APP_ID}.xml
          COMPONENT configurator)
  install(FILES ${VARTEK_MAIN_DIR}/vartekcfg.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT configurator)
endif()

# The Python package, pure Python: it reaches the server through the COM
# runtime with ctypes. Debian's interpreters all read dist-packages.
if(TARGET VartekControl)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/vartek
          DESTINATION lib/python3/dist-packages COMPONENT python
          FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
          PATTERN "__pycache__" EXCLUDE)
endif()
