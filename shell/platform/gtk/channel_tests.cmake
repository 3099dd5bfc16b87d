# The command channel's GTK side beyond commands.cpp, and its display tests.
# Included from this directory's CMakeLists.txt.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/commands.cpp")
  target_sources(morlesk_gtk PRIVATE "${CMAKE_CURRENT_LIST_DIR}/commands_window.cpp"
                                     "${CMAKE_CURRENT_LIST_DIR}/commands_menu.cpp")
  # Window positions and the cursor come from X11 where the display is X11.
  target_link_libraries(morlesk_gtk PRIVATE PkgConfig::X11)
endif()

if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/commands.cpp" AND TARGET morlesk-shell-testhost)
  # The shell with one extra window showing a page of another origin.
  add_executable(morlesk-channel-probe "${CMAKE_CURRENT_LIST_DIR}/channel_probe.cpp")
  target_link_libraries(morlesk-channel-probe PRIVATE morlesk_gtk PkgConfig::GIO_UNIX)
  morlesk_warnings(morlesk-channel-probe)

  foreach(_name channel_main_page channel_other_origin)
    add_test(NAME "gui_${_name}" COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/tests/${_name}.sh")
    set_tests_properties("gui_${_name}" PROPERTIES
      LABELS gui
      TIMEOUT 90
      ENVIRONMENT "MORLESK_TESTHOST=$<TARGET_FILE:morlesk-shell-testhost>;MORLESK_X_CLOSE=$<TARGET_FILE:morlesk-x-close>;MORLESK_CHANNEL_PROBE=$<TARGET_FILE:morlesk-channel-probe>")
  endforeach()
endif()
