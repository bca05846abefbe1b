#include "plugins/vcs_hosting_plugin/hosting_detection.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Blank lines hold white space and line ends only, and every line end is white space, so the
// first non-blank line's content begins where the text's leading white space ends. Only that
// run and the prefix are read. `target` and `name` name the detector's span.
bool first_line_begins_with(std::string_view text, std::string_view prefix, std::string_view target,
                            std::string_view name) noexcept {
    const DiagSpan span{target, name, DiagLevel::Trace};
    return trim_start(text).starts_with(prefix);
}

}  // namespace

bool is_gh_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "gh ", "brevora::plugins::vcs_gh_plugin::methods", "is_gh_log_block");
}

bool is_glab_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "glab ", "brevora::plugins::vcs_glab_plugin::methods", "is_glab_log_block");
}

bool is_az_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "az ", "brevora::plugins::vcs_az_plugin::methods", "is_az_log_block");
}

bool is_bitbucket_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "bitbucket ", "brevora::plugins::vcs_bitbucket_plugin::methods",
                                  "is_bitbucket_log_block");
}

bool is_repo_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "repo ", "brevora::plugins::vcs_repo_plugin::methods", "is_repo_log_block");
}

bool is_gerrit_log_block(std::string_view text) noexcept {
    return first_line_begins_with(text, "gerrit ", "brevora::plugins::vcs_gerrit_plugin::methods",
                                  "is_gerrit_log_block");
}

}  // namespace brevora
