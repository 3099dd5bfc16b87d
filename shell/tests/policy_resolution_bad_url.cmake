# Helper of policy_resolution_test.cmake: fails when BAD_URL is refused.
include("${MORLESK_TOOLS_DIR}/StoredPolicy.cmake")
morlesk_resolve_policy(resolved "connect-src {service-origin}" "${BAD_URL}")
