#pragma once
// Which plugin rewrote which slice of a text: the default plugins, each wrapped so that its compress
// runs are recorded, driven through the compression pipeline as `compress` drives them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace brevora::testing_support {

// One slice that the pipeline cut (or the whole of a short input) and the plugin whose output it got.
struct SliceRun {
    std::string plugin;
    std::uint64_t first_line = 0;  // 1-based lines of the input that the slice covers
    std::uint64_t last_line = 0;
    std::size_t bytes = 0;
    // The output, after the plugins chained behind the chosen one, says something else than the
    // slice: more than line ends differ.
    bool rewritten = false;
    std::string first_line_text;  // the slice's first line, for messages
    bool envelope = false;  // an envelope taken off or a document peeled, the whole text given
};

// A text as it stands when only its line ends are set aside: "\r\n" read as "\n", and the line
// feeds at its end dropped.
inline std::string without_line_end_differences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Whether a plugin's output says something else than the text it was given: a token other than
// text, or text tokens that together read otherwise (a text cut into several tokens is not
// rewritten).
inline bool output_rewrites(std::string_view input, const PluginOutput& output) {
    std::string text;
    for (const Token& token : output.tokens) {
        if (token.kind != Token::Kind::Text) return true;
        text += token.text;
    }
    return text != input && without_line_end_differences(text) != without_line_end_differences(input);
}

// Collects the runs of one pipeline; the wrapped plugins of all its workers report here.
class RunRecorder {
public:
    void record(const Plugin& plugin, const Slice& slice, const PluginOutput& output) {
        const std::string_view text = slice.text.view();
        const bool rewritten = output_rewrites(text, output);
        const std::lock_guard lock(mutex_);
        // A chain runs on the chosen plugin's output, with slice id 0, on the same thread right after it.
        if (slice.id == 0) {
            const auto last = last_run_.find(std::this_thread::get_id());
            if (last != last_run_.end() && rewritten) runs_[last->second].rewritten = true;
            return;
        }
        last_run_[std::this_thread::get_id()] = runs_.size();
        runs_.push_back(SliceRun{std::string(plugin.name()), slice.start_line, slice.end_line, text.size(), rewritten,
                                 std::string(text.substr(0, text.find('\n')))});
    }

    // An envelope taken off (or a document peeled) before the slices are cut rewrites the text
    // as a plugin's compress does.
    void record_envelope(const Plugin& plugin, std::string_view text) {
        const std::lock_guard lock(mutex_);
        const auto last_line = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n') +
                                                          (text.ends_with('\n') ? 0 : 1));
        runs_.push_back(SliceRun{std::string(plugin.name()), 1, last_line, text.size(), true,
                                 std::string(text.substr(0, text.find('\n'))), true});
    }

    std::vector<SliceRun> runs() const {
        const std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SliceRun> runs_;
    std::map<std::thread::id, std::size_t> last_run_;
};

// A plugin that answers as the plugin it holds and reports each successful compress run, and
// each envelope it takes off or document it peels.
class RecordingPlugin final : public Plugin {
public:
    RecordingPlugin(std::shared_ptr<const Plugin> inner, RunRecorder& recorder)
        : inner_(std::move(inner)), recorder_(recorder) {}

    std::type_index type_id() const override { return inner_->type_id(); }
    std::string_view name() const override { return inner_->name(); }
    std::uint8_t priority() const override { return inner_->priority(); }
    std::pair<bool, float> can_handle(const Slice& slice) const override { return inner_->can_handle(slice); }
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override {
        PluginOutput output = inner_->compress(slice, ctx);
        recorder_.record(*inner_, slice, output);
        return output;
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        PluginOutput output = inner_->compress_in_arena(slice, ctx);
        recorder_.record(*inner_, slice, output);
        return output;
    }
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override {
        return inner_->decompress(text, dictionary);
    }
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override {
        return inner_->decompress_may_change(text, dictionary);
    }
    std::vector<std::string_view> chain_plugins() const override { return inner_->chain_plugins(); }
    std::string normalize(std::string_view text) const override { return inner_->normalize(text); }
    std::optional<std::string> unwrap_envelope(std::string_view text) const override {
        std::optional<std::string> unwrapped = inner_->unwrap_envelope(text);
        if (unwrapped) recorder_.record_envelope(*inner_, text);
        return unwrapped;
    }
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override {
        std::optional<std::pair<std::string, std::string>> peeled = inner_->peel_document(text);
        if (peeled) recorder_.record_envelope(*inner_, text);
        return peeled;
    }

private:
    std::shared_ptr<const Plugin> inner_;
    RunRecorder& recorder_;
};

// The default plugins, each but the privacy plugin wrapped (the dispatcher knows that one by its
// type and asks it first; it rewrites only secrets, which the fixtures do not hold).
inline PluginList recording_default_plugins(RunRecorder& recorder) {
    PluginList plugins = default_plugins();
    for (auto& plugin : plugins) {
        if (plugin->name() == kPrivacyPluginName) continue;
        plugin = std::make_unique<RecordingPlugin>(std::move(plugin), recorder);
    }
    return plugins;
}

// The slices of `text` and the plugin each went to, as `compress` with the default configuration cuts
// and dispatches them.
inline std::vector<SliceRun> route_text(std::string_view text) {
    RunRecorder recorder;
    CompressionPipeline pipeline(PipelineConfig{}, recording_default_plugins(recorder));
    pipeline.compress(text);
    return recorder.runs();
}

}  // namespace brevora::testing_support
