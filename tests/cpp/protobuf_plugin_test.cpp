#include "plugins/protobuf_plugin/protobuf_plugin.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::expect_claims;
using testing_support::make_slice;
using testing_support::read_fixture;

// A compiler run claims on evidence that one pasted line cannot give: lines of two different forms
// of the compiler's, as it writes them (exact case), its command line one of them.
TEST(ProtobufPlugin, ClaimsCompilerOutputButNotProtocols) {
    const ProtobufPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"$ protoc --cpp_out=out syntax.proto\nsyntax.proto:5:3: Expected \";\".\n", true},
        {"dev@build:~/api$ protoc -I. order.proto\r\norder.proto:12:3: warning: Field name \"Id\" collides\r\n", true},
        {"$ protoc --version\nlibprotoc 3.21.12\n", true},
        {"$ protoc --go_out=gen api/order.proto\nprotoc-gen-go: program not found or is not executable\n", true},
        // Without the command line: a warning and an error, a missing file and the import that needs it.
        {"item.proto:3:1: warning: Import money.proto is unused.\ninvoice.proto:4:3: \"Customer\" is not defined.\n",
         true},
        {"money.proto: File not found.\norder.proto:3:1: Import \"money.proto\" was not found or had errors.\n", true},
        {"root@box:/api# ls\norder.proto\n# protoc -I. order.proto\norder.proto:5:3: Expected \";\".\n", true},
        // One line, however exact.
        {"api/v1/user.proto:12:3: Expected \";\".", false},
        {"order.proto:12:3: warning: Field name \"Id\" collides\r\n", false},
        {"  order.proto:5:3: \"Customer\" is not defined.\n", false},
        {"$ protoc --cpp_out=out order.proto", false},
        {"protoc", false},
        {"libprotoc 3.21.12", false},
        {"\n  libprotoc 3.21.12\r\n\n", false},
        // Two lines of one form.
        {"a.proto:1:1: Expected \";\".\nb.proto:2:1: Expected \";\".\n", false},
        // grep and git grep hits in .proto files are no diagnostics; the compiler's name as a
        // variable, a key or a package is no command; comments and indented lines are no commands.
        {"$ grep -rn Order .\napi/order.proto:4:message Order {\napi/order.proto:10:  rpc GetOrder(Req) returns (Order);\n"
         "api/order.proto:12:5:enum Kind {\n",
         false},
        {"PROTOC=/usr/local/bin/protoc\nprotoc_version = \"25.1\"\nprotoc: 3.21.12-3 (installed)\nlibprotoc 3.21.12\n", false},
        {"# protoc --cpp_out=out a.proto\na.proto:1:1: warning: Import x is unused.\n", false},
        {"    protoc --cpp_out=out a.proto\na.proto:1:1: warning: Import x is unused.\n", false},
        {"PROTOC --version\nlibprotoc 3.21.12\n", false},
        {"$ protoc --cpp_out=out a.proto\na.proto:1:1: Warning: w\nA.PROTO:2:1: error: e\n", false},
        {"Running PROTOC on the schema", false},
        {"Warning: Field name collides", false},
        {"TYPE \"Order\" is not defined", false},
        {"ERROR:  type \"citext\" does not exist\nLINE 1: CREATE TABLE t (email citext);\n", false},
        {"psql (15.6)\nType \"help\" for help.\n", false},
        {"main.c:3:5: warning: field 'x' is deprecated\n", false},
        {"loaded schema api/v1/user.proto: 3 messages\n$ protoc -I. api/v1/user.proto\n", false},
        {"the protocol handshake failed", false},
        {"4.0K\t/usr/bin/protoc\n12K\t/usr/lib/x86_64-linux-gnu/libprotoc.so.32\n", false},
        {"protobuf-compiler,3.21.12-3,amd64,120\nlibprotoc32,3.21.12-3,amd64,3264\n", false},
        {"see protoc2 and protoc_gen\nVersion: libprotoc 3.21.12", false},
    };
    expect_claims(plugin, cases, 0.9f);
}

TEST(ProtobufPlugin, ListsErrorsAndTheFirstWarnings) {
    const std::vector<CompactCase> cases = {
        {"errors and warnings in input order", "protoc -I. a.proto\n"
         "a.proto:1:1: warning: w1\na.proto:2: error: e1\na.proto:3:5: warning:   spaced    message \n"
         "b.proto:4:1: error: e2\nb.proto:5:1: warning: w3\n",
         "protoc -I. a.proto\nPROTOC: 2 errors, 3 warnings\nwarning a.proto:1: w1\nerror a.proto:2: e1\n"
         "warning a.proto:3: spaced message\nerror b.proto:4: e2\nwarning b.proto:5: w3"},
        // Warnings are listed while fewer than six lines stand before them; errors always.
        {"six listed lines, errors always", "protoc x.proto\n" + [] {
             std::string warnings;
             for (int i = 1; i <= 10; ++i) warnings += "x.proto:" + std::to_string(i) + ":1: warning: w\n";
             return warnings + "x.proto:11:2: Expected \";\".\n";
         }(),
         "protoc x.proto\nPROTOC: 1 errors, 10 warnings\nwarning x.proto:1: w\nwarning x.proto:2: w\n"
         "warning x.proto:3: w\nwarning x.proto:4: w\nwarning x.proto:5: w\nwarning x.proto:6: w\n"
         "error x.proto:11: Expected \";\"."},
        {"error lines count toward the six", "protoc\nfatal: out of memory\nbuild failed\n" + [] {
             std::string warnings;
             for (int i = 1; i <= 8; ++i) warnings += "y.proto:" + std::to_string(i) + ": warning: w\n";
             return warnings;
         }(),
         "protoc\nPROTOC: 0 errors, 8 warnings\nfatal: out of memory\nbuild failed\nwarning y.proto:1: w\n"
         "warning y.proto:2: w\nwarning y.proto:3: w\nwarning y.proto:4: w"},
        // A kind word in another letter case makes no diagnostic, a drive letter no file, a grep
        // hit none: such lines stay as written.
        {"other kind case, drive letter, grep hit",
         "protoc\nz.proto:1:1: Warning: w\nC:\\p\\z.proto:2:1: error: e\nz.proto:3: note\nz.proto:4:message Z {\n",
         "protoc\nPROTOC: 1 errors, 0 warnings\nz.proto:1:1: Warning: w\nC:\\p\\z.proto:2:1: error: e\n"
         "error z.proto:3: note\nz.proto:4:message Z {"},
        // Lines that the compiler did not write stay as written, in their places among the records.
        {"other lines in their places",
         "$ protoc -I. a.proto\nmake: entering directory '/src'\na.proto:1:1: warning: w1\n  see the notes\n"
         "a.proto:2:1: e1\nmake: leaving directory '/src'\n",
         "$ protoc -I. a.proto\nPROTOC: 1 errors, 1 warnings\nmake: entering directory '/src'\nwarning a.proto:1: w1\n"
         "  see the notes\nerror a.proto:2: e1\nmake: leaving directory '/src'"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_protobuf(c.text, nullptr), c.expected) << c.name;
}

TEST(ProtobufPlugin, FallsBackToGeneratedFilesDescriptorSetsAndTheVersion) {
    const std::vector<CompactCase> cases = {
        // An indented line is no line of the compiler's: it stays.
        {"generated files", "protoc --cpp_out=gen a.proto\nGenerated gen/a.pb.h\nGenerated gen/a.pb.cc\n  Generated indented\n",
         "protoc --cpp_out=gen a.proto\nGENERATED: 2 files\n  Generated indented"},
        {"descriptor set with included files", "protoc --descriptor_set_out=s.pb a.proto\nWriting descriptor set s.pb\nIncluded files: a.proto b.proto\n",
         "protoc --descriptor_set_out=s.pb a.proto\nDESCRIPTOR: files=a.proto b.proto"},
        {"descriptor set without them", "protoc --descriptor_set_out=s.pb a.proto\nWriting descriptor set s.pb\n",
         "protoc --descriptor_set_out=s.pb a.proto\nDESCRIPTOR: files=?"},
        {"version line", "$ protoc --version\nlibprotoc 3.21.12\n", "$ protoc --version\nlibprotoc 3.21.12"},
        {"command line alone", "$ protoc --cpp_out=out a.proto\n", "$ protoc --cpp_out=out a.proto\n"},
        // Only the reports right under the compiler's command line are its run's: another
        // generator's "Generated ..." lines make no record and stay, and so does make's echo of
        // the command.
        {"another generator's lines", "$ protoc --version\nlibprotoc 3.21.12\n$ ./gen_models.sh\nGenerated models.py\n"
         "Generated schema.json\n",
         "$ protoc --version\nlibprotoc 3.21.12\n$ ./gen_models.sh\nGenerated models.py\nGenerated schema.json"},
        {"reports after a blank line", "$ protoc --cpp_out=gen a.proto\n\nGenerated gen/a.pb.h\nWriting descriptor set s.pb\n",
         "$ protoc --cpp_out=gen a.proto\n\nGenerated gen/a.pb.h\nWriting descriptor set s.pb\n"},
        {"make's echo", "$ make gen\nmkdir -p gen\nprotoc -I proto --python_out=gen proto/orders.proto\n"
         "Generated gen/orders_pb2.py\n$ protoc --version\nlibprotoc 3.21.12\n",
         "$ make gen\nlibprotoc 3.21.12\nmkdir -p gen\nprotoc -I proto --python_out=gen proto/orders.proto\n"
         "Generated gen/orders_pb2.py"},
        {"empty text", "", ""},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_protobuf(c.text, nullptr), c.expected) << c.name;
}

TEST(ProtobufPlugin, KeepsProtoc321ErrorsAfterSixWarnings) {
    // protoc 3.21 writes errors without a kind word; seven warnings come first in this run.
    const std::string text = read_fixture("protobuf/errors_and_warning.txt");
    const std::string out = compress_to_text(ProtobufPlugin{}, text);
    EXPECT_LT(out.size(), text.size());
    EXPECT_NE(out.find("\nPROTOC: 2 errors, 7 warnings\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\nerror invoice.proto:4: \"Customer\" is not defined.\n"
                              "error invoice.proto:5: \"Line\" is not defined.\n"))
        << out;
}

TEST(ProtobufPlugin, CompressStripsEscapesAndNeverGrows) {
    const ProtobufPlugin plugin;
    // Not shorter than the input with its escape sequences: the input itself.
    const std::string short_run = "protoc a.proto\n\x1B[31ma.proto:1:1: warning: w\x1B[0m\n";
    EXPECT_EQ(compress_to_text(plugin, short_run), short_run);
    std::string long_run = "protoc a.proto\n";
    for (int i = 0; i < 9; ++i) long_run += "\x1B[33ma.proto:" + std::to_string(i + 1) + ":1: warning: unused\x1B[0m\n";
    const std::string out = compress_to_text(plugin, long_run);
    EXPECT_TRUE(out.starts_with("protoc a.proto\nPROTOC: 0 errors, 9 warnings\nwarning a.proto:1: unused\n")) << out;
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
}

TEST(ProtobufPlugin, FilePathsBecomeReferencesThatDecompressExpands) {
    const ProtobufPlugin plugin;
    DictionaryManager manager;
    std::string text = "protoc -I protos protos/shop/v1/order.proto\n";
    for (int i = 0; i < 7; ++i) text += "protos/shop/v1/order.proto:" + std::to_string(i + 1) + ":1: warning: unused\n";
    const std::string out = compress_to_text(plugin, text, &manager);
    EXPECT_NE(out.find("\nwarning $P1/order.proto:1: unused\n"), std::string::npos) << out;
    const std::string restored = plugin.decompress(out, export_dictionary(manager));
    EXPECT_NE(restored.find("\nwarning protos/shop/v1/order.proto:1: unused\n"), std::string::npos) << restored;
}

TEST(ProtobufPlugin, TheDispatcherGivesItTheRunsThatShowTheCompiler) {
    // A run whose output is its command line alone shows one line of the compiler's: other
    // plugins take it (and keep it as it is).
    const std::map<std::string, std::string> others = {
        {"cpp_out.txt", "shell_session"}, {"descriptor_set.txt", "smart_path"},
    };
    testing_support::expect_fixtures_dispatched_to("protobuf", "protobuf", others);
}

// Occurrences of `part` in `text`.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The compiler's lines of every kind, between which the lines of other output go.
constexpr std::string_view kCompilerLines[] = {
    "$ protoc --cpp_out=out item.proto invoice.proto",
    "item.proto:3:1: warning: Import money.proto is unused.",
    "invoice.proto:4:3: \"Customer\" is not defined.",
    "money.proto: File not found.",
    "protoc-gen-go: program not found or is not executable",
    "--go_out: protoc-gen-go: Plugin failed with status code 1.",
    "libprotoc 3.21.12",
    "api/order.proto:12:message Order {",
};

// 10^5 lines of the compiler's forms mixed with lines of other output, and one line of 10 MB
// holding every form: both take time linear in their size; every line of other output and every
// error comes back, and the long line (one line claims nothing) keeps its bytes.
// Command lines whose reports never come, and reports 10^3 lines after their command line: linear
// time, and every "Generated" line that stands under no command line comes back.
TEST(ProtobufHostileInput, CommandsAndReportsFarApartStayLinear) {
    const ProtobufPlugin plugin;
    const auto far_reports = [](std::size_t n) {
        std::string text = "$ protoc --version\nlibprotoc 3.21.12\n";
        for (std::size_t i = 0; i < n; ++i) {
            text += i % 1000 == 0 ? "$ protoc --cpp_out=gen a.proto\n"
                    : i % 1000 == 999 ? "Generated gen/a.pb.h\n"
                                      : "a line of another tool\n";
        }
        return text;
    };
    const auto commands = [](std::size_t n) {
        return "$ protoc --version\nlibprotoc 3.21.12\n" + testing_support::repeated_lines("$ protoc --cpp_out=gen a.proto", n);
    };
    const std::string text = far_reports(100'000);
    const std::string out = compress_to_text(plugin, text);
    EXPECT_EQ(occurrences(out, "\nGenerated gen/a.pb.h"), occurrences(text, "\nGenerated gen/a.pb.h"));
    EXPECT_EQ(out.find("GENERATED:"), std::string::npos);
    const auto work = [&](const std::string& t) {
        return std::pair(plugin.can_handle(make_slice(t)).first, compress_to_text(plugin, t));
    };
    EXPECT_TRUE(testing_support::grows_linearly(25'000, far_reports, work));
    EXPECT_TRUE(testing_support::grows_linearly(25'000, commands, work));
}

TEST(ProtobufHostileInput, MixedFormsAndOneLongLineLoseNothing) {
    const ProtobufPlugin plugin;
    const auto mixed = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            text.append(kCompilerLines[i % std::size(kCompilerLines)]).push_back('\n');
            if (i % 7 == 3) text += "other output " + std::to_string(i) + "\n";
        }
        return text;
    };
    const std::string text = mixed(100'000);
    ASSERT_TRUE(plugin.can_handle(make_slice(text)).first);
    const std::string out = compress_to_text(plugin, text);
    EXPECT_LT(out.size(), text.size());
    EXPECT_EQ(occurrences(out, "other output "), occurrences(text, "other output "));
    EXPECT_EQ(occurrences(out, "\nerror invoice.proto:4: \"Customer\" is not defined."),
              occurrences(text, "invoice.proto:4:3:"));
    EXPECT_EQ(occurrences(out, "\napi/order.proto:12:message Order {"), occurrences(text, "api/order.proto:12:"));
    EXPECT_TRUE(testing_support::grows_linearly(25'000, mixed, [&](const std::string& t) { return compress_to_text(plugin, t); }));

    std::string forms = "log";
    for (const std::string_view line : kCompilerLines) forms.append(" ").append(line);
    const auto long_line = [&](std::size_t bytes) { return testing_support::repeated(forms, bytes / forms.size()) + "\n"; };
    const std::string line = long_line(10'000'000);
    EXPECT_FALSE(plugin.can_handle(make_slice(line)).first);
    EXPECT_TRUE(testing_support::same_long_text(compress_to_text(plugin, line), line));
    EXPECT_TRUE(testing_support::grows_linearly(10'000'000 / 4, long_line, [&](const std::string& t) {
        return std::pair(plugin.can_handle(make_slice(t)).first, compress_to_text(plugin, t));
    }));
}

}  // namespace
}  // namespace brevora
