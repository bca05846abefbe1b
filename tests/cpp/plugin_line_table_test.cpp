// Every registered plugin answers alike whether it reads a slice's lines from the slice's line
// table or searches for them: the same claim and the same compressed form, for every line end.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/line_table.hpp"
#include "fixtures.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

constexpr std::size_t kFixturesPerArea = 3;
constexpr std::size_t kTextBytes = 4096;

// The fixture's bytes up to its last line feed within kTextBytes (the whole of a shorter one).
std::string opening_of(const std::filesystem::path& file) {
    std::string text = testing_support::read_file_bytes(file);
    if (text.size() <= kTextBytes) return text;
    const std::size_t feed = text.rfind('\n', kTextBytes);
    return text.substr(0, feed == std::string::npos ? kTextBytes : feed + 1);
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out.append(to);
        at = found + from.size();
    }
}

// The text with its lines ended otherwise: with CR LF, with two carriage returns before each
// line feed, with a blank line after each line, without its final line end, with a lone carriage
// return where that was, with a carriage return between lines instead of every other line feed,
// and with terminal escapes around every line, which a plugin may take out before reading lines.
std::vector<std::string> line_end_forms(const std::string& text) {
    const std::string lf = replaced(text, "\r\n", "\n");
    std::string unended = lf;
    while (unended.ends_with('\n')) unended.pop_back();
    std::string mixed = lf;
    bool every_other = false;
    for (char& c : mixed) {
        if (c != '\n') continue;
        every_other = !every_other;
        if (every_other) c = '\r';
    }
    return {text, lf, replaced(lf, "\n", "\r\n"), replaced(lf, "\n", "\r\r\n"), replaced(lf, "\n", "\n\n"),
            unended, unended + "\r", mixed, "\x1b[1m" + replaced(lf, "\n", "\x1b[0m\n\x1b[1m")};
}

// A plugin's compressed form of a slice, its tokens' texts joined; none when it fails.
std::optional<std::string> compressed(const Plugin& plugin, const Slice& slice, const RedactionRules* redaction) {
    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    PluginCallContext ctx{&manager, dedup, arena, nullptr, redaction};
    try {
        std::string out;
        for (const Token& token : plugin.compress_in_arena(slice, ctx).tokens) out.append(token.text);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST(PluginLineTable, EveryPluginAnswersAlikeWithTheSlicesLineTableAndWithout) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    const RedactionRules* redaction = dispatcher.redaction_rules();
    std::size_t texts = 0;
    for (const auto& area : std::filesystem::directory_iterator(testing_support::test_data_dir())) {
        if (!area.is_directory()) continue;
        const std::vector<std::filesystem::path> files = testing_support::fixture_files(area.path().filename().string());
        for (std::size_t i = 0; i < std::min(files.size(), kFixturesPerArea); ++i) {
            for (const std::string& text : line_end_forms(opening_of(files[i]))) {
                ++texts;
                LineTableLease lease(text);
                const SliceFeatures features = TextSlicer::scan_features(text, nullptr);
                const Slice searched{CowText::borrowed(text), 1, 0, 1, 1, features, SliceType::Paragraph};
                const Slice tabled{CowText::borrowed(text), 1, 0, 1, 1, features, SliceType::Paragraph, &lease.table()};
                for (const auto& plugin : dispatcher.plugins()) {
                    const std::string where = files[i].string() + " " + testing::PrintToString(text.substr(0, 40)) +
                                              " " + std::string(plugin->name());
                    const std::pair<bool, float> claim = plugin->can_handle(searched);
                    ASSERT_EQ(plugin->can_handle(tabled), claim) << where;
                    if (!claim.first) continue;
                    ASSERT_EQ(compressed(*plugin, tabled, redaction), compressed(*plugin, searched, redaction)) << where;
                }
            }
        }
    }
    EXPECT_GT(texts, 0u);
}

}  // namespace
}  // namespace brevora
