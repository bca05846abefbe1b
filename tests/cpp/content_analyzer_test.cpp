/*
 * Checks how a piece of text is turned into a content category and then into the plugin names that
 * should handle it. Table-driven tests feed short texts to the TOML/INI shape test and the line
 * rules, while others check the combined answers for whole documents and for slices. For a slice
 * the shape test comes first, then the line rules, then the statistical classifier; a document's
 * category skips the shape test. The classifier's model is shared by the whole process, so the one
 * test that needs a different feature library runs its checks in a separate process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/content_analyzer/content_analyzer.hpp"
#include "core/content_analyzer/content_category.hpp"
#include "core/content_classifier/features.hpp"

namespace brevora {
namespace {

using Plugins = std::vector<std::string_view>;
using std::nullopt;

// Runs the slice path on `text` with no features supplied, so the expected plugins must follow
// from the text alone. The slice is built with borrowed text, so the caller's characters must stay
// alive during the call; a literal or a temporary in the same expression is enough.
Plugins candidates(std::string_view text) {
    const Slice slice{.text = CowText::borrowed(text), .features = {}};
    const std::span<const std::string_view> list = candidate_plugins_for_slice(slice);
    // Copied into a vector because std::span has no operator==, and the tests compare whole lists,
    // order included.
    return Plugins(list.begin(), list.end());
}

// `line` as line `number` (1-based) of a text whose other lines are plain words.
std::string on_line(std::size_t number, std::string_view line) {
    // With `number` 3, two filler lines come first and `line` is the third; with 1 it opens the
    // text. If `line` itself holds a newline, `number` is the position of its first part and the
    // rest follows on the next lines. A filler line comes after it too, so the line under test is
    // not the last one.
    std::string text;
    for (std::size_t i = 1; i < number; ++i) text += "some ordinary words\n";
    text += line;
    text += "\nmore ordinary words\n";
    return text;
}

// ---- Categories ------------------------------------------------------------------------------

TEST(ContentCategory, NamesRoundTrip) {
    // The last category, generic_text, is also the answer for unknown names, so for that one value
    // the round trip cannot tell a found name from the fallback.
    for (std::size_t i = 0; i < kContentCategoryCount; ++i) {
        const auto category = static_cast<ContentCategory>(i);
        EXPECT_EQ(category_from_name(category_name(category)), category) << i;
    }
    // The loop above would still pass if a name changed consistently in both directions, so some
    // spellings and the numeric value of generic_text are pinned here.
    EXPECT_EQ(category_name(ContentCategory::cargo), "cargo");
    EXPECT_EQ(category_name(ContentCategory::docker_k8s), "docker_k8s");
    EXPECT_EQ(category_name(ContentCategory::cloud_log), "cloud_log");
    EXPECT_EQ(category_name(ContentCategory::generic_text), "generic_text");
    EXPECT_EQ(static_cast<int>(ContentCategory::generic_text), 29);
}

TEST(ContentCategory, OnlyWholeNamesMatch) {
    // Case, surrounding spaces, longer words such as "testing" and plugin names such as "gcc_log"
    // all fall back to generic_text; lookup neither trims nor matches prefixes. "generic_text"
    // gives the same value by its own name.
    for (std::string_view name : {"GCC", " gcc", "gcc ", "gcc_log", "", "web_logs", "testing", "generic_text", "rust_go"}) {
        EXPECT_EQ(category_from_name(name), ContentCategory::generic_text) << name;
    }
    EXPECT_EQ(category_from_name("web"), ContentCategory::web);
    EXPECT_EQ(category_from_name("test"), ContentCategory::test);
}

TEST(ContentCategory, CandidatePlugins) {
    struct Case {
        ContentCategory category;
        Plugins plugins;
    };
    // Categories may share a plugin, as cargo and golang do, and one category may have several, as
    // node does, whose order is part of the expectation.
    const Case cases[] = {
        {ContentCategory::cargo, {"rust_go"}},
        {ContentCategory::golang, {"rust_go"}},
        {ContentCategory::node, {"nodejs", "node_error"}},
        {ContentCategory::docker_k8s, {"kubernetes_docker"}},
        {ContentCategory::gradle, {"android_gradle"}},
        {ContentCategory::xcode, {"xcode_log"}},
        {ContentCategory::test, {"pytest"}},
        {ContentCategory::gcc, {"gcc_log"}},
        {ContentCategory::cloud_log, {"cloud_log"}},
        {ContentCategory::generic_text, {}},
    };
    for (const Case& c : cases) {
        const std::span<const std::string_view> list = category_plugins(c.category);
        EXPECT_EQ(Plugins(list.begin(), list.end()), c.plugins) << category_name(c.category);
    }
    // The bound `i + 1` leaves out the last category, generic_text, the one expected to have no
    // plugins.
    for (std::size_t i = 0; i + 1 < kContentCategoryCount; ++i) {
        EXPECT_FALSE(category_plugins(static_cast<ContentCategory>(i)).empty()) << i;
    }
}

TEST(ContentCategory, CategoryPluginsAreExactlyTheNamedOnes) {
    for (std::size_t i = 0; i < kContentCategoryCount; ++i) {
        // Ties the two lookups together: a plugin added to a category's list must also be known to
        // is_category_plugin, or this fails.
        for (const std::string_view name : category_plugins(static_cast<ContentCategory>(i))) {
            EXPECT_TRUE(is_category_plugin(name)) << name;
        }
    }
    // Neighbours of the names in sorted order, prefixes, longer names and other plugins.
    for (const std::string_view name : {"", "a", "zzz", "rust", "rust_go_", "node", "nodejs_", "web", "web_log2",
                                        "generic_text", "smart_path", "privacy", "toml_ini", "Rust_go"}) {
        EXPECT_FALSE(is_category_plugin(name)) << name;
    }
}

// ---- TOML / INI shape ------------------------------------------------------------------------

TEST(ContentAnalyzer, LooksLikeTomlIni) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::string blank40(40, '\n');
    // The cases pin two ways to qualify: a table header with at least one key line, in either
    // order, or three key lines without a header. Thus "a=1\nb=2" fails, but adding "[x]" after it
    // passes. A header with inner spaces, double brackets or a `;` comment behind it does not
    // count, and commented-out, quoted or colon-separated keys do not add to the three.
    const Case cases[] = {
        {"[package]\nname = \"demo\"\n", true},
        {"a=1\nb=2\nc=3\n", true},
        {"a=1\nb=2\n", false},
        {"[ server ]\nhost = x\nport = 1\n", false},
        {"[server] ; primary\nhost = x\n", false},
        {"[server] # primary\nhost = x\n", true},
        {"[server]\r\nhost = x\r\n", true},
        {"  [server]\n\thost = x\n", true},
        {"[[servers]]\nhost = x\n", false},
        {"[a b]\nhost = x\n", false},
        {"[]\nhost = x\n", false},
        {"[a.b-c_d]\nk=v\n", true},
        {"[server]\n", false},
        {blank40 + "a=1\nb=2\nc=3\n", false},
        {std::string(39, '\n') + "a=1\nb=2\nc=3\n", false},
        {"# a=1\n; b=2\nc=3\n", false},
        {"max size = 3\nmin\u00A0size = 1\nx = 2\n", true},
        {"\"quoted\" = 1\nb=2\nc=3\n", false},
        {"a: 1\nb=2\nc=3\n", false},
        {"a=1\nb=2\n[x]\n", true},
        {"-a=1\n.b=2\n_c=3\n", true},
        {"\u2028[server]\u00A0# primary\n\u205Fhost = x\n", true},
        {"a=1\nb=2\nc=3\r", true},
        {"[server]\r", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_toml_ini(c.text), c.expected) << c.text;
}

// ---- Line rules ------------------------------------------------------------------------------

TEST(ContentAnalyzer, RuleBasedCategory) {
    struct Case {
        std::string text;
        std::optional<ContentCategory> expected;
    };
    const Case cases[] = {
        {on_line(3, "    dotnet test App.sln"), ContentCategory::dotnet},
        {on_line(3, "dotnet test"), nullopt},
        {on_line(10, "dotnet test App.sln"), ContentCategory::dotnet},
        {on_line(11, "dotnet test App.sln"), nullopt},
        {"Test run for /src/Tests/bin/Debug/Tests.dll (.NETCoreApp,Version=v8.0)", ContentCategory::dotnet},
        {"Test run for Tests", nullopt},
        {"test run for /src/Tests.dll", nullopt},
        {on_line(12, "error[E0308]: mismatched types"), ContentCategory::cargo},
        {on_line(13, "error[E0308]: mismatched types"), nullopt},
        {"error[E0308] mismatched types", nullopt},
        {"\u3000error[E0425]: cannot find value", ContentCategory::cargo},
        {"error[e0308]: mismatched types", nullopt},
        {"dotnet test App.sln\r\nmore\r\n", ContentCategory::dotnet},
        // A line is read as a terminal shows it: a progress display's state before the message
        // that rewrites it is gone.
        {on_line(12, "    Building [=====>  ] 3/4: app\rerror[E0308]: mismatched types"), ContentCategory::cargo},
        {"error[E0308]: mismatched types\rBuilding [=====>  ] 3/4: app", nullopt},
        {"\u0085dotnet test App.sln", ContentCategory::dotnet},
        {"\uFEFFdotnet test App.sln", nullopt},  // a byte-order mark is no white space
        {"Test run for Tests.DLL", nullopt},
        {"error[E0308]: x\nsome\nsome\nsome\nsome\nsome\nsome\nTest run for a.dll\n", ContentCategory::dotnet},
        {"error[E0308]: x\n" + on_line(9, "dotnet test App.sln"), ContentCategory::dotnet},
        {"error[E0308]: x\n" + on_line(10, "dotnet test App.sln"), ContentCategory::cargo},
        {on_line(12, "error[E0308]: x\ndotnet test App.sln"), ContentCategory::cargo},
        {on_line(10, "dotnet test App.sln\nerror[E0308]: x"), ContentCategory::dotnet},
        {"", nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rule_based_category(c.text), c.expected) << c.text;
}

// ---- Document and slice answers --------------------------------------------------------------

TEST(ContentAnalyzer, EmptyTextHasNoCategory) {
    EXPECT_EQ(document_category(""), nullopt);
    EXPECT_EQ(document_skin(""), nullopt);
    EXPECT_EQ(candidates(""), Plugins{});
    const Classification result = classifier().classify("");
    EXPECT_EQ(result.category, ContentCategory::generic_text);
    // Without any words every one of the 30 categories is equally likely, hence 1/30. The
    // comparison is exact, with no tolerance, so the classifier must round to the same float.
    EXPECT_EQ(result.probability, static_cast<float>(1.0 / 30.0));
}

TEST(ContentAnalyzer, RulesComeBeforeTheClassifier) {
    // Words of a Python traceback, but a cargo rule line.
    const std::string text =
        "Traceback (most recent call last):\nerror[E0308]: mismatched types\nValueError: raise traceback\n";
    // The document answer is the category and the slice answer is that category's plugin list, so
    // both must show that the rule line outweighs the Python words.
    EXPECT_EQ(document_category(text), ContentCategory::cargo);
    EXPECT_EQ(candidates(text), Plugins{"rust_go"});
    EXPECT_EQ(candidates("dotnet test App.sln"), Plugins{"dotnet"});
}

TEST(ContentAnalyzer, TomlShapeWinsOverRules) {
    // The first line serves both tests: "dotnet test" is a valid key containing a space, and with
    // `b` and `c` makes the three keys needed, yet it also matches the dotnet command rule.
    EXPECT_EQ(candidates("dotnet test = 1\nb=2\nc=3\n"), Plugins{"toml_ini"});
    // Documents never take the shape test.
    EXPECT_EQ(document_category("dotnet test = 1\nb=2\nc=3\n"), ContentCategory::dotnet);
}

// Builds a log of at least `min_bytes` bytes, with a warning after every seventh crate, first
// after crate6. No line has the form `error[E0308]:`, so the line rules do not settle the category
// and the classifier has to.
std::string cargo_build_log(std::size_t min_bytes) {
    std::string text;
    for (int i = 0; text.size() < min_bytes; ++i) {
        text += "   Compiling crate" + std::to_string(i) + " v0.1." + std::to_string(i) + "\n";
        if (i % 7 == 6) text += "warning: unused variable: `x`\n";
    }
    text += "    Finished dev [unoptimized + debuginfo] target(s) in 12.34s\n";
    return text;
}

TEST(ContentAnalyzer, ClassifiedDocuments) {
    struct Case {
        std::string text;
        std::optional<ContentCategory> category;
        std::optional<ContentCategory> skin;
        Plugins plugins;
    };
    // A skin is expected only for the syslog and CI texts, where it equals the category; the other
    // recognised documents have a category and plugins but no skin. Plain prose yields nothing at
    // all, rather than generic_text.
    const Case cases[] = {
        {cargo_build_log(3000), ContentCategory::cargo, nullopt, {"rust_go"}},
        {"goroutine 1 [running]:\nmain.main()\n\t/home/u/app/main.go:12 +0x1d\npanic: runtime error\n"
         "created by github.com/pkg/x in goroutine 7\n",
         ContentCategory::golang, nullopt, {"rust_go"}},
        {"npm ERR! code ELIFECYCLE\nnpm ERR! errno 1\nnpm ERR! app@1.0.0 build: `webpack`\n"
         "npm ERR! Failed at the app@1.0.0 build script.\n",
         ContentCategory::node, nullopt, {"nodejs", "node_error"}},
        {"main.c:3:5: error: implicit declaration of function 'foo'\n"
         "collect2: error: ld returned 1 exit status\nmake: *** [Makefile:12: all] Error 1\n",
         ContentCategory::gcc, nullopt, {"gcc_log"}},
        {"Dec 12 05:00:01 host sshd[123]: Accepted publickey for root from 10.0.0.1 port 22\n"
         "Dec 12 05:00:02 host systemd[1]: Started Session 5 of user root.\n"
         "Dec 12 05:00:03 host kernel: eth0: link up\n",
         ContentCategory::syslog, ContentCategory::syslog, {"syslog"}},
        {"Running with gitlab-runner 16.0 on docker executor\nsection_start:123:prepare\n"
         "Preparing the docker executor\nJob succeeded\n",
         ContentCategory::ci_log, ContentCategory::ci_log, {"ci_log"}},
        {"just some prose about nothing in particular\n", nullopt, nullopt, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document_category(c.text), c.category) << c.text;
        EXPECT_EQ(document_skin(c.text), c.skin) << c.text;
        EXPECT_EQ(candidates(c.text), c.plugins) << c.text;
    }
}

TEST(ContentAnalyzer, ConfidentGenericTextIsNoAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose model is not built yet
    // In the threadsafe style the child runs this test again from its start, so it computes a path
    // from its own process id and writes its own copy of the library. The temporary stream below
    // closes at the end of its statement, so the JSON is complete before anything reads it.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brevora_generic_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"generic_text": {"lorem": 50, "ipsum": 50}})";
    // The environment variable has to be set before the first classifier() call in the child,
    // since that call builds the model. Exit code 0 needs both halves: the raw result is
    // generic_text with at least 0.9 probability, and the category, skin and plugin answers are
    // still empty. Without the first half, a merely uncertain result would pass too.
    EXPECT_EXIT(
        {
            ::setenv("BV_CC_FEATURE_LIB", path.c_str(), 1);
            const std::string text = "lorem ipsum lorem ipsum";
            const Classification result = classifier().classify(text);
            const bool confident = result.category == ContentCategory::generic_text && result.probability >= 0.9f;
            const bool no_answer = !document_category(text) && !document_skin(text) && candidates(text).empty();
            std::filesystem::remove(path);
            std::_Exit(confident && no_answer ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Removes the parent's copy. The child never gets here because std::_Exit ends it at once,
    // which is why it deletes its own file inside the block above.
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace brevora
