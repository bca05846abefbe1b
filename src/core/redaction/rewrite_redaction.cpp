/*
 * Tests a plugin's input against the context's rules and redacts the text written from it; a null
 * rule set turns both off.
 */
#include "core/redaction/rewrite_redaction.hpp"

#include "core/redaction/redaction_rules.hpp"

namespace brevora {

bool relaid_text_needs_check(const PluginCallContext& ctx, std::string_view input) {
    return ctx.redaction != nullptr && ctx.redaction->may_change_relaid(input);
}

std::optional<std::string> redacted_rewrite(const PluginCallContext& ctx, std::string_view written) {
    if (ctx.redaction == nullptr) return std::nullopt;
    CowText redacted = ctx.redaction->redact(written);
    // Owned storage alone does not prove a change, so the bytes are compared too.
    if (!redacted.is_owned() || redacted.view() == written) return std::nullopt;
    return std::move(redacted).into_string();
}

}  // namespace brevora
