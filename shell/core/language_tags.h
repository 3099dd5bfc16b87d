#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlesk {

// The value of an environment variable, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A POSIX locale name ("de_DE.UTF-8", "pt_BR@euro", "C") as a BCP 47 language tag ("de-DE",
// "pt-BR", "en-US"), or nothing when it names no language a web page can use. "C" and "POSIX",
// with any codeset, are the untranslated program: American English.
std::optional<std::string> language_tag(std::string_view posix_locale);

// The user's languages, most preferred first, as the web view must report them: the language list
// of LANGUAGE (colon-separated), then the message locale (the first set of LC_ALL, LC_MESSAGES and
// LANG), each a valid tag, without repeats. As in gettext, LANGUAGE counts only when that locale
// is not "C". Never empty: "en-US" when nothing usable is set.
std::vector<std::string> preferred_language_tags(const EnvLookup& env);

}  // namespace morlesk
