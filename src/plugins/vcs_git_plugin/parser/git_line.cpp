/*
 * Turns one GitLine record into its display text by visiting the variant with one overload for
 * each record kind. Author and Date records hold whole header lines that are normalised here, and
 * the hashes of Commit and CommitSummary are cut here, while Message, DiffStat, Text and RawLine
 * pass through unchanged.
 */
#include "plugins/vcs_git_plugin/parser/git_line.hpp"

#include <fmt/format.h>

#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::size_t kShortHashBytes = 10;

// std::visit needs an overload for every alternative of GitLine, so a new record kind does not
// compile until it has one here.
struct Renderer {
    std::string operator()(const gitline::Section& r) const { return fmt::format("[{}]", r.text); }
    std::string operator()(const gitline::Branch& r) const { return "BR:" + r.name; }
    std::string operator()(const gitline::Change& r) const {
        return r.marker ? fmt::format("{} {}", *r.marker, r.text) : r.text;
    }
    std::string operator()(const gitline::Status& r) const { return fmt::format("[{}] {}", r.label, r.text); }
    std::string operator()(const gitline::DiffHeader& r) const {
        return fmt::format("--- {}\n+++ {}", r.old_file, r.new_file);
    }
    std::string operator()(const gitline::Message& r) const { return r.text; }
    std::string operator()(const gitline::Author& r) const { return "OW:@" + extract_author_local(r.text); }
    std::string operator()(const gitline::Date& r) const { return "DT:" + normalize_git_datetime(r.text); }
    std::string operator()(const gitline::Commit& r) const { return fmt::format("CH:{}", short_commit_hash(r.hash)); }
    std::string operator()(const gitline::DiffStat& r) const { return r.text; }
    std::string operator()(const gitline::Text& r) const { return r.text; }
    std::string operator()(const gitline::RawLine& r) const { return r.text; }
    std::string operator()(const gitline::CommitSummary& r) const {
        // Author and date go in as stored, unlike those of the Author and Date records, so they
        // must already be in short form.
        return fmt::format("CH:{} OW:@{} DT:{} CM:{}", short_commit_hash(r.hash), r.author, r.date, trim(r.message));
    }
};

}  // namespace

std::string render_git_line(const GitLine& line) { return std::visit(Renderer{}, line); }

std::string_view short_commit_hash(std::string_view hash) noexcept { return prefix_floor(hash, kShortHashBytes); }

}  // namespace brevora
