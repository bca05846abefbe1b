#include "core/compression_pipeline/chunk_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <numeric>
#include <utility>

#include "core/block_dedup/block_hash.hpp"
#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/compression_pipeline/chunk_task_order.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/redaction/protected_spans.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/rule_word_pieces.hpp"
#include "core/redaction/secret_lines.hpp"
#include "core/stream_reader/lines_opening_with.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/byte_count.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// Blocks are settled this far ahead of the one whose table memory is being loaded.
constexpr std::size_t kPrefetchDistance = 16;
// Bytes per offered line assumed when the block tables are sized for a run.
constexpr std::uint64_t kBytesPerBlockGuess = 64;

// The time stamp of the first line of `text` that begins with one the converter reads.
std::optional<UtcTime> first_time_stamp(std::string_view text) {
    TimestampConverter reader;
    LinesOpeningWith lines(text, '[');
    while (std::optional<std::string_view> line = lines.next()) {
        reader.split_line(*line);
        if (reader.base()) return reader.base();
    }
    return std::nullopt;
}

// Room for the blocks of chunks of `bytes` bytes in all, at one block per kBytesPerBlockGuess
// bytes, and never more than the seen hashes and the references they hold at most.
std::size_t foreseen_blocks(std::uint64_t bytes, const BlockDedupConfig& dedup) {
    return static_cast<std::size_t>(std::min(bytes / kBytesPerBlockGuess, dedup.max_seen + dedup.max_entries));
}

using State = ChunkRun::State;

void announce(std::atomic<State>& state, State now) {
    state.store(now, std::memory_order_release);
    state.notify_all();
}

// Runs a step and announces its end: done when `work` returns, failed when it throws.
template <class Work>
void announcing(std::atomic<State>& state, Work&& work) {
    try {
        work();
    } catch (...) {
        announce(state, State::Failed);
        throw;
    }
    announce(state, State::Done);
}

// Waits while the step is pending or being worked on; true once it is done.
bool await_done(const std::atomic<State>& state) {
    for (State now = state.load(std::memory_order_acquire);; now = state.load(std::memory_order_acquire)) {
        if (now == State::Done) return true;
        if (now == State::Failed) return false;
        state.wait(now, std::memory_order_acquire);
    }
}

// Counts a task's end, however it ends, and wakes the waiting caller after the last.
class TaskEnd {
public:
    TaskEnd(std::atomic<std::size_t>& ended, std::size_t tasks) : ended_(ended), tasks_(tasks) {}
    TaskEnd(const TaskEnd&) = delete;
    TaskEnd& operator=(const TaskEnd&) = delete;
    ~TaskEnd() {
        if (ended_.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks_) ended_.notify_all();
    }

private:
    std::atomic<std::size_t>& ended_;
    std::size_t tasks_;
};

// Waits until `ended` counts `tasks`.
void await_count(const std::atomic<std::size_t>& ended, std::size_t tasks) {
    for (std::size_t now = ended.load(std::memory_order_acquire); now != tasks;
         now = ended.load(std::memory_order_acquire)) {
        ended.wait(now, std::memory_order_acquire);
    }
}

}  // namespace

std::string_view block_at(std::string_view text, std::size_t offset, std::string& scratch) {
    const std::size_t line_feed = text.find('\n', offset);
    // The line ends at the "\r" of a CR LF end, and in a tail without "\n" at a lone "\r".
    const std::size_t end = line_feed != std::string_view::npos
                                ? (line_feed > offset && text[line_feed - 1] == '\r' ? line_feed - 1 : line_feed)
                                : text.find('\r', offset);
    if (end == std::string_view::npos) return text.substr(offset);
    if (end == line_feed) return text.substr(offset, line_feed + 1 - offset);
    scratch.assign(text.substr(offset, end - offset));
    scratch += '\n';
    return scratch;
}

ChunkBlocks read_chunk_blocks(const PluginDispatcher& dispatcher, const InputChunk& chunk,
                              const BlockDedupConfig& dedup, const ProtectedSpans* spans) {
    ChunkBlocks blocks;
    blocks.text = unwrapped_chunk_text(dispatcher, chunk);
    blocks.first_time_stamp = first_time_stamp(chunk.text);
    const std::string_view text = blocks.text.view();
    const bool unwrapped = text.data() != chunk.text.data() || text.size() != chunk.text.size();
    // The readings of lines that the pass keeps while it runs, as the chunk's dispatching run does.
    const RedactionMemo::Scope line_readings;
    SecretLines secret_lines;
    if (const RedactionRules* rules = dispatcher.redaction_rules(); rules != nullptr) {
        // The input's spans tell of the chunk's own text, not of one its envelopes were taken from.
        const std::size_t from = static_cast<std::size_t>(chunk.start_offset);
        const bool own_text = spans != nullptr && !unwrapped;
        // Lines of a chunk that strip_ansi leaves as it stands hold a secret only together where
        // the chunk holds a piece of the built-in rules' words for them: without one, no line
        // waits for a value and no members form a group, as the sequential body finds. Most
        // chunks that hold a piece show one early, before their escapes are looked for.
        const bool together = rules->user_rule_count() != 0 || RuleWordPieces(text).may_hold_secret_lines() ||
                              !((own_text && spans->keeps_lines) || strip_ansi_keeps_lines(text));
        if (together) blocks.name_candidates = waiting_line_candidates(text);
        if (own_text) {
            blocks.key_markers = spans->holds_key_marker(from, from + text.size());
            secret_lines.expect_key_markers(blocks.key_markers);
        }
        if (!together) {
            secret_lines.follow_text(text, {}, {});
        } else if (own_text && !spans->may_hold_member_groups(from, from + text.size())) {
            secret_lines.follow_text(text, blocks.name_candidates, {});
        } else {
            secret_lines.follow_text(text, blocks.name_candidates);
        }
    }
    std::string scratch;
    std::string shown_scratch;
    blocks.blocks_as_written = blocks_show_as_written(text);
    // The chunk's own lines that start up to its last "\n" are those a "\n" ends, one for each.
    const std::size_t last_line_feed = text.rfind('\n');
    const std::size_t tail = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    std::uint64_t line_feeds = 0;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        line_feeds += line->offset < tail ? 1 : 0;
        // The lines the chunk's dispatching run offers (SliceDispatchRun::offered_block).
        if (dispatcher.redaction_rules() != nullptr && secret_lines.within(line->text)) continue;
        if (blocks.blocks_as_written && !block_admitted(line->text.size() + (line->terminated ? 1 : 0), dedup)) {
            continue;
        }
        const std::string_view shown = shown_block(line_block(*line, scratch), blocks.blocks_as_written, shown_scratch);
        if (!block_admitted(shown.size(), dedup)) continue;
        blocks.offsets.push_back(line->offset);
        blocks.hashes.push_back(block_hash(shown));
    }
    blocks.line_feeds = unwrapped ? count_byte(chunk.text, '\n') : line_feeds;
    blocks.member_groups = secret_lines.member_groups();
    return blocks;
}

ChunkRun::ChunkRun(SharedBlockDedup::Session& session, std::span<const InputChunk> chunks,
                   const PluginDispatcher& dispatcher, const BlockDedupConfig& dedup, DictionaryManager* manager,
                   const ProtectedSpans* spans)
    : session_(session),
      chunks_(chunks),
      dispatcher_(dispatcher),
      dedup_(dedup),
      manager_(manager),
      spans_(spans),
      blocks_(chunks.size()),
      read_(std::make_unique<std::atomic<State>[]>(chunks.size())),
      settled_(std::make_unique<std::atomic<State>[]>(chunks.size())),
      made_(std::make_unique<std::atomic<State>[]>(chunks.size())) {}

ChunkRun::~ChunkRun() = default;

void ChunkRun::make_room_part(SharedBlockDedup::Session& session, std::uint64_t bytes, const BlockDedupConfig& dedup,
                              std::size_t part, std::size_t parts) {
    session.reserve_part(foreseen_blocks(bytes, dedup), part, parts);
}

void ChunkRun::run(ThreadPool& pool, const std::function<void(std::size_t)>& use) {
    const std::size_t n = chunks_.size();
    pass_first_number_ = session_.reference_count();
    // The first `parts` tasks make room in the block tables side by side, each in its part of
    // them (none when the caller made it); task parts + k reads chunk k and task parts + n + k
    // uses it. The reads and uses are taken in the order chunk_task_order plans, so a use never
    // waits for a read that no thread has taken. The thread that ends a read or a part of the
    // room settles what it made ready.
    const std::size_t workers = std::max<std::size_t>(pool.thread_count(), 1);
    parts_ = room_made_ ? 0 : workers;
    std::uint64_t bytes = 0;
    std::vector<std::size_t> sizes(n);
    for (std::size_t k = 0; k < n; ++k) {
        sizes[k] = chunks_[k].text.size();
        bytes += sizes[k];
    }
    room_ = std::make_unique<std::atomic<State>[]>(parts_);
    std::vector<std::size_t> tasks(parts_);
    std::iota(tasks.begin(), tasks.end(), std::size_t{0});
    for (const std::size_t t : chunk_task_order(sizes, workers)) tasks.push_back(parts_ + t);
    std::atomic<std::size_t> ended{0};
    auto task = [&](std::size_t t) {
        const TaskEnd end(ended, tasks.size());
        if (t < parts_ + n) {
            std::exception_ptr failure;
            try {
                if (t < parts_) {
                    make_room_part(session_, bytes, dedup_, t, parts_);
                } else {
                    blocks_[t - parts_] = read_chunk_blocks(dispatcher_, chunks_[t - parts_], dedup_, spans_);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            announce(t < parts_ ? room_[t] : read_[t - parts_], failure ? State::Failed : State::Done);
            settle_ready();
            if (failure) std::rethrow_exception(failure);
        } else {
            const std::size_t k = t - parts_ - n;
            // A chunk whose passes failed is left; the failure ends the run.
            if (await_done(settled_[k]) && make_references_through(k)) use(k);
        }
        return 0;
    };
    // The workers, one for each CPU, take the tasks; the calling thread waits for them, unless
    // it is a worker of the pool itself.
    pool.map_beside(tasks, task, [&] {
        if (!pool.on_worker_thread()) await_count(ended, tasks.size());
    });
    // Later runs of the same cache find the references of this one.
    for (ChunkBlocks& chunk : blocks_) {
        for (std::size_t i = 0; i < chunk.made.size(); ++i) {
            session_.store_reference(chunk.made[i].slot, chunk.references[i]);
        }
    }
}

void ChunkRun::settle_ready() {
    // One thread at a time settles; a thread that finds another at it leaves it its request,
    // which that one meets before it lets go, so no chunk made ready is left unsettled.
    if (settle_requests_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    std::size_t met = 1;
    do {
        settle_in_order();
        met = settle_requests_.fetch_sub(met, std::memory_order_acq_rel) - met;
    } while (met != 0);
}

void ChunkRun::settle_in_order() {
    for (std::size_t t = 0; t < parts_; ++t) {
        const State room = room_[t].load(std::memory_order_acquire);
        if (room == State::Failed) return fail_unsettled();
        if (room != State::Done) return;
    }
    try {
        for (; next_settled_ < chunks_.size(); ++next_settled_) {
            const State read = read_[next_settled_].load(std::memory_order_acquire);
            if (read == State::Failed) return fail_unsettled();  // its exception ends the run
            if (read != State::Done) return;
            settle(next_settled_);
            announce(settled_[next_settled_], State::Done);
        }
    } catch (...) {
        fail_unsettled();
        throw;
    }
}

void ChunkRun::fail_unsettled() {
    for (; next_settled_ < chunks_.size(); ++next_settled_) announce(settled_[next_settled_], State::Failed);
}

void ChunkRun::settle(std::size_t k) {
    ChunkBlocks& chunk = blocks_[k];
    const std::vector<std::uint64_t>& hashes = chunk.hashes;
    const std::string_view text = chunk.text.view();
    const SliceKeptBlocks& kept = session_.kept();
    std::string scratch;
    chunk.first_number = static_cast<std::uint32_t>(session_.reference_count());
    chunk.outcomes.resize(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (i + kPrefetchDistance < hashes.size()) session_.prefetch(hashes[i + kPrefetchDistance]);
        const std::size_t offset = chunk.offsets[i];
        const std::uint64_t references = session_.reference_count();
        const std::uint32_t slot = session_.settle(hashes[i], [&] {
            return kept.any() && block_kept_in_slice(kept, block_at(text, offset, scratch));
        });
        std::uint32_t& outcome = chunk.outcomes[i];
        if (slot == SharedBlockDedup::kStaysText) {
            outcome = SharedBlockDedup::kStaysText;
        } else if (session_.reference_count() != references) {
            outcome = static_cast<std::uint32_t>(references);
            chunk.made.push_back(ChunkBlocks::Made{offset, slot});
        } else if (const std::uint32_t number = session_.number(slot);
                   number != SharedBlockDedup::Session::kNoNumber && number >= pass_first_number_) {
            outcome = number;
        } else {
            outcome = ChunkBlocks::kEarlier | static_cast<std::uint32_t>(chunk.earlier.size());
            chunk.earlier.push_back(session_.reference(slot).get());
        }
    }
    chunk.offsets = {};
    chunk.hashes = {};
}

bool ChunkRun::make_references_through(std::size_t k) {
    // The chunks before k are settled; whichever thread comes first makes a chunk's references.
    for (std::size_t j = 0; j <= k; ++j) {
        State pending = State::Pending;
        if (made_[j].compare_exchange_strong(pending, State::Working, std::memory_order_acquire)) {
            announcing(made_[j], [&] { make_references(j); });
        } else if (!await_done(made_[j])) {
            return false;
        }
    }
    return true;
}

void ChunkRun::make_references(std::size_t k) {
    ChunkBlocks& chunk = blocks_[k];
    if (chunk.made.empty()) return;
    // In input order, as one caller offering the chunk's lines would make them.
    DictionaryManager* registry = manager_ == nullptr ? nullptr : &manager_->chunk_registry(k);
    if (registry != nullptr) registry->expect_macros(chunk.made.size());
    chunk.references.reserve(chunk.made.size());
    std::string scratch;
    std::string shown_scratch;
    for (const ChunkBlocks::Made& made : chunk.made) {
        const std::string_view written = block_at(chunk.text.view(), made.offset, scratch);
        chunk.references.push_back(
            make_block_reference(registry, shown_block(written, chunk.blocks_as_written, shown_scratch)));
    }
}

const BlockReference& ChunkRun::reference(std::size_t k, std::uint32_t outcome) const {
    if ((outcome & ChunkBlocks::kEarlier) != 0) return *blocks_[k].earlier[outcome & ~ChunkBlocks::kEarlier];
    // The last chunk up to k whose references start at or before the number.
    const auto settled = std::span(blocks_).first(k + 1);
    const auto after = std::upper_bound(settled.begin(), settled.end(), outcome,
                                        [](std::uint32_t number, const ChunkBlocks& chunk) {
                                            return number < chunk.first_number;
                                        });
    const ChunkBlocks& maker = *(after - 1);
    return *maker.references[outcome - maker.first_number];
}

std::uint64_t ChunkRun::first_line(std::size_t k) const {
    std::uint64_t line = 1;
    for (std::size_t j = 0; j < k; ++j) line += blocks_[j].line_feeds;
    return line;
}

std::optional<UtcTime> ChunkRun::time_stamp_base() const {
    for (std::size_t j = 0; j < blocks_.size(); ++j) {
        if (!await_done(read_[j])) return std::nullopt;
        if (blocks_[j].first_time_stamp) return blocks_[j].first_time_stamp;
    }
    return std::nullopt;
}

}  // namespace brevora
