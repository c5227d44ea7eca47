# vartek_install_man(COMPONENT comp PAGES file.1 ...): installs man pages
# gzip-compressed, as man-db and Debian's tools expect them. gzip -n keeps
# name and time stamp out of the archive, so packages build reproducibly.
# Defined before the subsystems join, so each installs its own pages.
include(GNUInstallDirs)

function(vartek_install_man)
  cmake_parse_arguments(arg "" "COMPONENT" "PAGES" ${ARGN})
  if(NOT arg_COMPONENT)
    message(FATAL_ERROR "vartek_install_man: COMPONENT is required")
  endif()
  foreach(page ${arg_PAGES})
    get_filename_component(source ${page} ABSOLUTE)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9][a-z]*$" section "${name}")
    set(output ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND gzip -9nc ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${arg_COMPONENT})
  endforeach()
endfunction()
