// Fuzz harness for everything that reads untrusted text: compress and decompress, the JSON
// reader, and the smaller parsers and rewriters. Linked with libFuzzer (BREVORA_LIBFUZZER) or run
// by the built-in mutating driver below, which also times every input and tracks peak heap use.

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/content_classifier/features.hpp"
#include "core/content_classifier/model.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/placeholders.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/log_reorderer/log_reorderer.hpp"
#include "core/messages/message_catalog.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/path_compressor/path_prefix_compressor.hpp"
#include "core/path_optimizer/path_optimizer.hpp"
#include "core/path_optimizer/status_path_line.hpp"
#include "core/plugin_config_loader/command_route.hpp"
#include "core/plugin_config_loader/route_capability.hpp"
#include "core/plugin_config_loader/shell_words.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/config_loader/framework_config_file.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/tree_restructure/tree_restructure.hpp"
#include "core/utils/datetime.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/git_diff_plugin/git_diff_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/java_stack_plugin/java_stack_plugin.hpp"
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_compaction.hpp"
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_plugin.hpp"
#include "plugins/node_error_plugin/node_error_plugin.hpp"
#include "plugins/php_ruby_plugin/php_ruby_plugin.hpp"
#include "plugins/protobuf_plugin/protobuf_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/python_traceback_plugin/python_traceback_plugin.hpp"
#include "plugins/shell_session_plugin/parser/shell_session_parser.hpp"
#include "plugins/smart_code_plugin/code_compact_form.hpp"
#include "plugins/spring_boot_plugin/spring_boot_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"
#include "plugins/vcs_bzr_plugin/bzr_line_rules.hpp"
#include "plugins/vcs_bzr_plugin/bzr_log_output.hpp"
#include "plugins/vcs_cvs_plugin/cvs_line_rules.hpp"
#include "plugins/vcs_darcs_plugin/darcs_line_rules.hpp"
#include "plugins/vcs_darcs_plugin/darcs_patch_log.hpp"
#include "plugins/vcs_fossil_plugin/fossil_line_rules.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/methods/git_grep_help.hpp"
#include "plugins/vcs_git_plugin/methods/git_list_compactors.hpp"
#include "plugins/vcs_git_plugin/methods/git_log_head_passes.hpp"
#include "plugins/vcs_git_plugin/methods/git_subcommand_dispatch.hpp"
#include "plugins/vcs_git_plugin/methods/git_todo_filters.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_entry_operations.hpp"
#include "plugins/vcs_hg_plugin/hg_graft_histedit_shelve.hpp"
#include "plugins/vcs_line_grammar/vcs_date_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_line_rendering.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_header_fixups.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_revision_lines.hpp"
#include "plugins/vcs_plugin/vcs_size_normalize.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "python_module/entry_points.hpp"

// ---- Heap accounting: current and peak bytes held through operator new ----------------------

namespace {
// Bytes held now. guarded and timed_run read it before a run and subtract it from the peak, so
// memory held from earlier work is left out.
std::atomic<std::size_t> g_heap_now{0};
// Highest value of g_heap_now since the last restart. A measurement restarts by storing the
// current heap size here, so this can also go down.
std::atomic<std::size_t> g_heap_peak{0};

// Counts the block by its usable size, not the requested one, because tracked_free gets no size
// and must subtract the same figure. If malloc gives 24 usable bytes for a 1-byte request, 24 is
// added here and 24 removed later.
void* tracked_alloc(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhaustion; asking for 1 byte
    // gives operator new the non-null pointer it owes for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    // fetch_add returns the value before the addition, so the size is added once more to get the
    // new total. Relaxed order is enough because the counters guard no other data.
    const std::size_t now = g_heap_now.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                            malloc_usable_size(p);
    std::size_t peak = g_heap_peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, and the loop retries or stops. With a peak of
    // 100 and now at 150, another thread storing 200 first ends the loop and 200 stays.
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

// The usable size has to be read before free, since the block may not be queried afterwards.
void tracked_free(void* p) noexcept {
    if (p == nullptr) return;
    g_heap_now.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

// Replacing the global operators makes allocations of the whole program count, not just those of
// the harness. The new and delete forms belong together: a block from malloc must go back to free,
// and its size must come off the counter again.
void* operator new(std::size_t size) { return tracked_alloc(size); }
void* operator new[](std::size_t size) { return tracked_alloc(size); }
// The nothrow form reports exhaustion as null; letting bad_alloc leave a noexcept function would
// call std::terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return tracked_alloc(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tracked_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tracked_free(p); }
void operator delete(void* p) noexcept { tracked_free(p); }
void operator delete[](void* p) noexcept { tracked_free(p); }
// The passed size is ignored because tracked_free asks the allocator, so the sized and unsized
// forms subtract the same amount.
void operator delete(void* p, std::size_t) noexcept { tracked_free(p); }
void operator delete[](void* p, std::size_t) noexcept { tracked_free(p); }

namespace brevora {
namespace {

// An exception the entry points or helpers should never let out: a fault.
[[noreturn]] void fault(std::string_view where, std::string_view what) {
    std::fprintf(stderr, "FAULT in %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
                 static_cast<int>(what.size()), what.data());
    // abort raises SIGABRT; in the built-in driver on_signal then saves the current input before
    // the process dies.
    std::abort();
}

// Runs `body`; the listed "expected" errors pass, anything else is a fault.
template <typename Body>
void guarded(std::string_view where, Body&& body) {
    // Every lambda has its own type and so its own copy of this static: the environment is read
    // once per call site, not once per input.
    static const bool trace = std::getenv("BREVORA_FUZZ_TRACE") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    const std::size_t peak_before = g_heap_peak.load();
    const std::size_t base = g_heap_now.load();
    if (trace) {
        std::fprintf(stderr, "  %.*s ...\n", static_cast<int>(where.size()), where.data());
        // Restarting the peak at the current heap gives this stage its own reading.
        g_heap_peak.store(base);
    }
    // Handlers are tried in order, so the expected errors and bad_alloc stand ahead of
    // std::exception, which would otherwise take those derived from it and report them as faults.
    try {
        body();
        if (trace) {
            std::fprintf(stderr, "  %.*s %.3f s, peak %zu bytes\n", static_cast<int>(where.size()), where.data(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                         g_heap_peak.load() - base);
            // With an earlier peak of 900 bytes and a stage peak of 700, 900 goes back, so
            // timed_run still sees the highest point of the whole input.
            g_heap_peak.store(std::max(peak_before, g_heap_peak.load()));
        }
    } catch (const JsonError&) {
    } catch (const BodyError&) {
    } catch (const ExpansionLimitExceeded&) {
    } catch (const std::bad_alloc&) {
        fault(where, "std::bad_alloc");
    } catch (const std::exception& e) {
        fault(where, e.what());
    }
}

// Pushes the lines one at a time and then calls finish, which returns its items apart from those
// push_line was given to fill. Both lists are dropped: the run looks for exceptions and crashes,
// not for wrong slices. fuzz_one passes modes 0, 1 and 2, and the first flag is true for mode 1
// alone.
void run_slicer(std::string_view text, std::uint8_t mode) {
    auto manager = std::make_shared<DictionaryManager>();
    TextSlicer slicer = TextSlicer::with_dict_manager(mode == 1, mode, manager);
    std::vector<SlicerItem> items;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) slicer.push_line(*line, items);
    std::vector<SlicerItem> rest = slicer.finish();
    (void)rest;
    TextSlicer::scan_features(text, manager.get());
}

// A dictionary made of the input's lines, so references in the text may resolve to each other.
Dictionary dictionary_from_lines(std::string_view text) {
    Dictionary dictionary;
    LineIter lines(text);
    int n = 0;
    while (std::optional<StreamLine> line = lines.next()) {
        // Keeps the dictionary at 16 entries per table however long the input is.
        if (++n > 16) break;
        const std::string value(line->text);
        dictionary.paths["$P" + std::to_string(n)] = value;
        dictionary.packages["$PKG" + std::to_string(n)] = value;
        dictionary.macros["$M" + std::to_string(n)] = value;
        dictionary.flags["$F" + std::to_string(n)] = value;
        dictionary.aliases["$A" + std::to_string(n)] = value;
        dictionary.custom["C"]["$C" + std::to_string(n)] = value;
    }
    return dictionary;
}

// Each line as every kind of VcsLine in every rendering, and through the shared line helpers.
void run_vcs_line_grammar(std::string_view line) {
    std::string out;
    const std::string text(line);
    // An empty line becomes a change with nullopt, because line[0] may be read only when there is
    // a character.
    const VcsLine lines[] = {VcsLine::author(text), VcsLine::date(text), VcsLine::status(text, text),
                             VcsLine::change(line.empty() ? std::nullopt : std::optional<char32_t>(line[0]), text)};
    // Four lines in four renderings make 16 calls, all given the same out string, which is not
    // cleared in between.
    for (const VcsRendering rendering : {VcsRendering::Subversion, VcsRendering::Mercurial,
                                         VcsRendering::PerforceDarcs, VcsRendering::BazaarCvsFossil}) {
        for (const VcsLine& vcs_line : lines) render_vcs_line(vcs_line, rendering, out);
    }
    looks_like_vcs_path(line);
    collapse_inline_whitespace(line);
    compact_hg_date_value(line);
    prepend_command_line(line, "body");
}

// The whole text through every Subversion entry, block test and parser runner of the router's
// operations table.
void run_svn_module(std::string_view text) {
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_svn_status_block, ops.is_svn_log_block, ops.is_svn_blame_block,
                                    ops.is_svn_list_block, ops.is_svn_prop_block, ops.is_svn_info_block}) {
        test(text);
    }
    // The answers of the block tests above do not choose what runs here. Each entry gets the text
    // regardless, so it also meets input its own block test would turn down.
    for (const VcsTextOperation entry :
         {ops.compact_svn_diff_for_ai, ops.compact_svn_log_for_ai, ops.compact_svn_commit_for_ai,
          ops.compact_svn_merge_enhanced, ops.compact_svn_blame_for_ai, ops.compact_svn_list_for_ai,
          ops.compact_svn_prop_for_ai, ops.compact_svn_info_for_ai, ops.compact_svn_other_for_ai,
          ops.svn_update_parser, ops.svn_switch_parser, ops.svn_relocate_parser, ops.svn_lock_parser,
          ops.svn_unlock_parser, ops.svn_revert_parser, ops.svn_cleanup_parser, ops.svn_resolve_parser,
          ops.svn_export_parser, ops.svn_status_parser}) {
        entry(text);
    }
}

// The text through the six hosting detectors and both entries of each hosting module, then (its
// first 64 KiB) under each echoed command that chooses one of their renderers or summaries.
void run_hosting_modules(std::string_view text) {
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_gh_log_block, ops.is_glab_log_block, ops.is_az_log_block,
                                    ops.is_bitbucket_log_block, ops.is_repo_log_block, ops.is_gerrit_log_block}) {
        test(text);
    }
    // Joins one tool's two entries with its command lines. It has to stay an aggregate: that way
    // the array behind each list lives as long as modules, while a constructor taking the list
    // would leave commands pointing at an array that is already gone.
    struct Module {
        VcsTextOperation log;
        VcsTextOperation other;
        std::initializer_list<std::string_view> commands;
    };
    const Module modules[] = {
        {ops.compact_gh_log_for_ai, ops.compact_gh_other_for_ai,
         {"gh pr list", "gh pr create", "gh pr merge", "gh run list", "gh run view", "gh issue list",
          "gh issue create", "gh api", "gh auth status", "gh repo view"}},
        {ops.compact_glab_log_for_ai, ops.compact_glab_other_for_ai,
         {"glab mr list", "glab mr view", "glab mr create", "glab issue list", "glab issue view",
          "glab issue create", "glab ci status"}},
        {ops.compact_az_log_for_ai, ops.compact_az_other_for_ai,
         {"az repos list", "az repos show", "az repos create", "az repos delete", "az pipelines list"}},
        {ops.compact_bitbucket_log_for_ai, ops.compact_bitbucket_other_for_ai,
         {"bitbucket pr list", "bitbucket pr view", "bitbucket pr create", "bitbucket issue list", "bitbucket repo list"}},
        {ops.compact_gerrit_log_for_ai, ops.compact_gerrit_other_for_ai,
         {"gerrit push", "git push", "gerrit query", "gerrit review", "gerrit checkout", "gerrit ls"}},
        {ops.compact_repo_status_for_ai, ops.compact_repo_other_for_ai,
         {"repo sync", "repo status", "repo upload", "repo diff"}},
    };
    // The lists hold 37 commands, so the cap bounds the extra work: a 1 MiB text adds about 2.3
    // MiB of input here instead of 37 MiB.
    const std::string_view head = prefix_floor(text, 1 << 16);
    for (const Module& module : modules) {
        module.log(text);
        module.other(text);
        // The command goes on a line of its own above the text, as an echoed command stands above
        // its output. The log entry alone gets these; the other entry sees the bare text.
        for (const std::string_view command : module.commands) module.log(std::string(command) + "\n" + std::string(head));
    }
}

// The whole text through every Perforce block test and dispatcher of the router's operations
// table.
void run_p4_module(std::string_view text) {
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_p4_opened_block, ops.is_p4_changes_block, ops.is_p4_labels_block,
                                    ops.is_p4_fstat_block, ops.is_p4_info_block}) {
        test(text);
    }
    for (const std::string_view word : {"where", "dirs"}) ops.is_p4_subcommand(text, word);
    for (const VcsTextOperation entry : {ops.compact_p4_status_for_ai, ops.compact_p4_diff_for_ai,
                                         ops.compact_p4_log_family_for_ai, ops.compact_p4_other_for_ai}) {
        entry(text);
    }
}

// The whole text through every Mercurial block test, entry and parser runner of the router's
// operations table, and the module's own dispatchers and summaries.
void run_hg_module(std::string_view text) {
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_hg_status_block, ops.is_hg_log_block, ops.is_hg_heads_block,
                                    ops.is_hg_parents_block, ops.is_hg_incoming_block, ops.is_hg_outgoing_block}) {
        test(text);
    }
    // Table entries and functions named directly can share this list because all of them convert
    // to VcsTextOperation. A new Mercurial entry is exercised once it is added here by hand.
    for (const VcsTextOperation entry :
         {ops.compact_hg_status_for_ai, ops.compact_hg_diff_for_ai, ops.compact_hg_log_family_for_ai,
          ops.compact_hg_other_for_ai, ops.compact_hg_shelve_enhanced, ops.compact_hg_graft_enhanced,
          ops.compact_hg_histedit_enhanced, ops.hg_clone_parser, ops.hg_update_parser, ops.hg_merge_parser,
          ops.hg_rollback_parser, ops.hg_backout_parser, ops.hg_shelve_parser, ops.hg_phase_parser,
          ops.hg_bookmarks_parser, ops.hg_tag_parser, ops.hg_pull_parser, ops.hg_push_parser, ops.hg_commit_parser,
          ops.hg_branches_parser, ops.hg_copy_parser, ops.hg_move_parser, ops.hg_purge_parser,
          ops.hg_archive_parser, ops.hg_verify_parser, ops.hg_identify_parser, ops.hg_paths_parser,
          ops.hg_config_parser, ops.hg_summarize_parser, ops.hg_transplant_parser, compact_hg_log_for_ai,
          compact_hg_heads_for_ai, compact_hg_parents_for_ai, compress_graft, compress_histedit,
          compress_shelve_list}) {
        entry(text);
    }
}

// The whole text through every CVS, Bazaar, Fossil and Darcs entry, block test and parser runner
// of the router's operations table, and through their sub-command rules whatever its command.
void run_cvs_bzr_fossil_darcs_modules(std::string_view text) {
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_cvs_status_block, ops.is_cvs_log_block, ops.is_bzr_status_block,
                                    ops.is_bzr_log_block, ops.is_fossil_status_block, ops.is_fossil_log_block,
                                    ops.is_darcs_status_block, ops.is_darcs_log_block}) {
        test(text);
    }
    for (const VcsTextOperation entry :
         {ops.compact_cvs_status_for_ai, ops.compact_cvs_diff_for_ai, ops.compact_cvs_log_family_for_ai,
          ops.compact_cvs_other_for_ai, ops.compact_cvs_history_lines, ops.cvs_update_parser, ops.cvs_edit_parser,
          ops.cvs_commit_parser, ops.cvs_tag_parser, ops.compact_bzr_status_for_ai, ops.compact_bzr_diff_for_ai,
          ops.compact_bzr_log_family_for_ai, ops.compact_bzr_other_for_ai, ops.bzr_resolve_parser, ops.bzr_pull_parser,
          ops.bzr_push_parser, ops.bzr_merge_parser, ops.bzr_branch_parser, ops.compact_fossil_status_for_ai,
          ops.compact_fossil_diff_for_ai, ops.compact_fossil_log_family_for_ai, ops.compact_fossil_other_for_ai,
          ops.fossil_changes_parser, ops.fossil_timeline_parser, ops.fossil_undo_parser, ops.fossil_stash_parser,
          ops.fossil_merge_parser, ops.fossil_sync_parser, ops.compact_darcs_status_for_ai, ops.compact_darcs_diff_for_ai,
          ops.compact_darcs_log_family_for_ai, ops.compact_darcs_other_for_ai, ops.darcs_whatsnew_parser,
          ops.darcs_record_parser, ops.darcs_amend_parser, ops.darcs_obliterate_parser}) {
        entry(text);
    }
    // With const auto the element type is deduced from the names in the braces, so all of them
    // must have one function type; a rule with another signature needs its own call.
    for (const auto rule :
         {compact_cvs_update_lines, compact_cvs_status_lines, compact_cvs_tag_lines, compact_cvs_log_lines,
          compact_cvs_commit_lines, compact_cvs_unedit_lines, compact_bzr_log_output, compact_bzr_status_output,
          compact_bzr_revert_output, compact_fossil_timeline_output, compact_fossil_status_output,
          compact_fossil_undo_output, compact_fossil_sync_output, compact_darcs_changes_lines,
          compact_darcs_amend_lines, compact_darcs_rebase_lines, compact_darcs_status_lines,
          compact_darcs_obliterate_lines}) {
        rule(text);
    }
}

void run_line_helpers(std::string_view text) {
    // The converter, the word buffer and the previous line live across the loop, so each line is
    // handled with whatever the lines before it left behind. The first line is compared with an
    // empty view.
    TimestampConverter converter;
    LineIter lines(text);
    std::size_t count = 0;
    std::string_view previous;
    std::vector<std::string> words;
    while (std::optional<StreamLine> line = lines.next()) {
        // Every line goes through all the helpers and 16 renderings, so the cap bounds the work
        // for inputs made of very short lines, such as the generated seed of 10,000 newlines.
        if (++count > 4096) break;
        const std::string_view t = line->text;
        converter.convert_line(t);
        find_json_object(t);
        parse_rfc3339(t);
        parse_status_path_line(t);
        split_shell_words_into(t, words);
        resolve_command_route(t);
        parse_vcs_command_line(t);
        split_revision_pair_header(t);
        same_words_ignoring_case(t, previous);
        previous = t;
        build_command_key(t);
        is_vcs_diff_header_line(t);
        run_vcs_line_grammar(t);
    }
}

void run_paths(std::string_view text) {
    // Shared by the stages below, so a later stage runs with any entries the earlier ones put
    // there. compact_paths_in_text and render_path_groups also run with nullptr, which covers
    // their branch without a dictionary.
    DictionaryManager manager;
    guarded("compact_paths_in_text", [&] {
        compact_paths_in_text(text, &manager);
        compact_paths_in_text(text, nullptr);
    });
    guarded("compress_paths", [&] {
        PathCompressor compressor;
        compress_paths(compressor, text);
    });
    const PathOptimizerOptions options;
    guarded("legend_path_tokens", [&] { legend_path_tokens(text, &manager, options); });
    guarded("render_path_groups", [&] {
        render_path_groups(text, options, nullptr);
        render_path_groups(text, options, &manager);
    });
    guarded("restructure_as_tree", [&] {
        TreeRestructureOptions tree;
        tree.min_paths = 1;
        tree.collapse_single_child = true;
        tree.sort = true;
        restructure_as_tree(text, tree);
    });
    guarded("compact_path_with_dictionary", [&] {
        LineIter lines(text);
        std::size_t count = 0;
        while (std::optional<StreamLine> line = lines.next()) {
            if (++count > 256) break;
            compact_path_with_dictionary(manager, line->text);
        }
    });
}

template <class Parser>
void run_git_parser(std::string_view text) {
    // Every parser gets every text, so a false result is ordinary and leaves nothing to render.
    // Otherwise each record must render as valid UTF-8 by itself, which shows up a field cut in
    // the middle of a multi-byte character.
    if (const GitParseResult records = Parser{}.parse(text)) {
        for (const GitLine& record : *records) {
            const std::string line = render_git_line(record);
            if (!is_valid_utf8(line)) fault("render_git_line", "invalid UTF-8");
        }
    }
}

void run_git(std::string_view text) {
    guarded("git_diff", [&] {
        const GitDiffPlugin plugin;
        const Slice slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Line};
        plugin.can_handle(slice);
        BlockDedupConfig config;
        LocalBlockDedup dedup(config);
        Arena arena;
        // This context carries neither a dictionary manager nor a timestamp converter, so the
        // plugin has to work with null for both; run_stack_trace_plugins passes the two.
        PluginCallContext ctx{nullptr, dedup, arena, nullptr};
        const PluginOutput output = plugin.compress_in_arena(slice, ctx);
        // at(0) throws std::out_of_range when there are no tokens, and guarded turns that into a
        // fault, so missing output counts as an error too.
        if (!is_valid_utf8(output.tokens.at(0).text)) fault("git_diff", "invalid UTF-8");
        compact_unified_diff(text, 0);
    });
    // The parsers share one stage: an expected error in one of them ends the stage and skips those
    // after it.
    guarded("git_parsers", [&] {
        run_git_parser<GitLogParser>(text);
        run_git_parser<GitDiffParser>(text);
        run_git_parser<GitRmParser>(text);
        run_git_parser<GitTagParser>(text);
        run_git_parser<GitRemoteParser>(text);
        run_git_parser<GitMergeParser>(text);
        run_git_parser<GitRebaseParser>(text);
        run_git_parser<GitFetchParser>(text);
        run_git_parser<GitPushParser>(text);
        run_git_parser<GitStatusParser>(text);
        run_git_parser<GitPullParser>(text);
        run_git_parser<GitResetParser>(text);
        run_git_parser<GitRestoreParser>(text);
        run_git_parser<GitSwitchParser>(text);
        run_git_parser<GitBisectParser>(text);
        run_git_parser<GitCleanParser>(text);
        run_git_parser<GitSubmoduleParser>(text);
        run_git_parser<GitCherryPickParser>(text);
        run_git_parser<GitRevertParser>(text);
        run_git_parser<GitBranchParser>(text);
        run_git_parser<GitCheckoutParser>(text);
        run_git_parser<GitShowParser>(text);
        run_git_parser<GitBlameParser>(text);
        run_git_parser<GitStashParser>(text);
    });
    guarded("git_compactors", [&] {
        using namespace vcs_git_plugin;
        for (const auto compact :
             {compact_git_other_for_ai, compact_git_log_enhanced, compact_git_rebase_enhanced, compact_git_diff_for_ai,
              compact_git_status_for_ai, compact_git_stash_for_ai, compact_git_show_for_ai, compact_git_blame_for_ai,
              compact_git_worktree_for_ai, compact_git_stash_list_for_ai, compact_git_grep_for_ai,
              compact_git_help_for_ai, compress_reflog, compress_log_graph, compress_rebase_interactive,
              compact_git_rebase_todo_for_ai, compact_redundant_git_tag_commands_for_ai}) {
            // The && skips the compactor when the text itself is invalid. fuzz_one passes text
            // that has been through to_utf8_lossy, so bad output points at a compactor that
            // damaged a character.
            if (is_valid_utf8(text) && !is_valid_utf8(compact(text))) fault("git_compactors", "invalid UTF-8");
        }
    });
    guarded("git_line_helpers", [&] {
        build_hash_abbreviations(collect_commit_hashes(text));
        LineIter lines(text);
        std::size_t count = 0;
        while (std::optional<StreamLine> line = lines.next()) {
            if (++count > 4096) break;
            // The braced list is built in full before the loop body starts, so all six helpers
            // have run on the line before the first result is checked.
            for (const std::string& out : {normalize_error_line(line->text), compact_reflog_checkout_line(line->text),
                                           extract_author_local(line->text), normalize_git_datetime(line->text),
                                           shorten_diffstat_words(line->text), compact_bisecting_line(line->text)}) {
                if (!is_valid_utf8(out)) fault("git_line_helpers", "invalid UTF-8");
            }
            // Wraps the bare line as a commit record, so the renderer also meets text that no
            // parser produced.
            render_git_line(gitline::Commit{std::string(line->text)});
        }
    });
}

// The infrastructure tool compactors and the container plugin's claim, on bytes as they come.
void run_tool_plugins(std::string_view raw) {
    // One manager serves the three compactors that take one, so entries left by one are present
    // for the next. The outputs are not checked for UTF-8, since raw may be invalid to begin with.
    DictionaryManager manager;
    compact_terraform(raw, &manager);
    compact_pulumi(raw, &manager);
    compact_helm(raw);
    compact_cloudformation(raw);
    compact_ansible(raw);
    compact_container_output(raw, ContainerCompaction{}, &manager);
    const KubernetesDockerPlugin plugin;
    plugin.can_handle(Slice{CowText::borrowed(raw), 1, 0, 1, 1, SliceFeatures{}, SliceType::Line});
    plugin.normalize(raw);
}

// The transcript parser, the protoc compactor and the compact code form, on bytes as they come.
void run_text_plugins(std::string_view raw) {
    for (const std::string& block : parse_shell_session(raw)) {
        // Broken output is a fault only if the input was valid, as bytes that were bad from the
        // start may pass through.
        if (!is_valid_utf8(block) && is_valid_utf8(raw)) fault("parse_shell_session", "invalid UTF-8");
    }
    compact_protobuf(raw, nullptr);
    DictionaryManager manager;
    // Compaction has to come before export_dictionary below, so that the exported dictionary holds
    // whatever entries this region added to the manager.
    const std::string region = compact_code_region(raw, &manager);
    // The limit needs a named object that lives until both restores are done; an unnamed temporary
    // would be gone at the end of this statement.
    const ExpansionLimitScope scope(rehydration_expansion_limit(raw.size()));
    restore_code_regions(region, export_dictionary(manager));
    restore_code_regions(raw, Dictionary{});
}

// The "vcs" plugin under every host context, and its text passes and override readers.
void run_vcs(std::string_view text) {
    // Built once and shared by all inputs. Its sources supply nothing: an empty optional, a
    // callback that returns nullopt and one that ignores its argument, so no outside setting
    // reaches the plugin through them.
    static const VcsPlugin plugin(VcsConfigSources{
        std::nullopt, [](std::string_view) { return std::optional<std::string>{}; }, [](std::string_view) {}});
    const Slice slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Paragraph};
    // The manager, dedup and arena outlive the loop below. The four contexts and the command
    // routes all use them, so each run starts with what the one before left there.
    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    PluginCallContext ctx{&manager, dedup, arena, nullptr};
    // Off, a hint without the compaction mode, the mode with a hint (1.0 at once), a kind
    // that reads as none with the mode on.
    const std::pair<std::uint8_t, bool> contexts[] = {{0, false}, {1, false}, {3, true}, {7, true}};
    for (const auto& [kind, ai] : contexts) {
        guarded("vcs can_handle/compress", [&] {
            // The hint must exist before can_handle and compress are called, and it ends with this
            // lambda, before the next context sets its own.
            const ScopedVcsModeHint hint(kind, ai);
            plugin.can_handle(slice);
            plugin.compress(slice, ctx);
        });
    }
    // The compaction mode under each tool's command line (the first 16 KiB), the hint kind
    // taken from the text's length: valid UTF-8 in, valid UTF-8 out.
    guarded("vcs compaction routes", [&] {
        // Cutting at byte 16,384 can split a multi-byte character, so the check below asks for
        // valid output only when the headed text was valid.
        const std::string_view head = text.substr(0, 16384);
        // Starts between 0 and 5 and moves on by one with each command. A 100-byte text starts at
        // 4, since 100 is 16 * 6 + 4, and continues with 5, 0, 1. The 11 commands thus meet all
        // six kinds in one input, and another length pairs them differently.
        std::uint8_t kind = static_cast<std::uint8_t>(text.size() % 6);
        for (const std::string_view command : {"git log --graph", "git stash list", "git worktree list", "svn log",
                                               "hg log", "p4 changes", "cvs history", "bzr log", "fossil timeline",
                                               "darcs log", "gh pr list"}) {
            const std::string headed = std::string(command) + "\n" + std::string(head);
            const Slice headed_slice{CowText::borrowed(headed), 1, 0, 1, 1, SliceFeatures{}, SliceType::Paragraph};
            const ScopedVcsModeHint hint(kind, true);
            const std::string out = plugin.compress(headed_slice, ctx).tokens.at(0).text;
            if (is_valid_utf8(headed) && !is_valid_utf8(out)) fault("vcs compaction routes", "invalid UTF-8");
            kind = static_cast<std::uint8_t>((kind + 1) % 6);
        }
    });
    guarded("parse_vcs_override_json", [&] { parse_vcs_override_json(text); });
    guarded("parse_vcs_override_toml", [&] { parse_vcs_override_toml(text); });
    guarded("vcs text passes", [&] {
        // Needed before add_revision_summary below, which takes the original text together with
        // this compacted form.
        const std::string compacted = compact_vcs_text(plugin.options(), text, &manager, arena, true);
        if (!is_valid_utf8(normalize_sizes(text))) fault("normalize_sizes", "invalid UTF-8");
        if (!is_valid_utf8(add_revision_summary(text, compacted))) fault("add_revision_summary", "invalid UTF-8");
        add_p4_diff2_revisions(text, std::string(text));
        dictionaryize_vcs_paths(text, &manager);
        dictionaryize_vcs_paths(text, nullptr);
        compact_datetimes(std::string(text));
        keep_command_header(text, std::string(text).substr(text.size() / 2));
        match_trailing_newline(text, std::string(text));
        LineIter lines(text);
        std::size_t count = 0;
        while (std::optional<StreamLine> line = lines.next()) {
            if (++count > 4096) break;
            if (!is_valid_utf8(summarize_vcs_command(line->text))) fault("summarize_vcs_command", "invalid UTF-8");
            compact_leading_indent(line->text, false);
            parse_grouped_number(line->text);
            looks_like_path_token(line->text);
        }
    });
}

// The stack-trace and error-page plugins, whatever the dispatcher would pick: every operation on
// the text, and the raw bytes read as their records.
void run_stack_trace_plugins(std::string_view text, std::string_view raw) {
    const NodeErrorPlugin node;
    const JavaStackPlugin java;
    const PythonTracebackPlugin python;
    const SpringBootPlugin spring;
    const PhpRubyPlugin php;
    // Stays in force for all five plugins. It is sized by raw because decompress is given raw as
    // well as the plugin's own tokens.
    const ExpansionLimitScope scope(rehydration_expansion_limit(raw.size()));
    const Slice slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Line};
    // Naming the list type converts the five different pointers to const Plugin*; from a plain
    // braced list no common type could be deduced.
    for (const Plugin* plugin : std::initializer_list<const Plugin*>{&node, &java, &python, &spring, &php}) {
        // Fresh for each plugin, so dictionary entries of one cannot reach another and a finding
        // does not depend on the order of the list.
        DictionaryManager manager;
        LocalBlockDedup dedup(BlockDedupConfig{});
        Arena arena;
        TimestampConverter converter;
        PluginCallContext ctx{&manager, dedup, arena, &converter};
        plugin->can_handle(slice);
        const PluginOutput output = plugin->compress_in_arena(slice, ctx);
        // Exported after compressing, so the tokens are restored with the entries that compressing
        // added. The restored text is not compared with the input; the calls just have to finish
        // without an unexpected error.
        const Dictionary dictionary = export_dictionary(manager);
        for (const Token& token : output.tokens) plugin->decompress(token.text, dictionary);
        plugin->decompress(raw, Dictionary{});
        plugin->normalize(text);
    }
}

}  // namespace

// One input: everything that reads untrusted text gets it.
void fuzz_one(std::string_view raw) {
    // Stages that work on UTF-8 get this repaired copy, the others the raw bytes. It must live to
    // the end of the function, as slices and views below borrow from it.
    const std::string text = to_utf8_lossy(raw);

    // Compress, then restore the record just written.
    std::string record;
    // record stays empty when compress_entry ends in an expected error, and the restore below is
    // then skipped.
    guarded("compress_entry", [&] { record = compress_entry(text); });
    if (!record.empty()) {
        // guarded would let BodyError pass unseen. Here it is acceptable only for text that holds
        // a reference form, so the restore has handlers of its own, and anything else derived from
        // std::exception is a fault.
        try {
            decompress_entry(record);
        } catch (const BodyError& e) {
            // Reference-shaped text in the input expands on restoring: past the limit it may
            // fail, but a record of text without such forms must always restore.
            if (!holds_reference_form(text)) fault("decompress_entry(compress_entry)", e.what());
        } catch (const std::exception& e) {
            fault("decompress_entry(compress_entry)", e.what());
        }
    }

    // The raw bytes as a record, and as generic JSON and config files.
    guarded("decompress_entry", [&] { decompress_entry(std::string(raw)); });
    guarded("JsonValue::parse", [&] { JsonValue::parse(raw); });
    guarded("skip_value", [&] {
        JsonReader reader(raw);
        reader.skip_value();
        reader.finish();
    });
    guarded("parse_route_capability_json", [&] { parse_route_capability_json(raw); });
    guarded("parse_framework_config_json", [&] { parse_framework_config_json(raw); });
    guarded("parse_catalog_json", [&] { parse_catalog_json(raw); });

    guarded("strip_ansi", [&] {
        strip_ansi(text);
        strip_ansi_cow(text);
    });
    // Each mode is a stage of its own, so an expected error in mode 0 does not skip modes 1 and 2.
    for (std::uint8_t mode : {0, 1, 2}) guarded("text_slicer", [&] { run_slicer(text, mode); });
    guarded("placeholders", [&] {
        // Callers expand untrusted dictionaries under a limit, as decompress does.
        const ExpansionLimitScope scope(rehydration_expansion_limit(text.size()));
        const Dictionary dictionary = dictionary_from_lines(text);
        rehydrate_placeholders(text, dictionary);
        expand_references(dictionary, text);
        expand_references_ai_mode(dictionary, text);
    });
    guarded("line_helpers", [&] { run_line_helpers(text); });
    guarded("svn_module", [&] { run_svn_module(text); });
    guarded("hg_module", [&] { run_hg_module(text); });
    guarded("p4_module", [&] { run_p4_module(text); });
    guarded("cvs_bzr_fossil_darcs_modules", [&] { run_cvs_bzr_fossil_darcs_modules(text); });
    guarded("tool_plugins", [&] { run_tool_plugins(raw); });
    guarded("hosting_modules", [&] { run_hosting_modules(text); });
    guarded("text_plugins", [&] { run_text_plugins(raw); });
    guarded("stack_trace_plugins", [&] { run_stack_trace_plugins(text, raw); });
    // These three divide their work into guarded stages themselves and are therefore called bare;
    // wrapping them again would hide which stage failed no better and add a second reading of the
    // heap.
    run_paths(text);
    run_git(text);
    run_vcs(text);
    guarded("classifier", [&] {
        classifier().classify(text);
        tokenize_for_classifier(text);
        rule_based_category(text);
        document_category(text);
        looks_like_toml_ini(text);
    });
}

}  // namespace brevora

// The entry point libFuzzer calls by its unmangled name, hence the C linkage. data has no
// terminating null byte, so the size goes along with it. The built-in driver calls fuzz_one
// directly instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz_one(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef BREVORA_LIBFUZZER

// ---- Built-in driver ----------------------------------------------------------------------
// compress_fuzz [-seconds=N] [-iterations=N] [-seed=N] [-out=DIR] [-replay] [-generate=DIR] PATH...
// PATHs are seed files or directories. -replay runs each seed once (timed) and stops;
// -generate writes the built-in structured seeds to DIR. With BREVORA_FUZZ_TRACE set, every
// stage prints its time and peak heap. Crashing, hanging, slow and memory-hungry inputs are
// saved in the -out directory.

namespace {

using Clock = std::chrono::steady_clock;

std::string g_out_dir = ".";
// The input being run, or null between runs. It does not own the string: timed_run points it at
// its argument and clears it before returning, so outside a run save_input has nothing to write.
const std::string* g_current = nullptr;
// Start of the current run as a steady_clock count, 0 when nothing is running. It is atomic
// because the watchdog thread reads it.
std::atomic<std::int64_t> g_started_ns{0};

// The file name joins the tag and the process id, so parallel runs can share a directory. Within
// one run a later finding with the same tag replaces the earlier file.
void save_input(const char* tag) {
    if (g_current == nullptr) return;
    const std::string path = g_out_dir + "/" + tag + "-" + std::to_string(getpid());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "input saved to %s (%zu bytes)\n", path.c_str(), g_current->size());
    }
}

extern "C" void on_death() { save_input("crash"); }
void on_signal(int sig) {
    save_input("crash");
    // Back to the default action before raising again, so the process dies of the original signal
    // and its parent sees the real cause. With on_signal still installed the raise would lead back
    // here.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Weak, so the program links without a sanitizer runtime. The address is then null, which main
// tests before calling.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

// Aborts (saving the input) when one input runs longer than the hang limit.
void watchdog(int hang_seconds) {
    for (;;) {
        // Polling twice a second means a hang is noticed up to about half a second after the
        // limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::int64_t started = g_started_ns.load();
        if (started == 0) continue;
        const std::int64_t now = Clock::now().time_since_epoch().count();
        // Takes the clock's count as nanoseconds: 60 s become 60,000,000,000. The seconds are
        // widened to 64 bits first because that product does not fit a 32-bit int.
        if (now - started > std::int64_t{hang_seconds} * 1'000'000'000) {
            std::fprintf(stderr, "HANG: one input ran over %d s\n", hang_seconds);
            save_input("hang");
            // _Exit leaves at once, without destructors or exit handlers that could wait on the
            // stuck thread. Status 3 tells a hang from the 1 that main returns for findings.
            std::_Exit(3);
        }
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, which collect still adds as a seed.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void collect(const std::filesystem::path& path, std::vector<std::string>& seeds) {
    // With an error_code these tests answer false instead of throwing, so a path that does not
    // exist adds no seeds.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file()) seeds.push_back(read_file(entry.path()));
    } else if (std::filesystem::is_regular_file(path, ec)) {
        seeds.push_back(read_file(path));
    }
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// line must not be empty, or the loop would not end. Whole copies are added until size is reached
// and the rest is cut: a 40-byte line and size 2047 give 52 copies, 2080 bytes, trimmed by 33, so
// the text ends in the middle of a line.
std::string sized(std::string_view line, std::size_t size) {
    std::string out;
    while (out.size() < size) out += line;
    out.resize(size);
    return out;
}

// Puts its arguments in unescaped, so both must already be JSON text: an array for tokens and an
// object for paths. The remaining fields are fixed, which leaves these two as the part a seed
// varies.
std::string record_json(std::string_view tokens, std::string_view paths) {
    return std::string(R"({"tokens":)") + std::string(tokens) + R"(,"dictionary":{"paths":)" +
           std::string(paths) +
           R"(,"packages":{},"macros":{},"files":{},"directories":{},"flags":{},"custom":{},"aliases":{}},)"
           R"("metadata":{"original_size":0,"compressed_size":0,"original_tokens":0,"compressed_tokens":0,)"
           R"("token_savings":0,"compression_ratio":1.0,"token_ratio":1.0,"slice_count":0,)"
           R"("processing_time_ms":0,"order_info":null,"base_timestamp":null}})";
}

// Structured inputs that stress limits: sizes at the body thresholds, long lines, deep nesting.
std::vector<std::pair<std::string, std::string>> generated_seeds() {
    std::vector<std::pair<std::string, std::string>> g;
    const std::string build_block =
        "[ 12%] Building CXX object src/CMakeFiles/core.dir/a/b/c/file.cpp.o\n"
        "/usr/bin/c++ -DNDEBUG -I/home/user/project/src -O2 -Wall -std=c++20 -o x.o -c /home/user/project/src/a.cpp\n"
        "/home/user/project/src/a.cpp:12:5: error: 'foo' was not declared in this scope\n"
        "   12 |     foo();\n      |     ^~~\n";
    g.emplace_back("build_repeated", repeat(build_block, 200));
    g.emplace_back("crlf", repeat("line one\r\nline two\r\n\r\n", 300));
    g.emplace_back("lone_cr", repeat("progress 10%\rprogress 20%\rdone\r", 300));
    g.emplace_back("tabs", repeat("\tkey\t=\tvalue\t\n\t\t\tnested\n", 300));
    g.emplace_back("ansi", repeat("\x1b[31mERROR\x1b[0m \x1b]0;title\x07 \x1b(B \x1b[38;5;208mx\x1b[K\n", 300));
    g.emplace_back("long_line_1m", std::string(1 << 20, 'a'));
    // 70,000 copies of 15 bytes make a single line of 1,050,000 bytes with no newline.
    g.emplace_back("long_path_line", repeat("/very/long/path", 70000));
    g.emplace_back("empty_lines", std::string(10000, '\n'));
    g.emplace_back("crs_only", std::string(10000, '\r'));
    std::string indent;
    // Line i starts with i spaces, from 0 to 1999, for 2,003,000 bytes in all. That is above the
    // million bytes from which timed_run prints a note for a slow run instead of counting a
    // finding.
    for (int i = 0; i < 2000; ++i) indent += std::string(static_cast<std::size_t>(i), ' ') + "x\n";
    g.emplace_back("deep_indent", indent);
    // One byte below 2048, exactly there and one above, so a comparison that is off by one can
    // show. The two size_1m seeds sit at 1,048,576 bytes and one byte past it.
    g.emplace_back("size_2047", sized("error: something failed at /a/b/c.cpp:1\n", 2047));
    g.emplace_back("size_2048", sized("error: something failed at /a/b/c.cpp:1\n", 2048));
    g.emplace_back("size_2049", sized("error: something failed at /a/b/c.cpp:1\n", 2049));
    g.emplace_back("size_1m", sized("2024-01-01T00:00:00Z INFO /usr/lib/x/y.so loaded\n", 1 << 20));
    g.emplace_back("size_1m_plus", sized("2024-01-01T00:00:00Z INFO /usr/lib/x/y.so loaded\n", (1 << 20) + 1));
    // Mixes real times with near misses such as 30 February, hour 24, month 13, an offset of
    // -25:00 and second 60.
    g.emplace_back("timestamps",
                   "[2024-01-01T00:00:00Z] a\n[2024-01-01T00:00:00.123456789+14:00] b\n[0000-01-01T00:00:00Z] c\n"
                   "[9999-12-31T23:59:59.999Z] d\n[2024-02-30T00:00:00Z] e\n[2024-01-01 00:00:00] f\n"
                   "[2024-01-01T24:00:00Z] g\n[2024-13-01T00:00:00-25:00] h\n[1970-01-01T00:00:60Z] i\n"
                   "[2024-01-01T00:00:00.Z] j\n[+002024-01-01T00:00:00Z] k\n[2024-01-01T00:00:00z] l\n"
                   "[Pipeline] stage\n[2024-01-01T00:00:00Z] [Pipeline] m\n[-0001-01-01T00:00:00Z] n\n");
    g.emplace_back("thousand_components", "/" + repeat("d/", 5000) + "file.txt\n" + "C:\\" + repeat("d\\", 5000) + "f\n");
    g.emplace_back("placeholders_in_text",
                   "$P1 $P $P0 $P99999999999999999999999 $PKG1 $M1 $F1 $C1 $A1 $$P1 $PL $T+1ms\n$P1/x/y $P1$P2\n");
    // $P1 is defined as two of itself, so every expansion step doubles the references and none
    // finishes the job.
    g.emplace_back("self_ref", record_json(R"([{"DictRef":"$P1"},{"Text":"$P2 $P1"}])",
                                           R"({"$P1":"$P1$P1","$P2":"$P1 $P2"})"));
    // The loop runs through two entries, so a test for an entry that names itself would not notice
    // it.
    g.emplace_back("mutual_ref", record_json(R"([{"DictRef":"$P1"}])", R"({"$P1":"a$P2","$P2":"b$P1"})"));
    // Each entry holds the next one twice, without a loop: $P8 has 10 characters, $P7 expands to
    // 20, $P6 to 40, and so on up to 1,280 for $P1. Growth of this shape is bounded by a size
    // limit, not by looking for cycles.
    g.emplace_back("exponential_ref", record_json(R"([{"DictRef":"$P1"}])",
                                                  R"({"$P1":"$P2$P2","$P2":"$P3$P3","$P3":"$P4$P4","$P4":"$P5$P5",)"
                                                  R"("$P5":"$P6$P6","$P6":"$P7$P7","$P7":"$P8$P8","$P8":"xxxxxxxxxx"})"));
    std::string markers = "[";
    for (const char* kind : {"StackFrame", "LogLine", "HtmlBlock", "CodeBlock", "JsonBlock", "Bogus"})
        markers += std::string(R"({"Marker":{"kind":")") + kind + R"(","value":"$P1 x\n"}},)";
    // In a raw string the backslashes survive, so the JSON reader sees the escapes: a null
    // character and half of a surrogate pair. Two references follow, one empty and one a bare
    // dollar sign.
    markers += R"({"Text":"\u0000\ud800"},{"DictRef":""},{"DictRef":"$"}])";
    g.emplace_back("markers", record_json(markers, R"({"$P1":"/src"})"));
    // A reader that calls itself once per bracket would need 100,000 frames here.
    g.emplace_back("deep_array", std::string(100000, '[') + std::string(100000, ']'));
    g.emplace_back("deep_object", repeat("{\"a\":", 100000) + "1" + std::string(100000, '}'));
    g.emplace_back("deep_in_record", record_json("[" + std::string(100000, '[') + std::string(100000, ']') + "]", "{}"));
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds;
    // -9223372036854775809 is one below the signed minimum, and 1e999999 is beyond a double.
    g.emplace_back("huge_numbers", R"([1e999999,-1e-999999,123456789012345678901234567890,18446744073709551616,-9223372036854775809,0.)"
                                   + std::string(5000, '1') + "]");
    g.emplace_back("json_logs", repeat(R"({"level":"info","msg":"started","path":"/srv/app/main.py","n":1})" "\n", 300));
    g.emplace_back("yaml", repeat("key:\n  - item: /a/b/c\n    other: \"x\"\n", 200));
    g.emplace_back("xml", repeat("<root><a href=\"/x/y\">text</a><!-- c --></root>\n", 200));
    g.emplace_back("diff", repeat("diff --git a/src/x.cpp b/src/x.cpp\n--- a/src/x.cpp\n+++ b/src/x.cpp\n@@ -1,3 +1,3 @@\n-a\n+b\n", 100));
    // Both start lines have more digits than the 20 of the largest 64-bit number. Both counts are
    // 1, so the first context line uses up the hunk and the rest follows outside it.
    g.emplace_back("hunk_30_digit_counts", "diff --git a/x b/x\n@@ -123456789012345678901234567890,1 +"
                                           "999999999999999999999999999999,1 @@ h\n x\n-y\n" + repeat(" c\n", 1000));
    // The 200,000 context lines use up both counts exactly, so the last line comes after the end
    // of the hunk.
    g.emplace_back("hunk_200k_context", "@@ -1,200000 +1,200000 @@\n" + repeat(" context\n", 200000) + "-x\n");
    g.emplace_back("git_status_high_bytes", repeat("\xC3\xA9 a/b\n\xC2\x80\xC2\x80 x\n?? \xE2\x82\xAC.md\n## ahead +01\n", 300));
    g.emplace_back("git_log", repeat("commit 0123456789abcdef0123456789abcdef01234567 (HEAD -> main, tag: v1)\n"
                                     "Merge: 1a 2b\nAuthor: A <a@b>\nDate:   Mon Jan 15 10:30:00 2024 +0100\n\n"
                                     "    - msg\n\n src/a | 2 +-\n 1 file changed, 1 insertion(+)\n"
                                     "diff --git a/x b/x\n+y\n", 200));
    g.emplace_back("hosting", "gerrit push\n" + repeat("a -> ", 100000) + "\naz repos list\n{\"project\": " +
                                  std::string(100000, '{') + "\nrepo diff\n@@ @@\n@@ -1 +1 @@\n--- x\n" +
                                  repeat("\u2713", 1000) + "\xE2\x9C\ngerrit review 1\nx ) y (\n\x1b[");
    g.emplace_back("vcs_status", "git status\nOn branch main\n" + repeat("\tmodified:   src/deep/er/file.c\n", 300));
    g.emplace_back("vcs_probes", "It's a transcript\n" + repeat("M  src/it's.c\nchangeset: 3\n... //depot/a/b.c#1\n", 300));
    g.emplace_back("vcs_generic", "git frobnicate\n" + repeat("        $P1/x $P1/y //depot/a/b\n\n\n", 300));
    g.emplace_back("vcs_toml_dotted", "[" + repeat("a.", 5000) + "a]\nx = " + std::string(300, '[') + "\n");
    // The length is passed because a view made from the bare literal would stop at its first null
    // byte and hold just the letter a.
    g.emplace_back("nul_bytes", repeat(std::string_view("a\0b\0\n", 5), 500));
    g.emplace_back("invalid_utf8", repeat("\xff\xfe\xc3\x28\xe2\x82\xf0\x9f\x98\x80\xed\xa0\x80\n", 300));
    return g;
}

// Totals for the whole run, updated by timed_run; the two finding counts decide the exit status
// after fuzzing.
struct Stats {
    std::size_t runs = 0;
    double slowest = 0;
    std::size_t slow_findings = 0;
    std::size_t memory_findings = 0;
};

void timed_run(const std::string& input, Stats& stats, const char* label) {
    // Set before the start time is stored: once g_started_ns is non-zero, the watchdog may decide
    // to save this input.
    g_current = &input;
    const std::size_t base = g_heap_now.load();
    // Starting the peak at the current heap makes the figure below the growth during this input,
    // without the seeds already loaded.
    g_heap_peak.store(base);
    const auto start = Clock::now();
    g_started_ns.store(start.time_since_epoch().count());
    brevora::fuzz_one(input);
    g_started_ns.store(0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t peak = g_heap_peak.load() - base;
    ++stats.runs;
    if (seconds > stats.slowest) stats.slowest = seconds;
    // Every helper gets the input, so the limit is per helper: 2 s each under a sanitizer is generous.
    if (seconds > 2.0 && input.size() >= 1000000)
        std::fprintf(stderr, "note %s: %.2f s for %zu bytes\n", label, seconds, input.size());
    // Size decides what a slow run means: 3 s for 20,000 bytes is counted and saved, 3 s for
    // 2,000,000 bytes gets the note above and nothing more.
    if (seconds > 2.0 && input.size() < 1000000) {
        ++stats.slow_findings;
        std::fprintf(stderr, "SLOW %s: %.2f s for %zu bytes\n", label, seconds, input.size());
        save_input("slow");
    }
    // The limit is 20 times the input plus 64 MiB. For 4096 bytes that is 81,920 + 67,108,864 =
    // 67,190,784; smaller inputs are not judged.
    if (input.size() >= 4096 && peak > 20 * input.size() + (64u << 20)) {
        ++stats.memory_findings;
        std::fprintf(stderr, "MEMORY %s: peak %zu bytes for %zu bytes\n", label, peak, input.size());
        save_input("memory");
    }
    g_current = nullptr;
}

// Inserted whole by mutate, because single-byte changes seldom build a complete reference, escape
// sequence or key. The entries are bare pointers without a length, so the word made of a null byte
// needs the special case there.
const char* const kDictionaryWords[] = {
    "$P1", "$P", "$PKG2", "$M1", "$F1", "$C1", "$A1", "$PL", "[T+", "ms]", "\r\n", "\r", "\n\n", "\t",
    "\x1b[", "\x1b]", "\x1b", "\x07", "{", "}", "[", "]", "\"", "\\u", "\\ud800", "\\", ":", ",",
    "null", "true", "-0", "1e400", "18446744073709551616", "\"tokens\"", "\"dictionary\"",
    "\"metadata\"", "\"Marker\"", "\"DictRef\"", "\"Text\"", "\"kind\"", "\"value\"", "/", "C:\\",
    "../", "./", "~/", "http://", "@", "=", " error: ", "warning:", "Traceback", "  File \"",
    "[2024-01-01T00:00:00Z] ", "[Pipeline] ", "<div>", "</div>", "```", "diff --git ", "--- ",
    "+++ ", "@@ -1 +1 @@", "    at ", "\xc3\xa9", "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "\xc2\xa0",
    "\xe3\x80\x80", std::string_view("\0", 1).data(), "$P99999999999999999999", "-I/usr/include", "-D",
};

// Applies one to eight random edits to a copy of base. seeds must hold at least one string, as the
// splice case indexes it without a test. All choices come from rng, so the same generator state,
// base and seeds give the same result.
std::string mutate(const std::string& base, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
    std::string s = base;
    const std::size_t max_size = 256 * 1024;
    // The test for 0 avoids a modulo by zero. Cases that index with the result still need their
    // own test for an empty string, where 0 is no valid position.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int step = 0; step < steps; ++step) {
        // Ten outcomes for nine edits: 2 and 3 share the word insertion, which makes it twice as
        // likely as the others, and 9 goes to default.
        switch (rng() % 10) {
            case 0:  // flip a bit
                if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 1:  // random byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
                break;
            case 2:  // insert a dictionary word
            case 3: {
                const char* w = kDictionaryWords[pick(std::size(kDictionaryWords))];
                // The const char* constructor would turn a word that starts with a null byte into
                // an empty string, so that word is built by count.
                const std::string word = (w[0] == 0) ? std::string(1, '\0') : std::string(w);
                // Picking from size + 1 positions allows an insert at the very end, and also into
                // an empty string.
                s.insert(pick(s.size() + 1), word);
                break;
            }
            case 4: {  // erase a range
                if (s.empty()) break;
                const std::size_t at = pick(s.size());
                // Erases 1 byte up to the smaller of 64 and what is left: at position 90 of 100,
                // between 1 and 10.
                s.erase(at, 1 + pick(std::min<std::size_t>(64, s.size() - at)));
                break;
            }
            case 5: {  // duplicate a range
                if (s.empty()) break;
                const std::size_t at = pick(s.size());
                const std::string piece = s.substr(at, 1 + pick(256));
                s.insert(pick(s.size() + 1), piece);
                break;
            }
            case 6: {  // splice from another seed
                const std::string& other = seeds[pick(seeds.size())];
                if (other.empty()) break;
                const std::size_t at = pick(other.size());
                s.insert(pick(s.size() + 1), other.substr(at, 1 + pick(4096)));
                break;
            }
            case 7:  // truncate
                if (!s.empty()) s.resize(pick(s.size()));
                break;
            case 8: {  // repeat a line many times
                if (s.empty()) break;
                // Finds the line around a random position. In "ab\ncd\nef" position 4 gives at =
                // 2, from = 3 and end = 5, so the line is "cd\n". When no newline follows, at most
                // 80 bytes are taken.
                const std::size_t at = s.rfind('\n', pick(s.size()));
                const std::size_t from = at == std::string::npos ? 0 : at + 1;
                const std::size_t end = s.find('\n', from);
                const std::string line = s.substr(from, end == std::string::npos ? 80 : end - from + 1);
                const std::size_t times = 2 + pick(200);
                std::string rep;
                // The size is tested before each append, so rep can pass 65,536 by less than one
                // line.
                for (std::size_t i = 0; i < times && rep.size() < 65536; ++i) rep += line;
                s.insert(from, rep);
                break;
            }
            default: {  // change a digit run into an extreme number
                // Looks for the next digit from a random position on and replaces that one digit,
                // so the rest of the number stays: n=42 with -1 put in place of the 4 becomes
                // n=-12. Without a digit from there on, this step changes nothing.
                const std::size_t at = s.find_first_of("0123456789", pick(s.size() + 1));
                if (at == std::string::npos) break;
                static const char* const numbers[] = {"0", "18446744073709551615", "18446744073709551616",
                                                      "99999999999999999999999999999", "-1", "1e308", "4294967296"};
                s.replace(at, 1, numbers[pick(std::size(numbers))]);
                break;
            }
        }
        // Cut after each step, so growth cannot pile up over eight steps.
        if (s.size() > max_size) s.resize(max_size);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    // 0 means no limit on the count, so the time alone ends the run.
    std::uint64_t iterations = 0;
    // The process id varies between runs; passing -seed makes the random draws repeat.
    std::uint64_t seed = static_cast<std::uint64_t>(getpid());
    bool replay = false;
    std::string generate_dir;
    std::vector<std::string> seeds;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Each substr offset is the length of its prefix, such as 9 for -seconds=. An argument
        // that matches no option is taken as a path.
        if (arg.starts_with("-seconds=")) seconds = std::stod(std::string(arg.substr(9)));
        else if (arg.starts_with("-iterations=")) iterations = std::stoull(std::string(arg.substr(12)));
        else if (arg.starts_with("-seed=")) seed = std::stoull(std::string(arg.substr(6)));
        else if (arg.starts_with("-out=")) g_out_dir = std::string(arg.substr(5));
        else if (arg == "-replay") replay = true;
        else if (arg.starts_with("-generate=")) generate_dir = std::string(arg.substr(10));
        else paths.emplace_back(arg);
    }
    // Comes before the handlers and the watchdog are set up, since writing the seeds runs none of
    // the tested code.
    if (!generate_dir.empty()) {
        std::filesystem::create_directories(generate_dir);
        for (const auto& [name, text] : generated_seeds())
            std::ofstream(std::filesystem::path(generate_dir) / name, std::ios::binary) << text;
        return 0;
    }
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_death);
    signal(SIGSEGV, on_signal);
    signal(SIGABRT, on_signal);
    signal(SIGBUS, on_signal);
    // Detached because watchdog loops forever and could not be joined. It stays idle until
    // timed_run stores a start time.
    std::thread(watchdog, 60).detach();

    for (const std::string& p : paths) collect(p, seeds);
    // Marks where the file seeds end. Generated seeds are added after this point and timed at
    // once, so the later loop must not time them again.
    const std::size_t file_seeds = seeds.size();
    Stats stats;
    // Every seed runs once on its own, timed; the generated ones too unless replaying files.
    if (!replay || paths.empty())
        for (auto& [name, text] : generated_seeds()) {
            // Has to come before the move below, which may leave text empty.
            timed_run(text, stats, name.c_str());
            seeds.push_back(std::move(text));
        }
    // Fixed before the loop, which appends to seeds itself; with seeds.size() as the bound the new
    // records would be compressed in turn.
    const std::size_t initial_seeds = seeds.size();
    for (std::size_t i = 0; i < initial_seeds; ++i) {
        if (i < file_seeds) timed_run(seeds[i], stats, "seed");
        if (seeds[i].size() < 65536) {
            // The records of the seeds are seeds for decompress.
            try {
                // This call runs outside timed_run, without the watchdog. The same text went
                // through compress_entry in its timed run before, where unexpected errors were
                // already judged, so a failure here just means no extra seed.
                seeds.push_back(brevora::compress_entry(brevora::to_utf8_lossy(seeds[i])));
            } catch (const std::exception&) {
            }
        }
    }
    if (replay) {
        std::fprintf(stderr, "replayed %zu inputs, slowest %.3f s\n", stats.runs, stats.slowest);
        return 0;
    }
    if (seeds.empty()) seeds.emplace_back();
    std::mt19937_64 rng(seed);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t done = 0;
    // The clock is read between inputs, so the last one may run past the deadline.
    while ((iterations == 0 || done < iterations) && Clock::now() < deadline) {
        // Seeds above 16,384 bytes are cut to a window of 8192. At 20,000 bytes the start lies
        // between 0 and 11,807, so the window ends by 19,999 and is full length.
        const std::string& base = seeds[rng() % seeds.size()];
        // Mutate a bounded window of big seeds so iterations stay quick.
        const std::string window = base.size() > 16384 ? base.substr(rng() % (base.size() - 8192), 8192) : base;
        const std::string input = mutate(window, seeds, rng);
        timed_run(input, stats, "mutant");
        ++done;
        if (done % 1000 == 0)
            std::fprintf(stderr, "#%llu runs, slowest %.3f s\n", static_cast<unsigned long long>(done),
                         stats.slowest);
    }
    std::fprintf(stderr, "done: %llu mutants, %zu runs, slowest %.3f s, %zu slow, %zu memory findings\n",
                 static_cast<unsigned long long>(done), stats.runs, stats.slowest, stats.slow_findings,
                 stats.memory_findings);
    // Slow and memory findings do not stop the run; they show up here as status 1.
    return stats.slow_findings + stats.memory_findings == 0 ? 0 : 1;
}

#endif  // BREVORA_LIBFUZZER
