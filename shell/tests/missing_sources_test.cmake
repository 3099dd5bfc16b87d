# cmake -DMORLESK_SOURCE_DIR=<shell> -DMORLESK_REPO_ROOT=<repo> -DWORK_DIR=<scratch> -P missing_sources_test.cmake
# A source tree that lacks one of the command channel's files must not configure: a shell built
# without its channel would start and simply give its pages no native side.
set(failures 0)
foreach(missing "platform/gtk/commands.cpp" "platform/gtk/commands_window.cpp" "commands/command_channel.cpp")
  string(MAKE_C_IDENTIFIER "${missing}" case)
  set(tree "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  file(COPY "${MORLESK_SOURCE_DIR}" DESTINATION "${tree}" PATTERN ".git" EXCLUDE)
  get_filename_component(shell_name "${MORLESK_SOURCE_DIR}" NAME)
  file(COPY "${MORLESK_REPO_ROOT}/config" DESTINATION "${tree}")
  file(REMOVE "${tree}/${shell_name}/${missing}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${tree}/${shell_name}" -B "${tree}/build" -DMORLESK_GUI=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  get_filename_component(file_name "${missing}" NAME)
  if(rc EQUAL 0)
    message(SEND_ERROR "without ${missing} the build configured")
    math(EXPR failures "${failures} + 1")
  elseif(NOT err MATCHES "${file_name}")
    message(SEND_ERROR "without ${missing} the configure step failed without naming it:\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
