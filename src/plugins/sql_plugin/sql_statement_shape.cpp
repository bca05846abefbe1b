#include "plugins/sql_plugin/sql_statement_shape.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora::sql {

namespace {

// What the words after a statement word must look like.
enum class Shape {
    Select,      // written in capitals, or a value, "*" or a bracket next, or a FROM later
    Insert,      // INTO or a modifier next
    Replace,     // INTO or a modifier next
    Merge,       // INTO next
    Update,      // a SET later
    Delete,      // FROM or a modifier next, or a FROM later
    ObjectKind,  // CREATE, DROP, ALTER: modifiers, then the kind of object
    Truncate,    // TABLE or ONLY next, or one name and ";"
    With,        // a named subquery: name, optional columns, AS (
    Explain,     // a statement or an option next
    Begin,       // nothing, ";" or a transaction word on its line
    Copy,        // a table or a query, then FROM or TO a source or target
};

struct OpeningWord {
    std::string_view spelling;
    Shape shape;
};

// The long s forms are those that the case-blind pattern takes for SELECT and INSERT.
constexpr std::array<OpeningWord, 16> kOpeningWords = {{
    {"SELECT", Shape::Select},      {"\xC5\xBF" "ELECT", Shape::Select}, {"INSERT", Shape::Insert},
    {"IN\xC5\xBF" "ERT", Shape::Insert}, {"REPLACE", Shape::Replace},   {"MERGE", Shape::Merge},
    {"UPDATE", Shape::Update},      {"DELETE", Shape::Delete},         {"CREATE", Shape::ObjectKind},
    {"DROP", Shape::ObjectKind},    {"ALTER", Shape::ObjectKind},      {"TRUNCATE", Shape::Truncate},
    {"WITH", Shape::With},          {"EXPLAIN", Shape::Explain},       {"BEGIN", Shape::Begin},
    {"COPY", Shape::Copy},
}};

constinit const LazyRegex kSelectValueNext{R"(^\s*[*0-9'"`(@-])"};
constinit const LazyRegex kInsertNext{R"((?i)^\s+(?:INTO|IGNORE|LOW_PRIORITY|DELAYED|HIGH_PRIORITY|OR)\b)"};
constinit const LazyRegex kReplaceNext{R"((?i)^\s+(?:INTO|LOW_PRIORITY|DELAYED)\b)"};
constinit const LazyRegex kMergeNext{R"((?i)^\s+INTO\b)"};
constinit const LazyRegex kDeleteNext{R"((?i)^\s+(?:FROM|LOW_PRIORITY|QUICK|IGNORE|TOP)\b)"};
constinit const LazyRegex kObjectKindNext{
    R"((?i)^\s+(?:(?:OR|REPLACE|ALTER|TEMP|TEMPORARY|UNIQUE|GLOBAL|LOCAL|UNLOGGED|FOREIGN|VIRTUAL|EXTERNAL|)"
    R"(RECURSIVE|MATERIALIZED|FULLTEXT|SPATIAL|CLUSTERED|NONCLUSTERED)\s+)*)"
    R"((?:TABLE|INDEX|VIEW|DATABASE|SCHEMA|FUNCTION|PROCEDURE|PROC|TRIGGER|SEQUENCE|TYPE|EXTENSION|USER|)"
    R"(ROLE|DOMAIN|POLICY|EVENT|RULE|AGGREGATE|COLLATION|SERVER|TABLESPACE|PUBLICATION|SUBSCRIPTION|)"
    R"(STATISTICS|OPERATOR|CAST|LANGUAGE|PACKAGE|SYNONYM|KEYSPACE|SYSTEM|SESSION)\b)"};
constinit const LazyRegex kTruncateNext{R"((?i)^\s+(?:(?:TABLE|ONLY)\b|[\w."]+\s*;))"};
constinit const LazyRegex kWithNext{
    R"((?i)^\s+(?:RECURSIVE\s+)?[\w"]+\s*(?:\([^)]*\)\s*)?AS\s*(?:(?:NOT\s+)?MATERIALIZED\s*)?\()"};
constinit const LazyRegex kExplainNext{
    R"((?i)^\s*(?:\(|(?:SELECT|INSERT|UPDATE|DELETE|MERGE|REPLACE|WITH|CREATE|ANALYZE|ANALYSE|VERBOSE|QUERY|)"
    R"(FORMAT|EXTENDED|PLAN)\b))"};
constinit const LazyRegex kBeginNext{
    R"((?i)^\s*(?:;|$|(?:TRANSACTION|TRAN|WORK|ISOLATION|DEFERRED|IMMEDIATE|EXCLUSIVE|READ|DISTRIBUTED)\b))"};
constinit const LazyRegex kCopyNext{
    R"((?i)^\s+(?:\(|[\w."]+\s*(?:\([^)]*\)\s*)?(?:FROM|TO)\s+(?:STDIN|STDOUT|PROGRAM|')))"};

// Whether the ASCII letters of `word` are all capitals: SQL's way of writing its keywords, not prose's.
bool is_in_capitals(std::string_view word) {
    return std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// `keyword` (in capitals) written as `word` writes its ASCII letters: in capitals, in lower case,
// or capitalised.
std::string in_case_of(std::string_view word, std::string_view keyword) {
    const bool any_upper = std::any_of(word.begin(), word.end(), is_ascii_upper);
    std::string out(keyword);
    if (!any_upper) return to_ascii_lower(keyword);
    if (!is_in_capitals(word)) {
        std::transform(out.begin() + 1, out.end(), out.begin() + 1, [](char c) { return to_ascii_lower(c); });
    }
    return out;
}

// Whether `rest` holds `keyword` as a word of its own, written in the letter case of `word`: SQL
// keeps one case for its keywords, prose opens with a capital and goes on in lower case.
bool holds_keyword_in_case(std::string_view word, std::string_view rest, std::string_view keyword) {
    const std::string spelled = in_case_of(word, keyword);
    for (std::size_t at = rest.find(spelled); at != std::string_view::npos; at = rest.find(spelled, at + 1)) {
        const std::size_t end = at + spelled.size();
        if ((at == 0 || !is_ascii_word_byte(rest[at - 1])) && (end == rest.size() || !is_ascii_word_byte(rest[end]))) {
            return true;
        }
    }
    return false;
}

bool shape_holds(Shape shape, std::string_view word, std::string_view rest) {
    switch (shape) {
        case Shape::Select:
            return is_in_capitals(word) || kSelectValueNext->is_match(rest) ||
                   holds_keyword_in_case(word, rest, "FROM");
        case Shape::Insert: return kInsertNext->is_match(rest);
        case Shape::Replace: return kReplaceNext->is_match(rest);
        case Shape::Merge: return kMergeNext->is_match(rest);
        case Shape::Update: return holds_keyword_in_case(word, rest, "SET");
        case Shape::Delete: return kDeleteNext->is_match(rest) || holds_keyword_in_case(word, rest, "FROM");
        case Shape::ObjectKind: return kObjectKindNext->is_match(rest);
        case Shape::Truncate: return kTruncateNext->is_match(rest);
        case Shape::With: return kWithNext->is_match(rest);
        case Shape::Explain: return kExplainNext->is_match(rest);
        case Shape::Begin: return kBeginNext->is_match(rest.substr(0, rest.find('\n')));
        case Shape::Copy: return kCopyNext->is_match(rest);
    }
    return false;
}

const OpeningWord* find_opening_word(std::string_view word) {
    const auto found = std::find_if(kOpeningWords.begin(), kOpeningWords.end(),
                                    [&](const OpeningWord& w) { return eq_ignore_ascii_case(word, w.spelling); });
    return found == kOpeningWords.end() ? nullptr : &*found;
}

}  // namespace

bool is_statement_word(std::string_view word) { return find_opening_word(word) != nullptr; }

bool reads_as_statement(std::string_view word, std::string_view rest) {
    const OpeningWord* opening = find_opening_word(word);
    return opening != nullptr && shape_holds(opening->shape, word, rest);
}

}  // namespace brevora::sql
