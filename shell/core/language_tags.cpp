/*
 * Turns POSIX locale names from the environment into BCP 47 tags for the web view. language_tag
 * drops the codeset and modifier, checks the shape of the language and territory, and fixes their
 * case. preferred_language_tags lists the LANGUAGE entries first and then the message locale. It
 * drops invalid and repeated tags and falls back to en-US.
 */
#include "language_tags.h"

#include <algorithm>
#include <cctype>

namespace morlesk {
namespace {

constexpr std::string_view kUntranslated = "en-US";

bool all_of(std::string_view text, int (*test)(int)) {
  // The cast to unsigned char is needed because the ctype functions are undefined for negative
  // char values.
  return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string with_case(std::string_view text, int (*convert)(int)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
  return out;
}

// The locale name without its codeset (".UTF-8") and modifier ("@euro").
std::string_view language_and_territory(std::string_view locale) {
  // When neither "." nor "@" appears, the whole name is kept; "pt_BR@euro" becomes "pt_BR".
  return locale.substr(0, locale.find_first_of(".@"));
}

bool is_untranslated(std::string_view locale) {
  const std::string_view name = language_and_territory(locale);
  return name == "C" || name == "POSIX";
}

// The message locale: the first of the variables that is set and not empty, as setlocale reads it.
std::string message_locale(const EnvLookup& env) {
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An empty value counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
    if (std::optional<std::string> value = env(name); value && !value->empty()) return *value;
  }
  return "C";
}

void add_once(std::vector<std::string>& tags, std::string tag) {
  // The first occurrence keeps its place, so an earlier preference is never moved down.
  if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
}

}  // namespace

std::optional<std::string> language_tag(std::string_view posix_locale) {
  if (is_untranslated(posix_locale)) return std::string(kUntranslated);
  const std::string_view name = language_and_territory(posix_locale);
  const std::string_view language = name.substr(0, name.find('_'));
  // The language must be two or three letters; "english_US" and an empty name both give nothing.
  if (language.size() < 2 || language.size() > 3 || !all_of(language, std::isalpha)) return std::nullopt;
  std::string tag = with_case(language, std::tolower);
  // When there is no underscore, the name is the language alone: "DE" gives "de".
  if (language.size() == name.size()) return tag;

  // A territory is two letters or three digits (UN M.49); anything else is no tag.
  const std::string_view territory = name.substr(language.size() + 1);
  const bool letters = territory.size() == 2 && all_of(territory, std::isalpha);
  const bool digits = territory.size() == 3 && all_of(territory, std::isdigit);
  if (!letters && !digits) return std::nullopt;
  return tag + "-" + with_case(territory, std::toupper);
}

std::vector<std::string> preferred_language_tags(const EnvLookup& env) {
  const std::string locale = message_locale(env);
  std::vector<std::string> tags;
  if (!is_untranslated(locale)) {
    const std::string list = env("LANGUAGE").value_or("");
    std::string_view rest = list;
    while (!rest.empty()) {
      // A missing colon makes npos, which is capped to the rest; an empty entry in "fr::de" yields
      // no tag and is skipped.
      const std::size_t end = std::min(rest.find(':'), rest.size());
      if (std::optional<std::string> tag = language_tag(rest.substr(0, end))) add_once(tags, std::move(*tag));
      // Capping stops the last entry, which has no colon after it, from removing past the end.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  // The locale comes after the LANGUAGE entries; with LANGUAGE="fr:de" and LANG="de_DE.UTF-8" the
  // result is fr, de, de-DE. Under "C" this line alone adds en-US.
  if (std::optional<std::string> tag = language_tag(locale)) add_once(tags, std::move(*tag));
  if (tags.empty()) tags.emplace_back(kUntranslated);
  return tags;
}

}  // namespace morlesk
