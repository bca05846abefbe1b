#include "plugins/shell_session_plugin/shell_session_plugin.hpp"

#include <algorithm>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/shell_session_plugin/parser/shell_session_parser.hpp"

namespace brevora {

namespace {

constexpr float kConfidence = 0.4f;
// A transcript with environment values to mask must not go to a plugin that would keep them.
constexpr float kMaskingConfidence = 1.0f;

// The marks whose first bytes are rare in other text come first: a text without them costs one
// byte search per mark, and one with a mark is mostly answered by the first searches.
constexpr std::string_view kPromptMarks[] = {"$ ", "# ", "> ", "~$", "PS ", "C:\\"};
const Lazy<LiteralMatcher> g_env_commands{
    [] { return LiteralMatcher({"env", "set", "export"}, LiteralMatcherOptions{{}, true}); }};

// Whether the transcript lists its environment and shows a value to mask. The words of the
// commands are looked for last: a line-by-line read of a text costs less than their search.
bool shows_env_value_to_mask(std::string_view text) {
    return contains(text, '=') && masks_env_values(text) && g_env_commands->is_match(text);
}

}  // namespace

std::type_index ShellSessionPlugin::type_id() const { return typeid(ShellSessionPlugin); }

std::pair<bool, float> ShellSessionPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    const auto holds = [text](std::string_view mark) { return contains(text, mark); };
    if (std::none_of(std::begin(kPromptMarks), std::end(kPromptMarks), holds)) return {false, kConfidence};
    return {true, shows_env_value_to_mask(text) ? kMaskingConfidence : kConfidence};
}

ClaimLiterals ShellSessionPlugin::claim_literals() const { return ClaimLiterals::any_of(kPromptMarks); }

PluginOutput ShellSessionPlugin::compress(const Slice& slice, PluginCallContext&) const {
    PluginOutput output;
    for (std::string& block : parse_shell_session(slice.text.view())) {
        output.tokens.push_back(Token::make_text(std::move(block)));
    }
    output.plugin_name = kShellSessionPluginName;
    return output;
}

PluginOutput ShellSessionPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::vector<std::string_view> ShellSessionPlugin::chain_plugins() const {
    return {"rust_go", "git_diff", "kubernetes_docker", "pytest", "nodejs", "terraform", "maven", "bazel"};
}

}  // namespace brevora
