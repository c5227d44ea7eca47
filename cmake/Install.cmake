# `cmake --install build [--prefix DIR]`: the programs, the automation
# server with its COM runtime and client header, and the configurator's
# desktop entry and icon. Parts left out of the build are left out here.
include(GNUInstallDirs)

foreach(program VartekCfg vartek-sim vartek-regsvr vartek vartek-frame)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The registration tool finds the COM runtime in the installed library folder.
if(TARGET vartek-regsvr)
  set_target_properties(vartek-regsvr PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

foreach(lib VartekControl vartek_com)
  if(TARGET ${lib})
    install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
# The server finds the COM runtime beside it.
if(TARGET VartekControl)
  set_target_properties(VartekControl PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(FILES ${PROJECT_SOURCE_DIR}/automation/include/VartekControl.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

if(TARGET VartekCfg)
  set(VARTEK_MAIN_DIR ${PROJECT_SOURCE_DIR}/configurator/forms/main)
  install(FILES ${VARTEK_MAIN_DIR}/vartekcfg.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VARTEK_MAIN_DIR}/vartekcfg.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
