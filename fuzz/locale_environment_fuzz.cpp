// The user's language and formats locale from the environment, whatever the variables hold. The
// input is the values of LANGUAGE, LC_ALL, LC_MESSAGES, LC_TIME and LANG, in that order, separated
// by zero bytes (a value cannot hold one); a value the input does not reach is not set.
//   - The language id is that of the first entry of LANGUAGE, else of the first of LC_ALL,
//     LC_MESSAGES and LANG that is set and not empty; English (United States) without one.
//   - An id does not depend on the letter case of the locale, nor on its codeset.
//   - The locale name is "xx" or "ll-CC" (the platform layer's promise); "en-US" without a formats
//     locale or for "C" and "POSIX", else the decisive value's language and territory; and it
//     does not depend on the codeset or modifier either.
#include "fuzzcheck.h"
#include "platform/langid.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char *, 5> Names = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"};

struct Environment
{
    std::array<std::optional<std::string>, Names.size()> values;

    const char *get(const char *name) const
    {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (std::string_view(Names[i]) == name)
                return values[i] ? values[i]->c_str() : nullptr;
        }
        return nullptr;
    }
    std::string value(const char *name) const
    {
        const char *text = get(name);
        return text ? text : "";
    }
    std::uint16_t langId() const
    {
        return platform::windowsLangIdFromEnvironment([this](const char *name) { return get(name); });
    }
    std::string localeName() const
    {
        return platform::userLocaleNameFromEnvironment([this](const char *name) { return get(name); });
    }
};

std::string flipCase(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string lowerCase(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// `locale` with a codeset: ".UTF-8" put where a codeset goes, unless it has one already.
std::string withCodeset(std::string locale)
{
    if (locale.find('.') != std::string::npos)
        return locale;
    return locale.insert(std::min(locale.find('@'), locale.size()), ".UTF-8");
}

// The first non-empty entry of LANGUAGE, or the first of the others that is set and not empty.
std::string decisiveLanguage(const Environment &environment)
{
    const std::string languages = environment.value("LANGUAGE");
    std::size_t start = 0;
    while (start <= languages.size()) {
        const std::size_t colon = std::min(languages.find(':', start), languages.size());
        if (colon > start)
            return languages.substr(start, colon - start);
        start = colon + 1;
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!environment.value(name).empty())
            return environment.value(name);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Environment environment;
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    for (std::size_t i = 0; i < Names.size() && start <= input.size(); ++i) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        environment.values[i] = input.substr(start, end - start);
        start = end + 1;
    }

    const std::uint16_t id = environment.langId();
    const std::string decisive = decisiveLanguage(environment);
    const std::uint16_t expected =
        decisive.empty() ? platform::EnglishUnitedStatesLangId : platform::windowsLangIdFromLocale(decisive);
    FUZZ_CHECK(id == expected);
    if (!decisive.empty()) {
        FUZZ_CHECK(platform::windowsLangIdFromLocale(flipCase(decisive)) == id);
        FUZZ_CHECK(platform::windowsLangIdFromLocale(withCodeset(decisive)) == id);
    }

    const std::string name = environment.localeName();
    std::string formats;
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        formats = environment.value(variable);
        if (!formats.empty())
            break;
    }
    // What the platform layer promises of every name: "xx", or a lower-case language of two or
    // three letters, "-", and an upper-case territory of two.
    if (name != "xx") {
        const std::size_t dash = name.find('-');
        FUZZ_CHECK((dash == 2 || dash == 3) && name.size() == dash + 3);
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (i != dash)
                FUZZ_CHECK(i < dash ? (name[i] >= 'a' && name[i] <= 'z')
                                    : (name[i] >= 'A' && name[i] <= 'Z'));
        }
    }
    if (formats.empty()) {
        FUZZ_CHECK(name == "en-US");
    } else {
        // Taken from the decisive value: its language and territory, whatever their letter case.
        const std::string base = formats.substr(0, formats.find_first_of(".@"));
        if (base == "C" || base == "POSIX")
            FUZZ_CHECK(name == "en-US");
        else if (name != "xx")
            FUZZ_CHECK(lowerCase(base) == lowerCase(name.substr(0, name.find('-'))) + "_" +
                                              lowerCase(name.substr(name.find('-') + 1)));
        // The codeset and the modifier never change the name.
        Environment other = environment;
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (other.values[i] && *other.values[i] == formats)
                other.values[i] = base + ".ISO-8859-1@euro";
        }
        FUZZ_CHECK(other.localeName() == name);
    }
    return 0;
}
