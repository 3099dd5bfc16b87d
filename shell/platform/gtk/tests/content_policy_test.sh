#!/usr/bin/env bash
# The real web view enforces the page's content-security policy: the start page's own bundle runs,
# an inline script added to the page does not, and a request to an origin outside connect-src is
# refused with a securitypolicyviolation event.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main morlesk://localhost/index\.html$'
outcome=$(run_js '
const violations = [];
document.addEventListener("securitypolicyviolation", e => violations.push(e.effectiveDirective + " " + e.blockedURI));
window.inlineScriptRan = false;
const inline = document.createElement("script");
inline.textContent = "window.inlineScriptRan = true;";
document.head.appendChild(inline);
let request = "sent";
try { await fetch("http://127.0.0.2:9/"); } catch (e) { request = "refused"; }
await new Promise(r => setTimeout(r, 300));
const root = document.getElementById("root");
for (let i = 0; i < 100 && root.childElementCount === 0; i++) await new Promise(r => setTimeout(r, 50));
return [
  document.getElementById("root").childElementCount > 0,
  window.inlineScriptRan,
  request,
  violations.some(v => v.startsWith("script-src") && v.endsWith(" inline")),
  violations.includes("connect-src http://127.0.0.2:9/"),
];')
# [bundle ran, inline script ran, the request's fate, inline script reported, request reported]
[ "$outcome" = '[true,false,"refused",true,true]' ] || fail "policy not enforced as expected: $outcome"
close_window "$(window_id "Morlesk Trading Bot")"
wait_for_exit
echo "ok"
