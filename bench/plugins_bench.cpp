// What each registered plugin costs on the slices the pipeline cuts: per log kind, the milliseconds
// per MB of unwrapping envelopes, and per plugin the nanoseconds of can_handle per slice and the
// MB/s of compress on the slices it claims; then the
// cost per slice of all can_handle calls together on a 2 KB paragraph of compiler output, 2 KB of
// prose and a 64 KB paragraph, and of the claims the dispatcher makes after its one keyword pass;
// and how the keyword pass grows from 1 MB to 10 MB of one keyword repeated.
//
// Then, for the document plugins and the web log plugin, the MB/s of compress on one whole JSON,
// YAML and JUnit XML document and nginx access log of N MB and of 2N MB, how much longer the
// larger one takes, and the peak memory of each call against its input.
//
// Run: plugins_bench [--mb N] [--log NAME] [--plugin NAME] [--file PATH]
//   --mb N       size of each log in MB (default 2; the figures recorded for the plugins use 10)
//   --log NAME   only the log kind NAME of kLogKinds; --plugin NAME only that plugin
//   --file PATH  a log file of your own, taken as it is, instead of the log kinds
// To add a log kind, add one row to kLogKinds: a name and a maker of a log of about N bytes,
// generated here or repeated from the fixtures of tests/data/<area>/ with fixture_log.
// Lines reach the slicer as in the pipeline (paragraph mode, separators omitted, CRLF kept) and
// escapes are stripped, each slice's line feeds found once in its line table and the redaction
// rules handed to the plugins as the dispatcher does; block de-duplication is off, so every line
// counts.

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/cpp/fixtures.hpp"
#include "core/block_dedup/local_block_dedup.hpp"
#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/line_table.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/plugin_registry.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1e6;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Logs ---------------------------------------------------------------------------------------

// Line `i` of a C/C++ build: make and ninja progress, compiler commands, diagnostics with their
// source excerpts, linker errors and a CTest summary.
std::string compiler_line(unsigned i) {
    const unsigned n = i / 13;
    switch (i % 13) {
        case 0: return fmt::format("make[2]: Entering directory '/home/dev/project/build/src/module{}'", n % 40);
        case 1: return fmt::format("[ {:2}%] Building CXX object src/module{}/CMakeFiles/m.dir/file{}.cpp.o", n % 100, n % 40, n);
        case 2:
            return fmt::format("/usr/bin/c++ -DNDEBUG -I/home/dev/project/include -O2 -Wall -Wextra -std=c++20 -o "
                               "CMakeFiles/m.dir/file{0}.cpp.o -c /home/dev/project/src/module{1}/file{0}.cpp",
                               n, n % 40);
        case 3: return fmt::format("/home/dev/project/src/module{}/file{}.cpp: In function 'int run(int)':", n % 40, n);
        case 4:
            return fmt::format("/home/dev/project/src/module{}/file{}.cpp:{}:13: warning: unused variable 'tmp' "
                               "[-Wunused-variable]", n % 40, n, 10 + n % 300);
        case 5: return fmt::format("  {:3} |     int tmp = compute({});", 10 + n % 300, n % 7);
        case 6: return "      |         ^~~";
        case 7:
            return fmt::format("/home/dev/project/include/api/types{}.h:{}:5: note: declared here", n % 9, 20 + n % 50);
        case 8: return fmt::format("[{}/{}] Linking CXX static library src/module{}/libm{}.a", n % 500, 500, n % 40, n % 40);
        case 9:
            return fmt::format("/usr/bin/ld: CMakeFiles/app.dir/main.cpp.o: in function `main': undefined reference to "
                               "`module{}::start()'", n % 40);
        case 10: return "collect2: error: ld returned 1 exit status";
        case 11: return fmt::format("{:2}/40 Test #{}: unit_{} ......................   Passed    0.{:02} sec", n % 40 + 1, n % 40 + 1, n % 40, n % 100);
        default: return fmt::format("make[2]: Leaving directory '/home/dev/project/build/src/module{}'", n % 40);
    }
}

// Compiler output lines up to about `bytes`; a blank line every `paragraph` lines (0: none).
std::string compiler_output(std::size_t bytes, unsigned paragraph) {
    std::string text;
    text.reserve(bytes + 256);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        text += compiler_line(i);
        text += '\n';
        if (paragraph != 0 && i % paragraph == paragraph - 1) text += '\n';
    }
    return text;
}

std::string build_log(std::size_t bytes) { return compiler_output(bytes, 30); }

// Plain English text in lines of about 72 bytes, a blank line every eight lines (0: none).
std::string prose(std::size_t bytes, unsigned paragraph) {
    static const char* const kSentences[] = {
        "The committee met on Tuesday to review the draft of the annual report.",
        "Several members asked for more detail on how the budget had been spent.",
        "After a short break the discussion turned to the plans for next year,",
        "and the chair suggested that each group write a page on its own goals.",
        "Nobody objected, although a few people thought the deadline too close.",
        "The minutes will be sent round by the end of the week for comments.",
        "In the meantime the library will stay open late on Thursday evenings.",
        "Visitors are welcome to bring their own books to the reading room.",
    };
    std::string text;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        text += kSentences[i % std::size(kSentences)];
        text += '\n';
        if (paragraph != 0 && i % paragraph == paragraph - 1) text += '\n';
    }
    return text;
}

std::string prose_log(std::size_t bytes) { return prose(bytes, 8); }

// The fixtures of tests/data/<area>/, one after the other with a blank line between them,
// repeated until the log holds about `bytes`.
std::string fixture_log(std::string_view area, std::size_t bytes) {
    std::string once;
    for (const std::filesystem::path& file : testing_support::fixture_files(area)) {
        std::string fixture = testing_support::read_file_bytes(file);
        if (!fixture.empty() && fixture.back() != '\n') fixture += '\n';
        once += fixture + "\n";
    }
    if (once.empty()) throw std::runtime_error(fmt::format("no fixtures in tests/data/{}", area));
    std::string log;
    log.reserve(bytes + once.size());
    while (log.size() < bytes) log += once;
    return log;
}

// The named fixtures (paths under tests/data), one after the other with a blank line between
// them, repeated until the log holds about `bytes`.
std::string fixtures_log(std::initializer_list<const char*> files, std::size_t bytes) {
    std::string once;
    for (const char* file : files) once += testing_support::read_fixture(file) + "\n";
    std::string log;
    log.reserve(bytes + once.size());
    while (log.size() < bytes) log += once;
    return log;
}

// A build log with an obviously fake credential on every hundredth line.
std::string secrets_log(std::size_t bytes) {
    static const char* const kFakeSecrets[] = {
        "export GITHUB_TOKEN=ghp_FAKEfake0000FAKEfake1111FAKEfake2222",
        "DATABASE_URL=postgres://builder:fakepass@db.example.test/app",
        "curl -H 'Authorization: Bearer eyJhbGciOiJub25lIn0.eyJzdWIiOiJmYWtlIn0.ZmFrZXNpZ25hdHVyZQ'",
        "aws_access_key_id = AKIAFAKEFAKEFAKE0000",
    };
    std::string text;
    text.reserve(bytes + 256);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        text += i % 100 == 99 ? std::string(kFakeSecrets[(i / 100) % std::size(kFakeSecrets)]) : compiler_line(i);
        text += '\n';
        if (i % 30 == 29) text += '\n';
    }
    return text;
}

// A PostgreSQL server log with the prefix '%m [%p] ' and every statement's duration: fast and
// slow statements, unique-key errors with their detail and statement, checkpoints.
std::string postgresql_log(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 256);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string stamp =
            fmt::format("2024-05-01 10:{:02}:{:02}.{:03} UTC [{}]", i / 6000 % 60, i / 100 % 60, i % 1000, 4000 + i % 97);
        switch (i % 8) {
            case 0:
                text += fmt::format("{} LOG:  duration: {}.{:03} ms  statement: SELECT id, customer, total FROM orders "
                                    "WHERE id = {}\n", stamp, i % 250, i % 1000, i);
                break;
            case 1:
                text += fmt::format("{} LOG:  duration: 0.{:03} ms  execute <unnamed>: UPDATE stock SET count = count - 1 "
                                    "WHERE sku = $1\n", stamp, i % 1000);
                break;
            case 2: text += fmt::format("{} ERROR:  duplicate key value violates unique constraint \"orders_pkey\"\n", stamp); break;
            case 3: text += fmt::format("{} DETAIL:  Key (id)=({}) already exists.\n", stamp, i); break;
            case 4: text += fmt::format("{} STATEMENT:  INSERT INTO orders VALUES ({}, 'eve', 1)\n", stamp, i); break;
            case 5: text += fmt::format("{} LOG:  checkpoint starting: time\n", stamp); break;
            case 6:
                text += fmt::format("{} LOG:  checkpoint complete: wrote {} buffers (0.1%); 0 WAL file(s) added, 0 "
                                    "removed, 1 recycled\n", stamp, i % 500);
                break;
            default: text += fmt::format("{} FATAL:  password authentication failed for user \"app{}\"\n", stamp, i % 9); break;
        }
    }
    return text;
}

std::string noise_log(std::size_t bytes) { return fixture_log("noise_filter", bytes); }
std::string json_fixture_log(std::size_t bytes) { return fixture_log("json", bytes); }
std::string ndjson_fixture_log(std::size_t bytes) { return fixture_log("ndjson", bytes); }
std::string yaml_fixture_log(std::size_t bytes) { return fixture_log("yaml", bytes); }
std::string toml_ini_fixture_log(std::size_t bytes) { return fixture_log("toml_ini", bytes); }
std::string xml_html_fixture_log(std::size_t bytes) { return fixture_log("xml_html", bytes); }
std::string markdown_fixture_log(std::size_t bytes) { return fixture_log("markdown", bytes); }
std::string artifact_fixture_log(std::size_t bytes) { return fixture_log("artifact_summary", bytes); }

std::string syslog_log(std::size_t bytes) { return fixture_log("syslog", bytes); }

// nginx combined lines of a busy site with the request time after each (as $request_time writes
// it): varied clients, routes, statuses and agents, health probes, a probing client, 502s.
std::string web_access_log(std::size_t bytes) {
    static const char* const kAgents[] = {
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5",
        "kube-probe/1.29",
        "curl/8.5.0",
        "python-requests/2.31.0",
    };
    static const char* const kRoutes[] = {"/api/orders/{}", "/static/app.{}.js", "/healthz", "/api/items?page={}",
                                          "/.env", "/checkout"};
    static const int kStatuses[] = {200, 200, 200, 304, 404, 502, 201};
    std::string text;
    text.reserve(bytes + 512);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string route = fmt::format(fmt::runtime(kRoutes[i % std::size(kRoutes)]), i % 5000);
        fmt::format_to(std::back_inserter(text),
                       R"(10.{}.{}.{} - - [01/May/2024:10:{:02}:{:02} +0000] "{} {} HTTP/1.1" {} {} "-" "{}" {}.{:03})",
                       i % 7, i % 13, i % 251, i / 60 % 60, i % 60, i % 9 == 0 ? "POST" : "GET", route,
                       kStatuses[i % std::size(kStatuses)], 100 + i % 9000, kAgents[i % std::size(kAgents)],
                       i % 1500 == 0 ? 2 : 0, i % 1000);
        text += '\n';
    }
    return text;
}

// A GitHub Actions raw log: the fixture's time-stamped run repeated.
std::string github_actions_log(std::size_t bytes) {
    const std::string run = testing_support::read_fixture("ci_log/github_actions_raw.log");
    std::string text;
    text.reserve(bytes + run.size());
    while (text.size() < bytes) text += run;
    return text;
}

// A cloud log export of one JSON entry per line: text and structured payloads, requests only
// described by their fields, and entries of other providers.
std::string cloud_json_export(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string stamp = fmt::format("2024-05-01T10:{:02}:{:02}.{:03}Z", i / 60 % 60, i % 60, i % 1000);
        switch (i % 5) {
            case 0:
                text += fmt::format(R"({{"insertId":"{:x}","logName":"projects/shop-prod/logs/run.googleapis.com%2Fstdout","severity":"INFO","textPayload":"order {} received from customer {}","timestamp":"{}"}})",
                                    i, i, i % 97, stamp);
                break;
            case 1:
                text += fmt::format(R"({{"jsonPayload":{{"message":"payment declined for order {}","orderId":{}}},"logName":"projects/shop-prod/logs/run.googleapis.com%2Fstderr","severity":"ERROR","timestamp":"{}"}})",
                                    i, i, stamp);
                break;
            case 2:
                text += fmt::format(R"({{"httpRequest":{{"remoteIp":"10.0.{}.{}","requestMethod":"GET","requestUrl":"https://shop.example.com/api/orders?page={}","status":{}}},"logName":"projects/shop-prod/logs/requests","severity":"INFO","timestamp":"{}"}})",
                                    i % 4, i % 250, i % 9, i % 20 == 2 ? 503 : 200, stamp);
                break;
            case 3:
                text += fmt::format(R"({{"@timestamp":"{}","@logStream":"2024/05/01/[$LATEST]{:016x}","@message":"INFO: handled request {} in {} ms"}})",
                                    stamp, i * 2654435761u, i, i % 300);
                break;
            default:
                text += fmt::format(R"({{"__time__":{},"__source__":"10.0.3.{}","__topic__":"orders","level":"WARN","content":"inventory below threshold for sku {}"}})",
                                    1714557600 + i, i % 30, i % 500);
                break;
        }
        text += '\n';
    }
    return text;
}

struct LogKind {
    const char* name;
    std::string (*make)(std::size_t bytes);
};

// One row per log kind.
const LogKind kLogKinds[] = {
    {"build", build_log},
    {"prose", prose_log},
    {"secrets", secrets_log},
    {"noise", noise_log},
    {"postgresql", postgresql_log},
    {"syslog", syslog_log},
    {"ci_github", github_actions_log},
    {"cloud_json", cloud_json_export},
    {"git", [](std::size_t bytes) { return fixture_log("vcs/git", bytes); }},
    {"json", json_fixture_log},
    {"ndjson", ndjson_fixture_log},
    {"yaml", yaml_fixture_log},
    {"toml_ini", toml_ini_fixture_log},
    {"xml_html", xml_html_fixture_log},
    {"markdown", markdown_fixture_log},
    {"artifact_summary", artifact_fixture_log},
    {"web_log", web_access_log},
    {"terraform", [](std::size_t bytes) { return fixture_log("terraform", bytes); }},
    {"pulumi", [](std::size_t bytes) { return fixture_log("pulumi", bytes); }},
    {"helm", [](std::size_t bytes) { return fixture_log("helm", bytes); }},
    {"cloudformation", [](std::size_t bytes) { return fixture_log("cloudformation", bytes); }},
    {"ansible", [](std::size_t bytes) { return fixture_log("ansible", bytes); }},
    {"container", [](std::size_t bytes) { return fixture_log("kubernetes_docker", bytes); }},
    {"gcc_log", [](std::size_t b) { return fixture_log("gcc_log", b); }},
    {"maven", [](std::size_t b) { return fixture_log("maven", b); }},
    {"bazel", [](std::size_t b) { return fixture_log("bazel", b); }},
    {"android_gradle", [](std::size_t b) { return fixture_log("android_gradle", b); }},
    {"xcode_log", [](std::size_t b) { return fixture_log("xcode_log", b); }},
    {"rust_go", [](std::size_t b) { return fixture_log("rust_go", b); }},
    {"dotnet", [](std::size_t b) { return fixture_log("dotnet", b); }},
    {"shell_session", [](std::size_t bytes) { return fixture_log("shell_session", bytes); }},
    {"smart_code", [](std::size_t bytes) { return fixture_log("smart_code", bytes); }},
    {"sql", [](std::size_t bytes) { return fixture_log("sql", bytes); }},
    {"protobuf", [](std::size_t bytes) { return fixture_log("protobuf", bytes); }},
    {"unity_unreal", [](std::size_t bytes) { return fixture_log("unity_unreal", bytes); }},
    {"ls_listing", [](std::size_t bytes) { return fixture_log("ls_listing", bytes); }},
    {"npm_installs", [](std::size_t b) {
         return fixtures_log({"nodejs/npm_install.log", "nodejs/yarn_install.log", "nodejs/pnpm_install.log"}, b);
     }},
    {"jest_runs", [](std::size_t b) { return fixtures_log({"nodejs/jest_pass.log", "nodejs/jest_fail.log"}, b); }},
    {"webpack_builds", [](std::size_t b) { return fixtures_log({"nodejs/webpack_build.log", "nodejs/webpack_error.log"}, b); }},
    {"webpack_vite", [](std::size_t b) { return fixture_log("webpack_vite", b); }},
    {"pytest_runs", [](std::size_t b) { return fixture_log("pytest", b); }},
    {"node_error", [](std::size_t b) { return fixture_log("node_error", b); }},
    {"java_stack", [](std::size_t b) { return fixture_log("java_stack", b); }},
    {"python_traceback", [](std::size_t b) { return fixture_log("python_traceback", b); }},
    {"spring_boot", [](std::size_t b) { return fixture_log("spring_boot", b); }},
    {"php_ruby", [](std::size_t b) { return fixture_log("php_ruby", b); }},
};

// ---- Whole documents ----------------------------------------------------------------------------

// A pretty-printed JSON array of service records, about `bytes` long.
std::string json_document(std::size_t bytes) {
    std::string text = "[\n";
    for (unsigned i = 0; text.size() < bytes; ++i) {
        fmt::format_to(std::back_inserter(text),
                       "{}  {{\n    \"id\": {},\n    \"name\": \"service-{}\",\n    \"replicas\": {},\n"
                       "    \"healthy\": {},\n    \"release_directory\": \"/srv/deploy/releases/2024-05-{:02}/service-{}/"
                       "current/bin/server-with-a-rather-long-name\",\n    \"labels\": [\"tier-{}\", \"zone-{}\"]\n  }}",
                       i == 0 ? "" : ",\n", i, i, i % 5 + 1, i % 7 == 0 ? "false" : "true", i % 28 + 1, i, i % 3,
                       i % 4);
    }
    return text + "\n]\n";
}

// A YAML mapping of services, each a mapping with a sequence, about `bytes` long.
std::string yaml_document(std::size_t bytes) {
    std::string text = "services:\n";
    for (unsigned i = 0; text.size() < bytes; ++i) {
        fmt::format_to(std::back_inserter(text),
                       "  service_{:06}:\n    image: registry.example.com/team/service-{}:1.{}.0\n"
                       "    replicas: {}\n    environment_name: production\n    ports:\n      - {}\n      - {}\n",
                       i, i, i % 40, i % 5 + 1, 8000 + i % 1000, 9000 + i % 1000);
    }
    return text;
}

// A pretty JUnit report: suites of twenty cases, every tenth failing with a message and output.
std::string junit_document(std::size_t bytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<testsuites>\n";
    for (unsigned suite = 0; text.size() < bytes; ++suite) {
        fmt::format_to(std::back_inserter(text),
                       "  <testsuite name=\"suite_{}\" tests=\"20\" failures=\"2\" errors=\"0\" skipped=\"0\" "
                       "time=\"1.25\" hostname=\"ci-runner\">\n", suite);
        for (unsigned test = 0; test < 20; ++test) {
            fmt::format_to(std::back_inserter(text),
                           "    <testcase classname=\"pkg.module_{}\" name=\"test_case_{}\" time=\"0.0{:02}\"",
                           suite, test, test);
            if (test % 10 != 3) {
                text += "/>\n";
                continue;
            }
            fmt::format_to(std::back_inserter(text),
                           ">\n      <failure message=\"AssertionError: expected 1 &lt; {} but got {}\">Traceback:\n"
                           "  File &quot;tests/test_module_{}.py&quot;, line {}, in test_case_{}\n"
                           "    assert value &lt; limit\n</failure>\n      <system-out>captured output of case {}</system-out>\n"
                           "    </testcase>\n", test, test + 1, suite, 10 + test, test, test);
        }
        text += "  </testsuite>\n";
    }
    return text + "</testsuites>\n";
}

struct DocumentKind {
    const char* name;
    const char* plugin;
    std::string (*make)(std::size_t bytes);
};

const DocumentKind kDocumentKinds[] = {
    {"JSON", "json", json_document},
    {"YAML", "yaml", yaml_document},
    {"JUnit XML", "artifact_summary", junit_document},
    {"nginx log", "web_log", web_access_log},
    {"cloud JSON", "cloud_log", cloud_json_export},
};

// ---- Slices -------------------------------------------------------------------------------------

// The slices of a text as the pipeline cuts them, each with its own copy of its text.
std::vector<Slice> pipeline_slices(const std::string& text, const PluginDispatcher& dispatcher) {
    const PipelineConfig config;
    TextSlicer slicer = TextSlicer::with_dict_manager(config.omit_separator_slices, config.slicing_mode, nullptr);
    std::vector<Slice> slices;
    std::vector<SlicerItem> items;
    auto keep = [&slices](std::vector<SlicerItem>& from) {
        for (SlicerItem& item : from) {
            if (!item.is_slice()) continue;
            Slice& slice = *item.slice;
            slice.text = CowText::owned(strip_ansi(slice.text.view()));
            slices.push_back(std::move(slice));
        }
        from.clear();
    };
    for_each_chunk_line(dispatcher, InputChunk{text, 0, 1}, [&](const StreamLine& line) {
        slicer.push_line(line, items);
        keep(items);
    });
    std::vector<SlicerItem> last = slicer.finish();
    keep(last);
    return slices;
}

// The line tables of `slices`, bound to them with their line feeds found, as the dispatcher finds
// them once for all the plugins it asks about a slice.
std::vector<LineTable> bind_line_tables(std::vector<Slice>& slices) {
    std::vector<LineTable> tables(slices.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        tables[i].bind(slices[i].text.view());
        tables[i].feeds_of(slices[i].text.view());
        slices[i].line_table = &tables[i];
    }
    return tables;
}

Slice paragraph_slice(std::string text) {
    const SliceFeatures features = TextSlicer::scan_features(text, nullptr);
    return Slice{CowText::owned(std::move(text)), 1, 0, 1, 1, features, SliceType::Paragraph};
}

// ---- Measures -----------------------------------------------------------------------------------

struct PluginFigures {
    double can_handle_ns = 0;  // per slice
    std::size_t claimed = 0;
    std::size_t claimed_bytes = 0;
    std::size_t output_bytes = 0;
    std::size_t failures = 0;
    double compress_s = 0;
};

// `redaction`: the rules the dispatcher hands the plugins, as in the pipeline.
PluginFigures measure_plugin(const Plugin& plugin, const std::vector<Slice>& slices, const RedactionRules* redaction) {
    PluginFigures figures;
    for (std::size_t i = 0; i < std::min<std::size_t>(slices.size(), 8); ++i) plugin.can_handle(slices[i]);  // warm-up
    std::vector<const Slice*> claimed;
    const auto start = Clock::now();
    for (const Slice& slice : slices) {
        if (plugin.can_handle(slice).first) claimed.push_back(&slice);
    }
    figures.can_handle_ns = slices.empty() ? 0 : seconds_since(start) * 1e9 / static_cast<double>(slices.size());

    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    PluginCallContext ctx{&manager, dedup, arena, nullptr, redaction};
    const auto compress_start = Clock::now();
    for (const Slice* slice : claimed) {
        try {
            for (const Token& token : plugin.compress_in_arena(*slice, ctx).tokens) figures.output_bytes += token.text.size();
            figures.claimed_bytes += slice->text.view().size();
            ++figures.claimed;
        } catch (const std::exception&) {
            ++figures.failures;
        }
    }
    figures.compress_s = seconds_since(compress_start);
    return figures;
}

// Milliseconds per MB of asking every plugin to unwrap an envelope around the whole text, as the
// pipeline does for each chunk, and whether one answered.
std::pair<double, bool> unwrap_ms_per_mb(const std::string& text, const PluginDispatcher& dispatcher) {
    const auto start = Clock::now();
    const bool unwrapped = unwrap_envelopes(dispatcher, text).has_value();
    return {seconds_since(start) * 1e3 / (static_cast<double>(text.size()) / kMB), unwrapped};
}

void report_log(std::string_view name, const std::string& text, const PluginDispatcher& dispatcher,
                const PluginList& plugins, const char* only_plugin) {
    std::vector<Slice> slices = pipeline_slices(text, dispatcher);
    const std::vector<LineTable> tables = bind_line_tables(slices);
    const auto [unwrap_ms, unwrapped] = unwrap_ms_per_mb(text, dispatcher);
    fmt::print("\nlog {}: {:.1f} MB, {} slices (average {:.0f} bytes), unwrap {:.2f} ms/MB ({})\n", name,
               text.size() / kMB, slices.size(),
               slices.empty() ? 0.0 : static_cast<double>(text.size()) / static_cast<double>(slices.size()), unwrap_ms,
               unwrapped ? "unwrapped" : "no envelope");
    fmt::print("  {:<20} {:>16} {:>14} {:>14} {:>8}\n", "plugin", "can_handle ns", "claims", "compress MB/s",
               "out/in");
    for (const auto& plugin : plugins) {
        if (only_plugin != nullptr && plugin->name() != only_plugin) continue;
        const PluginFigures f = measure_plugin(*plugin, slices, dispatcher.redaction_rules());
        const std::string claims = fmt::format("{} ({:.0f}%)", f.claimed,
                                               slices.empty() ? 0.0 : 100.0 * f.claimed / slices.size());
        const std::string speed = f.claimed == 0 ? "-" : fmt::format("{:.1f}", f.claimed_bytes / kMB / f.compress_s);
        const std::string ratio =
            f.claimed_bytes == 0 ? "-" : fmt::format("{:.3f}", static_cast<double>(f.output_bytes) / f.claimed_bytes);
        fmt::print("  {:<20} {:>16.1f} {:>14} {:>14} {:>8}{}\n", plugin->name(), f.can_handle_ns, claims, speed, ratio,
                   f.failures == 0 ? "" : fmt::format("  ({} failed)", f.failures));
    }
}

// Nanoseconds of one can_handle call of `plugin` on `slice`, repeated for at least 20 ms.
double can_handle_ns(const Plugin& plugin, const Slice& slice) {
    plugin.can_handle(slice);  // warm-up
    std::size_t rounds = 0;
    const auto start = Clock::now();
    do {
        plugin.can_handle(slice);
        ++rounds;
    } while (rounds < 3 || seconds_since(start) < 0.02);
    return seconds_since(start) * 1e9 / static_cast<double>(rounds);
}

// A figure of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 where there is none.
std::size_t memory_figure(std::string_view name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name)) return std::stoull(line.substr(name.size())) * 1024;
    }
    return 0;
}

// One compress of the whole text as a single slice: its seconds, the output's size, and the
// peak memory of the call above what was in use before it (the input already made).
struct WholeFigures {
    double seconds = 0;
    std::size_t output_bytes = 0;
    std::size_t peak_bytes = 0;
};

WholeFigures compress_whole(const Plugin& plugin, std::string text, const RedactionRules* redaction) {
    const Slice slice = paragraph_slice(std::move(text));
    malloc_trim(0);  // memory freed by earlier runs goes back, so it is not counted as free room
    const std::size_t before = memory_figure("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the memory in use
    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    PluginCallContext ctx{&manager, dedup, arena, nullptr, redaction};
    const auto start = Clock::now();
    const PluginOutput output = plugin.compress_in_arena(slice, ctx);
    WholeFigures figures;
    figures.seconds = seconds_since(start);
    const std::size_t peak = memory_figure("VmHWM:");
    figures.peak_bytes = peak > before ? peak - before : 0;
    for (const Token& token : output.tokens) figures.output_bytes += token.text.size();
    return figures;
}

void report_documents(const PluginList& plugins, const PluginDispatcher& dispatcher, std::size_t bytes,
                      const char* only_plugin) {
    fmt::print("\ncompress of one whole document, {:.0f} MB and {:.0f} MB:\n", bytes / kMB, 2 * bytes / kMB);
    fmt::print("  {:<12} {:<18} {:>12} {:>12} {:>10} {:>8} {:>8} {:>10}\n", "document", "plugin", "MB/s", "MB/s (2x)",
               "2x time", "out/in", "peak/in", "peak/in 2x");
    for (const DocumentKind& kind : kDocumentKinds) {
        if (only_plugin != nullptr && std::string_view(kind.plugin) != only_plugin) continue;
        const auto found = std::find_if(plugins.begin(), plugins.end(),
                                        [&](const auto& plugin) { return plugin->name() == kind.plugin; });
        if (found == plugins.end()) continue;
        std::string small = kind.make(bytes);
        std::string large = kind.make(2 * bytes);
        const double small_mb = small.size() / kMB;
        const double large_mb = large.size() / kMB;
        const WholeFigures s = compress_whole(**found, std::move(small), dispatcher.redaction_rules());
        const WholeFigures l = compress_whole(**found, std::move(large), dispatcher.redaction_rules());
        fmt::print("  {:<12} {:<18} {:>12.1f} {:>12.1f} {:>9.2f}x {:>8.3f} {:>8.2f} {:>10.2f}\n", kind.name, kind.plugin,
                   small_mb / s.seconds, large_mb / l.seconds, l.seconds / s.seconds, l.output_bytes / (large_mb * kMB),
                   s.peak_bytes / (small_mb * kMB), l.peak_bytes / (large_mb * kMB));
    }
}

// Seconds of one call of `run`, repeated for at least 20 ms.
template <class Run>
double seconds_per_call(Run&& run) {
    run();  // warm-up
    std::size_t rounds = 0;
    const auto start = Clock::now();
    do {
        run();
        ++rounds;
    } while (rounds < 3 || seconds_since(start) < 0.02);
    return seconds_since(start) / static_cast<double>(rounds);
}

// The claims of one slice as the dispatcher makes them: one scan for every plugin's claim
// literals, then can_handle of the plugins whose literals occur.
double keyword_pass_ns(const PluginDispatcher& dispatcher, const Slice& slice) {
    return 1e9 * seconds_per_call([&] {
        const ScannedOwners scanned = dispatcher.scan_claim_literals(slice.text.view());
        const PluginList& plugins = dispatcher.plugins();
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            if (dispatcher.asks(i, scanned)) plugins[i]->can_handle(slice);
        }
    });
}

// The scan of 1 MB and of 10 MB of one keyword repeated: the second should take ten times as long.
void report_keyword_scan_growth(const PluginDispatcher& dispatcher) {
    fmt::print("\none keyword pass over one keyword repeated (\"error:\"):\n");
    double one_mb = 0;
    for (const std::size_t mb : {1, 10}) {
        std::string text;
        while (text.size() < mb * kMB) text += "error:";
        const double seconds = seconds_per_call([&] { dispatcher.scan_claim_literals(text); });
        if (mb == 1) one_mb = seconds;
        fmt::print("  {:>3} MB: {:>8.1f} MB/s ({:.2f} x the time of 1 MB)\n", mb, mb / seconds, seconds / one_mb);
    }
}

void report_all_can_handle(const PluginList& plugins, const PluginDispatcher& dispatcher) {
    struct Paragraph {
        const char* name;
        const Slice& slice;
    };
    std::vector<Slice> slices;
    slices.push_back(paragraph_slice(compiler_output(2048, 0)));
    slices.push_back(paragraph_slice(prose(2048, 0)));
    slices.push_back(paragraph_slice(compiler_output(65536, 0)));
    const std::vector<LineTable> tables = bind_line_tables(slices);
    const Paragraph paragraphs[] = {
        {"2 KB compiler output", slices[0]},
        {"2 KB prose", slices[1]},
        {"64 KB build paragraph", slices[2]},
    };
    fmt::print("\nall {} registered can_handle calls on one slice:\n", plugins.size());
    for (const Paragraph& paragraph : paragraphs) {
        std::vector<std::pair<double, std::string_view>> costs;
        double total = 0;
        for (const auto& plugin : plugins) {
            const double ns = can_handle_ns(*plugin, paragraph.slice);
            costs.emplace_back(ns, plugin->name());
            total += ns;
        }
        std::sort(costs.begin(), costs.end(), std::greater<>());
        std::string heaviest;
        for (std::size_t i = 0; i < std::min<std::size_t>(costs.size(), 3); ++i) {
            heaviest += fmt::format("{}{} {:.1f} us", i == 0 ? "" : ", ", costs[i].second, costs[i].first / 1e3);
        }
        fmt::print("  {:<24} {:>10.1f} us per slice  (heaviest: {}); with the keyword pass {:.1f} us\n",
                   paragraph.name, total / 1e3, heaviest, keyword_pass_ns(dispatcher, paragraph.slice) / 1e3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double mb = 2;
    const char* only_log = nullptr;
    const char* only_plugin = nullptr;
    const char* file = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--mb") {
            mb = std::atof(argv[i + 1]);
        } else if (option == "--log") {
            only_log = argv[i + 1];
        } else if (option == "--plugin") {
            only_plugin = argv[i + 1];
        } else if (option == "--file") {
            file = argv[i + 1];
        } else {
            fmt::print(stderr, "unknown option {}\n", option);
            return 2;
        }
    }
    const auto bytes = static_cast<std::size_t>(std::max(mb, 0.001) * kMB);
    const PluginList plugins = default_plugins();
    const PluginDispatcher dispatcher(default_plugins(), true);
    try {
        if (file != nullptr) {
            report_log(file, testing_support::read_file_bytes(file), dispatcher, plugins, only_plugin);
        } else {
            bool found = false;
            for (const LogKind& kind : kLogKinds) {
                if (only_log != nullptr && std::string_view(kind.name) != only_log) continue;
                report_log(kind.name, kind.make(bytes), dispatcher, plugins, only_plugin);
                found = true;
            }
            if (!found) throw std::runtime_error(fmt::format("no log kind named {}", only_log));
        }
        if (file == nullptr && only_log == nullptr) {
            report_documents(plugins, dispatcher, bytes, only_plugin);
            report_all_can_handle(plugins, dispatcher);
            report_keyword_scan_growth(dispatcher);
        }
    } catch (const std::exception& error) {
        fmt::print(stderr, "plugins_bench: {}\n", error.what());
        return 1;
    }
    return 0;
}
