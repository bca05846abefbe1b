#pragma once
// The "maven" plugin: Maven console output with dependency downloads and Javadoc generation folded
// into counted lines, javac warnings and errors as "[JAVAC]" records, the Surefire section as
// "[JUNIT]" records, download addresses as dictionary references, dependency trees without their
// packaging types, no separator lines, and one "[MAVEN] BUILD ..." summary line at the end.
// Nothing it drops comes back: decompress is the default copy.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kMavenPluginName = "maven";
inline constexpr std::uint8_t kMavenPluginPriority = 210;

// Inputs shorter than this come back unchanged.
inline constexpr std::size_t kMavenMinimumInput = 200;

struct MavenOptions {
    bool fold_javadoc = true;    // runs of more than three Javadoc "Generating" lines become one line
    bool fold_downloads = true;  // download runs become one count, download lines "Downloading <url>"
};

class MavenPlugin final : public Plugin {
public:
    explicit MavenPlugin(MavenOptions options = {}) noexcept : options_(options) {}

    std::type_index type_id() const override;
    std::string_view name() const override { return kMavenPluginName; }
    std::uint8_t priority() const override { return kMavenPluginPriority; }
    // 0.5 for "[INFO] Building" or "from pom.xml", plus 0.6 for a Javadoc generation line, plus
    // 0.6 for a text that is one download line; a match above 0.3, the confidence capped at 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The words of the build header, the javadoc step and the download lines.
    ClaimLiterals claim_literals() const override;
    // One Text token: the compacted log, kept from growing, with an error line of the input
    // appended when the compaction dropped every error word.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;

private:
    MavenOptions options_;
};

// The compacted text of a Maven log (before the guard), with every line ending in "\n".
// `feeds`, when not empty, holds the offsets of all line feeds of `text` (a slice's line table).
std::string compact_maven_log(std::string_view text, MavenOptions options, DictionaryManager* manager,
                              std::span<const std::uint32_t> feeds = {});

}  // namespace brevora
