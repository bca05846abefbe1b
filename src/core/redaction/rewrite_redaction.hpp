#pragma once
// A plugin that decodes escapes or lays a document out anew may write a secret that its input
// hid from the redaction rules ("pass\u0077ord"); what it writes is redacted before it leaves.

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

// Whether a text laid out anew from `input` (a document written back in a plugin's own layout, a
// summary of its records, its tags brought together) must be checked against the context's
// rules: there are rules, and they may find something in it (RedactionRules::may_change_relaid).
bool relaid_text_needs_check(const PluginCallContext& ctx, std::string_view input);

// `written` with the context's rules applied, when they change it; nothing when they do not
// or the context has no rules. Such a text stands as the plugin's output as it is: neither its
// input nor a form with dictionary references may take its place.
std::optional<std::string> redacted_rewrite(const PluginCallContext& ctx, std::string_view written);

}  // namespace brevora
