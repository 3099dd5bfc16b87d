# The command channel's display tests. Included from this directory's CMakeLists.txt.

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
