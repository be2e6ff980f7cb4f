#include "platform/langid.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform {

namespace {

struct LocaleLangId
{
    std::string_view locale; // "ll", "ll_CC", "ll@modifier" or "ll_CC@modifier"
    std::uint16_t langId;
};

// Windows language identifiers of the locales we recognise, sorted by name so that the lookup can use a
// binary search. An entry with the language alone carries the identifier Windows uses for that language
// when no region is named: its default sublanguage, except for Spanish (Spain, modern sort, as Windows
// reports it today rather than the traditional sort) and Chinese (Simplified, China). Portuguese without a
// region is Brazil, which is Windows' default sublanguage.
//
// Where the script matters the modifier picks it: glibc's sr_RS is Cyrillic and sr_RS@latin Latin,
// uz_UZ is Latin and uz_UZ@cyrillic Cyrillic, ca_ES@valencia is Valencian. "no" is Norwegian, which
// glibc treats as Bokmål; "iw" is the old code of Hebrew.
//
// Abkhazian (ab) is missing on purpose: Windows has no language identifier for it, so an Abkhazian
// locale ends up as English like any other unknown one.
// clang-format off
constexpr auto localeLangIds = std::to_array<LocaleLangId>({
    {"af", 1078}, {"af_ZA", 1078},
    {"ar", 1025}, {"ar_AE", 14337}, {"ar_BH", 15361}, {"ar_DZ", 5121}, {"ar_EG", 3073}, {"ar_IQ", 2049},
    {"ar_JO", 11265}, {"ar_KW", 13313}, {"ar_LB", 12289}, {"ar_LY", 4097}, {"ar_MA", 6145}, {"ar_OM", 8193},
    {"ar_QA", 16385}, {"ar_SA", 1025}, {"ar_SY", 10241}, {"ar_TN", 7169}, {"ar_YE", 9217},
    {"az", 1068}, {"az_AZ", 1068},
    {"be", 1059}, {"be_BY", 1059},
    {"bg", 1026}, {"bg_BG", 1026},
    {"bn", 1093}, {"bn_BD", 2117}, {"bn_IN", 1093},
    {"bs", 5146}, {"bs_BA", 5146},
    {"ca", 1027}, {"ca@valencia", 2051}, {"ca_ES", 1027}, {"ca_ES@valencia", 2051},
    {"cs", 1029}, {"cs_CZ", 1029},
    {"cy", 1106}, {"cy_GB", 1106},
    {"da", 1030}, {"da_DK", 1030},
    {"de", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"de_DE", 1031}, {"de_LI", 5127}, {"de_LU", 4103},
    {"el", 1032}, {"el_GR", 1032},
    {"en", 1033}, {"en_AU", 3081}, {"en_BZ", 10249}, {"en_CA", 4105}, {"en_GB", 2057}, {"en_HK", 15369},
    {"en_IE", 6153}, {"en_IN", 16393}, {"en_JM", 8201}, {"en_MY", 17417}, {"en_NZ", 5129}, {"en_PH", 13321},
    {"en_SG", 18441}, {"en_TT", 11273}, {"en_US", 1033}, {"en_ZA", 7177}, {"en_ZW", 12297},
    {"es", 3082}, {"es_AR", 11274}, {"es_BO", 16394}, {"es_CL", 13322}, {"es_CO", 9226}, {"es_CR", 5130},
    {"es_CU", 23562}, {"es_DO", 7178}, {"es_EC", 12298}, {"es_ES", 3082}, {"es_GT", 4106}, {"es_HN", 18442},
    {"es_MX", 2058}, {"es_NI", 19466}, {"es_PA", 6154}, {"es_PE", 10250}, {"es_PR", 20490}, {"es_PY", 15370},
    {"es_SV", 17418}, {"es_US", 21514}, {"es_UY", 14346}, {"es_VE", 8202},
    {"et", 1061}, {"et_EE", 1061},
    {"eu", 1069}, {"eu_ES", 1069},
    {"fa", 1065}, {"fa_IR", 1065},
    {"fi", 1035}, {"fi_FI", 1035},
    {"fil", 1124}, {"fil_PH", 1124},
    {"fr", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CD", 9228}, {"fr_CH", 4108}, {"fr_CI", 12300},
    {"fr_CM", 11276}, {"fr_FR", 1036}, {"fr_HT", 15372}, {"fr_LU", 5132}, {"fr_MA", 14348}, {"fr_MC", 6156},
    {"fr_ML", 13324}, {"fr_RE", 8204}, {"fr_SN", 10252},
    {"ga", 2108}, {"ga_IE", 2108},
    {"gl", 1110}, {"gl_ES", 1110},
    {"he", 1037}, {"he_IL", 1037},
    {"hi", 1081}, {"hi_IN", 1081},
    {"hr", 1050}, {"hr_BA", 4122}, {"hr_HR", 1050},
    {"hu", 1038}, {"hu_HU", 1038},
    {"hy", 1067}, {"hy_AM", 1067},
    {"id", 1057}, {"id_ID", 1057},
    {"is", 1039}, {"is_IS", 1039},
    {"it", 1040}, {"it_CH", 2064}, {"it_IT", 1040},
    {"iw", 1037}, {"iw_IL", 1037},
    {"ja", 1041}, {"ja_JP", 1041},
    {"ka", 1079}, {"ka_GE", 1079},
    {"kk", 1087}, {"kk_KZ", 1087},
    {"ko", 1042}, {"ko_KR", 1042},
    {"lt", 1063}, {"lt_LT", 1063},
    {"lv", 1062}, {"lv_LV", 1062},
    {"mk", 1071}, {"mk_MK", 1071},
    {"ms", 1086}, {"ms_MY", 1086},
    {"nb", 1044}, {"nb_NO", 1044},
    {"nl", 1043}, {"nl_BE", 2067}, {"nl_NL", 1043},
    {"nn", 2068}, {"nn_NO", 2068},
    {"no", 1044}, {"no_NO", 1044},
    {"pl", 1045}, {"pl_PL", 1045},
    {"pt", 1046}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"ro", 1048}, {"ro_MD", 2072}, {"ro_RO", 1048},
    {"ru", 1049}, {"ru_MD", 2073}, {"ru_RU", 1049},
    {"sk", 1051}, {"sk_SK", 1051},
    {"sl", 1060}, {"sl_SI", 1060},
    {"sq", 1052}, {"sq_AL", 1052},
    {"sr", 10266}, {"sr@latin", 9242}, {"sr_RS", 10266}, {"sr_RS@latin", 9242},
    {"sv", 1053}, {"sv_FI", 2077}, {"sv_SE", 1053},
    {"sw", 1089}, {"sw_KE", 1089},
    {"ta", 1097}, {"ta_IN", 1097},
    {"th", 1054}, {"th_TH", 1054},
    {"tr", 1055}, {"tr_TR", 1055},
    {"uk", 1058}, {"uk_UA", 1058},
    {"ur", 1056}, {"ur_PK", 1056},
    {"uz", 1091}, {"uz@cyrillic", 2115}, {"uz_UZ", 1091}, {"uz_UZ@cyrillic", 2115},
    {"vi", 1066}, {"vi_VN", 1066},
    {"zh", 2052}, {"zh_CN", 2052}, {"zh_HK", 3076}, {"zh_MO", 5124}, {"zh_SG", 4100}, {"zh_TW", 1028},
});
// clang-format on

static_assert(std::ranges::adjacent_find(localeLangIds, std::ranges::greater_equal{},
                                         &LocaleLangId::locale) == localeLangIds.end(),
              "the locale table must be sorted by name and free of duplicates");

std::string asciiLower(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string asciiUpper(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

const LocaleLangId *findLocale(std::string_view name)
{
    const auto it = std::ranges::lower_bound(localeLangIds, name, {}, &LocaleLangId::locale);
    return it != localeLangIds.end() && it->locale == name ? &*it : nullptr;
}

} // namespace

std::uint16_t windowsLangIdFromLocale(std::string_view posixLocale)
{
    // language[_territory][.codeset][@modifier]. Some systems write the territory after a hyphen
    // ("de-AT"), as Windows does, so both separators are accepted. The codeset never matters.
    std::string_view modifier;
    if (const auto at = posixLocale.find('@'); at != std::string_view::npos) {
        modifier = posixLocale.substr(at + 1);
        posixLocale = posixLocale.substr(0, at);
    }
    if (const auto dot = posixLocale.find('.'); dot != std::string_view::npos)
        posixLocale = posixLocale.substr(0, dot);
    std::string_view territory;
    if (const auto sep = posixLocale.find_first_of("_-"); sep != std::string_view::npos) {
        territory = posixLocale.substr(sep + 1);
        posixLocale = posixLocale.substr(0, sep);
    }

    // "C" and "POSIX" lower-case to "c" and "posix", which the table does not hold, so they are English
    // along with the empty and the unknown locales.
    const std::string language = asciiLower(posixLocale);
    if (language.empty())
        return EnglishUnitedStatesLangId;
    const std::string region = territory.empty() ? std::string() : "_" + asciiUpper(territory);
    const std::string variant = modifier.empty() ? std::string() : "@" + asciiLower(modifier);

    // Most specific first; a territory or modifier that Windows does not know falls back to the
    // language's own identifier.
    for (const std::string &candidate :
         {language + region + variant, language + region, language + variant, language}) {
        if (const LocaleLangId *entry = findLocale(candidate))
            return entry->langId;
    }
    return EnglishUnitedStatesLangId;
}

std::uint16_t windowsLangIdFromEnvironment(const std::function<const char *(const char *)> &getenv)
{
    const auto value = [&getenv](const char *name) {
        const char *text = getenv(name);
        return text ? std::string_view(text) : std::string_view();
    };

    // LANGUAGE is gettext's list of preferred languages, "pt_BR:pt:en"; its first entry is the user's
    // first choice. Empty entries (a leading colon) are skipped as gettext skips them. gettext also
    // ignores LANGUAGE while the locale is "C"; we take it whenever it is set, because its value is
    // the one explicit statement of the language the user wants to read.
    std::string_view languages = value("LANGUAGE");
    while (!languages.empty()) {
        const auto colon = languages.find(':');
        const std::string_view first = languages.substr(0, colon);
        if (!first.empty())
            return windowsLangIdFromLocale(first);
        if (colon == std::string_view::npos)
            break;
        languages.remove_prefix(colon + 1);
    }

    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string_view locale = value(name);
        if (!locale.empty())
            return windowsLangIdFromLocale(locale);
    }
    return EnglishUnitedStatesLangId;
}

std::string userLocaleNameFromEnvironment(const std::function<const char *(const char *)> &getenv)
{
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char *text = getenv(name);
        std::string value = text ? std::string(text) : std::string();
        if (value.empty())
            continue;
        value = value.substr(0, value.find_first_of(".@"));
        if (value == "C" || value == "POSIX")
            return "en-US";
        // Letters only, in the letter case of "de-DE" whatever the variable's: anything else in
        // the name would reach the request fields as it stands.
        const std::size_t sep = value.find('_');
        if ((sep == 2 || sep == 3) && value.size() == sep + 3) {
            const std::string language = asciiLower(value.substr(0, sep));
            const std::string country = asciiUpper(value.substr(sep + 1));
            const auto letters = [](std::string_view text, char first, char last) {
                return std::ranges::all_of(text, [=](char c) { return c >= first && c <= last; });
            };
            if (letters(language, 'a', 'z') && letters(country, 'A', 'Z'))
                return language + "-" + country;
        }
        return "xx";
    }
    return "en-US";
}

} // namespace platform
