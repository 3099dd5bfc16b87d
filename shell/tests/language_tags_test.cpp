#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "language_tags.h"

namespace morlesk {
namespace {

TEST(LanguageTag, TurnsPosixLocaleNamesIntoTagsAWebPageAccepts) {
  struct Case {
    const char* locale;
    std::optional<std::string> tag;
  };
  for (const Case& c : {
           Case{"de_DE.UTF-8", "de-DE"},
           Case{"en_GB.utf8", "en-GB"},
           Case{"fr_CA", "fr-CA"},
           Case{"pt_BR@euro", "pt-BR"},
           Case{"ca_ES.UTF-8@valencia", "ca-ES"},
           Case{"de", "de"},
           Case{"fil_PH.UTF-8", "fil-PH"},
           Case{"es_419", "es-419"},
           Case{"EN_us", "en-US"},
           // The untranslated program, whatever its codeset: a tag no page can use otherwise.
           Case{"C", "en-US"},
           Case{"C.UTF-8", "en-US"},
           Case{"C.utf8", "en-US"},
           Case{"POSIX", "en-US"},
           // Names that would make an invalid tag.
           Case{"", std::nullopt},
           Case{"e", std::nullopt},
           Case{"english_US", std::nullopt},
           Case{"en_USA", std::nullopt},
           Case{"en_US_POSIX", std::nullopt},
           Case{"en_", std::nullopt},
           Case{"d3_DE", std::nullopt},
           Case{"de_1", std::nullopt},
           Case{"/usr/share/locale", std::nullopt},
           Case{"de-DE", std::nullopt},
       }) {
    EXPECT_EQ(language_tag(c.locale), c.tag) << '"' << c.locale << '"';
  }
}

EnvLookup environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto found = vars.find(std::string(name));
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(PreferredLanguageTags, FollowTheLocaleVariablesInTheOrderGettextReadsThem) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> tags;
  };
  for (const Case& c : {
           Case{{}, {"en-US"}},
           Case{{{"LANG", "C.UTF-8"}}, {"en-US"}},
           Case{{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
           Case{{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr-FR"}},
           Case{{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, {"it-IT"}},
           // An empty variable counts as unset.
           Case{{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}}, {"de-DE"}},
           // LANGUAGE comes first, in its own order, with the locale after it and no repeats.
           Case{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr_CH:fr:de_DE"}}, {"fr-CH", "fr", "de-DE"}},
           Case{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::nonsense_XYZ:en_GB:"}}, {"en-GB", "de-DE"}},
           // Under the C locale LANGUAGE is not read, as gettext does.
           Case{{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de_DE"}}, {"en-US"}},
           Case{{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, {"en-US"}},
           // A locale that makes no tag leaves the languages listed, else American English.
           Case{{{"LANG", "klingon"}}, {"en-US"}},
           Case{{{"LANG", "en_US_POSIX"}, {"LANGUAGE", "nl"}}, {"nl"}},
       }) {
    EXPECT_EQ(preferred_language_tags(environment(c.env)), c.tags);
  }
}

}  // namespace
}  // namespace morlesk
