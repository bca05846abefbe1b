/*
 * Replaces a line of VCS output with a summary from the first rule that gives one, or returns the
 * line as it was. The rule families are joined into one chain, built once on first use and indexed
 * by the first and last byte of a line. Summarizing asks that index for candidates, tries them in
 * chain order, and then discards the result if the line is itself an echoed command. Family order
 * and rule order therefore decide which summary wins.
 */
#include "plugins/vcs_plugin/vcs_command_summary.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/summary_rules/cvs_bazaar_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/fossil_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/git_darcs_command_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/git_merge_branch_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/hosting_cli_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/mercurial_local_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/mercurial_remote_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/perforce_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/reflog_result_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/revert_restore_lock_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/subversion_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/summary_chain.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

namespace brevora {

namespace {

// The families of the chain, in chain order; a new family is appended here.
constexpr VcsSummaryFamily kRuleFamilies[] = {
    {"git and darcs commands", git_darcs_command_rules},
    {"hosting commands and fields", hosting_cli_rules},
    {"reflog and hosting results", reflog_result_rules},
    {"perforce", perforce_rules},
    {"cvs and bazaar", cvs_bazaar_rules},
    {"fossil", fossil_rules},
    {"mercurial local", mercurial_local_rules},
    {"mercurial remote", mercurial_remote_rules},
    {"subversion", subversion_rules},
    {"git merge and branch", git_merge_branch_rules},
    {"revert, restore and lock", revert_restore_lock_rules},
};

// The chain with an index for speed: per first byte and per last byte of a line, the rules
// whose gates such a line passes, as bit sets over the chain positions. A line tries only the
// rules of its two sets and those gated on nothing, still in chain order.
class SummaryChain {
public:
    // Has to stay a multiple of 64, since RuleBits holds kMaxRules / 64 words: 256 gives 4.
    static constexpr std::size_t kMaxRules = 256;

    SummaryChain() {
        for (const VcsSummaryFamily& family : kRuleFamilies) {
            const std::span<const VcsSummaryRule> rules = family.rules();
            rules_.insert(rules_.end(), rules.begin(), rules.end());
        }
        // Checked before any bit is set, because a position of 256 or more would make add write
        // past the end of the bit set.
        if (rules_.size() > kMaxRules) throw std::logic_error("the summary chain holds more rules than its index");
        for (std::size_t position = 0; position < rules_.size(); ++position) {
            const SummaryRuleGate& gate = rules_[position].gate;
            if (gate.position == SummaryRuleGate::Position::Anywhere) {
                add(anywhere_, position);
                continue;
            }
            auto& table = gate.position == SummaryRuleGate::Position::FirstByte ? by_first_byte_ : by_last_byte_;
            for (unsigned byte = 0; byte < 256; ++byte) {
                // A rule is entered under every byte its gate contains, so one rule can appear in
                // many of the 256 sets.
                if (gate.bytes.contains(static_cast<unsigned char>(byte))) add(table[byte], position);
            }
        }
    }

    std::span<const VcsSummaryRule> rules() const noexcept { return rules_; }

    std::optional<std::string> summarize(std::string_view line) const {
        // An empty line has no first or last byte, so only the ungated rules are tried on it.
        RuleBits candidates = anywhere_;
        if (!line.empty()) {
            const RuleBits& first = by_first_byte_[static_cast<unsigned char>(line.front())];
            const RuleBits& last = by_last_byte_[static_cast<unsigned char>(line.back())];
            // A union, not an intersection: a rule is gated on one end of the line only, so
            // passing at that end is enough.
            for (std::size_t word = 0; word < candidates.size(); ++word) candidates[word] |= first[word] | last[word];
        }
        for (std::size_t word = 0; word < candidates.size(); ++word) {
            // bits &= bits - 1 clears the lowest set bit, so positions come up in ascending order,
            // which is chain order. Bit 3 of word 1 is position 1 * 64 + 3 = 67.
            for (std::uint64_t bits = candidates[word]; bits != 0; bits &= bits - 1) {
                const std::size_t position = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                if (std::optional<std::string> summary = rules_[position](line)) return summary;
            }
        }
        return std::nullopt;
    }

private:
    using RuleBits = std::array<std::uint64_t, kMaxRules / 64>;

    static void add(RuleBits& bits, std::size_t position) { bits[position / 64] |= std::uint64_t{1} << (position % 64); }

    std::vector<VcsSummaryRule> rules_;
    RuleBits anywhere_{};
    std::array<RuleBits, 256> by_first_byte_{};
    std::array<RuleBits, 256> by_last_byte_{};
};

// The local static is built on the first call, safely across threads, and lives on to program
// exit, so spans from vcs_summary_chain stay valid.
const SummaryChain& summary_chain() {
    static const SummaryChain chain;
    return chain;
}

}  // namespace

std::span<const VcsSummaryFamily> vcs_summary_families() noexcept { return kRuleFamilies; }

std::span<const VcsSummaryRule> vcs_summary_chain() { return summary_chain().rules(); }

bool is_echoed_vcs_command(std::string_view line) {
    if (!detect_vcs_tool_from_command_line(line)) return false;
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    // A line with fewer than two words has nothing more to check and counts as echoed once the
    // detector has accepted it.
    if (word == words.end() || ++word == words.end()) return true;
    // A second word ending in a colon marks a message, not a command: "git merge: done" is not an
    // echo, "git merge main" is.
    return !(*word).ends_with(':');
}

std::string summarize_vcs_command(std::string_view line) {
    // The echoed-command guard comes first in effect; asking it only of lines a rule takes
    // gives the same result and spares the command-line detector on every other line.
    std::optional<std::string> summary = summary_chain().summarize(line);
    // Without a summary the detector is never asked, and in both cases the caller gets a copy of
    // the whole line.
    if (!summary || is_echoed_vcs_command(line)) return std::string(line);
    return std::move(*summary);
}

// Compares sizes in bytes and needs the candidate to be strictly shorter: a candidate of 10 bytes
// for a line of 10 bytes gives the line back.
std::string shorter_or_input(std::string_view line, std::string candidate) {
    if (candidate.size() < line.size()) return candidate;
    return std::string(line);
}

}  // namespace brevora
