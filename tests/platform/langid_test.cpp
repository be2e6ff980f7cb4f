/*
 * Checks two translations of POSIX-style locale settings: into the numeric language identifier
 * Windows uses, and into a short "ll-CC" name. The tests are tables, where a row pairs an input
 * with its expected answer and a loop runs the code under test on it. Locale strings go in
 * directly, while environment variables come through a lookup function over the row's own map, so
 * the results do not depend on the settings of the machine that runs the tests.
 */
#include "platform/langid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

struct LocaleRow
{
    const char *locale;
    std::uint16_t langId;
};

void expectLocales(const std::vector<LocaleRow> &rows)
{
    for (const LocaleRow &row : rows) {
        // The failing line below is the same for all rows, so the trace tells which one failed.
        // The quotes keep the empty locale visible in the message.
        SCOPED_TRACE(std::string("locale \"") + row.locale + "\"");
        // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
        EXPECT_EQ(platform::windowsLangIdFromLocale(row.locale), row.langId);
    }
}

// An identifier holds the language in its low ten bits and the region above them: de_CH is 2 *
// 1024 + 7 = 2055, de_DE is 1 * 1024 + 7 = 1031. Rows of one language therefore differ by
// multiples of 1024.
TEST(WindowsLangIdFromLocale, MapsTheShippedLanguagesAndTheirRegions)
{
    // The identifiers the language mapping file is keyed by: a wrong one here silently leaves a user
    // with the English interface.
    expectLocales({
        {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079},  {"de_LU", 4103}, {"de_LI", 5127},
        {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084},  {"fr_CH", 4108}, {"fr_LU", 5132},
        {"es_ES", 3082}, {"es_MX", 2058}, {"es_AR", 11274}, {"es_CO", 9226}, {"es_US", 21514},
        {"it_IT", 1040}, {"it_CH", 2064}, {"pt_BR", 1046},  {"pt_PT", 2070}, {"ru_RU", 1049},
        {"ru_MD", 2073}, {"tr_TR", 1055}, {"zh_CN", 2052},  {"zh_SG", 4100}, {"zh_TW", 1028},
        {"zh_HK", 3076}, {"zh_MO", 5124}, {"en_US", 1033},  {"en_GB", 2057}, {"en_AU", 3081},
        {"en_CA", 4105}, {"en_IE", 6153},
    });
}

// Norwegian has two written forms under one language number: nb_NO is 1024 + 20 and nn_NO is 2048
// + 20. The older code "no" has to land on the first of them.
TEST(WindowsLangIdFromLocale, MapsEveryLanguageWithAFlag)
{
    expectLocales({
        {"sq_AL", 1052}, {"ar_SA", 1025}, {"ar_EG", 3073}, {"bg_BG", 1026}, {"cs_CZ", 1029}, {"nl_NL", 1043},
        {"nl_BE", 2067}, {"fi_FI", 1035}, {"el_GR", 1032}, {"he_IL", 1037}, {"hu_HU", 1038}, {"ja_JP", 1041},
        {"ko_KR", 1042}, {"fa_IR", 1065}, {"pl_PL", 1045}, {"ro_RO", 1048}, {"ro_MD", 2072}, {"sl_SI", 1060},
        {"sv_SE", 1053}, {"sv_FI", 2077}, {"uk_UA", 1058}, {"vi_VN", 1066}, {"sk_SK", 1051}, {"ca_ES", 1027},
        {"nb_NO", 1044}, {"nn_NO", 2068}, {"no_NO", 1044},
    });
}

// The default is not simply the lowest region number: "es" gives 3082 (region 3), "zh" gives 2052
// (region 2) and "sr" gives 10266 (region 10), so it has to be known per language.
TEST(WindowsLangIdFromLocale, LanguageAloneGivesWindowsDefaultForIt)
{
    expectLocales({
        {"de", 1031},
        {"fr", 1036},
        {"es", 3082},
        {"pt", 1046},
        {"zh", 2052},
        {"en", 1033},
        {"ru", 1049},
        {"it", 1040},
        {"tr", 1055},
        {"sr", 10266},
        {"nb", 1044},
        {"nn", 2068},
    });
}

// An unknown region must not lose the language: de_BE gives the same 1031 as plain "de", not the
// 1033 of an unknown language.
TEST(WindowsLangIdFromLocale, RegionWindowsDoesNotKnowFallsBackToTheLanguage)
{
    expectLocales({{"de_BE", 1031}, {"de_IT", 1031}, {"ca_AD", 1027}, {"ru_UA", 1049}, {"pt_AO", 1046}});
}

// The region must survive the cut: "de_AT.utf8" is still 3079, not the 1031 of German alone. A
// modifier may follow a codeset or stand directly after the region.
TEST(WindowsLangIdFromLocale, IgnoresCodesetAndUnrelatedModifiers)
{
    expectLocales({
        {"de_DE.UTF-8", 1031},
        {"de_AT.utf8", 3079},
        {"pt_BR.utf8@euro", 1046},
        {"fr_BE@euro", 2060},
        {"es_MX.ISO-8859-1", 2058},
        {"zh_TW.Big5", 1028},
        {"de.UTF-8", 1031},
    });
}

// Here the modifier changes the answer, so it cannot be dropped along with the codeset. Serbian
// without one is Cyrillic (10266) and "@latin" moves it to 9242; Uzbek is the other way round,
// Latin without one (1091) and 2115 with "@cyrillic".
TEST(WindowsLangIdFromLocale, ModifierSelectsScriptOrVariant)
{
    expectLocales({
        {"sr_RS", 10266},
        {"sr_RS@latin", 9242},
        {"sr_RS.UTF-8@latin", 9242},
        {"sr@latin", 9242},
        {"uz_UZ", 1091},
        {"uz_UZ@cyrillic", 2115},
        {"ca_ES@valencia", 2051},
        {"ca_ES.UTF-8@valencia", 2051},
    });
}

// Letter case, a dash for the underscore and the old code "iw" for Hebrew make no difference; the
// modifier is matched without regard to case too.
TEST(WindowsLangIdFromLocale, AcceptsOtherSpellingsOfTheSameLocale)
{
    expectLocales(
        {{"DE_at", 3079}, {"pt-BR", 1046}, {"zh-tw", 1028}, {"iw_IL", 1037}, {"SR_rs@Latin", 9242}});
}

TEST(WindowsLangIdFromLocale, UnknownAndNeutralLocalesAreEnglishUnitedStates)
{
    // Windows has no language identifier for Abkhazian, nor for Esperanto.
    expectLocales({
        {"", 1033},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"c", 1033},
        {"ab_GE", 1033},
        {"eo", 1033},
        {"xx_YY", 1033},
        {"_DE", 1033},
        {".UTF-8", 1033},
        {"@latin", 1033},
    });
}

struct EnvironmentRow
{
    const char *description;
    // A name left out of the map is an unset variable; a name with an empty value is set but
    // empty. The rows test both.
    std::map<std::string, std::string> variables;
    std::uint16_t langId;
};

// The first variable with a usable value decides alone. "C" is such a value, so LC_ALL=C gives
// 1033 although LANG says German, whereas an empty value or a LANGUAGE of nothing but colons
// passes the choice on.
TEST(WindowsLangIdFromEnvironment, TakesTheFirstSetVariableInGettextOrder)
{
    const std::vector<EnvironmentRow> rows = {
        {"nothing set", {}, 1033},
        {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, 1031},
        {"LC_MESSAGES over LANG", {{"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, 3084},
        {"LC_ALL over LC_MESSAGES and LANG",
         {{"LC_ALL", "es_MX.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
         2058},
        {"LANGUAGE over everything",
         {{"LANGUAGE", "pt_BR"}, {"LC_ALL", "es_MX.UTF-8"}, {"LC_MESSAGES", "fr_CA"}, {"LANG", "de_DE"}},
         1046},
        {"LANGUAGE list: its first entry", {{"LANGUAGE", "zh_TW:zh_CN:en"}, {"LANG", "de_DE"}}, 1028},
        {"LANGUAGE list: empty entries skipped", {{"LANGUAGE", "::ru_RU:de"}}, 1049},
        {"empty LANGUAGE falls through", {{"LANGUAGE", ""}, {"LANG", "it_IT.UTF-8"}}, 1040},
        {"LANGUAGE of colons only falls through", {{"LANGUAGE", ":"}, {"LANG", "it_IT.UTF-8"}}, 1040},
        {"empty LC_ALL falls through", {{"LC_ALL", ""}, {"LC_MESSAGES", "tr_TR.UTF-8"}}, 1055},
        {"LC_ALL=C overrides LANG", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, 1033},
        {"LANGUAGE taken even when LANG is C", {{"LANGUAGE", "de"}, {"LANG", "C"}}, 1031},
        {"unrelated categories are not consulted", {{"LC_CTYPE", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR"}}, 1033},
    };
    for (const EnvironmentRow &row : rows) {
        SCOPED_TRACE(row.description);
        // Stands in for the C library's getenv and keeps its contract: null for an unset variable,
        // otherwise text that stays valid after the call. The pointer leads into the row's map,
        // which outlives the call.
        const auto getenv = [&row](const char *name) -> const char * {
            const auto it = row.variables.find(name);
            return it == row.variables.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(platform::windowsLangIdFromEnvironment(getenv), row.langId);
    }
}

struct LocaleNameRow
{
    const char *description;
    std::map<std::string, std::string> variables;
    const char *name;
};

// The formats locale as "ll-CC": a lower-case language of two or three letters and an upper-case
// territory, or "xx"; never anything else, whatever the variables hold.
TEST(UserLocaleNameFromEnvironment, IsLanguageDashTerritoryFromTheFormatsLocale)
{
    // Several "xx" rows have parts of an acceptable length, so that a length check alone would let
    // them through: "de_4_" has a territory of two characters, and the language in the last row is
    // three bytes long.
    const std::vector<LocaleNameRow> rows = {
        {"nothing set", {}, "en-US"},
        {"LANG", {{"LANG", "de_DE.UTF-8"}}, "de-DE"},
        {"LC_TIME over LANG", {{"LC_TIME", "en_GB"}, {"LANG", "de_DE"}}, "en-GB"},
        {"LC_ALL over LC_TIME", {{"LC_ALL", "fr_CA"}, {"LC_TIME", "en_GB"}}, "fr-CA"},
        {"empty LC_ALL falls through", {{"LC_ALL", ""}, {"LANG", "it_IT"}}, "it-IT"},
        {"messages locale not consulted", {{"LC_MESSAGES", "ja_JP"}}, "en-US"},
        {"three-letter language", {{"LANG", "fil_PH.UTF-8"}}, "fil-PH"},
        {"modifier left out", {{"LANG", "ca_ES@valencia"}}, "ca-ES"},
        {"C", {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE"}}, "en-US"},
        {"POSIX", {{"LANG", "POSIX"}}, "en-US"},
        {"no territory", {{"LANG", "de"}}, "xx"},
        {"territory of three", {{"LANG", "de_DEU"}}, "xx"},
        {"letter case set right", {{"LANG", "DE_de.utf8"}}, "de-DE"},
        {"not letters in the language", {{"LANG", "d-e_DE"}}, "xx"},
        {"not letters in the territory", {{"LANG", "de_4_"}}, "xx"},
        {"a second separator", {{"LANG", "de__D"}}, "xx"},
        {"bytes beyond ASCII", {{"LANG", "d\xC3\xA4_DE"}}, "xx"},
    };
    for (const LocaleNameRow &row : rows) {
        SCOPED_TRACE(row.description);
        const auto getenv = [&row](const char *name) -> const char * {
            const auto it = row.variables.find(name);
            return it == row.variables.end() ? nullptr : it->second.c_str();
        };
        // Variables are asked in the order LC_ALL, LC_TIME, LANG. The C and POSIX locales count as
        // American English, while a malformed value gives "xx".
        EXPECT_EQ(platform::userLocaleNameFromEnvironment(getenv), row.name);
    }
}

} // namespace
