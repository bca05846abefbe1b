#include "plugins/nodejs_plugin/nodejs_line_driver.hpp"

#include <array>
#include <cstddef>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/nodejs_plugin/package_install_compaction.hpp"
#include "plugins/nodejs_plugin/test_run_compaction.hpp"
#include "plugins/nodejs_plugin/tool_report_compaction.hpp"

namespace brevora::nodejs_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::nodejs_plugin::methods";

constexpr std::array<std::string_view, 3> kYarnStarts = {"yarn install", "[1/4] Resolving packages", "warning "};
constexpr std::array<std::string_view, 3> kVitestMarks = {"✓ ", "✗ ", "↓ "};

using Compactor = CompactorResult (*)(RemainingLines);

// The compactors in the order the driver tries them on a line.
enum Slot : std::size_t { kPnpm, kYarn, kNpm, kTsc, kEslint, kWebpack, kJest, kVitest, kSlotCount };

constexpr std::array<Compactor, kSlotCount> kCompactors = {
    compress_pnpm_install,  compress_yarn_install,   compress_npm_install, compress_tsc_output_v2,
    compress_eslint_output, compress_webpack_output, compress_jest_output, compress_vitest_output,
};

// What the driver does with a line, test by test.
enum class LineTest { Skip, Select, Drop };

// The current line as the tests read it.
struct CurrentLine {
    std::string_view raw;
    std::string_view start_trimmed;  // white space removed at the start
    std::string_view trimmed;        // at both ends
};

class LineDriver {
public:
    LineDriver(std::string_view text, std::span<const std::uint32_t> feeds) : lines_(split_lines(text, feeds)) {
        out_.reserve(text.size());
    }

    std::string run() {
        while (index_ < lines_.size()) step();
        return std::move(out_);
    }

private:
    // Runs the tests in order on the current line until one takes it; copies it when none does.
    void step() {
        const std::string_view raw = lines_[index_];
        const CurrentLine line{raw, trim_start(raw), trim(raw)};
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            switch (test(static_cast<Slot>(slot), line)) {
                case LineTest::Drop: ++index_; return;
                case LineTest::Select:
                    if (try_compactor(static_cast<Slot>(slot))) return;
                    break;
                case LineTest::Skip: break;
            }
        }
        out_.append(raw).append("\n");
        ++index_;
    }

    LineTest test(Slot slot, const CurrentLine& line) const {
        const std::string_view raw = line.raw;
        switch (slot) {
            case kPnpm: return select_if(is_pnpm_start(line.start_trimmed));
            case kYarn: return select_if(starts_with_any(line.start_trimmed, kYarnStarts));
            // A rarer part of a phrase is looked for first: a search stops at every place of its
            // first byte, and " ", "a" and "n" are common ones.
            case kNpm:
                return select_if((contains(raw, "WARN") && contains(raw, "npm WARN deprecated")) ||
                                 (contains(raw, "packages") && contains(raw, "added ") && contains(raw, " packages")));
            case kTsc:
                return select_if(contains(raw, "TS") &&
                                 (contains(raw, " - error TS") || contains(raw, " - warning TS")));
            case kEslint: return select_if(is_eslint_start(raw));
            case kWebpack: return select_if(raw.starts_with("asset ") || (contains(raw, "webpack ") && contains(raw, " compiled")));
            case kJest:
                if (line.trimmed.starts_with("FAIL") && contains(line.trimmed, "Tests failed")) return LineTest::Drop;
                return select_if(line.trimmed.starts_with("PASS ") || line.trimmed.starts_with("FAIL "));
            case kVitest:
                if (is_test_mark_line(raw)) return LineTest::Drop;
                return select_if(starts_with_any(line.start_trimmed, kVitestMarks));
            case kSlotCount: break;
        }
        return LineTest::Skip;
    }

    static LineTest select_if(bool selected) { return selected ? LineTest::Select : LineTest::Skip; }

    static bool is_pnpm_start(std::string_view start_trimmed) {
        return (!start_trimmed.starts_with("npm WARN") && contains(start_trimmed, "WARN") &&
                contains_ignore_ascii_case(start_trimmed, "deprecated")) ||
               start_trimmed.starts_with("Packages: ");
    }

    // A file line of a stylish report ('/src/app.js') followed by a problem line ('  3:7  error ...').
    bool is_eslint_start(std::string_view raw) const {
        return index_ + 1 < lines_.size() && is_eslint_report_start(raw, lines_[index_ + 1]);
    }

    // Runs the compactor of `slot` on the remaining lines; false when it declines. A compactor
    // that declined for a reason holding over the run it walked is not run again inside that run.
    bool try_compactor(Slot slot) {
        if (index_ < declined_until_[slot]) return false;
        const RemainingLines remaining(lines_.data() + index_, lines_.size() - index_);
        CompactorResult result = kCompactors[slot](remaining);
        if (!result.compaction) {
            declined_until_[slot] = index_ + result.declined_lines;
            return false;
        }
        out_ += result.compaction->text;
        index_ += result.compaction->consumed;
        return true;
    }

    std::vector<std::string_view> lines_;
    std::size_t index_ = 0;
    std::array<std::size_t, kSlotCount> declined_until_{};
    std::string out_;
};

}  // namespace

std::string apply_advanced_compression(std::string_view text, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "apply_advanced_compression", DiagLevel::Trace};
    return LineDriver(text, feeds).run();
}

}  // namespace brevora::nodejs_plugin
