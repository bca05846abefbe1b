#include "plugins/pytest_plugin/pytest_plugin.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/pytest_plugin/pytest_report.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pytest_plugin::methods";

constexpr float kConfidence = 0.9f;

constinit const Lazy<KeywordTable> g_pytest_words{[] {
    return KeywordTable({{"pytest", "test session starts", "collected ", "short test summary info", "::test_"}},
                        KeywordCase::AsciiInsensitive);
}};

}  // namespace

std::type_index PytestPlugin::type_id() const { return typeid(PytestPlugin); }

std::pair<bool, float> PytestPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    return {g_pytest_words->contains_any(slice.text.view()), kConfidence};
}

PluginOutput PytestPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view input = slice.text.view();
    const CowText cleaned = strip_ansi_cow(input);
    std::string report = keep_error_signal(cleaned.view(), pytest_plugin::compact_pytest(cleaned.view(), ctx.dict_manager));
    return single_text_output(guard_no_inflation(input, std::move(report)), kPytestPluginName);
}

PluginOutput PytestPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string PytestPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return expand_with_dictionary(text, dictionary);
}

bool PytestPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora
