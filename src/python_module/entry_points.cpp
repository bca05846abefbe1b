#include "python_module/entry_points.hpp"

#include <utility>

#include "core/compression_pipeline/compression_output.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {

std::string compress_entry(std::string text) {
    CompressionPipeline pipeline(PipelineConfig{}, PluginList{});
    CompressionOutput output;
    try {
        output = pipeline.compress(text);
    } catch (const PipelineError& e) {
        throw BodyError(false, std::string("Compression error: ") + e.what());
    }
    return write_compression_output(output);
}

namespace {

// Interim restoring: joins the tokens and expands the references of DictRef tokens.
std::string join_tokens(const CompressionOutput& record) {
    const Dictionary& d = record.dictionary;
    const StringMap* maps[] = {&d.paths, &d.packages, &d.macros, &d.directories, &d.flags};
    std::string out;
    for (const Token& token : record.tokens) {
        if (token.kind != Token::Kind::DictRef) {
            out += token.text;
            continue;
        }
        const std::string& t = token.text;
        std::size_t i = 0;
        while (i < t.size()) {
            std::size_t j = i + 1;
            auto is_ref_char = [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            };
            if (t[i] == '$') {
                while (j < t.size() && is_ref_char(t[j])) ++j;
                std::string ref = t.substr(i, j - i);
                const std::string* value = nullptr;
                for (const StringMap* m : maps) {
                    auto it = m->find(ref);
                    if (it != m->end()) { value = &it->second; break; }
                }
                out += value != nullptr ? *value : ref;
            } else {
                out += t[i];
            }
            i = j;
        }
    }
    return out;
}

}  // namespace

std::string decompress_entry(std::string output_json) {
    CompressionOutput record;
    try {
        record = read_compression_output(output_json);
    } catch (const JsonError& e) {
        throw BodyError(true, std::string("Deserialize error: ") + e.what());
    }
    return join_tokens(record);
}

}  // namespace brevora
