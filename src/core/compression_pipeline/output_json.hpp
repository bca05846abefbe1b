#pragma once
// The output record's JSON put together from parts written apart: the token array's fragments
// (written per chunk), the dictionary's maps and the metadata object. The dictionary's entries
// are only measured when the text is made and written straight where the caller copies the
// text, once, on the pool; so no second copy of them is ever held.

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/result_room.hpp"
#include "core/compression_pipeline/token_json.hpp"
#include "core/utils/code_units.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"

namespace brevora {

class ThreadPool;

// What every output record's JSON text begins with.
inline constexpr std::string_view kRecordOpening = "{\"tokens\":";

// The JSON text of one output record, in fragments that follow one another.
class OutputJson {
public:
    // The whole text, viewed in pieces that are checked and copied side by side.
    explicit OutputJson(std::string whole);
    // {"tokens":<token fragments>,"dictionary":<dictionary>,"metadata":<metadata>}, the
    // dictionary written as write_compression_output writes it. The fragments borrow
    // `token_pieces` and the export borrows the texts of `texts_owner`, which the text keeps
    // alive; the export's maps are measured on the pool. The token fragments that lie in `room`
    // were written there as ASCII at their place in the text, which is meant to go there
    // (move_to there leaves them as they are).
    OutputJson(ResultRoom room, std::vector<TokenJsonPiece> token_pieces,
               std::vector<std::string_view> token_fragments,
               DictionaryExport dictionary, std::shared_ptr<const void> texts_owner, std::string metadata,
               ThreadPool& pool);
    OutputJson(OutputJson&&) = default;
    OutputJson& operator=(OutputJson&&) = default;

    std::size_t size() const noexcept { return size_; }
    // Whether every byte is ASCII. A large text is read on the pool.
    bool is_ascii() const;
    // The text's characters: how many, the largest, and whether it is well-formed UTF-8. A large
    // text is read on the pool, in the runs that move_decoded_to writes.
    CharacterCount count_characters();
    // Writes the characters of a well-formed text, counted first by count_characters(), to `out`
    // as code units of `width` bytes (1, 2 or 4, wide enough for the largest), which has room for
    // all of them, releasing each part as move_to does. A large text is written on the pool.
    void move_decoded_to(void* out, unsigned width) &&;
    // Writes the text to `out`, which has room for size() bytes, releasing each part the text
    // owns once it is written (the pages of a large whole text piece by piece), so that the text
    // is never held twice over. A large text is written on the pool.
    void move_to(char* out) &&;
    // The same into a string; moved out where the text is one piece already.
    std::string into_string() &&;

private:
    // A run of one map's entries; all but the map's first run begin with the ',' between
    // entries. Written into `out` on demand; its size and ASCII-ness are measured beforehand.
    struct EntryRange {
        const ExportedEntries* map;
        std::size_t first;
        std::size_t last;
        std::size_t size = 0;
        CharacterCount characters;
        void write(std::string& out) const;
    };
    static constexpr std::size_t kNoRange = static_cast<std::size_t>(-1);
    // A piece of the text: a view, or the entry range `range` written when copied. `owner`, when
    // set, is the token piece's text that only this fragment views; `release`, that the view is a
    // piece of a large whole text of the object's own, whose pages go once the piece is written;
    // `known_ascii`, that the view is known to hold ASCII bytes alone.
    struct Fragment {
        std::string_view text;
        std::size_t range = kNoRange;
        std::size_t size;
        std::string* owner = nullptr;
        bool release = false;
        bool known_ascii = false;
    };
    void add_view(std::string_view text, std::string* owner = nullptr, bool known_ascii = false);
    // The dictionary's object: owned openings of its members and measured ranges of entries.
    void add_dictionary(ThreadPool& pool);

    // Fragments [first, last), which begin `offset` bytes into the text.
    struct Run {
        std::size_t first;
        std::size_t last;
        std::size_t offset;
    };
    // The runs of fragments of a few MB each that over_runs works on: one for a short text.
    std::vector<Run> work_runs() const;
    // `work(run, index)` for each run: on the pool for several runs, else here; the results in order.
    template <class Work>
    auto over_runs(const std::vector<Run>& runs, Work&& work) const;
    // Feeds the characters that begin in the fragments of `run` to `emit` (runs of ASCII bytes
    // between characters to `ascii` whole), and hands a dictionary
    // range to `range` whole; `next_lead` holds the continuation bytes that begin the next run.
    // With `release`, frees each part once it is read. False where the text is not well-formed.
    template <class Emit, class Ascii, class Range>
    bool feed_run(std::size_t first, std::size_t last, std::string_view next_lead, bool release, Emit&& emit,
                  Ascii&& ascii, Range&& range) const;
    // Writes the fragments of `run` to `out`, where the text goes, releasing each part as move_to does.
    void move_run_to(const Run& run, char* out) const;
    // The continuation bytes that begin each run, at most four, read before the runs release them.
    std::vector<std::string> leads_of(const std::vector<Run>& runs) const;
    // Frees a fragment's part once it is written.
    void release(const Fragment& fragment, std::string_view written) const;

    std::vector<TokenJsonPiece> token_pieces_;
    std::unique_ptr<DictionaryExport> dictionary_;
    std::shared_ptr<const void> texts_owner_;
    std::vector<EntryRange> ranges_;
    // A list, so that views of its texts stay valid; an empty one allocates nothing.
    std::list<std::string> owned_;
    std::vector<Fragment> fragments_;
    std::size_t size_ = 0;
    std::vector<std::size_t> run_characters_;  // per run, as count_characters() found them
};

// The text of a record whose parts are few and small, written whole here: what the parts
// constructor of OutputJson puts together from the same parts; nothing for a larger record.
std::optional<std::string> small_output_json(std::span<const std::string_view> token_fragments,
                                             const DictionaryExport& dictionary, std::string_view metadata);

}  // namespace brevora
