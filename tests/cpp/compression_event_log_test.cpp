#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_event_log.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::CurrentDirGuard;
using testing_support::EventRecorder;
using testing_support::RecordedEvent;
using testing_support::TempDir;

constexpr std::string_view kPipelineTarget = "brevora::core::compression_pipeline::methods";

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CompressionOutput compress_logged(std::string_view text, const std::filesystem::path& log,
                                  EventAttribution attribution = {}) {
    PipelineConfig config;
    config.event_log_path = log;
    config.attribution = std::move(attribution);
    CompressionPipeline pipeline(std::move(config), default_plugins());
    return pipeline.compress(text);
}

// The one record in `log`, parsed.
JsonValue only_record(const std::filesystem::path& log) {
    const std::vector<std::string> lines = read_lines(log);
    EXPECT_EQ(lines.size(), 1u);
    return JsonValue::parse(lines.empty() ? "null" : lines[0]);
}

const JsonValue& member(const JsonValue& object, std::string_view key) {
    static const JsonValue missing;
    const auto& members = object.as_object();
    const auto it = members.find(key);
    EXPECT_NE(it, members.end()) << key;
    return it == members.end() ? missing : it->second;
}

TEST(CompressionEventLog, RecordsOneCompressionPerLineWithItsKeysInOrder) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    const std::filesystem::path log = dir.path() / "logs" / "nested" / "events.jsonl";
    const std::string text = "src/app/main.c:4:2: error: expected ';' before '}' token\n";
    const CompressionOutput first = compress_logged(text, log);
    compress_logged("second input\n", log);
    const std::vector<std::string> lines = read_lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(
        "{\"schema_version\":4,\"event\":\"compression\",\"source_kind\":\"text\",\"source_path_redacted\":null,"
        "\"input_bytes\":57,\"input_redacted\":\"src/app/main.c:4:2: error: expected ';' before '}' token\\n\","
        "\"compressed_tokens\":["));
    std::size_t at = 0;
    for (std::string_view key : {"\"compression_metadata\":{", "\"attribution\":{", "\"plugin_chain\":[",
                                 "\"plugin_chain_fingerprint\":\"md5:", "\"plugin_effects\":[",
                                 "\"plugin_fallback\":{", "\"ansi_strip_bytes_removed\":", "\"coverage\":"}) {
        const std::size_t next = lines[0].find(key, at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
    EXPECT_TRUE(lines[0].ends_with("}"));
    EXPECT_NE(lines[1].find("\"input_redacted\":\"second input\\n\""), std::string::npos);

    const JsonValue record = JsonValue::parse(lines[0]);
    const JsonValue& chain = member(record, "plugin_chain");
    EXPECT_EQ(chain.as_array().size(), default_plugins().size());
    std::vector<PluginChainEntry> entries;
    for (const auto& plugin : default_plugins()) entries.push_back({std::string(plugin->name()), plugin->priority()});
    EXPECT_EQ(member(record, "plugin_chain_fingerprint").as_string(), md5_fingerprint(plugin_chain_text(entries)));
    const JsonValue& metadata = member(record, "compression_metadata");
    EXPECT_EQ(metadata.as_object().count("source_encoding"), 0u);
    EXPECT_EQ(member(metadata, "compressed_size").as_u64(), first.metadata.compressed_size);
    EXPECT_EQ(member(metadata, "original_size").as_u64(), text.size());
    EXPECT_FALSE(member(record, "plugin_effects").as_array().empty());
}

TEST(CompressionEventLog, EdgeCasesOfTheFigures) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    struct Case {
        std::string input;
        std::uint64_t original_tokens;
        float coverage;
    };
    const Case cases[] = {{"", 0, 0.0f}, {"abc", 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::filesystem::path log = dir.path() / ("figures" + std::to_string(c.input.size()));
        compress_logged(c.input, log);
        const JsonValue record = only_record(log);
        EXPECT_EQ(member(record, "input_bytes").as_u64(), c.input.size());
        const JsonValue& metadata = member(record, "compression_metadata");
        EXPECT_EQ(member(metadata, "original_tokens").as_u64(), c.original_tokens);
        EXPECT_EQ(member(metadata, "token_ratio").as_f64(), 1.0);
        if (c.input.empty()) EXPECT_EQ(member(metadata, "compression_ratio").as_f64(), 1.0);
        EXPECT_EQ(member(record, "coverage").as_f64(), c.coverage);
    }
    // Coverage counts the changed inputs of plugins other than generic_text, up to the input.
    struct CoverageCase {
        std::vector<PluginEffect> effects;
        float coverage;
    };
    const CoverageCase coverage_cases[] = {
        {{}, 0.0f},
        {{{"generic_text", 160, 1, 50, 10, true}}, 0.0f},
        {{{"smart_path", 250, 1, 50, 50, false}}, 0.0f},
        {{{"smart_path", 250, 1, 60, 10, true}, {"noise_filter", 200, 1, 60, 1, true}}, 1.0f},
        {{{"smart_path", 250, 1, 25, 10, true}, {"generic_text", 160, 1, 75, 1, true}}, 0.25f},
    };
    for (const CoverageCase& c : coverage_cases) EXPECT_EQ(event_coverage(c.effects, 100), c.coverage);
    EXPECT_EQ(event_coverage({{"smart_path", 250, 1, 60, 10, true}}, 0), 0.0f);
    EXPECT_EQ(md5_fingerprint(plugin_chain_text({})), "md5:d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(plugin_chain_text({{"gcc_log", 150}, {"json", 146}}), "gcc_log@150|json@146");
}

TEST(CompressionEventLog, AttributionIsRedactedAndTheProviderOnlyFingerprinted) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    const std::filesystem::path none_log = dir.path() / "none.jsonl";
    compress_logged("text\n", none_log);
    const JsonValue none = member(only_record(none_log), "attribution");
    ASSERT_EQ(none.as_object().size(), 10u);
    for (const auto& [key, value] : none.as_object()) EXPECT_TRUE(value.is_null()) << key;

    EventAttribution attribution;
    attribution.client_app = "cli token=fake-abc123";
    attribution.provider_id_hash = "provider-fake-42";
    attribution.reviewer_model_id = "reviewer";
    const std::filesystem::path log = dir.path() / "some.jsonl";
    compress_logged("text\n", log, attribution);
    const std::string line = read_lines(log).at(0);
    EXPECT_EQ(line.find("provider-fake-42"), std::string::npos);
    const JsonValue some = member(JsonValue::parse(line), "attribution");
    EXPECT_EQ(member(some, "client_app").as_string(), "cli token=[SEC]");
    EXPECT_EQ(member(some, "provider_id_hash").as_string(), md5_fingerprint("provider-fake-42"));
    EXPECT_EQ(member(some, "reviewer_model_id").as_string(), "reviewer");
    EXPECT_TRUE(member(some, "gateway_kind").is_null());
    EXPECT_TRUE(line.find(",\"attribution\":{\"client_app\":") != std::string::npos);
}

TEST(CompressionEventLog, ABearerTokenIsRecordedOnlyAsItsMarker) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    const std::string token = "eyJhbGciOiJub25lIn0.eyJzdWIiOiJmYWtlIn0.ZmFrZXNpZ25hdHVyZQ";
    const std::filesystem::path log = dir.path() / "events.jsonl";
    const CompressionOutput output =
        compress_logged("GET /api HTTP/1.1\nAuthorization: Bearer " + token + "\nAccept: */*\n", log);
    const std::string line = read_lines(log).at(0);
    EXPECT_EQ(line.find(token), std::string::npos);
    const JsonValue record = JsonValue::parse(line);
    EXPECT_NE(member(record, "input_redacted").as_string().find("Authorization: Bearer [BEARER]"), std::string::npos);
    EXPECT_NE(to_json(member(record, "compressed_tokens")).find("Authorization: Bearer [BEARER]"),
              std::string::npos);
    EXPECT_EQ(write_compression_output(output).find(token), std::string::npos);
}

TEST(CompressionEventLog, SecretsFoundThroughFoldedNamesJsonHeadersAndCutKeysAreRecordedAsMarkers) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    const std::filesystem::path log = dir.path() / "events.jsonl";
    struct Case {
        std::string input;
        std::string_view redacted;  // in the recorded input
    };
    const Case cases[] = {
        {"pa\u017F\u017Fword: hunter2value\n", "pa\u017F\u017Fword: [SEC]"},
        {"{\"Authorization\": \"Bearer hunter2value\"}", "\"Authorization\": \"Bearer [BEARER]\""},
        {"-----BEGIN RSA PRIVATE KEY-----\nhunter2value\n", "[PK]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(log);
        compress_logged(c.input, log);
        const std::string line = read_lines(log).at(0);
        EXPECT_EQ(line.find("hunter2value"), std::string::npos);
        EXPECT_NE(member(JsonValue::parse(line), "input_redacted").as_string().find(c.redacted), std::string::npos);
    }
    // A secret behind JSON escapes is recorded as the privacy plugin wrote it: the value a marker,
    // the name as escaped.
    std::filesystem::remove(log);
    compress_logged("{\"pass\\u0077ord\": \"hunter2value\"}", log);
    const JsonValue record = JsonValue::parse(read_lines(log).at(0));
    EXPECT_EQ(to_json(member(record, "compressed_tokens")), "[{\"Text\":\"{\\\"pass\\\\u0077ord\\\": \\\"[SEC]\\\"}\"}]");
}

TEST(CompressionEventLog, TheRecordIsValidUtf8WhateverBytesTheCallerHandsIn) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    // Through the pipeline: the input is recorded with its stray bytes as U+FFFD.
    const std::filesystem::path log = dir.path() / "events.jsonl";
    EventAttribution attribution;
    attribution.client_app = "app\xC3";
    const std::string input = "bad \xFF\xFE bytes\n";
    compress_logged(input, log, attribution);
    const std::string line = read_lines(log).at(0);
    EXPECT_TRUE(is_valid_utf8(line));
    const JsonValue record = JsonValue::parse(line);
    EXPECT_EQ(member(record, "input_redacted").as_string(), "bad \uFFFD\uFFFD bytes\n");
    EXPECT_EQ(member(record, "input_bytes").as_u64(), input.size());
    EXPECT_EQ(member(member(record, "attribution"), "client_app").as_string(), "app\uFFFD");
    // Tokens of a caller's own output are read back as valid text too.
    const PrivacyPlugin privacy;
    CompressionOutput output;
    output.tokens.push_back(Token::make_text("ok\xFF"));
    std::string failure;
    const std::optional<std::string> direct =
        compression_event_record(privacy.rules(), std::nullopt, input, output, {}, {}, failure);
    ASSERT_TRUE(direct.has_value()) << failure;
    EXPECT_TRUE(is_valid_utf8(*direct));
    EXPECT_NE(direct->find("ok\uFFFD"), std::string::npos);
}

TEST(CompressionEventLog, AFailedWriteKeepsTheOutputAndWarns) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    EventRecorder events(DiagLevel::Warn);
    const std::filesystem::path directory = dir.mkdir("a_directory");
    const std::string text = "plain text that compresses\n";
    const CompressionOutput logged = compress_logged(text, directory);
    CompressionPipeline plain(PipelineConfig{}, default_plugins());
    EXPECT_EQ(logged.tokens, plain.compress(text).tokens);
    std::vector<RecordedEvent> warnings;
    for (const RecordedEvent& e : events.events()) {
        if (e.target == kPipelineTarget) warnings.push_back(e);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "E_PIPELINE_IO:Is a directory (os error 21)");
    // A parent that is a file cannot become a directory.
    dir.write("plain_file", "x");
    EXPECT_TRUE(append_event_record(dir.path() / "plain_file" / "events.jsonl", "{}\n").has_value());
}

TEST(CompressionEventLog, ARedactionThatBreaksTheTokensWritesNoRecord) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    dir.write(".brevora-redact.toml", "\"\n");
    EventRecorder events(DiagLevel::Warn);
    const std::filesystem::path log = dir.path() / "events.jsonl";
    const CompressionOutput output = compress_logged("say \"hello\"\n", log);
    EXPECT_FALSE(output.tokens.empty());
    EXPECT_FALSE(std::filesystem::exists(log));
    bool warned = false;
    for (const RecordedEvent& e : events.events()) {
        warned = warned || (e.target == kPipelineTarget && e.message.starts_with("E_PIPELINE_IO:"));
    }
    EXPECT_TRUE(warned);
}

TEST(CompressionEventLog, NoPathWritesNothing) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    pipeline.compress("some text\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CompressionEventLog, ASourcePathIsRecordedRedacted) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    const PrivacyPlugin privacy;
    std::string failure;
    const std::optional<std::string> record = compression_event_record(
        privacy.rules(), std::filesystem::path("/logs/run-password=fake1/out.txt"), "x", CompressionOutput{}, {}, {}, failure);
    ASSERT_TRUE(record.has_value());
    const JsonValue parsed = JsonValue::parse(*record);
    EXPECT_EQ(member(parsed, "source_kind").as_string(), "file");
    EXPECT_EQ(member(parsed, "source_path_redacted").as_string(), "/logs/run-password=[SEC]");
    EXPECT_TRUE(record->ends_with("}\n"));
}

}  // namespace
}  // namespace brevora
