#pragma once
// The large strings of a parallel run's chunk JSON, kept once their bytes are placed in the
// output for the chunks that have yet to ask for one, which write theirs in memory already mapped.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace brevora {

// Safe to use from several threads. Each of the run's chunks asks once, by `take` or `pass`; no
// string is kept beyond one for each chunk yet to ask, so none is left once all have asked.
class ReusedTexts {
public:
    // For a run of `chunks` chunks.
    explicit ReusedTexts(std::size_t chunks) : to_ask_(chunks) {}

    // A chunk's ask: an empty string of at least `capacity` bytes of room when one is kept, else
    // an empty one without room.
    std::string take(std::size_t capacity);
    // A chunk that ends without having asked.
    void pass();
    // `text`'s memory is kept when it is large and a chunk yet to ask may take it; else freed.
    void give(std::string&& text);

private:
    // One chunk fewer is to ask; a string kept beyond one for each of those left is handed back
    // to the caller, to be freed outside the lock.
    std::string one_asked();

    std::mutex mutex_;
    std::vector<std::string> kept_;
    std::size_t to_ask_;
};

}  // namespace brevora
