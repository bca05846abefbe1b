#include "core/compression_pipeline/compression_pipeline.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <numeric>
#include <span>
#include <utility>

#include "core/compression_pipeline/chunk_blocks.hpp"
#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/compression_pipeline/chunk_worker.hpp"
#include "core/compression_pipeline/compression_event_log.hpp"
#include "core/compression_pipeline/dispatch_seed.hpp"
#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/compression_pipeline/input_without_colours.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_accounting.hpp"
#include "core/compression_pipeline/token_json_in_order.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/reserved_ids.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/protected_spans.hpp"
#include "core/redaction/rule_word_pieces.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/byte_count.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::compression_pipeline::methods";
constexpr std::string_view kPipelineTimer = "compression_pipeline";
constexpr std::string_view kDispatcherTimer = "plugin_dispatcher";
// Bytes per line assumed when the block tables are sized for an input.
constexpr std::uint64_t kBytesPerLineGuess = 64;
// Room for the metadata object's JSON: its keys, twelve numbers and a time stamp.
constexpr std::size_t kMetadataJsonBytes = 384;
// A long input cut into chunks on the calling thread is read first in pieces of about this size.
constexpr std::uint64_t kReadPieceBytes = std::uint64_t{256} << 10;
// Fewer lines than this take no room in all the block tables beforehand.
constexpr std::uint64_t kLeastReservedLines = 4096;

std::optional<std::string> formatted_base(const std::optional<UtcTime>& base) {
    if (!base) return std::nullopt;
    return format_rfc3339(*base);
}

// What one piece of a large input holds, read before the input is cut: its protected spans
// (with the privacy rules), the references it writes, and its content length when asked for.
struct PieceReading {
    PieceSpans spans;
    ReservedIds references;
    std::uint64_t content = 0;
};

// A piece ends at a line start, so no CR LF pair is parted between two pieces. Its content
// length, when asked for, is counted first: that look streams the piece into the cache, where
// the searches for spans, which skip along it, find it.
PieceReading read_piece(std::string_view text, ByteRange piece, bool spans, bool content) {
    PieceReading reading;
    if (content) reading.content = content_length(text.substr(piece.from, piece.to - piece.from));
    if (spans) reading.spans = spans_of_piece(text, piece);
    reading.references = ReservedIds::in_range(text, piece.from, piece.to);
    return reading;
}

// What the pieces of a whole input, in order, hold together.
struct InputReading {
    std::optional<ProtectedSpans> spans;
    ReservedIds references;
    std::uint64_t content = 0;
};

InputReading joined_readings(std::span<PieceReading> readings, bool spans) {
    InputReading input;
    std::vector<PieceSpans> piece_spans;
    std::vector<ReservedIds> references;
    piece_spans.reserve(spans ? readings.size() : 0);
    references.reserve(readings.size());
    for (PieceReading& reading : readings) {
        if (spans) piece_spans.push_back(std::move(reading.spans));
        references.push_back(std::move(reading.references));
        input.content += reading.content;
    }
    if (spans) input.spans = joined_spans(piece_spans);
    input.references = ReservedIds::joined(references);
    return input;
}

// The manager's lanes for the chunks of one parallel run, open while the run lasts.
class LanesOfRun {
public:
    LanesOfRun(DictionaryManager& manager, std::size_t chunks) : manager_(manager) { manager_.open_lanes(chunks); }
    LanesOfRun(const LanesOfRun&) = delete;
    LanesOfRun& operator=(const LanesOfRun&) = delete;
    ~LanesOfRun() { manager_.close_lanes(); }

private:
    DictionaryManager& manager_;
};

// What the chunk workers free stays with their heaps, and the output made after them needs it
// from the system: a worker left without a chunk gives it back while the last chunks run, one at
// a time (two would only wait for each other's locks), so that little is left for the caller.
class MemoryGivenBack {
public:
    explicit MemoryGivenBack(std::size_t chunks) : chunks_(chunks) {}

    void chunk_taken() noexcept { taken_.fetch_add(1, std::memory_order_relaxed); }

    // The last chunk done leaves the rest to the caller.
    void chunk_done() noexcept {
        const bool last = done_.fetch_add(1, std::memory_order_relaxed) + 1 == chunks_;
        if (last || taken_.load(std::memory_order_relaxed) != chunks_ || giving_back_.test_and_set()) return;
        release_free_memory();
        giving_back_.clear();
    }

private:
    const std::size_t chunks_;
    std::atomic<std::size_t> taken_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic_flag giving_back_;
};

// The lines foreseen but not yet offered, oldest first: a block table too large for the cache
// needs its memory asked for some lines before it is read.
class ForeseenLines {
public:
    struct Held {
        StreamLine line;
        std::optional<std::uint64_t> hash;
    };

    bool empty() const noexcept { return count_ == 0; }
    bool full() const noexcept { return count_ == kLines; }
    const Held& oldest() const noexcept { return held_[first_]; }
    void drop_oldest() noexcept {
        first_ = (first_ + 1) % kLines;
        --count_;
    }
    void add(const StreamLine& line, std::optional<std::uint64_t> hash) noexcept {
        held_[(first_ + count_) % kLines] = Held{line, hash};
        ++count_;
    }

private:
    static constexpr std::size_t kLines = 16;
    std::array<Held, kLines> held_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// Writes `tokens` on and empties the list.
void write_tokens(MergedTokenJsonWriter& json, std::vector<Token>& tokens) {
    for (Token& token : tokens) json.add(token);
    tokens.clear();
}

}  // namespace

PipelineBody choose_body(std::uint64_t n, const PipelineConfig& config, std::size_t workers) noexcept {
    if (n >= 1 && n < kShortInputLimit) return PipelineBody::Short;
    const std::uint64_t threshold = std::max<std::uint64_t>(config.parallel_threshold, 1);
    if (n >= threshold && !config.reorder.enabled && workers > 1) return PipelineBody::Parallel;
    return PipelineBody::Sequential;
}

PipelineBody choose_body(std::uint64_t n, const PipelineConfig& config) {
    return choose_body(n, config, ThreadPool::global_thread_count());
}

CompressionPipeline::CompressionPipeline(PipelineConfig config, PluginList plugins, ObservabilityCollector collector)
    : config_(std::move(config)),
      dict_manager_(std::make_shared<DictionaryManager>()),
      dispatcher_(std::move(plugins), true),
      slicer_(TextSlicer::with_dict_manager(config_.omit_separator_slices, config_.slicing_mode,
                                            DictionaryManager::share(dict_manager_), dispatcher_.redaction_rules())),
      block_dedup_(config_.dedup, dispatcher_.kept_blocks()),
      reorderer_(config_.reorder),
      collector_(std::move(collector)) {}

bool CompressionPipeline::separators_kept() const noexcept {
    return separator_slices_kept(config_.omit_separator_slices, config_.slicing_mode);
}

CompressionOutput CompressionPipeline::compress(std::string_view input) {
    // Carriage-return-only line ends are read as line feeds, and coloured lines without their
    // colour codes, before any line is sliced, kept together or made a block: every stage then
    // sees the lines the reader sees, as the uncoloured text has them.
    const CowText line_ends = with_lone_carriage_returns_as_line_feeds(input);
    std::uint64_t escape_bytes = 0;
    const CowText text = input_without_colours(line_ends.view(), dispatcher_.redaction_rules(), escape_bytes,
                                               ThreadPool::global());
    const StreamReader reader = StreamReader::from_str_borrowed(text.view());
    if (!config_.event_log_path) return compress_input(reader, input.size());
    dispatcher_.start_effect_capture();
    CompressionOutput output = compress_input(reader, input.size());
    log_compression_event(input, output, escape_bytes);
    return output;
}

OutputJson CompressionPipeline::compress_to_json(std::string_view input, ResultRoom room) {
    if (config_.event_log_path) return OutputJson(write_compression_output(compress(input)));
    // The text read anew, when it is, goes with the call's bodies: the JSON holds none of it.
    const CowText line_ends = with_lone_carriage_returns_as_line_feeds(input);
    std::uint64_t escape_bytes = 0;
    const CowText text = input_without_colours(line_ends.view(), dispatcher_.redaction_rules(), escape_bytes,
                                               ThreadPool::global());
    const std::optional<std::uint64_t> content = content_length_before_body(text.view());
    return compress_input_to_json(StreamReader::from_str_borrowed(text.view()), content, room, input.size());
}

void CompressionPipeline::log_compression_event(std::string_view input, const CompressionOutput& output,
                                                std::uint64_t escape_bytes) {
    CompressionEventRun run;
    for (const auto& plugin : dispatcher_.plugins()) {
        run.plugin_chain.push_back(PluginChainEntry{std::string(plugin->name()), plugin->priority()});
    }
    run.plugin_effects = dispatcher_.take_effect_capture();
    run.plugin_fallback = collector_.snapshot();
    run.ansi_strip_bytes_removed = escape_bytes + dispatcher_.take_escape_bytes();
    if (std::optional<std::string> failure = write_compression_event(*config_.event_log_path, std::nullopt, input,
                                                                     output, config_.attribution, run)) {
        // The compression itself succeeded: the caller keeps its output, the record is lost.
        BV_WARN(kTarget, "E_PIPELINE_IO:{}", *failure);
    }
}

bool CompressionPipeline::sequential_cuts(std::uint64_t n) const {
    return n / 2 > kMaxChunkBytes && choose_body(n, config_) == PipelineBody::Sequential &&
           choose_body(n / 2, config_) == PipelineBody::Sequential;
}

std::optional<std::uint64_t> CompressionPipeline::content_length_before_body(std::string_view text) const {
    if (choose_body(text.size() / 2, config_) == PipelineBody::Parallel || sequential_cuts(text.size())) {
        return std::nullopt;
    }
    return content_length(text, ThreadPool::global());
}

RunResult CompressionPipeline::run_body(const StreamReader& reader, std::optional<std::uint64_t> content,
                                        bool tokens_as_json, std::uint64_t original_size, ResultRoom room) {
    // The slicer, the privacy plugin's claim and its compress redact a slice once between them.
    const RedactionMemo::Scope redaction_memo;
    const std::string_view text = reader.text();
    const std::uint64_t n = text.size();
    collector_.set_input_bytes(original_size);
    collector_.start_timer(kPipelineTimer);
    const PipelineBody body = content ? choose_body(*content, config_) : choose_body(n, config_);
    StickySlot seed;
    if (body == PipelineBody::Parallel) {
        // A large input is read once, in pieces of whole lines side by side on the pool, for
        // where it may not be cut, its own references and its content length, each piece's
        // searches finding it in the core's cache; the block tables are sized for its chunks
        // in parts meanwhile, and its beginning is classified on this thread.
        ThreadPool& pool = ThreadPool::global();
        SharedBlockDedup::Session session(block_dedup_);
        const std::size_t room_parts = std::max<std::size_t>(pool.thread_count(), 1);
        const std::vector<ByteRange> pieces = protected_span_pieces(text, room_parts);
        const bool rules = dispatcher_.redaction_rules() != nullptr;
        std::vector<std::size_t> tasks(room_parts + pieces.size());
        std::iota(tasks.begin(), tasks.end(), std::size_t{0});
        std::vector<PieceReading> readings = pool.map_beside(
            tasks,
            [&](std::size_t task) {
                PieceReading reading;
                if (task < room_parts) {
                    ChunkRun::make_room_part(session, n, config_.dedup, task, room_parts);
                } else {
                    reading = read_piece(text, pieces[task - room_parts], rules, !content);
                }
                return reading;
            },
            [&] { seed = document_dispatch_seed(seed_sample(text), &classifications_); });
        InputReading input = joined_readings(std::span(readings).subspan(room_parts), rules);
        dict_manager_->reserve_references(std::move(input.references));
        return parallel_body(reader, content.value_or(input.content), seed, input.spans, session, tokens_as_json,
                             room);
    }
    if (!content) {
        // A long input cut into chunks on this thread is read piece by piece, each piece, in
        // the core's cache, searched for where it may not be cut, its own references and its
        // content length before the next one is read.
        const bool rules = dispatcher_.redaction_rules() != nullptr;
        std::vector<PieceReading> readings;
        for (const std::string_view piece : line_pieces(text, n / kReadPieceBytes + 1)) {
            const auto from = static_cast<std::size_t>(piece.data() - text.data());
            readings.push_back(read_piece(text, ByteRange{from, from + piece.size()}, rules, true));
        }
        InputReading input = joined_readings(readings, rules);
        dict_manager_->reserve_references(std::move(input.references));
        seed = document_dispatch_seed(seed_sample(text), &classifications_);
        return sequential_body(reader, input.content, seed, input.spans, tokens_as_json, room);
    }
    // References the input writes itself must not name dictionary entries when restored.
    dict_manager_->reserve_references_of(text);
    if (body == PipelineBody::Short) return short_body(text);
    if (n > 0) seed = document_dispatch_seed(seed_sample(text), &classifications_);
    return sequential_body(reader, *content, seed, std::nullopt, tokens_as_json);
}

void CompressionPipeline::end_run(std::uint64_t compressed_size, std::uint64_t slice_count) {
    collector_.set_output_bytes(compressed_size);
    collector_.add_slices_seen(slice_count);
    collector_.add_component_time(kPipelineTimer);
}

CompressionOutput CompressionPipeline::compress_input(const StreamReader& reader, std::uint64_t original_size) {
    DiagSpan span{kTarget, "compress_input", DiagLevel::Debug};
    RunResult run = run_body(reader, content_length_before_body(reader.text()), false, original_size);
    const std::uint64_t slice_count = run.slice_count;
    CompressionOutput output = finish_run(std::move(run), export_dictionary(*dict_manager_, true), original_size);
    end_run(output.metadata.compressed_size, slice_count);
    return output;
}

OutputJson CompressionPipeline::compress_input_to_json(const StreamReader& reader,
                                                      std::optional<std::uint64_t> content, ResultRoom room,
                                                      std::uint64_t original_size) {
    DiagSpan span{kTarget, "compress_input", DiagLevel::Debug};
    ThreadPool& pool = ThreadPool::global();
    RunResult run = run_body(reader, content, true, original_size, room);
    // The dictionary of an input that the chunk workers shared is sorted on the pool; that of
    // the sequential body, small beside them, on this thread, which wakes no worker.
    const bool parallel = run.parallel;
    TokenJson tokens;
    if (run.in_room) {
        tokens = run.in_room->finish();
        run.token_json = std::move(run.in_room->pieces());
    } else if (run.in_order) {
        tokens = std::move(*run.in_order);
    } else {
        // The short body keeps its tokens, written here as the record would hold them merged.
        if (run.token_json.empty()) run.token_json = merged_token_json(std::move(run.tokens));
        tokens = join_token_json_pieces(run.token_json);
    }
    DictionaryExport dictionary = export_dictionary_entries(*dict_manager_, parallel ? &pool : nullptr, true);
    CompressionMetadata meta = finished_metadata(run, original_size);
    account_sizes(meta, tokens.compressed_size, tokens.compressed_tokens, original_size);
    std::string metadata;
    metadata.reserve(kMetadataJsonBytes);
    write_metadata_json(metadata, meta);
    end_run(meta.compressed_size, run.slice_count);
    const bool in_room = run.in_room || run.in_order;
    if (!parallel && !in_room) {
        if (std::optional<std::string> whole = small_output_json(tokens.fragments, dictionary, metadata)) {
            return OutputJson(std::move(*whole));
        }
    }
    return OutputJson(in_room ? room : ResultRoom{}, std::move(run.token_json), std::move(tokens.fragments),
                      std::move(dictionary), dict_manager_, std::move(metadata), pool);
}

RunResult CompressionPipeline::short_body(std::string_view input) {
    RunResult run;
    run.start = std::chrono::steady_clock::now();
    ts_converter_.reset();
    DispatchStats stats;
    SliceDispatchRun body(dispatcher_, dict_manager_.get(), config_.dedup, &ts_converter_, std::nullopt,
                          separators_kept(), stats, &classifications_);
    collector_.start_timer(kDispatcherTimer);
    // The input's lines as the other bodies read them: a CR LF line end reaches the plugins
    // as "\n", so that both line ends give the same content.
    const std::string text = text_of_lines(to_utf8_lossy(input));
    const WholeInput whole(text);
    body.see_whole_input(whole);
    if (auto peeled = try_two_tier_compress(text, stats, whole)) {
        body.append_tokens(std::move(*peeled));
    } else {
        // The text is one slice unless an envelope is removed: its claim scan, made first, tells
        // the plugins without their envelope literals and serves the dispatch of that slice.
        SliceScan scan;
        dispatcher_.scan_slice(text, scan);
        const std::optional<std::string> unwrapped = unwrap_envelopes(dispatcher_, text, &scan.scanned);
        const std::string_view slice_text = body.arena().copy(unwrapped ? *unwrapped : text);
        const std::uint64_t id = slicer_.next_id();
        const SliceFeatures features =
            TextSlicer::scan_features(slice_text, dict_manager_.get(), dispatcher_.redaction_rules());
        const Slice slice{CowText::borrowed(slice_text), id, 0, 1, 1, features, SliceType::Line};
        body.dispatch_and_record(slice, unwrapped ? nullptr : &scan);
    }
    collector_.add_component_time(kDispatcherTimer);
    publish_dispatcher_stats(dispatcher_, collector_, std::move(stats));
    run.tokens = std::move(body.tokens());
    run.slice_count = 1;
    run.base_timestamp = formatted_base(ts_converter_.used_base());
    return run;
}

RunResult CompressionPipeline::sequential_body(const StreamReader& reader, std::uint64_t content, StickySlot seed,
                                               const std::optional<ProtectedSpans>& found_spans, bool tokens_as_json,
                                               ResultRoom room) {
    RunResult run;
    run.start = std::chrono::steady_clock::now();
    ts_converter_.reset();
    DispatchStats stats;
    SliceDispatchRun body(dispatcher_, dict_manager_.get(), config_.dedup, &ts_converter_, seed, separators_kept(),
                          stats, &classifications_);
    const WholeInput whole(reader.text());
    body.see_whole_input(whole);
    collector_.start_timer(kDispatcherTimer);
    SharedBlockDedup::Session blocks(block_dedup_);
    // Paragraphs of the input's own lines are views of it; reordered and unwrapped lines are copied.
    const TextSlicer::Borrowing borrowing(slicer_, reader.text());
    // Room in the block tables for about as many lines as the input holds, made once; the few
    // lines of a short input grow the few tables they touch instead.
    const std::uint64_t lines_guess =
        std::min<std::uint64_t>(reader.text().size() / kBytesPerLineGuess, config_.dedup.max_seen);
    if (lines_guess >= kLeastReservedLines) blocks.reserve(lines_guess);
    std::uint64_t line_counter = 0;
    std::uint64_t emitted = 0;  // lines the reorderer has released so far
    // Reordered lines are rejoined as lines, each with its own line feed (kept after its text, as
    // a terminated line's terminator follows it). With the privacy rules, the lines released
    // together are views of one text, in which the lines that hold a secret only together are
    // found.
    std::string batch;
    auto offer_emitted = [&](std::vector<std::string> lines, std::optional<std::uint64_t> offset,
                             std::uint64_t first_line) {
        if (dispatcher_.redaction_rules() != nullptr) {
            batch.clear();
            for (const std::string& line : lines) {
                batch += line;
                batch += '\n';
            }
            body.follow_batch(batch);
        }
        std::size_t at = 0;
        for (std::string& line : lines) {
            const std::uint64_t number = offset ? first_line + emitted : emitted + 1;
            std::string_view text;
            if (dispatcher_.redaction_rules() != nullptr) {
                text = std::string_view(batch).substr(at, line.size());
                at += line.size() + 1;
            } else {
                line += '\n';
                text = std::string_view(line.data(), line.size() - 1);
            }
            body.offer_line(slicer_, blocks, StreamLine{text, offset.value_or(0), number, true});
            ++emitted;
        }
    };
    // A text cut into several chunks has its protected spans found once, for the cuts and for
    // each chunk's lines.
    // Asked for JSON, the tokens are written at the end of each chunk.
    std::optional<MergedTokenJsonWriter> json;
    if (tokens_as_json) json.emplace();
    // Given room for the output, each piece of JSON goes there once it is written whole, and its
    // memory serves the pieces to come: the JSON is neither held twice nor made in fresh pages.
    std::optional<TokenJsonInOrder> in_order;
    if (json && room.data != nullptr) in_order.emplace(room, kRecordOpening);
    const auto place_closed = [&](std::vector<TokenJsonPiece> pieces) {
        for (TokenJsonPiece& piece : pieces) {
            if (!in_order->add(piece)) continue;
            json->give_back(std::move(piece.first_text));
            json->give_back(std::move(piece.middle));
            json->give_back(std::move(piece.last_text));
        }
    };
    std::optional<ProtectedSpans> own_spans;
    if (dispatcher_.redaction_rules() != nullptr && chunk_target(content, 1) < content && !found_spans) {
        own_spans = find_protected_spans(reader.text(), 1);
    }
    const std::optional<ProtectedSpans>& spans = found_spans ? found_spans : own_spans;
    // The lines before a chunk are counted by the walks of the chunks before it.
    std::uint64_t first_line = 1;
    for (InputChunk chunk : split_into_chunks(reader, 1, /*count_lines=*/false, content, spans ? &*spans : nullptr)) {
        chunk.first_line = first_line;
        const std::uint64_t lines_before = line_counter;
        const StreamReader chunk_reader = chunk_stream_reader(dispatcher_, chunk);
        const std::string_view text = chunk_reader.text();
        const bool own_text = text.data() == chunk.text.data() && text.size() == chunk.text.size();
        // What the spans tell of the chunk's own text, not of one its envelopes were taken from.
        const bool told = spans && own_text;
        const std::size_t from = static_cast<std::size_t>(chunk.start_offset);
        // Whether the chunk's lines need a look for escapes is found once, not for each slice.
        const bool plain = (told && spans->keeps_lines) || strip_ansi_keeps_lines(text);
        body.see_lines_without_escapes(plain ? text : std::string_view{});
        // Reordered lines may come from the chunks before.
        body.expect_blocks_as_written(!config_.reorder.enabled && blocks_show_as_written(text));
        // A chunk without escapes is looked at once for pieces of the rules' words: without any,
        // its lines are known to hold no secret, and without those of lines that hold one only
        // together, such lines are not searched for.
        std::optional<RuleWordPieces> pieces;
        if (plain && !config_.reorder.enabled && dispatcher_.redaction_rules() != nullptr &&
            dispatcher_.redaction_rules()->user_rule_count() == 0) {
            pieces.emplace(text);
        }
        const std::optional<KnownRuleWords> known =
            pieces && pieces->none() ? std::optional<KnownRuleWords>(std::in_place, *pieces) : std::nullopt;
        const bool secret_lines = !pieces || pieces->may_hold_secret_lines();
        // The lines are the chunk's own, unless reordered lines of earlier chunks are still to
        // come; one search of its text then stands for that of each line (searched only with
        // the privacy rules).
        const bool key_markers = config_.reorder.enabled || dispatcher_.redaction_rules() == nullptr ||
                                 (told ? spans->holds_key_marker(from, from + text.size())
                                       : secret_lines && holds_private_key_marker(text));
        body.expect_key_markers(key_markers);
        slicer_.expect_key_markers(key_markers);
        // Reordered lines are copies, not views of the chunk's text.
        if (config_.reorder.enabled) {
            body.follow_text({}, {});
        } else if (!secret_lines) {
            body.follow_text(text, {}, {});
        } else if (told && !spans->may_hold_member_groups(from, from + text.size())) {
            body.follow_text(text, waiting_line_candidates(text), {});
        } else if (dispatcher_.redaction_rules() != nullptr) {
            body.follow_text(text, waiting_line_candidates(text), named_value_member_groups(text, plain));
        }
        // Each line is offered once the lines after it are foreseen, so that the block table's
        // memory for a line is loaded while the lines before it are compressed.
        ForeseenLines held;
        visit_chunk_lines(chunk_reader.iter_lines(), chunk, [&](const StreamLine& line) {
            ++line_counter;
            if (config_.reorder.enabled) {
                offer_emitted(reorderer_.push_line(std::string(line.text)), line.offset, chunk.first_line);
                return;
            }
            if (held.full()) {
                const ForeseenLines::Held& oldest = held.oldest();
                body.offer_line(slicer_, blocks, oldest.line, oldest.hash);
                held.drop_oldest();
            }
            held.add(line, body.foresee_line(blocks, line));
        });
        for (; !held.empty(); held.drop_oldest()) {
            body.offer_line(slicer_, blocks, held.oldest().line, held.oldest().hash);
        }
        // Walked as it stands, a chunk that ends in a line feed has a line for each line feed.
        first_line += own_text && chunk.text.ends_with('\n') ? line_counter - lines_before
                                                             : count_byte(chunk.text, '\n');
        // The chunk's text may not outlive its turn; a paragraph it leaves pending is looked at.
        body.see_lines_without_escapes({});
        // The memory of the tokens written is reused by the next chunk's.
        if (json) {
            collector_.add_component_time(kDispatcherTimer);
            write_tokens(*json, body.tokens());
            if (in_order) place_closed(json->take_closed());
            collector_.start_timer(kDispatcherTimer);
        }
    }
    slicer_.expect_key_markers(true);
    if (config_.reorder.enabled) offer_emitted(reorderer_.flush(), std::nullopt, 0);
    std::vector<SlicerItem> last = slicer_.finish();
    body.append_items(last);
    collector_.add_component_time(kDispatcherTimer);
    publish_dispatcher_stats(dispatcher_, collector_, std::move(stats));
    if (json) {
        write_tokens(*json, body.tokens());
        if (in_order) {
            place_closed(std::move(*json).finish());
            run.in_order = in_order->finish();
            run.token_json = std::move(in_order->pieces());
        } else {
            run.token_json = std::move(*json).finish();
        }
    } else {
        run.tokens = std::move(body.tokens());
    }
    run.slice_count = line_counter;
    run.base_timestamp = formatted_base(ts_converter_.used_base());
    return run;
}

RunResult CompressionPipeline::parallel_body(const StreamReader& reader, std::uint64_t content, StickySlot seed,
                                             const std::optional<ProtectedSpans>& spans,
                                             SharedBlockDedup::Session& session, bool tokens_as_json,
                                             ResultRoom room) {
    RunResult run;
    run.start = std::chrono::steady_clock::now();
    run.parallel = true;
    ThreadPool& pool = ThreadPool::global();
    // The chunks' lines are counted by their first pass, on the workers.
    const std::uint64_t threads = std::max<std::uint64_t>(pool.thread_count(), 1);
    const ProtectedSpans* known = spans ? &*spans : nullptr;
    std::vector<InputChunk> chunks = split_into_chunks(reader, threads, /*count_lines=*/false, content, known);
    // Each chunk registers in a lane of its own, so that the references it gets do not depend
    // on how the chunks' work interleaves.
    const LanesOfRun lanes(*dict_manager_, chunks.size());
    collector_.start_timer(kDispatcherTimer);
    // Which occurrence of a repeated block stays text is settled in input order before a chunk
    // builds its tokens, so that every call gives the same result.
    ChunkRun passes(session, chunks, dispatcher_, config_.dedup, dict_manager_.get(), known);
    passes.room_made();
    const WholeInput whole(reader.text());
    // Given room for the output, each chunk's JSON goes there once the chunks before it are done,
    // while the later ones run, and its memory serves them.
    if (tokens_as_json && room.data != nullptr) {
        run.in_room = std::make_unique<TokenJsonInRoom>(room, kRecordOpening, chunks.size());
    }
    const ChunkSettings settings{dict_manager_,  config_.dedup,   config_.omit_separator_slices,
                                 config_.slicing_mode, seed,     dispatcher_,
                                 block_dedup_,   true,            &passes,
                                 tokens_as_json, &whole,          run.in_room ? &run.in_room->reused() : nullptr};
    std::vector<ChunkResult> results(chunks.size());
    MemoryGivenBack memory(chunks.size());
    passes.run(pool, [&](std::size_t k) {
        memory.chunk_taken();
        InputChunk chunk = chunks[k];
        chunk.first_line = passes.first_line(k);
        results[k] = compress_chunk(chunk, settings, k);
        if (run.in_room) run.in_room->piece_done(k, std::move(results[k].json));
        memory.chunk_done();
    });
    // What the last chunks freed; little is left by then.
    release_free_memory();
    std::optional<UtcTime> base;
    std::size_t token_count = 0;
    for (ChunkResult& result : results) {
        if (!base) base = result.timestamp_base;
        token_count += result.tokens.size();
        run.slice_count += result.line_count;
        publish_dispatcher_stats(dispatcher_, collector_, std::move(result.stats));
    }
    collector_.add_component_time(kDispatcherTimer);
    run.base_timestamp = formatted_base(base);
    if (tokens_as_json) {
        if (!run.in_room) {
            for (ChunkResult& result : results) run.token_json.push_back(std::move(result.json));
        }
        return run;
    }
    run.tokens.reserve(token_count);
    for (ChunkResult& result : results) {
        std::move(result.tokens.begin(), result.tokens.end(), std::back_inserter(run.tokens));
        result.tokens = {};  // release each chunk's list as soon as it is moved
    }
    return run;
}

CompressionMetadata finished_metadata(const RunResult& run, std::uint64_t original_size) {
    CompressionMetadata meta;
    meta.original_size = original_size;
    const auto elapsed = std::chrono::steady_clock::now() - run.start;
    meta.processing_time_ms = static_cast<unsigned __int128>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    meta.base_timestamp = run.base_timestamp;
    meta.slice_count = run.slice_count;
    return meta;
}

CompressionOutput finish_run(RunResult run, Dictionary dictionary, std::uint64_t original_size) {
    CompressionOutput out;
    out.tokens = merge_adjacent_text_tokens(std::move(run.tokens));
    out.dictionary = std::move(dictionary);
    out.metadata = finished_metadata(run, original_size);
    account_tokens(out.metadata, out.tokens, original_size);
    return out;
}

}  // namespace brevora
