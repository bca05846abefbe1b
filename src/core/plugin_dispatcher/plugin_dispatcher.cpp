#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <variant>

#include "core/error_isolation/plugin_isolation.hpp"
#include "core/plugin_dispatcher/claim_memo.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/line_table.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

// Where the names of a plugin list stand in its name index.
struct NameLayout {
    std::vector<std::string> names;  // the list's names in registration order
    std::vector<std::size_t> order;  // the position kept for each name (the last), sorted by name
    std::vector<std::size_t> again;  // the positions that register a name again, in order
    // Each name kept with its position (order), sorted by name; views of `names`.
    std::vector<std::pair<std::string_view, std::size_t>> index;
};

namespace {

constexpr std::string_view kTarget = "brevora::core::plugin_dispatcher::methods";

// Slices shorter than this that hold none of the keywords skip ranking.
constexpr std::size_t kQuickSkipBytes = 1000;
// The sticky plugin must be surer than this to be used without ranking.
constexpr float kStickyConfidence = 0.5f;
// Candidates at or below this confidence are dropped.
constexpr float kConfidenceFloor = 0.1f;

// Words whose presence anywhere in a short slice makes ranking worthwhile.
constexpr std::string_view kKeywords[] = {
    "gcc",  "g++",    "make[",  "error:", "warning:", "note:",      "at ",  "Traceback", "Exception", "Caused by:",
    "{",    "[",      "http",   "https",  "diff --git", "--- ",     "+++ ", "SELECT",    "INSERT",    "UPDATE",
    "DELETE", "/",    "\\",     ".",      "-",        "_",          ":",    "=",         "toml",
};
const Lazy<LiteralMatcher> g_keyword_prefilter{
    [] { return LiteralMatcher(kKeywords); }};

// Sets the tier and the reason of the output; `tier` and `reason` are static texts.
PluginOutput record_parse_tier(PluginOutput output, std::string_view tier, std::string_view reason) {
    output.parse_tier = tier;
    output.parse_reason = reason;
    return output;
}

// The slice text passed through as the one token of an output that names no plugin.
// The slice as it stands but for the lines that carriage returns rewrite, which keep their last
// state as the fallback cleaner (generic_text) leaves them, so that a text reads the same whether
// or not a plugin takes it.
PluginOutput fallback_output(const Slice& slice, std::string_view tier, std::string_view reason) {
    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::string(with_overwrites_resolved(slice.text.view()).view())));
    return record_parse_tier(std::move(output), tier, reason);
}

// Per plugin of a list, the answer of one `may_name` test (PreferredNames), learnt at its first
// need: 0 not yet asked, 1 no, 2 yes. The first test asked about a list owns its answers; any
// other is asked each time.
class MayNameAnswers {
public:
    using Test = bool (*)(std::string_view) noexcept;

    explicit MayNameAnswers(std::size_t count) : answers_(std::make_unique<std::atomic<std::uint8_t>[]>(count)) {}

    bool may_name(Test test, const PluginCandidate& candidate) const {
        Test owner = owner_.load(std::memory_order_acquire);
        if (owner == nullptr && owner_.compare_exchange_strong(owner, test, std::memory_order_acq_rel)) owner = test;
        if (owner != test) return test(candidate.plugin->name());
        std::atomic<std::uint8_t>& answer = answers_[candidate.index];
        const std::uint8_t known = answer.load(std::memory_order_relaxed);
        if (known != 0) return known == 2;
        const bool named = test(candidate.plugin->name());
        answer.store(named ? 2 : 1, std::memory_order_relaxed);
        return named;
    }

private:
    mutable std::atomic<Test> owner_{nullptr};
    std::unique_ptr<std::atomic<std::uint8_t>[]> answers_;
};

// Whether moving the preferred candidates to the front can change the order: not when no
// candidate can be preferred, nor when the only one that can is first already.
bool preference_may_reorder(std::span<const PluginCandidate> candidates, const PreferredNames& preferred,
                            const MayNameAnswers& answers) {
    if (preferred.may_name == nullptr) return true;
    std::size_t first = candidates.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!answers.may_name(preferred.may_name, candidates[i])) continue;
        if (count++ == 0) first = i;
    }
    return count > 1 || (count == 1 && first != 0);
}

// The candidates of one dispatch, in storage that the thread's dispatches hand on to each other so
// that ranking allocates nothing once the thread has ranked as many; a dispatch made while another
// holds the storage gets its own.
class CandidateList {
public:
    CandidateList() noexcept : list_(std::move(spare())) { list_.clear(); }
    ~CandidateList() {
        if (list_.capacity() >= spare().capacity()) spare() = std::move(list_);
    }
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;

    std::vector<PluginCandidate>& get() noexcept { return list_; }

private:
    static std::vector<PluginCandidate>& spare() noexcept {
        thread_local std::vector<PluginCandidate> kept;
        return kept;
    }

    std::vector<PluginCandidate> list_;
};

// Whether `a` goes before `b`: higher confidence first, then lower priority.
bool ranks_before(const PluginCandidate& a, const PluginCandidate& b) {
    if (a.confidence != b.confidence) return a.confidence > b.confidence;
    return a.priority < b.priority;
}

// Orders the candidates by confidence (highest first), then priority (lowest first), drops
// those at or below the floor and moves the preferred ones to the front. The lists are a few
// candidates long, so both steps move them in place rather than take a buffer.
void rank_candidates(std::vector<PluginCandidate>& candidates, const PreferredNames& preferred_names,
                     const MayNameAnswers& answers) {
    std::erase_if(candidates, [](const PluginCandidate& c) { return !(c.confidence > kConfidenceFloor); });
    // A stable insertion sort.
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const PluginCandidate item = candidates[i];
        std::size_t j = i;
        for (; j > 0 && ranks_before(item, candidates[j - 1]); --j) candidates[j] = candidates[j - 1];
        candidates[j] = item;
    }
    if (candidates.size() < 2 || !preference_may_reorder(candidates, preferred_names, answers)) return;
    const std::span<const std::string_view> preferred = preferred_names.names();
    if (preferred.empty()) return;
    // The list is already by confidence, so a stable partition keeps each group in that order.
    std::size_t front = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (std::find(preferred.begin(), preferred.end(), candidates[i].plugin->name()) == preferred.end()) continue;
        std::rotate(candidates.begin() + static_cast<std::ptrdiff_t>(front),
                    candidates.begin() + static_cast<std::ptrdiff_t>(i),
                    candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        ++front;
    }
}

// Ends the tokens with a line feed unless their last text already ends with one, so that what
// follows a replaced token that ended its line still starts a line of its own.
void keep_line_end(std::vector<Token>& tokens) {
    if (!tokens.empty() && tokens.back().kind == Token::Kind::Text) {
        if (!tokens.back().text.ends_with('\n')) tokens.back().text += '\n';
    } else if (tokens.empty()) {
        tokens.push_back(Token::make_text("\n"));
    }
}

// The slice that the plugins are asked about, placed in `storage`: the fields of `slice` with
// its text as strip_ansi leaves it (borrowed when nothing is removed, else owned) and `table`
// bound to that text, so that the plugins find its lines once between them. A slice that is a
// run of lines of `plain` (PluginCallContext::lines_without_escapes) keeps its text unlooked at.
const Slice& strip_slice_ansi(const Slice& slice, std::string_view plain, LineTable& table,
                              std::optional<Slice>& storage) {
    CowText stripped = is_run_of_lines(plain, slice.text.view()) ? CowText::borrowed(slice.text.view())
                                                                 : strip_ansi_cow(slice.text.view());
    if (stripped.view().size() == slice.text.view().size()) stripped = CowText::borrowed(slice.text.view());
    const Slice& lined = storage.emplace(Slice{std::move(stripped), slice.id, slice.start_offset, slice.start_line,
                                               slice.end_line, slice.features, slice.kind, &table});
    table.bind(lined.text.view());
    return lined;
}

NameLayout lay_out_names(std::vector<std::string> names) {
    NameLayout layout;
    std::vector<std::pair<std::string_view, std::size_t>> sorted;
    sorted.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) sorted.emplace_back(names[i], i);
    std::sort(sorted.begin(), sorted.end());  // by name, then by position
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const bool repeated_next = k + 1 < sorted.size() && sorted[k + 1].first == sorted[k].first;
        if (k > 0 && sorted[k - 1].first == sorted[k].first) layout.again.push_back(sorted[k].second);
        if (!repeated_next) layout.order.push_back(sorted[k].second);
    }
    std::sort(layout.again.begin(), layout.again.end());
    layout.names = std::move(names);
    layout.index.reserve(layout.order.size());
    for (const std::size_t i : layout.order) layout.index.emplace_back(layout.names[i], i);
    return layout;
}

// What one plugin shows the dispatcher once built: its name, its declared literals and whether
// it redacts secrets or keeps repeated lines. Two lists whose plugins show the same are laid out
// alike.
struct PluginShape {
    std::string_view name;  // a view of the layout's own copy when kept
    ClaimLiterals claim;
    ClaimLiterals envelope;
    bool redacts = false;
    bool keeps_lines = false;

    static PluginShape of(const Plugin& plugin) {
        return PluginShape{plugin.name(), plugin.claim_literals(), plugin.envelope_literals(),
                           plugin.redaction_rules() != nullptr, plugin.keeps_repeated_lines()};
    }
    bool same(const PluginShape& other) const noexcept {
        return redacts == other.redacts && keeps_lines == other.keeps_lines && claim.same_lists(other.claim) &&
               envelope.same_lists(other.envelope) && name == other.name;
    }
};

// The position of the secret-redaction plugin (the last plugin in the list that has redaction
// rules), or nothing.
std::optional<std::size_t> privacy_position(std::span<const PluginShape> shapes) {
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].redacts) position = i;
    }
    return position;
}

// The claim literals of every plugin, then the keywords as one more owner; a scan records where
// the secret-redaction plugin's literals occur, which its claim reads instead of scanning again.
std::shared_ptr<const SliceLiteralScanner> claim_scanner(std::span<const PluginShape> shapes) {
    std::vector<ClaimLiterals> owners;
    owners.reserve(shapes.size() + 1);
    for (const PluginShape& shape : shapes) owners.push_back(shape.claim);
    owners.push_back(ClaimLiterals::any_of(kKeywords));
    return SliceLiteralScanner::shared(owners, privacy_position(shapes));
}

// A plugin that may find an envelope: its position and its envelope literals, and whether those
// are its claim literals (the same lists), so that a claim scan of a text tells them.
struct EnvelopeOwner {
    std::size_t index;
    ClaimLiterals literals;
    bool claim_served;
};

// The plugins that may find an envelope, in registration order: every plugin but those never asked.
std::vector<EnvelopeOwner> owners_of_envelopes(std::span<const PluginShape> shapes) {
    std::vector<EnvelopeOwner> owners;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ClaimLiterals& envelope = shapes[i].envelope;
        if (!envelope.always && envelope.exact.empty() && envelope.case_blind.empty()) continue;
        owners.push_back(EnvelopeOwner{i, envelope, envelope.same_lists(shapes[i].claim)});
    }
    return owners;
}

}  // namespace

// All that the dispatcher derives from the shapes of its plugins, made once for each distinct
// list of a process (every call's default list shows the same) and shared by its dispatchers.
struct DispatcherLayout {
    std::vector<PluginShape> shapes;  // the names are views of names.names
    // The plugins the layout was made from, watched but not kept: while one lives, a plugin at
    // its place in a list is that very plugin when both share its owner, so that a list of the
    // same shared plugins is known without reading any of them. The process's shared plugins
    // have handles without an owner; they are never destroyed, so their addresses name them.
    std::vector<std::weak_ptr<const Plugin>> owners;
    std::vector<const Plugin*> objects;
    NameLayout names;
    std::shared_ptr<const SliceLiteralScanner> scanner;
    std::vector<EnvelopeOwner> envelope_owners;
    std::vector<std::size_t> unwrappers;  // their positions
    std::optional<std::size_t> privacy;
    std::vector<std::size_t> keepers;  // the positions of the plugins that keep repeated lines
    MayNameAnswers may_name_answers;

    explicit DispatcherLayout(const PluginList& plugins) : may_name_answers(plugins.size()) {
        shapes.reserve(plugins.size());
        owners.reserve(plugins.size());
        objects.reserve(plugins.size());
        std::vector<std::string> copies;
        copies.reserve(plugins.size());
        for (const auto& plugin : plugins) {
            shapes.push_back(PluginShape::of(*plugin));
            owners.emplace_back(plugin);
            objects.push_back(plugin.get());
            copies.emplace_back(shapes.back().name);
        }
        names = lay_out_names(std::move(copies));
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            shapes[i].name = names.names[i];
            if (shapes[i].keeps_lines) keepers.push_back(i);
        }
        scanner = claim_scanner(shapes);
        envelope_owners = owners_of_envelopes(shapes);
        for (const EnvelopeOwner& owner : envelope_owners) unwrappers.push_back(owner.index);
        privacy = privacy_position(shapes);
    }

    // Whether `plugins` show what this layout's plugins show. A plugin shares its owner with the
    // one watched at its place only while that one lives (the owner's record stays while it is
    // watched), or both have none (a shared plugin at a lasting address), so the two are then the
    // same object, whose shape does not change; any other is asked for its shape.
    bool fits(const PluginList& plugins) const {
        if (plugins.size() != shapes.size()) return false;
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            const bool same_object = objects[i] == plugins[i].get() && !owners[i].owner_before(plugins[i]) &&
                                     !plugins[i].owner_before(owners[i]);
            if (!same_object && !PluginShape::of(*plugins[i]).same(shapes[i])) return false;
        }
        return true;
    }
};

namespace {

// The layout of `plugins`, kept for the few distinct lists of a process.
std::shared_ptr<const DispatcherLayout> dispatcher_layout(const PluginList& plugins) {
    constexpr std::size_t kKeptLayouts = 16;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const DispatcherLayout>> cache;
    {
        const std::lock_guard lock(mutex);
        for (const auto& layout : cache) {
            if (layout->fits(plugins)) return layout;
        }
    }
    auto layout = std::make_shared<const DispatcherLayout>(plugins);
    const std::lock_guard lock(mutex);
    if (cache.size() == kKeptLayouts) cache.erase(cache.begin());
    return cache.emplace_back(std::move(layout));
}

}  // namespace

PluginDispatcher::PluginDispatcher(PluginList plugins, bool catch_failures)
    : plugins_(std::move(plugins)),
      catch_failures_(catch_failures),
      layout_(dispatcher_layout(plugins_)),
      prefilter_(g_keyword_prefilter.get()),
      scanner_(layout_->scanner.get()) {
    index_names();
    if (const std::optional<std::size_t> position = layout_->privacy) {
        privacy_ = plugins_[*position].get();
        privacy_index_ = *position;
        redaction_ = privacy_->redaction_rules();
        privacy_literals_ = layout_->shapes[*position].claim.case_blind;
    }
}

ScannedOwners PluginDispatcher::scan_envelope_literals(std::string_view text, const ScannedOwners* claims) const {
    ScannedOwners asked;
    for (const EnvelopeOwner& owner : layout_->envelope_owners) {
        if (owner.index >= kMaxScannedOwners) break;
        if (owner.literals.always) {
            asked.set(owner.index);
        } else if (owner.claim_served) {
            // Claim literals are many: only a scan made for the claims tells them at no cost.
            asked.set(owner.index, claims == nullptr || claims->test(owner.index));
        } else {
            asked.set(owner.index, owner.literals.occur_in(text));
        }
    }
    return asked;
}

std::span<const std::size_t> PluginDispatcher::unwrapping_plugins() const noexcept { return layout_->unwrappers; }

SliceKeptBlocks PluginDispatcher::kept_blocks() const {
    SliceKeptBlocks kept;
    kept.keepers.reserve(layout_->keepers.size());
    for (const std::size_t i : layout_->keepers) kept.keepers.push_back(plugins_[i].get());
    return kept;
}

void PluginDispatcher::index_names() {
    for (const std::size_t i : layout_->names.again) {
        BV_WARN(kTarget, "duplicate plugin name registered: {}", plugins_[i]->name());
    }
}

const Plugin* PluginDispatcher::find_plugin(std::string_view name) const {
    const std::optional<std::size_t> index = find_index(name);
    return index ? plugins_[*index].get() : nullptr;
}

std::optional<std::size_t> PluginDispatcher::find_index(std::string_view name) const {
    const auto& index = layout_->names.index;
    const auto it = std::lower_bound(index.begin(), index.end(), name,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (it == index.end() || it->first != name) return std::nullopt;
    return it->second;
}

std::optional<std::size_t> PluginDispatcher::sticky_index(std::string_view name) const {
    // The position found last stands for every name equal to the one it was found for.
    const std::size_t last = last_sticky_index_.load(std::memory_order_relaxed);
    if (last < layout_->names.names.size() && layout_->names.names[last] == name) return last;
    const std::optional<std::size_t> index = find_index(name);
    if (index) last_sticky_index_.store(*index, std::memory_order_relaxed);
    return index;
}

bool PluginDispatcher::holds_keyword(std::string_view text, const ScannedOwners& scanned) const {
    const std::size_t keywords = plugins_.size();
    return keywords < kMaxScannedOwners ? scanned.test(keywords) : prefilter_.is_match(text);
}

PluginOutput PluginDispatcher::dispatch(const Slice& slice, std::span<const std::string_view> preferred,
                                        PluginCallContext& ctx, StickySlot& sticky) const {
    return dispatch_preferring(slice, PreferredNames{[preferred] { return preferred; }}, ctx, sticky);
}

void PluginDispatcher::scan_slice(std::string_view text, SliceScan& scan) const {
    scan.text = text;
    scan.scanned = scanner_->scan(text, &scan.case_blind_found,
                                  privacy_ != nullptr && scanner_->records() ? &scan.privacy_occurrences.get() : nullptr);
}

PluginOutput PluginDispatcher::dispatch_preferring(const Slice& slice, const PreferredNames& preferred,
                                                   PluginCallContext& ctx, StickySlot& sticky,
                                                   const SliceScan* ahead) const {
    DiagSpan span{kTarget, "dispatch", DiagLevel::Trace};
    LineTableLease line_table({});
    // What a plugin's claim of this slice keeps for its compress goes when the dispatch ends.
    const ClaimMemo memo;
    std::optional<Slice> stripped_storage;
    const Slice& stripped = strip_slice_ansi(slice, ctx.lines_without_escapes, line_table.table(), stripped_storage);
    const std::size_t removed = slice.text.view().size() - stripped.text.view().size();
    if (removed > 0) escape_bytes_.fetch_add(removed, std::memory_order_relaxed);

    const std::string_view text = stripped.text.view();
    ScannedOwners case_blind_found;
    // Reused by the thread's dispatches; read only by the privacy plugin's claim right below.
    thread_local LiteralOccurrences privacy_occurrences;
    const LiteralOccurrences* occurrences = &privacy_occurrences;
    const bool records = privacy_ != nullptr && scanner_->records();
    ScannedOwners scanned;
    // The scan ahead is mostly of the very bytes the slice views, told without reading them.
    const auto scanned_ahead = [&] {
        return (ahead->text.data() == text.data() && ahead->text.size() == text.size()) || ahead->text == text;
    };
    if (ahead != nullptr && removed == 0 && scanned_ahead()) {
        scanned = ahead->scanned;
        case_blind_found = ahead->case_blind_found;
        occurrences = &ahead->privacy_occurrences.get();
    } else {
        scanned = scanner_->scan(text, &case_blind_found, records ? &privacy_occurrences : nullptr);
    }

    // A slice with a secret goes to the privacy plugin before any other plugin can take it. An
    // escape glued to a secret or its name may hide it from the stripped text, so a slice that
    // had escapes is also judged, and redacted, as the input held it.
    if (privacy_ != nullptr) {
        const bool escaped = removed > 0;
        const auto claims_secret = [&] {
            if (!records) return claim(*privacy_, stripped).has_value();
            const ScannedLiterals scope(text, privacy_literals_, *occurrences);
            return claim(*privacy_, stripped).has_value();
        };
        if ((asks(privacy_index_, scanned) && claims_secret()) ||
            (escaped && escapes_hide_secret(*redaction_, slice.text.view()))) {
            if (escaped) ctx.text_with_escapes = slice.text.view();
            std::optional<PluginOutput> output = execute_plugin(*privacy_, stripped, ctx, 0);
            ctx.text_with_escapes = {};
            if (output) return record_parse_tier(std::move(*output), "full", "plugin_match");
        }
    }

    // The sticky plugin's answer, unless it failed, serves the collection of candidates as well.
    std::optional<KnownClaim> known;
    if (sticky) {
        if (const std::optional<std::size_t> index = sticky_index(*sticky); index && asks(*index, scanned)) {
            const Plugin* plugin = plugins_[*index].get();
            bool failed = false;
            const std::optional<float> confidence = claim(*index, stripped, case_blind_found, &failed);
            if (confidence && *confidence > kStickyConfidence) {
                if (auto output = execute_plugin(*plugin, stripped, ctx, 0)) {
                    return record_parse_tier(std::move(*output), "full", "sticky_plugin");
                }
            }
            if (!failed) known = KnownClaim{*index, confidence};
        }
    }

    if (text.size() < kQuickSkipBytes && !holds_keyword(text, scanned)) {
        return fallback_output(stripped, "passthrough", "quick_skip_no_keyword");
    }

    SliceAnswers answers{text, scanned, {}};
    CandidateList list;
    std::vector<PluginCandidate>& candidates = list.get();
    collect_plugin_candidates(candidates, stripped, scanned, &answers.declined, known, &case_blind_found);
    rank_candidates(candidates, preferred, layout_->may_name_answers);
    if (candidates.empty()) return fallback_output(stripped, "passthrough", "no_plugin_candidate");

    for (const PluginCandidate& candidate : candidates) {
        if (auto output = execute_plugin(*candidate.plugin, stripped, ctx, 0, &answers)) {
            sticky = candidate.plugin->name();
            // Where no name is registered twice, a plugin's position is the one its name finds.
            if (layout_->names.again.empty()) last_sticky_index_.store(candidate.index, std::memory_order_relaxed);
            return record_parse_tier(std::move(*output), "full", "plugin_match");
        }
    }
    return fallback_output(stripped, "degraded", "plugin_failed");
}

std::vector<PluginCandidate> PluginDispatcher::collect_plugin_candidates(const Slice& slice) const {
    ScannedOwners case_blind_found;
    const ScannedOwners scanned = scanner_->scan(slice.text.view(), &case_blind_found);
    std::vector<PluginCandidate> candidates;
    collect_plugin_candidates(candidates, slice, scanned, nullptr, std::nullopt, &case_blind_found);
    return candidates;
}

void PluginDispatcher::collect_plugin_candidates(std::vector<PluginCandidate>& candidates, const Slice& slice,
                                                 const ScannedOwners& scanned, ScannedOwners* declined,
                                                 const std::optional<KnownClaim>& known,
                                                 const ScannedOwners* case_blind_found) const {
    // Only the plugins the scan asks about are visited: most slices lack most plugins' literals.
    for (std::size_t i = next_asked(scanned, 0); i < plugins_.size(); i = next_asked(scanned, i + 1)) {
        const auto& plugin = plugins_[i];
        if (plugin.get() == privacy_) continue;
        if (failures_.any() && is_blacklisted(plugin->name())) continue;
        bool failed = false;
        const auto ask = [&] {
            return case_blind_found != nullptr ? claim(i, slice, *case_blind_found, &failed)
                                               : claim(*plugin, slice, &failed);
        };
        if (const std::optional<float> confidence = known && known->index == i ? known->confidence : ask()) {
            candidates.push_back(
                PluginCandidate{plugin.get(), *confidence, static_cast<std::uint32_t>(i), plugin->priority()});
        } else if (!failed && declined != nullptr && i < kMaxScannedOwners) {
            declined->set(i);
        }
    }
}

std::optional<float> PluginDispatcher::claim(const Plugin& plugin, const Slice& slice, bool* failed) const {
    return claim_answer(plugin, can_handle_isolated(catch_failures_, plugin, slice), failed);
}

std::optional<float> PluginDispatcher::claim(std::size_t index, const Slice& slice,
                                             const ScannedOwners& case_blind_found, bool* failed) const {
    const Plugin& plugin = *plugins_[index];
    const std::optional<bool> found =
        index < kMaxScannedOwners ? std::optional<bool>(case_blind_found.test(index)) : std::nullopt;
    return claim_answer(plugin, can_handle_isolated(catch_failures_, plugin, slice, found), failed);
}

std::optional<float> PluginDispatcher::claim_answer(const Plugin& plugin, PluginClaimResult&& result,
                                                    bool* failed) const {
    if (const auto* error = std::get_if<ExecutionError>(&result)) {
        count_failure(plugin, *error);
        if (failed != nullptr) *failed = true;
        return std::nullopt;
    }
    const auto [claims, confidence] = std::get<std::pair<bool, float>>(result);
    if (!claims || std::isnan(confidence)) return std::nullopt;
    return confidence;
}

void PluginDispatcher::count_failure(const Plugin& plugin, const ExecutionError& error) const {
    if (error.kind() == ExecutionError::Kind::PluginPanic) {
        caught_failures_.add(plugin.name());
    } else {
        BV_WARN(kTarget, "plugin '{}' execution error: {}", plugin.name(), error.what());
    }
    record_failure(plugin.name());
}

std::optional<PluginOutput> PluginDispatcher::execute_plugin(const Plugin& plugin, const Slice& slice,
                                                             PluginCallContext& ctx, unsigned depth) const {
    return execute_plugin(plugin, slice, ctx, depth, nullptr);
}

std::optional<PluginOutput> PluginDispatcher::execute_plugin(const Plugin& plugin, const Slice& slice,
                                                             PluginCallContext& ctx, unsigned depth,
                                                             const SliceAnswers* answers) const {
    if (depth > kMaxChainDepth) return std::nullopt;
    DiagSpan span{kTarget, "execute_plugin", DiagLevel::Trace};
    ctx.redaction = redaction_rules();
    PluginRunResult result = run_plugin_isolated(catch_failures_, plugin, slice, ctx);
    if (const auto* error = std::get_if<ExecutionError>(&result)) {
        count_failure(plugin, *error);
        return std::nullopt;
    }
    PluginOutput output = std::get<PluginOutput>(std::move(result));
    if (effects_.active()) {
        effects_.record(plugin.name(), plugin.priority(), slice.text.view().size(),
                        estimated_output_size(output.tokens));
    }
    run_chain(plugin, slice, ctx, depth, answers, output);
    return output;
}

void PluginDispatcher::run_chain(const Plugin& plugin, const Slice& slice, PluginCallContext& ctx, unsigned depth,
                                 const SliceAnswers* answers, PluginOutput& output) const {
    const std::vector<std::string_view> chain = plugin.chain_plugins();
    // With several chained plugins, one scan of a token for every plugin's claim literals spares
    // the can_handle of those whose literals it lacks (they cannot claim it). A token's scan is
    // kept while the token stays; the tokens a chained plugin wrote are scanned anew.
    const bool scans_tokens = chain.size() > 1;
    std::vector<std::optional<ScannedOwners>> scans(scans_tokens ? output.tokens.size() : 0);
    for (std::string_view chained_name : chain) {
        const std::optional<std::size_t> index = find_index(chained_name);
        if (!index) continue;
        const Plugin& chained = *plugins_[*index];
        std::vector<Token> tokens;
        tokens.reserve(output.tokens.size());
        std::vector<std::optional<ScannedOwners>> kept_scans;
        if (scans_tokens) kept_scans.reserve(output.tokens.size());
        bool attempted = false;
        bool changed = false;
        for (std::size_t i = 0; i < output.tokens.size(); ++i) {
            Token& token = output.tokens[i];
            if (token.kind == Token::Kind::Text &&
                may_claim_token(*index, token.text, scans_tokens ? &scans[i] : nullptr, answers)) {
                // The token outlives the chained run, so its text is borrowed, not copied.
                Slice piece{CowText::borrowed(token.text), 0, slice.start_offset, slice.start_line,
                            slice.end_line, slice.features, slice.kind};
                // A chained plugin takes only the tokens it recognises: a tool's compactor run over
                // the output of another command (one block of a transcript) would drop its lines.
                if (claim(chained, piece)) {
                    attempted = true;
                    if (auto sub = execute_plugin(chained, piece, ctx, depth + 1)) {
                        if (token.text.ends_with('\n')) keep_line_end(sub->tokens);
                        if (scans_tokens) kept_scans.resize(kept_scans.size() + sub->tokens.size());
                        std::move(sub->tokens.begin(), sub->tokens.end(), std::back_inserter(tokens));
                        changed = true;
                        continue;
                    }
                }
            }
            tokens.push_back(std::move(token));
            if (scans_tokens) kept_scans.push_back(scans[i]);
        }
        output.tokens = std::move(tokens);
        scans = std::move(kept_scans);
        // A chained plugin that failed on every token it took ends the chain.
        if (attempted && !changed) return;
    }
}

bool PluginDispatcher::may_claim_token(std::size_t index, std::string_view text, std::optional<ScannedOwners>* scan,
                                       const SliceAnswers* answers) const {
    const bool slice_text = answers != nullptr && text == answers->text;
    if (slice_text && index < kMaxScannedOwners && answers->declined.test(index)) return false;
    if (scan == nullptr) return true;
    if (!*scan) *scan = slice_text ? answers->scanned : scan_claim_literals(text);
    return asks(index, **scan);
}

void PluginDispatcher::record_failure(std::string_view name) const {
    failures_.add(name);
    BV_WARN(kTarget, "plugin '{}' recorded failure (blacklist counting)", name);
}

bool PluginDispatcher::is_blacklisted(std::string_view name) const {
    return failures_.count(name) >= kBlacklistFailures;
}

void PluginDispatcher::start_effect_capture() {
    effects_.start();
    escape_bytes_.store(0, std::memory_order_relaxed);
}

std::vector<PluginEffect> PluginDispatcher::take_effect_capture() { return effects_.take(); }

std::uint64_t PluginDispatcher::take_escape_bytes() noexcept {
    return escape_bytes_.exchange(0, std::memory_order_relaxed);
}

std::vector<PluginFailureCount> PluginDispatcher::take_caught_failures() { return caught_failures_.take(); }

}  // namespace brevora
