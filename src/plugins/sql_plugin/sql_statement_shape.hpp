#pragma once
// Whether the words after a statement word read as SQL for that word: prose that opens with the
// same word ("Merge branch 'x'", "Delete the old files", "Select a branch") opens no statement.

#include <cstddef>
#include <string_view>

namespace brevora::sql {

// A statement clause seldom stands further than this many bytes from its statement word: callers
// hand reads_as_statement at most this much of a statement.
inline constexpr std::size_t kShapeReadBytes = 4096;

// Whether `word` (as written: ASCII letters, or the long s forms that the case-blind pattern
// takes for SELECT and INSERT) is SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, TRUNCATE,
// MERGE, REPLACE, WITH, EXPLAIN, BEGIN or COPY in any ASCII letter case.
bool is_statement_word(std::string_view word);

// `word`: the word that opens a line, as for is_statement_word; `rest`: the text after it up to the
// end of the statement it would open. False for a word that is no statement word, and for one
// followed by what its statement never holds: MERGE, REPLACE and INSERT need INTO (or a modifier)
// next, CREATE, DROP and ALTER an object kind, UPDATE a SET and SELECT and DELETE a FROM (written
// in the word's letter case) unless what comes next settles it (a SELECT in capitals reads as SQL
// whatever follows), and so on.
bool reads_as_statement(std::string_view word, std::string_view rest);

}  // namespace brevora::sql
