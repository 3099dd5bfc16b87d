# cmake -DMORLESK_TOOLS_DIR=<shell/tools> -P policy_resolution_test.cmake
include("${MORLESK_TOOLS_DIR}/StoredPolicy.cmake")

set(stored "default-src 'self'; connect-src 'self' {service-origin} http://127.0.0.1:8000 http://localhost:8000; img-src 'self'")
set(failures 0)

function(expect_connect_src url expected)
  morlesk_resolve_policy(resolved "${stored}" "${url}")
  string(REGEX MATCH "connect-src[^;]*" connect "${resolved}")
  if(NOT connect STREQUAL "connect-src ${expected}")
    message(SEND_ERROR "${url}: got '${connect}', expected 'connect-src ${expected}'")
  endif()
endfunction()

# The service's origin is added once; path, query, user name and password never reach the policy.
expect_connect_src("https://api.example.com" "'self' https://api.example.com http://127.0.0.1:8000 http://localhost:8000")
expect_connect_src("https://api.example.com/v2/?x=1#top" "'self' https://api.example.com http://127.0.0.1:8000 http://localhost:8000")
expect_connect_src("https://user:secret@api.example.com:8443/" "'self' https://api.example.com:8443 http://127.0.0.1:8000 http://localhost:8000")
expect_connect_src("HTTPS://API.Example.COM" "'self' https://api.example.com http://127.0.0.1:8000 http://localhost:8000")
# A loopback address that is already listed is not listed again.
expect_connect_src("http://127.0.0.1:8000" "'self' http://127.0.0.1:8000 http://localhost:8000")
expect_connect_src("http://localhost:8000/" "'self' http://127.0.0.1:8000 http://localhost:8000")
expect_connect_src("http://127.0.0.1:9000" "'self' http://127.0.0.1:9000 http://127.0.0.1:8000 http://localhost:8000")

# Addresses that are not absolute URLs stop the configuration.
foreach(bad "127.0.0.1:8000" "api.example.com" "https://" "https://exa mple.com")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMORLESK_TOOLS_DIR=${MORLESK_TOOLS_DIR} -DBAD_URL=${bad}
            -P "${CMAKE_CURRENT_LIST_DIR}/policy_resolution_bad_url.cmake"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(SEND_ERROR "'${bad}' was accepted as a service address")
  endif()
endforeach()
