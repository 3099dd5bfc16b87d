# The program on a Linux desktop: its logo as a named icon (compiled in for the window, installed
# for the desktop's application list) and `cmake --install`. Included from this directory's
# CMakeLists.txt.
include(GNUInstallDirs)

# The icons/ files by the hicolor folder each one belongs in ("@2x" is the same size for scale 2).
set(_hicolor_icons "32x32.png=32x32" "128x128.png=128x128" "128x128@2x.png=128x128@2")
set(_icon_name "${MORLESK_IDENTIFIER}")

# GtkApplication adds "<resource base path>/icons" to the icon theme, and the base path is the
# identifier with "." made "/". Icons there are found by name from wherever the program runs,
# without reading a file.
string(REPLACE "." "/" _icon_prefix "/${MORLESK_IDENTIFIER}/icons")
set(_icon_xml "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icons.gresource.xml")
set(_icon_files "")
set(_icon_entries "")
foreach(_pair IN LISTS _hicolor_icons)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _file)
  list(GET _pair 1 _folder)
  list(APPEND _icon_files "${MORLESK_REPO_ROOT}/icons/${_file}")
  string(APPEND _icon_entries "    <file alias=\"${_folder}/apps/${_icon_name}.png\">${_file}</file>\n")
  install(FILES "${MORLESK_REPO_ROOT}/icons/${_file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_folder}/apps"
          RENAME "${_icon_name}.png")
endforeach()
file(CONFIGURE OUTPUT "${_icon_xml}" CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"${_icon_prefix}\">
${_icon_entries}  </gresource>
</gresources>
")

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
set(_icon_resource "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icons.c")
add_custom_command(
  OUTPUT "${_icon_resource}" "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icons.h"
  COMMAND "${GLIB_COMPILE_RESOURCES}" --sourcedir "${MORLESK_REPO_ROOT}/icons" --manual-register
          --c-name morlesk_icons --generate-source --target "${_icon_resource}" "${_icon_xml}"
  COMMAND "${GLIB_COMPILE_RESOURCES}" --sourcedir "${MORLESK_REPO_ROOT}/icons" --manual-register
          --c-name morlesk_icons --generate-header --target "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icons.h"
          "${_icon_xml}"
  DEPENDS "${_icon_xml}" ${_icon_files}
  COMMENT "Compiling the window icons"
  VERBATIM)
# Generated C: built without the project's warnings, which its long data strings would trip.
add_library(morlesk_app_icon_theme STATIC "${_icon_resource}")
target_include_directories(morlesk_app_icon_theme PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/generated")
target_link_libraries(morlesk_app_icon_theme PUBLIC PkgConfig::WEBKITGTK)

# The desktop entry, named by the identifier as desktops look it up (the window's application id
# and its X11 class are the identifier too).
set(_desktop_entry "${CMAKE_CURRENT_BINARY_DIR}/generated/${MORLESK_IDENTIFIER}.desktop")
configure_file("${CMAKE_CURRENT_LIST_DIR}/desktop-entry.in" "${_desktop_entry}" @ONLY)
install(TARGETS ${MORLESK_PROGRAM} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${_desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

add_test(NAME install_under_a_prefix COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/tests/install_check.sh")
set_tests_properties(install_under_a_prefix PROPERTIES
  TIMEOUT 60
  ENVIRONMENT "MORLESK_BUILD_DIR=${PROJECT_BINARY_DIR};MORLESK_ICONS_DIR=${MORLESK_REPO_ROOT}/icons;CMAKE_COMMAND=${CMAKE_COMMAND}")
