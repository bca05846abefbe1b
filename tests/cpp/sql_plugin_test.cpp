/*
 * Checks when SqlPlugin claims a text as SQL and what it then shortens or masks. A claim needs
 * enough keywords for the text's length and also a line that really opens a statement, so many
 * cases are prose or tool output full of SQL words. Compression is tested for masking literals and
 * numbers inside statements and for cutting long VALUES lists, with cases placed on both sides of
 * each length limit. The claim made from the dispatcher's scan must agree with the plain claim,
 * and a final test checks that time grows linearly on unbalanced input.
 */
#include "plugins/sql_plugin/sql_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/utils/lines.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::ScoreCase;
using testing_support::compress_to_text;
using testing_support::expect_scores;
using testing_support::make_slice;

// `text` padded with "x" up to `length` bytes.
std::string padded(std::string text, std::size_t length) {
    // resize would also cut a text longer than the length, so callers pass shorter ones. The
    // filler forms one long word that is no keyword, and so lowers the density without adding to
    // the count.
    text.resize(length, 'x');
    return text;
}

// The expected densities come to 15 times the keyword count divided by the bytes: one keyword in
// 20 bytes gives 0.75, two in 100 give 0.3, seven in 100 give 1.05. Claimed scores are kept
// between 0.4 and 0.95. A text under 20 bytes is refused however dense it is. The literal with the
// long s is split in two because "e" is a hex digit and would otherwise be read as part of the
// escape before it.
TEST(SqlPlugin, ClaimsByKeywordDensity) {
    const SqlPlugin plugin;
    const std::vector<ScoreCase> cases = {
        {"SELECT a FROM bbbbb", false, 0.0f},  // 19 bytes
        {"DROP TABLE customers", true, 0.75f},  // 20 bytes, one keyword
        {padded("SELECT ", 100), false, 0.4f},  // one keyword, density 0.15
        {padded("SELECT a FROM ", 100), true, 0.4f},  // density 0.3 raised to the floor
        {padded("SELECT a FROM t WHERE b IN c UNION ALL SELECT ", 100), true, 0.95f},  // seven: 1.05 capped
        {"customers from the north where the join is", false, 0.0f},  // no statement word
        {"selected items: insertion, updated, deletes and dropping", false, 0.0f},  // words, not keywords
        // The case-blind pattern folds the long s into "s": the word prefilter must not skip it.
        {"in\xC5\xBF" "ert into orders select 1 from t", true, 0.95f},
    };
    expect_scores(plugin, cases);
}

// Keywords alone do not make SQL: some line must open a statement, behind white space and an
// interactive prompt; a client's command tag ("UPDATE 1") opens none.
TEST(SqlPlugin, ClaimsOnlyTextsWithAStatementLine) {
    const SqlPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"shop=# SELECT id FROM orders WHERE total > 300;", true},
        {"shop-# FROM orders WHERE id IN (1, 2)\nshop=> DELETE FROM orders WHERE id = 3;", true},
        {"sqlite> select name from sqlite_master where type = 'table';", true},
        {"mysql> UPDATE users SET name = 'x' WHERE id = 1;", true},
        {"   with recent as (select * from orders) select count(*) from recent", true},
        {"EXPLAIN ANALYZE SELECT * FROM orders WHERE id = 1", true},
        {"COPY orders (id, total) FROM stdin WITH (FORMAT csv) -- then SELECT them", true},
        {"$ cvs -z 3 update -d\ncvs update: Updating .\nU extra.py\nM report.py", false},
        {"  -q, --quiet  delete the output of select and update in all files", false},
        {"    def update(self, rows):\n        self.insert(rows)\n        return select(rows, where=x)", false},
        {"UPDATE 1\n2024-05-01 10:00:02 INFO delete of block 8812 from the namenode in 250 ms", false},
        {"INSERT 0 40\nSELECT 12\n(12 rows) from the table where all is in", false},
        {"ncalls  tottime  filename:lineno(function)\n   1  0.000  store.py:12(update)\n"
         "   3  0.001  store.py:20(select) from where in all", false},
        // Form fields and listed sub-commands: the word is a field name.
        {"p4 label -o rel-1.0\nLabel:\trel-1.0\nUpdate:\t2024/01/15 10:20:30\nOwner:\tbuild\n"
         "p4 branch -o rel\nUpdate:\t2024/03/01 10:20:30 from the depot where all is in", false},
        {"Commands:\n  create: Create a repository in a project.\n  delete: Delete a repository from a project.\n"
         "  update: Update the repository in all its settings.", false},
    };
    // Only the claim is compared, not the score; these cases have no names, so the text itself
    // identifies a failure.
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
}

// A line opens a statement only when the words after its statement word read as SQL for that
// word; prose that opens with the same word (a commit subject, a changelog entry) opens none,
// however many keywords stand around it.
TEST(SqlPlugin, ProseThatOpensWithAStatementWordIsNoStatement) {
    const SqlPlugin plugin;
    // When a new statement form is accepted, add it here together with a sentence that opens with
    // the same word, since either half alone would let the rule drift one way.
    const std::vector<ClaimCase> cases = {
        {"    Merge branch 'feature-x' from the fork where all tests pass", false},
        {"Update the docs from the wiki where all links are in order", false},
        {"Delete the old files from the cache where all builds are in 2 places", false},
        {"Select a branch from the list where all names are in use", false},
        {"With the new release all tests from the suite are in place", false},
        {"Begin the rollout from the west where all nodes are in sync", false},
        {"Copy the files from the build where all assets are in place", false},
        {"Create a branch from the tag where all fixes are in", false},
        {"Drop support for Python 2 from the package where all is in", false},
        {"Replace the token from the vault where all keys are in", false},
        {"Insert a card from the deck where all of them are in", false},
        {"Truncate long lines from the log where all of them are in", false},
        {"Explain the plan from the start where all of it is in", false},
        {"Alter the schedule from monday where all of it is in", false},
        // The statements those words open.
        {"MERGE INTO stock s USING delivery d ON s.id = d.id WHEN MATCHED THEN UPDATE SET qty = 1", true},
        {"REPLACE INTO users (id, name) VALUES (1, 'x') -- from where", true},
        {"insert or replace into kv values ('a', 1) -- from where", true},
        {"BEGIN TRANSACTION;\nUPDATE t SET a = 1 WHERE id IN (1, 2);", true},
        {"TRUNCATE TABLE orders; SELECT count(*) FROM orders;", true},
        {"CREATE OR REPLACE VIEW v AS SELECT a FROM t WHERE b IN (1)", true},
        {"DROP TABLE IF EXISTS orders; -- from where", true},
        {"delete from orders where id in (1, 2)", true},
        {"DELETE t1 FROM t1 JOIN t2 ON t1.id = t2.id WHERE t2.x IN (1)", true},
        {"select id,\n  name\nfrom users where id in (1)", true},
        {"SELECT name, total -- where all of it is in\n", true},
        {"SELECT 1 FROM dual WHERE 1 IN (1)", true},
    };
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
}

// Told by the dispatcher's scan whether a statement word occurs, the claim gives what it gives
// on its own: on every fixture whole and line by line, and on statement words in other cases.
TEST(SqlPlugin, AScannedClaimIsTheClaim) {
    const SqlPlugin plugin;
    // The literals belong to the plugin, not to a text, so one set serves the whole loop.
    const ClaimLiterals literals = plugin.claim_literals();
    // The third text starts with a long s: the scan has to report it as a statement word too, or
    // the scanned claim would differ from the plain one. The last text has none, which covers the
    // scan's negative answer.
    std::vector<std::string> texts = {"select id from users where id = 1 and x in (2)", "Insert INTO t VALUES (1)",
                                      "\xC5\xBF" "ELECT a FROM b WHERE c IN (1)", "no statement word in here at all"};
    for (const std::filesystem::path& file : testing_support::all_fixture_files()) {
        const std::string text = testing_support::read_file_bytes(file);
        texts.push_back(text);
        // The views point into the file's text, which is gone after this round, so each line is
        // stored as a string of its own.
        for (const std::string_view line : lines(text)) texts.emplace_back(line);
    }
    // Counts the claimed texts. Without the check at the end, the test would also pass if both
    // ways refused everything.
    std::size_t claimed = 0;
    for (const std::string& text : texts) {
        const Slice slice = make_slice(text);
        const std::pair<bool, float> own = plugin.can_handle(slice);
        const std::pair<bool, float> scanned = plugin.can_handle_scanned(slice, literals.occur_in(text));
        EXPECT_EQ(scanned.first, own.first) << text;
        // The score is compared only for claimed texts; for a refused one the two ways may report
        // different scores.
        if (own.first) EXPECT_EQ(scanned.second, own.second) << text;
        claimed += own.first;
    }
    EXPECT_GT(claimed, 10u);
}

// Literals and numbers are masked from a statement's first line to the line of its ";" (or the
// end of its paragraph); the lines around it keep theirs.
TEST(SqlPlugin, MasksOnlyInsideStatements) {
    const SqlPlugin plugin;
    // All inputs are longer than 50 bytes, because shorter texts keep their literals anyway and
    // would prove nothing here. A new case has to respect that too.
    const std::vector<CompactCase> cases = {
        {"log lines around a statement",
         "2024-05-01 10:00:02 ERROR delete of order 8812 failed in 250 ms\n"
         "shop=# DELETE FROM orders WHERE id = 8812 AND note = 'late';\nDELETE 1\n"
         "2024-05-01 10:00:03 INFO retry 2 of 5 done\n",
         "2024-05-01 10:00:02 ERROR delete of order 8812 failed in 250 ms\n"
         "shop=# DELETE FROM orders WHERE id = ? AND note = '?';\nDELETE 1\n"
         "2024-05-01 10:00:03 INFO retry 2 of 5 done\n"},
        {"a statement over prompt lines ends at its ;",
         "shop=# SELECT * FROM orders WHERE total > 300\nshop-# AND status <> 'new'\nshop-# LIMIT 12;\n"
         " id | total\n----+-------\n 27 | 499.99\n(1 row)\n",
         "shop=# SELECT * FROM orders WHERE total > ?\nshop-# AND status <> '?'\nshop-# LIMIT ?;\n"
         " id | total\n----+-------\n 27 | 499.99\n(1 row)\n"},
        {"a statement without ; ends with its paragraph",
         "UPDATE orders SET total = 12.5 WHERE id = 7\n\nrows 1 to 20 of 300 in 4 ms\n",
         "UPDATE orders SET total = ? WHERE id = ?\n\nrows 1 to 20 of 300 in 4 ms\n"},
        {"a form field is no statement",
         "Update:\t2024/01/15 10:20:30\nshop=# SELECT id FROM t WHERE n = 3;\n",
         "Update:\t2024/01/15 10:20:30\nshop=# SELECT id FROM t WHERE n = ?;\n"},
        {"a commit subject next to a statement keeps its literals",
         "commit 1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b\nMerge: 1a2b3c4 5d6e7f8\n\n"
         "    Merge branch 'feature-x' of github.com:org/shop into main from 2 forks\n\n"
         "commit 2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c\n\n"
         "    Delete the 3 stale rows from 'orders' with:\n"
         "    DELETE FROM orders WHERE created < '2024-01-01' AND total = 0;\n",
         "commit 1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b\nMerge: 1a2b3c4 5d6e7f8\n\n"
         "    Merge branch 'feature-x' of github.com:org/shop into main from 2 forks\n\n"
         "commit 2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c\n\n"
         "    Delete the 3 stale rows from 'orders' with:\n"
         "    DELETE FROM orders WHERE created < '?' AND total = ?;\n"},
        {"a command tag masks nothing below it",
         "UPDATE 1\n2024-05-01 10:00:04 INFO block blk_1073741825 replicated to 3 nodes; took 12 ms\n"
         "SELECT id FROM t WHERE n = 3;\n",
         "UPDATE 1\n2024-05-01 10:00:04 INFO block blk_1073741825 replicated to 3 nodes; took 12 ms\n"
         "SELECT id FROM t WHERE n = ?;\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;
}

// A list is cut when its content is longer than 200 bytes, and the note gives the number of bytes
// removed. That number must not be masked like the other numbers of the statement: "201" stays in
// the note, while the "(1)" of the first statement becomes "(?)".
TEST(SqlPlugin, TruncatesLongValueListsAndKeepsTheNoteNumber) {
    const SqlPlugin plugin;
    // The lists contain neither digits nor quotes, so nothing but truncation can change them.
    const std::string list_201(201, 'a');
    const std::string list_200(200, 'b');
    // For two statements on one line the match runs from the first "(" to the last ")". It holds
    // "x); INSERT INTO u VALUES (" with 26 bytes and then the 200 of the list, hence 226, although
    // neither list alone is over the limit.
    const std::vector<CompactCase> cases = {
        // The word keeps its case and blanks; the note keeps its number among replaced numbers.
        {"long list truncated, note keeps its number", "INSERT INTO t1 VALUES (1);\ninsert into t2 values  (" + list_201 + ");\n",
         "INSERT INTO t1 VALUES (?);\ninsert into t2 values  (... 201 bytes truncated ...);\n"},
        {"list of exactly 200 bytes stays", "INSERT INTO t VALUES (" + list_200 + ");\n", "INSERT INTO t VALUES (" + list_200 + ");\n"},
        // Two statements on one line are one match up to the last ")".
        {"two statements on one line", "INSERT INTO t VALUES (x); INSERT INTO u VALUES (" + list_200 + ");",
         "INSERT INTO t VALUES (... 226 bytes truncated ...);"},
        // The blanks after VALUES may cross a line end; the list ends on its own line.
        {"blanks after VALUES cross a line end", "INSERT INTO t VALUES\n  (" + list_201 + ")\n", "INSERT INTO t VALUES\n  (... 201 bytes truncated ...)\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;
}

// Digits inside a name stay, as in t1, col2 and t3; only numbers standing alone are replaced. A
// decimal such as 3.14 becomes one "?", and an empty literal becomes '?' like any other.
TEST(SqlPlugin, ReplacesLiteralsAndNumbersFromFiftyOneBytes) {
    const SqlPlugin plugin;
    // The doubled quote in 'O''Brien' belongs to the literal, so the whole of it becomes a single
    // '?'.
    const std::string fifty = "SELECT * FROM t1 WHERE name = 'O''Brien' AND n = 7";
    // The next two cases differ by one blank and rely on this length. If the text is edited, this
    // stops the test before they fail for an unclear reason.
    ASSERT_EQ(fifty.size(), 50u);
    const std::vector<CompactCase> cases = {
        {"50 bytes keep literals", fifty, fifty},
        {"51 bytes replace them", fifty + " ", "SELECT * FROM t1 WHERE name = '?' AND n = ? "},
        {"decimal and empty literal", "SELECT col2, price FROM t3 WHERE price > 3.14 AND note = ''", "SELECT col2, price FROM t3 WHERE price > ? AND note = '?'"},
        {"literal across a line end", "UPDATE t SET note = 'two\nlines' WHERE id = 12 AND code = 'x'", "UPDATE t SET note = '?' WHERE id = ? AND code = '?'"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;

    // A copy is changed, so the plugin used above and below keeps its default options.
    SqlPlugin keeping = plugin;
    // This switch covers numbers as well: with it off, the 7 stays along with the quoted name.
    keeping.replace_literals = false;
    EXPECT_EQ(compress_to_text(keeping, fifty + " "), fifty + " ");
    // Masked values are not stored anywhere the text could get them back from, so decompression
    // leaves the "?" in place.
    EXPECT_EQ(plugin.decompress("SELECT ? FROM t", Dictionary{}), "SELECT ? FROM t");
}

// Normalizing is coarser than compressing. The two digit runs of 3.14 are masked one by one and
// give "?.?", where compression writes a single "?". A quoted span may not cross a line end here,
// so 'b\nc' stays, while compression does mask a literal that runs over two lines.
TEST(SqlPlugin, NormalizeMasksDigitRunsThenQuotedSpans) {
    const SqlPlugin plugin;
    EXPECT_EQ(plugin.normalize("WHERE x = 3.14 AND t1 = 'a' AND y = 'b\nc'"), "WHERE x = ?.? AND t1 = '?' AND y = 'b\nc'");
}

TEST(SqlPlugin, StaysLinearOnUnbalancedQuotesAndUnclosedLists) {
    const SqlPlugin plugin;
    // Builds a VALUES list that never closes, filled with the given number of quotes, then a
    // second line whose last quote stays open. Each step adds two bytes, so 25000 quotes make a
    // list of about 50 KB.
    const auto unbalanced = [](int quotes) {
        std::string text = "INSERT INTO t VALUES (";
        for (int i = 0; i < quotes; ++i) text += "x'";
        return text + "\nSELECT a FROM b WHERE c = 'open";
    };
    // The claim and the compression both run inside the measured call, so neither may grow faster
    // than its input.
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, unbalanced, [&](const std::string& text) {
        EXPECT_TRUE(plugin.can_handle(make_slice(text)).first);
        const std::string out = compress_to_text(plugin, text);
        // The quotes pair up from the left: the first two enclose an "x", which gives x'?', and so
        // on. Checking the start proves that the literals were really masked; the message prints
        // just 40 bytes of a very large output.
        EXPECT_TRUE(out.starts_with("INSERT INTO t VALUES (x'?'x'?'")) << out.substr(0, 40);
    }));
}

}  // namespace
}  // namespace brevora
