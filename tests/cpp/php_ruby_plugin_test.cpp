/*
 * Runs sample texts through the PHP and Ruby error plugin and checks four things: whether it
 * claims a text and with what confidence, what compress leaves of an HTML page, what normalize
 * strips and masks, and whether large hostile inputs stay linear in time. The sample pages are
 * shared by the detection and compaction tests, so editing one shifts the expectations of both.
 * Passing {false} to the constructor turns tag removal off, and that setting is checked for
 * compress and normalize alike.
 */
#include "plugins/php_ruby_plugin/php_ruby_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dispatch_test_support.hpp"
#include "plugin_bad_input_support.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;

const std::string kPhpFatal =
    "PHP Fatal error:  Uncaught Error: Call to undefined function foo() in /var/www/index.php:3";
// PHP's errors as a web server sends them, display_errors and html_errors on.
const std::string kPhpHtmlFatal =
    "<br />\n<b>Fatal error</b>:  Uncaught DivisionByZeroError: Division by zero in /var/www/shop/stock.php:4\n"
    "Stack trace:\n#0 /var/www/shop/stock.php(4): intdiv(1, 0)\n#1 {main}\n"
    "  thrown in <b>/var/www/shop/stock.php</b> on line <b>4</b><br />\n";
// The last line, "1", is ordinary page output after the error; compaction has to keep it while the
// tags around the message go.
const std::string kPhpHtmlWarning =
    "<br />\n<b>Warning</b>:  Undefined array key \"desk\" in <b>/var/www/shop/stock.php</b> on line <b>3</b><br />\n1\n";
const std::string kWhoops = "<html><head><title>Whoops! There was an error.</title></head><body><div class='exception_title'>"
                            "Oops</div></body></html>";

// The order of checks shows in the scores: the error page alone gives 0.95, yet with "
// app/models/user.rb:12" appended it gives 0.9, so the Ruby reference decides before the page
// markers do. A declined text still reports 0.9, so the flag has to be read, not the number. Ruby
// output inside a complete JSON record is declined, while "rake aborted!" after the closing brace
// is claimed.
TEST(PhpRubyDetection, ErrorMarkersBeforePageMarkers) {
    testing_support::expect_scores(PhpRubyPlugin(), {
        // a PHP fatal error
        {kPhpFatal, true, 0.9f},
        // a framework error page
        {kWhoops, true, 0.95f},
        // a page that also names a Ruby file
        {kWhoops + " app/models/user.rb:12", true, 0.9f},
        // a Ruby file reference alone
        {"see app/models/user.rb:12", true, 0.9f},
        // rake
        {"rake aborted!\nboom", true, 0.9f},
        // a Symfony trace table
        {"<table class=\"sf-stacktrace\">", true, 0.95f},
        // PHP's errors in their HTML form
        {kPhpHtmlFatal, true, 0.9f},
        {kPhpHtmlWarning, true, 0.9f},
        {"<b>Fatal error</b>:  Allowed memory size of 8388608 bytes exhausted", true, 0.9f},
        // error output escaped into the string field of a JSON log record
        {R"({"level":"error","error":"app.rb:3:in `charge': card declined (RuntimeError)\n\tfrom app.rb:7"})", false,
         0.9f},
        {R"({"level":"error","msg":"PHP Fatal error:  Uncaught Exception: x"} rake aborted!)", true, 0.9f},
        // other text
        {"Fatal: error", false, 0.9f},
        {"<b>Warning</b> the floor is wet", false, 0.9f},
    });
}

// Tags are replaced by nothing, so the title and the div text join as "error.Oops". A tag is
// whatever lies between "<" and the next ">": in "1 < 2 and 3 > 2" the piece "< 2 and 3 >" goes
// and two spaces remain. An "<" with no ">" after it keeps the rest of the text.
TEST(PhpRubyCompaction, PagesLoseTheirTags) {
    const std::vector<CompactCase> cases = {
        {"an error line stays", kPhpFatal, kPhpFatal},
        {"a page: the texts of neighbouring tags run together", kWhoops, "Whoops! There was an error.Oops"},
        {"tags across lines, CRLF and entities stay", "<div\r\nclass=x>a &lt; b</div>\r\n<p>c</p>", "a &lt; b\r\nc"},
        {"a page without <html> or <div> stays", "<span>x</span>", "<span>x</span>"},
        {"comparisons inside a page go", "<div>1 < 2 and 3 > 2</div>", "1  2"},
        {"an unclosed < keeps the rest", "<div>a</div> b < c <d", "a b < c <d"},
        // PHP's errors in their HTML form: the readable error and its stack trace.
        {"a PHP fatal error in HTML", kPhpHtmlFatal,
         "\nFatal error:  Uncaught DivisionByZeroError: Division by zero in /var/www/shop/stock.php:4\n"
         "Stack trace:\n#0 /var/www/shop/stock.php(4): intdiv(1, 0)\n#1 {main}\n"
         "  thrown in /var/www/shop/stock.php on line 4\n"},
        {"a PHP warning in HTML", kPhpHtmlWarning,
         "\nWarning:  Undefined array key \"desk\" in /var/www/shop/stock.php on line 3\n1\n"},
        {"empty", "", ""},
    };
    const PhpRubyPlugin plugin;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_to_text(plugin, c.text), c.expected);
    }
    // With tag removal off, even a text that counts as a page comes back byte for byte.
    EXPECT_EQ(compress_to_text(PhpRubyPlugin({false}), kWhoops), kWhoops);
}

// Unlike compress, normalize strips tags from texts that are no page. An id is a run of exactly 32
// lower-case hex digits: with one more digit the run has 33 and stays whole, rather than being
// masked in part.
TEST(PhpRubyPlugin, NormalizeStripsTagsAndMasksRequestIds) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    const std::vector<CompactCase> cases = {
        {"tags go from any text", "<span>x</span> <b>y", "x y"},
        {"a request id", "request " + id + " failed", "request [ID] failed"},
        {"upper case and 33 digits stay", upper + " " + id + "0", upper + " " + id + "0"},
        {"an id in a tag goes with it", "<a id=" + id + ">" + id + "</a>", "[ID]"},
    };
    const PhpRubyPlugin plugin;
    for (const CompactCase& c : cases) EXPECT_EQ(plugin.normalize(c.text), c.expected) << c.name;
    // Masking does not depend on the tag setting: the tag stays and the id still becomes [ID].
    EXPECT_EQ(PhpRubyPlugin({false}).normalize("<b>" + id), "<b>[ID]");
}

TEST(PhpRubyPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("php_ruby", 85, typeid(PhpRubyPlugin));
    // Nothing is rebuilt on the way back: an unclosed tag and CRLF pass through unchanged with an
    // empty dictionary.
    EXPECT_EQ(PhpRubyPlugin().decompress("<b>x\r\n", Dictionary{}), "<b>x\r\n");
}

TEST(PhpRubyPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("php_ruby", "php_ruby");
}

TEST(PhpRubyHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    // An array, not a pointer, so that sizeof counts the bytes after the first NUL; less the
    // terminator that gives 21 bytes.
    constexpr char kNulBytes[] = "<div\0>Fatal error:\0<\0";
    // The repeated "<" inputs have no ">" near them, so a search that ran to the end of the text
    // from each "<" would take quadratic time.
    testing_support::expect_bad_inputs_handled(PhpRubyPlugin(), [&](testing_support::Scale scale) -> std::vector<testing_support::BadInput> {
        return {
            {"10^5 tags", repeated_lines("<div class=\"frame\"><span>x.rb:1</span></div>", scale(kLines))},
            {"10^5 unclosed <", "<div>" + repeated_lines("a < b", scale(kLines))},
            {"a 1 MB line", "<html>" + std::string(scale(1 << 20), '<') + "\n" + std::string(scale(1 << 20), '>')},
            {"NUL bytes", repeated_lines(std::string(kNulBytes, sizeof(kNulBytes) - 1), scale(kLines))},
            {"invalid UTF-8", repeated_lines("<div \xff>\xfe" "0123456789abcdef0123456789abcdef\xc3</div>", scale(kLines))},
        };
    });
    // The NUL inside the tag goes with it. The later "<" is unclosed and stays with a NUL on
    // either side: 12 bytes of "Fatal error:" plus 3 make 15.
    EXPECT_EQ(strip_html_tags(std::string(kNulBytes, sizeof(kNulBytes) - 1)), std::string("Fatal error:\0<\0", 15));
}

}  // namespace
}  // namespace brevora
