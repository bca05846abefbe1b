// Message catalogue, interface language detection and placeholder filling.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/localized_message.hpp"
#include "core/messages/message_catalog.hpp"
#include "core/messages/ui_language.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The returned function holds its own copy of the table, so it stays usable after the argument is
// gone. An absent name yields nullopt while a name set to "" yields an empty string, and the
// detection cases depend on that difference.
EnvSource env_of(const Env& table) {
    return [table](std::string_view name) -> std::optional<std::string> {
        const auto it = table.find(name);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
}

// The loops over the catalogue run through this list, so a key that is in the catalogue but not
// here goes untested by them.
constexpr std::string_view kKeys[] = {
    "vcs_unknown_tool_whitelist",          "vcs_unknown_tool_signatures",
    "vcs_invalid_layer_config",            "vcs_no_valid_layer_config",
    "vcs_invalid_env_config",              "core_framework_config_loaded",
    "core_framework_config_load_failed",   "core_framework_config_summary_loaded",
    "core_framework_config_summary_failed",
};

std::size_t placeholders(std::string_view text) {
    std::size_t n = 0;
    // Resuming two characters further keeps matches apart: "{}{}" matches at 0 and 2, then the
    // search from 4 finds nothing and n is 2.
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++n;
    return n;
}

TEST(UiLanguage, DetectedFromTheFirstUsableVariable) {
    // Neither 0xFF nor 0xFE can occur in UTF-8, so this value is malformed from its first byte.
    const std::string invalid = "\xff\xfe";
    struct Case {
        Env env;
        UiLanguage expected;
    };
    // For Chinese the language alone is not enough: TW, HK, MO and Hant select Traditional,
    // whereas a bare "zh" and the fragments "zh-han" and "zh-t" stay Simplified. A tag that
    // matches no supported language, such as pt_BR, gives English.
    const Case cases[] = {
        {{}, UiLanguage::English},
        {{{"LANG", "de_DE.UTF-8"}}, UiLanguage::German},
        {{{"LANGUAGE", "zh_TW:en"}}, UiLanguage::ChineseTraditional},
        {{{"LANG", "zh_Hant_HK"}}, UiLanguage::ChineseTraditional},
        {{{"LANG", "ZH_HANT"}}, UiLanguage::ChineseTraditional},
        {{{"LANG", "zh-HK"}}, UiLanguage::ChineseTraditional},
        {{{"LANG", "zh_MO"}}, UiLanguage::ChineseTraditional},
        {{{"LANG", "zh_CN"}}, UiLanguage::ChineseSimplified},
        {{{"LANG", "zh_SG"}}, UiLanguage::ChineseSimplified},
        {{{"LANG", "zh"}}, UiLanguage::ChineseSimplified},
        {{{"LANG", "zh-han"}}, UiLanguage::ChineseSimplified},
        {{{"LANG", "zh-t"}}, UiLanguage::ChineseSimplified},
        {{{"LANG", "ar_EG.UTF-8"}}, UiLanguage::Arabic},
        {{{"LANG", "es_MX"}}, UiLanguage::Spanish},
        {{{"LANG", "fr"}}, UiLanguage::French},
        {{{"LANG", "ja_JP.eucJP"}}, UiLanguage::Japanese},
        {{{"LANG", "ko_KR"}}, UiLanguage::Korean},
        {{{"LANG", "RU"}}, UiLanguage::Russian},
        {{{"LANG", "pt_BR"}}, UiLanguage::English},
        {{{"LANG", "C"}}, UiLanguage::English},
        {{{"LANG", "POSIX"}}, UiLanguage::English},
        {{{"LANG", "C.UTF-8"}}, UiLanguage::English},
        {{{"LANG", "x"}}, UiLanguage::English},
        // Order of the variables.
        {{{"ORVANTE_LOCALE", "ja"}, {"LANGUAGE", "fr"}, {"LANG", "de"}}, UiLanguage::Japanese},
        {{{"LANGUAGE", "fr"}, {"LC_ALL", "es"}, {"LANG", "de"}}, UiLanguage::French},
        {{{"LC_ALL", "es"}, {"LC_MESSAGES", "ko"}}, UiLanguage::Spanish},
        {{{"LC_MESSAGES", "ko"}, {"LANG", "de"}}, UiLanguage::Korean},
        // A set but empty variable ends the search; the system adds nothing.
        {{{"ORVANTE_LOCALE", ""}, {"LANG", "fr_FR"}}, UiLanguage::English},
        {{{"LANGUAGE", ""}, {"LC_ALL", "de"}}, UiLanguage::English},
        // A value that is not UTF-8 counts as unset.
        {{{"ORVANTE_LOCALE", invalid}, {"LANG", "fr_FR"}}, UiLanguage::French},
        {{{"LANG", invalid}}, UiLanguage::English},
    };
    for (const Case& c : cases) {
        std::string desc;
        for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
        EXPECT_EQ(detect_ui_language(env_of(c.env)), c.expected) << desc;
    }
}

// Underscores become hyphens and letters lower case, but the encoding, the modifier and the rest
// of a colon list stay. Picking one language out of the tag is left to a later step.
TEST(UiLanguage, NormalisationLowersAsciiAndKeepsSuffixes) {
    EXPECT_EQ(normalize_locale_tag("zh_Hant_HK.UTF-8@Latn:EN"), "zh-hant-hk.utf-8@latn:en");
    EXPECT_EQ(normalize_locale_tag("ÉS_es"), "És-es");  // only ASCII letters change
}

// Arguments are filled in by position, so a translation with fewer placeholders than the English
// text would lose an argument, and one with more would show a bare "{}".
TEST(MessageCatalog, EveryLanguageHoldsTheNineKeysWithEnglishPlaceholders) {
    // The cast below needs the enumerators to be numbered from 0 without gaps up to
    // kUiLanguageCount.
    for (std::size_t lang = 0; lang < kUiLanguageCount; ++lang) {
        for (std::string_view key : kKeys) {
            const auto text = lookup_message(static_cast<UiLanguage>(lang), key);
            // ASSERT ends the test here, before the next statement would dereference an empty
            // optional.
            ASSERT_TRUE(text.has_value()) << "language " << lang << " key " << key;
            EXPECT_EQ(placeholders(*text), placeholders(*lookup_message(UiLanguage::English, key)))
                << "language " << lang << " key " << key;
        }
    }
}

TEST(MessageCatalog, TemplatesAreByteExact) {
    struct Case {
        UiLanguage language;
        std::string_view key;
        std::string_view text;
    };
    const Case cases[] = {
        {UiLanguage::English, "vcs_unknown_tool_whitelist",
         "[brevora:vcs] unknown VCS tool key in command_whitelists: {}"},
        {UiLanguage::English, "vcs_unknown_tool_signatures", "[brevora:vcs] unknown VCS tool key in signatures: {}"},
        {UiLanguage::English, "vcs_invalid_layer_config", "[brevora:vcs] invalid {} config {}: {}"},
        {UiLanguage::English, "vcs_no_valid_layer_config",
         "[brevora:vcs] no valid {} vcs_plugin config found; using previous defaults/overrides"},
        {UiLanguage::English, "vcs_invalid_env_config", "[brevora:vcs] invalid BREVORA_VCS_CONFIG: {}"},
        {UiLanguage::English, "core_framework_config_loaded", "Loaded config: {} ({})"},
        {UiLanguage::English, "core_framework_config_load_failed", "Failed to load config file {}: {}"},
        {UiLanguage::English, "core_framework_config_summary_loaded", "Loaded {} framework configs"},
        {UiLanguage::English, "core_framework_config_summary_failed",
         "Failed to load framework configs: {}, using empty config"},
        {UiLanguage::ChineseSimplified, "vcs_no_valid_layer_config",
         "[brevora:vcs] 未找到有效的 {} 层 vcs_plugin 配置；继续使用已有默认/覆盖"},
        {UiLanguage::ChineseSimplified, "core_framework_config_summary_failed", "加载框架配置失败：{}，使用空配置"},
        {UiLanguage::Arabic, "core_framework_config_loaded", "التكوين المحمل: {} ({})"},
        {UiLanguage::German, "core_framework_config_summary_loaded", "{}-Framework-Konfigurationen geladen"},
        {UiLanguage::Spanish, "vcs_invalid_layer_config", "[brevora:vcs] configuración {} no válida {}: {}"},
        {UiLanguage::French, "vcs_invalid_env_config", "[brevora:vcs] BREVORA_VCS_CONFIG invalide\u00a0: {}"},
        {UiLanguage::French, "vcs_no_valid_layer_config",
         "[brevora:vcs] aucune configuration {} vcs_plugin valide trouvée\u00a0; en utilisant les valeurs par "
         "défaut/remplacements précédents"},
        {UiLanguage::French, "core_framework_config_summary_loaded", "Configurations du framework {} chargées"},
        {UiLanguage::Japanese, "core_framework_config_load_failed", "構成ファイル {} のロードに失敗しました: {}"},
        {UiLanguage::Korean, "core_framework_config_loaded", "로드된 구성: {}({})"},
        {UiLanguage::Russian, "core_framework_config_load_failed", "Не удалось загрузить файл конфигурации {}: {}."},
        {UiLanguage::ChineseTraditional, "vcs_invalid_env_config", "[brevora:vcs] 無效 BREVORA_VCS_CONFIG：{}"},
        {UiLanguage::ChineseTraditional, "core_framework_config_load_failed", "無法載入設定檔 {}: {}"},
    };
    for (const Case& c : cases) {
        // Comparing optionals turns a missing key into a failed comparison, with no dereference of
        // an empty result.
        EXPECT_EQ(lookup_message(c.language, c.key), std::optional<std::string_view>(c.text)) << c.key;
    }
}

// An ordinary space would let a line break fall before the punctuation. U+00A0 is the two bytes C2
// A0 in UTF-8, so a search for a plain space followed by a colon or semicolon does not match it.
TEST(MessageCatalog, FrenchPunctuationKeepsItsNoBreakSpace) {
    for (std::string_view key : kKeys) {
        const std::string_view text = *lookup_message(UiLanguage::French, key);
        EXPECT_EQ(text.find(" :"), std::string_view::npos) << key;
        EXPECT_EQ(text.find(" ;"), std::string_view::npos) << key;
    }
}

// lookup_message reports a missing key as nullopt. message_template_in covers it up by trying
// English and finally returning the key itself, so its caller has some text to show even for an
// unknown key.
TEST(MessageCatalog, TemplateFallsBackToEnglishThenToTheKey) {
    EXPECT_EQ(message_template_in(UiLanguage::German, "core_framework_config_summary_loaded"),
              "{}-Framework-Konfigurationen geladen");
    EXPECT_EQ(message_template_in(static_cast<UiLanguage>(42), "core_framework_config_summary_loaded"),
              "Loaded {} framework configs");
    EXPECT_EQ(message_template_in(UiLanguage::Korean, "no_such_key"), "no_such_key");
    EXPECT_EQ(lookup_message(UiLanguage::Korean, "no_such_key"), std::nullopt);
    // The key as its own template holds no placeholder: the arguments vanish.
    EXPECT_EQ(localized_message("no_such_key", "dropped", 7u), "no_such_key");
}

TEST(MessageCatalog, ParsesOneObjectOfStringMembers) {
    const MessageCatalog catalog = parse_catalog_json("{\r\n    \"a\": \"x {}\",\r\n    \"b\": \"\\u00e9\",\r\n"
                                                      "    \"a\": \"later\"\r\n}\r\n \t");
    EXPECT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.at("a"), "later");
    EXPECT_EQ(catalog.at("b"), "\u00e9");
    EXPECT_TRUE(parse_catalog_json("{}").empty());

    // Refused are another top-level type, a member that is not a string, text or a second object
    // after the first, a byte order mark, and empty input.
    const std::string_view rejected[] = {"[]", "{\"a\": 1}", "{\"a\": null}", "{\"a\": \"x\"} x",
                                         "{\"a\": \"x\"}{}", "\xEF\xBB\xBF{}", ""};
    for (std::string_view text : rejected) {
        EXPECT_THROW(parse_catalog_json(text), JsonError) << text;
    }
}

TEST(LocalizedMessage, FillsPlaceholdersLeftToRight) {
    struct Case {
        std::string_view message_template;
        std::vector<std::string_view> args;
        std::string_view expected;
    };
    // Spare arguments are dropped and spare placeholders stay as written. In "{{}}" the pair at
    // index 1 is filled, so the outer braces survive as "{x}", while "{ }" holds a space and does
    // not match. An empty argument still uses up its placeholder, which is why "{}{}" with "" and
    // "x" gives "x".
    const Case cases[] = {
        {"Loaded {} framework configs", {"12"}, "Loaded 12 framework configs"},
        {"[brevora:vcs] invalid {} config {}: {}", {"repo", "config/vcs_plugin.json", "bad"},
         "[brevora:vcs] invalid repo config config/vcs_plugin.json: bad"},
        {"{} and {}", {"a"}, "a and {}"},
        {"{}", {"a", "b", "c"}, "a"},
        {"no placeholder", {"a"}, "no placeholder"},
        {"{}{}", {"", "x"}, "x"},
        {"{{}}", {"x"}, "{x}"},
        {"{ } {}", {"x"}, "{ } x"},
        // A placeholder brought in by an argument is text, not a place to fill.
        {"{} then {} then {}", {"a{}", "b", "c"}, "a{} then b then c"},
        {"{}: {}", {"{}", "{}"}, "{}: {}"},
    };
    for (const Case& c : cases) {
        std::vector<MessageArg> args(c.args.begin(), c.args.end());
        EXPECT_EQ(fill_placeholders(c.message_template, args), c.expected) << c.message_template;
    }
}

TEST(LocalizedMessage, ArgumentsBecomeText) {
    const std::string owned = "owned";
    // The largest 64-bit unsigned number must keep all 20 digits, which a signed or floating-point
    // conversion would change. In the last path the byte E9 is followed by a dot, which is not
    // valid UTF-8, so that byte alone is replaced.
    const MessageArg args[] = {
        MessageArg(std::string("moved")),  // a text the call takes over
        MessageArg(std::string_view(owned)),
        MessageArg(std::uint64_t{18446744073709551615u}),
        MessageArg(std::size_t{0}),
        MessageArg(std::filesystem::path("./config/frameworks") / "vue.json"),
        MessageArg(std::filesystem::path("./config/caf\xE9.json")),  // shown with U+FFFD
    };
    EXPECT_EQ(fill_placeholders("{}|{}|{}|{}|{}|{}", args),
              "moved|owned|18446744073709551615|0|./config/frameworks/vue.json|./config/caf\uFFFD.json");
}

// The interface language is fixed by the first message of a process, so these run in
// a fresh process each.
class LocalizedMessageDeathTest : public ::testing::Test {
protected:
    // In the "threadsafe" style the child runs the test binary anew. A child forked in the "fast"
    // style would inherit a language already fixed in the parent by an earlier localized_message
    // call.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The environment changes to French between the two calls, yet the second must still answer in
// German, because the first call made the choice for the whole process.
TEST_F(LocalizedMessageDeathTest, FirstMessageFixesTheLanguage) {
    // The child reports through its exit code, since expectations that fail in a child process are
    // not counted in the parent. std::_Exit leaves without running atexit handlers or static
    // destructors. The empty pattern accepts whatever the child writes to standard error.
    EXPECT_EXIT(
        {
            ::unsetenv("LANGUAGE");
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_MESSAGES");
            ::setenv("ORVANTE_LOCALE", "de_DE.UTF-8", 1);
            const bool german = localized_message("core_framework_config_summary_loaded", std::size_t{3}) ==
                                "3-Framework-Konfigurationen geladen";
            ::setenv("ORVANTE_LOCALE", "fr_FR", 1);
            const bool kept = localized_message("vcs_invalid_env_config", std::string("x")) ==
                              "[brevora:vcs] ungültig BREVORA_VCS_CONFIG: x";
            std::_Exit(german && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// LANG asks for French, but the empty ORVANTE_LOCALE is looked at first and ends the search.
TEST_F(LocalizedMessageDeathTest, EmptyLocaleVariableMeansEnglish) {
    EXPECT_EXIT(
        {
            ::setenv("ORVANTE_LOCALE", "", 1);
            ::setenv("LANG", "fr_FR.UTF-8", 1);
            const std::filesystem::path path = "./config/frameworks/vue.json";
            const bool english = localized_message("core_framework_config_loaded", std::string_view("vue"), path) ==
                                 "Loaded config: vue (./config/frameworks/vue.json)";
            std::_Exit(english ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ORVANTE_LOCALE has to be cleared because it would be looked at before LANGUAGE. The first tag of
// the colon list decides, not the "en" after it.
TEST_F(LocalizedMessageDeathTest, TraditionalChineseFromLanguageList) {
    EXPECT_EXIT(
        {
            ::unsetenv("ORVANTE_LOCALE");
            ::setenv("LANGUAGE", "zh_TW:en", 1);
            const bool chinese = localized_message("core_framework_config_summary_failed", "E_X") ==
                                 "無法載入框架配置：E_X，使用空配置";
            std::_Exit(chinese ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brevora
