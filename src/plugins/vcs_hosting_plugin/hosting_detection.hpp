#pragma once
// The first-line detectors of the code-hosting CLIs: whether a text is the echoed output of
// gh, glab, az, bitbucket, repo or gerrit. The VCS router asks them, in this order, for every
// text it is offered, so they stop at the first non-blank line and allocate nothing.

#include <string_view>

namespace brevora {

// True when the first line that is not blank (Unicode white space only), without its leading
// white space, begins with the program word and one blank: "gh pr list" and "\n  gh x" are gh
// output, "gh", "gh\tpr", "GH pr" and "$ gh pr" are not. Byte for byte; a byte-order mark is
// not white space.
bool is_gh_log_block(std::string_view text) noexcept;         // "gh "
bool is_glab_log_block(std::string_view text) noexcept;       // "glab "
bool is_az_log_block(std::string_view text) noexcept;         // "az "
bool is_bitbucket_log_block(std::string_view text) noexcept;  // "bitbucket "
bool is_repo_log_block(std::string_view text) noexcept;       // "repo "
bool is_gerrit_log_block(std::string_view text) noexcept;     // "gerrit "

}  // namespace brevora
