// Real output of many tools through the compression pipeline: every slice, and every envelope taken
// off the text before it is cut, may be rewritten only by a plugin whose format it is (outputs of
// tests/data/routing, and those of tests/data/foreign, which hold words of other plugins); and texts
// of no format keep their bytes in every plugin that claims them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_routing_support.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::output_rewrites;
using testing_support::read_fixture;
using testing_support::route_text;
using testing_support::SliceRun;
using testing_support::TestContext;

// A fixture of tests/data/routing and the plugins allowed to rewrite its slices. The plain-text
// cleaner "generic_text" may rewrite any slice that no plugin claims and is not listed.
struct RoutingRow {
    const char* file;
    std::vector<std::string_view> allowed;
};

const std::vector<RoutingRow>& routing_rows() {
    static const std::vector<RoutingRow> rows = {
        // Version control, behind prompts; paths are the main content of status and stat lines.
        {"git_log_stat.txt", {"vcs", "smart_path"}},
        {"git_log_oneline.txt", {"vcs"}},
        {"git_status.txt", {"vcs"}},
        {"git_show.txt", {"vcs", "git_diff"}},
        {"git_blame.txt", {"vcs"}},
        {"svn_log_verbose.txt", {"vcs", "smart_path"}},
        {"svn_log_l1.txt", {"vcs"}},
        {"svn_status.txt", {"vcs", "smart_path"}},
        {"svn_diff.txt", {"vcs", "git_diff"}},
        {"hg_log_verbose.txt", {"vcs"}},
        {"hg_status.txt", {"vcs"}},
        {"cvs_update.txt", {"vcs"}},
        {"diff_u.txt", {"git_diff"}},
        // Listings: paths are their main content.
        {"ls_la.txt", {"ls_listing", "shell_session"}},
        {"ls_la_small.txt", {"ls_listing", "shell_session"}},
        {"du_h.txt", {"smart_path", "ls_listing"}},
        {"find_name.txt", {"smart_path", "ls_listing"}},
        {"grep_rn.txt", {"smart_path"}},
        {"tar_tv.txt", {"smart_path", "ls_listing"}},
        {"dpkg_l.txt", {}},
        {"packages.csv", {}},
        {"pip_list.txt", {}},
        // Python tools.
        {"cprofile.txt", {}},
        {"pylint.txt", {"smart_path"}},
        {"flake8.txt", {"smart_path"}},
        {"flake8_help.txt", {}},
        {"pytest_failures.txt", {"pytest", "python_traceback", "smart_path"}},
        {"junit.xml", {"artifact_summary", "xml_html", "smart_path"}},
        {"pylint.sarif", {"artifact_summary", "json"}},
        {"python_traceback.txt", {"python_traceback"}},
        // Logs.
        {"app_log.jsonl", {"ndjson", "web_log"}},
        {"worker_log.jsonl", {"ndjson"}},
        {"billing_log.jsonl", {"ndjson"}},
        {"psql_session.txt", {"sql"}},
        // JavaScript, TypeScript, Java, C, Rust.
        {"eslint.txt", {"nodejs"}},
        {"tsc.txt", {"nodejs"}},
        {"node_error.txt", {"node_error", "nodejs"}},
        {"javac.txt", {"maven"}},
        {"java_exception.txt", {"java_stack"}},
        {"make_gcc.log", {"gcc_log"}},
        {"build_crlf.log", {"gcc_log"}},
        {"cargo_test.txt", {"rust_go"}},
        // Documents.
        {"pom.xml", {"xml_html", "maven"}},
        {"page.html", {"xml_html"}},
        {"pip_list.json", {"json"}},
        {"git_readme.md", {"markdown", "smart_path"}},
        {"deployment.yaml", {"yaml"}},
    };
    return rows;
}

// Outputs whose lines hold words that other plugins use (module paths ending in "error", test ids
// with "::test_", "[ci]" in commit subjects, 'type "x"'); plugins whose format they are not must
// leave them alone. Path references, which restore to the same bytes, are allowed where paths fill
// the lines (a "path=/..." field in each line of a tracing log).
const std::vector<RoutingRow>& foreign_rows() {
    static const std::vector<RoutingRow> rows = {
        {"rust_tracing.log", {"smart_path"}},
        {"rust_env_logger.log", {}},
        // A transcript of one command behind its prompt, whose cargo output goes on to rust_go.
        {"rust_backtrace.txt", {"rust_go", "shell_session", "smart_path"}},
        {"cargo_test_panic.txt", {"rust_go", "smart_path"}},
        {"cargo_fmt_check.txt", {"rust_go", "git_diff", "smart_path"}},
        {"compose_up.txt", {"kubernetes_docker", "smart_path"}},
        {"rails_development.log", {"php_ruby", "smart_path"}},
        {"ruby_traceback.txt", {"php_ruby", "smart_path"}},
        {"git_log_ci.txt", {"vcs", "smart_path"}},
        {"git_bisect.txt", {"vcs"}},
        {"git_log_terraform.txt", {"vcs", "smart_path"}},
        {"git_log_pytest.txt", {"vcs", "smart_path"}},
        {"pytest_param_ids.txt", {"pytest", "python_traceback", "smart_path"}},
        {"pytest_junit.xml", {"artifact_summary", "xml_html", "smart_path"}},
        {"eslint.sarif", {"artifact_summary", "json", "smart_path"}},
        {"node_test_tap.txt", {"smart_path"}},
        {"psql_missing_type.txt", {"sql"}},
        {"python_repl.txt", {"python_traceback", "smart_path"}},
        {"CHANGELOG.md", {"markdown"}},
        {"messages.py", {"smart_code"}},
        {"deploy_script.log", {"smart_path"}},
        {"asan_report.txt", {"smart_path"}},
        {"valgrind_memcheck.txt", {"smart_path"}},
        // grep's hits in a .proto file are no compiler diagnostics.
        {"grep_rn_proto.txt", {"smart_path"}},
        // A script's "Loading:" and "Generated" lines are no bazel or protoc output, nor make's
        // echo of their commands.
        {"make_seed_gen.txt", {}},
        // Hosts of the infrastructure tools' windows: a git graph, JSON listings, "key : value"
        // lines, checks that print "failed: [Errno 111] ..." and an "Error: " line, a page of links.
        {"git_log_graph.txt", {"vcs"}},
        {"docker_context_inspect.txt", {"shell_session"}},
        {"ip_addr_json.txt", {"shell_session"}},
        {"cpuinfo.txt", {"shell_session"}},
        {"service_check.txt", {"shell_session"}},
        {"runbook_links.md", {"markdown"}},
    };
    return rows;
}

// A folder of tests/data and its table.
struct RoutingTable {
    const char* folder;
    const std::vector<RoutingRow>& rows;
};

std::vector<RoutingTable> routing_tables() { return {{"routing", routing_rows()}, {"foreign", foreign_rows()}}; }

bool is_allowed(const RoutingRow& row, std::string_view plugin) {
    if (plugin == "generic_text") return true;
    for (std::string_view allowed : row.allowed) {
        if (allowed == plugin) return true;
    }
    return false;
}

TEST(PluginRouting, EverySliceIsRewrittenOnlyByAPluginOfItsFormat) {
    for (const RoutingTable& table : routing_tables()) {
        for (const RoutingRow& row : table.rows) {
            const std::string name = std::string(table.folder) + "/" + row.file;
            SCOPED_TRACE(name);
            for (const SliceRun& run : route_text(read_fixture(name))) {
                EXPECT_TRUE(!run.rewritten || is_allowed(row, run.plugin))
                    << run.plugin << " rewrote lines " << run.first_line << "-" << run.last_line << ": "
                    << run.first_line_text;
            }
        }
    }
}

// Each table covers every fixture of its folder, and routing/ its purpose: outputs of at least 40
// runs, most of them above 2048 bytes so that they are sliced.
TEST(PluginRouting, TheTablesCoverTheirFolders) {
    for (const RoutingTable& table : routing_tables()) {
        SCOPED_TRACE(table.folder);
        const auto files = testing_support::fixture_files(table.folder);
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            EXPECT_TRUE(std::any_of(table.rows.begin(), table.rows.end(),
                                    [&](const RoutingRow& row) { return name == row.file; }))
                << name;
        }
    }
    const auto routing = testing_support::fixture_files("routing");
    const auto sliced = std::count_if(routing.begin(), routing.end(), [](const auto& file) {
        return testing_support::read_file_bytes(file).size() > 2048;
    });
    EXPECT_GE(routing.size(), 40u);
    EXPECT_GE(2 * static_cast<std::size_t>(sliced), routing.size());
}

// Texts of no format: one line of 10 MB, 10^5 empty lines, only "/" characters, binary bytes.
// Each plugin answers within a time that grows with the text only, and a plugin that claims one
// keeps its bytes, except those whose format it is: the plain-text cleaner and the removers of
// noise (blank runs, binary data) and terminal escapes.
TEST(PluginRouting, TextsOfNoFormatKeepTheirBytes) {
    const auto inputs = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string binary;
        for (std::size_t i = 0; i < scale(200000); ++i) binary += static_cast<char>((i * 131 + 7) % 256);
        return {
            {"one line of 10 MB", std::string(scale(10'000'000), 'a') + " x/y = 1; import z"},
            {"10^5 empty lines", std::string(scale(100'000), '\n')},
            {"only slashes", std::string(scale(1'000'000), '/')},
            {"binary bytes", binary},
        };
    };
    const std::vector<std::string_view> cleaners = {"generic_text", "noise_filter", "ansi_cleaner"};
    const PluginList plugins = default_plugins();
    // The claims of all plugins together, so that one whose claim grows faster than the text
    // shows at these sizes however cheap the others are.
    testing_support::expect_each_text_handled_in_linear_time(inputs, [&](const std::string& text) {
        for (const auto& plugin : plugins) plugin->can_handle(make_slice(text));
    });
    for (const auto& input : inputs({})) {
        SCOPED_TRACE(input.first);
        const Slice slice = make_slice(input.second);
        for (const auto& plugin : plugins) {
            const auto [claims, confidence] = plugin->can_handle(slice);
            const bool cleaner = std::find(cleaners.begin(), cleaners.end(), plugin->name()) != cleaners.end();
            if (!claims || confidence <= 0.1f || cleaner) continue;
            DictionaryManager manager;
            TestContext context(&manager);
            EXPECT_FALSE(output_rewrites(input.second, plugin->compress_in_arena(slice, context.ctx)))
                << plugin->name() << " claims it with " << confidence;
        }
    }
}

}  // namespace
}  // namespace brevora
