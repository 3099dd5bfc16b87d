# The command channel's GTK side beyond commands.cpp, and its display tests.
# Included from this directory's CMakeLists.txt.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/commands.cpp")
  target_sources(morlesk_gtk PRIVATE "${CMAKE_CURRENT_LIST_DIR}/commands_window.cpp"
                                     "${CMAKE_CURRENT_LIST_DIR}/commands_menu.cpp")
  # Window positions and the cursor come from X11 where the display is X11.
  target_link_libraries(morlesk_gtk PRIVATE PkgConfig::X11)
endif()
