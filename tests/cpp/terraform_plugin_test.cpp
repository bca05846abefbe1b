/*
 * Checks the compaction of Terraform output into short records: one line per resource with a
 * letter for its action, the plan's totals, a count of values not yet known, and the attribute
 * lines worth keeping. Most cases call compact_terraform directly and compare exact text, while
 * one goes through the plugin. A DictionaryManager turns long addresses into path references,
 * which its exported Dictionary resolves. When the input arrives cut into slices, a WholeInput
 * built from the full text and the line number of each slice let a slice use totals and block ends
 * that lie outside it.
 */
#include "plugins/terraform_plugin/terraform_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::read_fixture;

// A resource's header and its block: its sign before the word "resource" or "data" at column 4,
// where the brace that closes the block stands, and at least a note inside.
std::string block(std::string_view header, std::string_view sign, std::string_view opening,
                  std::string_view lines = "      # (1 unchanged attribute hidden)\n") {
    // The sign is right-aligned to three columns and followed by one blank, so "+", "<=", "-/+"
    // and an empty sign all leave the next word at column 4, under which the closing brace is
    // written. Each inner line must bring its own line end. The default note is there because a
    // block with nothing between its braces is not read as a block, as a case below shows.
    return fmt::format("  # {}\n{:>3} {} {{\n{}    }}\n", header, sign, opening, lines);
}

// Two kinds of result are expected. Text in which something was recognised comes back as records
// and kept lines without a final line end; text in which nothing was recognised comes back byte
// for byte, final line end included. A block that never closes falls in the second kind when
// nothing else is recognised, so a resource is not reported from half of its lines. When adding a
// case, end the expected text accordingly.
TEST(CompactTerraform, WithoutDictionary) {
    // In the case of known values, the id line holds "(known after apply)" twice but counts once,
    // and arn adds one more, hence "computed: 2 attrs". The note on unchanged attributes and the
    // lines with only a closing bracket go. Blanks before "=" shrink to one, while the two inside
    // the quoted "web  01" stay. In the heredoc case the inner lines keep their indentation, and
    // "+ }" there is text, not the end of a block. The totals are printed after the resources in
    // the input but come out before the first one.
    const std::vector<CompactCase> cases = {
        {"letters in input order, the plan's records before its first resource",
         "$ terraform plan\n" + block("aws_instance.web will be created", "+", "resource \"aws_instance\" \"web\"") +
             block("aws_instance.db will be created", "+", "resource \"aws_instance\" \"db\"") +
             block("aws_security_group.sg will be updated in-place", "~", "resource \"aws_security_group\" \"sg\"") +
             block("data.aws_ami.ubuntu will be read during apply", "<=", "data \"aws_ami\" \"ubuntu\"") +
             "Plan: 2 to add, 1 to change, 0 to destroy.\n",
         "$ terraform plan\nPLAN: +2 ~1 -0\nA aws_instance.web\nA aws_instance.db\nM aws_security_group.sg\n"
         "* data.aws_ami.ubuntu"},
        {"replaced when terraform must or was asked to",
         "terraform plan\n" + block("aws_db.main must be replaced", "-/+", "resource \"aws_db\" \"main\"") +
             block("aws_cache.c will be replaced, as requested", "-/+", "resource \"aws_cache\" \"c\"") +
             block("aws_x.y will be destroyed", "-", "resource \"aws_x\" \"y\""),
         "terraform plan\nR aws_db.main\nR aws_cache.c\nD aws_x.y"},
        {"created is tested before destroyed",
         "terraform plan\n" + block("a.b will be created after being destroyed", "+", "resource \"a\" \"b\""),
         "terraform plan\nA a.b"},
        {"changed is M, an unknown action *",
         "terraform plan\n" + block("a.b will be changed", "~", "resource \"a\" \"b\"") + block("a.c will be kept", "", "resource \"a\" \"c\""),
         "terraform plan\nM a.b\n* a.c"},
        {"index keys with quotes and brackets",
         "terraform plan\n" + block("module.net.aws_subnet.private[\"b\"] will be created", "+", "resource \"aws_subnet\" \"private\""),
         "terraform plan\nA module.net.aws_subnet.private[\"b\"]"},
        {"known values stay with one blank before their \"=\", values known after apply are counted once a line",
         "terraform plan\n" +
             block("a.b will be created", "+", "resource \"a\" \"b\"",
                   "      + id     = (known after apply) (known after apply)\n      + arn    = (known after apply)\n"
                   "      + name   = \"web  01\"\n      + tags   = {\n          + \"Name\" = \"web\"\n        }\n"
                   "      + ports  = [\n          + 80,\n        ]\n      # (2 unchanged attributes hidden)\n"),
         "terraform plan\ncomputed: 2 attrs\nA a.b\n+ name = \"web  01\"\n+ tags = {\n+ \"Name\" = \"web\"\n+ ports = [\n+ 80,"},
        {"a heredoc's lines are values of its own",
         "terraform plan\n" +
             block("a.b will be updated in-place", "~", "resource \"a\" \"b\"",
                   "      ~ script = <<-EOT\n          - echo   old\n          + }\n        EOT\n"),
         "terraform plan\nM a.b\n~ script = <<-EOT\n          - echo   old\n          + }\nEOT"},
        {"a header without its block, or a block that does not close, stays as written",
         "terraform plan\n  # a.b will be created\nthe host\n  # a.c will be created\n  + resource \"a\" \"c\" {\n"
         "      + id = (known after apply)\n  \"Name\": \"web\",\n    }\n",
         "terraform plan\n  # a.b will be created\nthe host\n  # a.c will be created\n  + resource \"a\" \"c\" {\n"
         "      + id = (known after apply)\n  \"Name\": \"web\",\n    }\n"},
        {"a block is read afresh after one that does not close",
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n      + id = 1\n" +
             block("a.c will be created", "+", "resource \"a\" \"c\"", "      + id = 2\n"),
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n      + id = 1\nA a.c\n+ id = 2"},
        {"two plans, each with its records",
         "terraform plan\n" + block("a.b will be created", "+", "resource \"a\" \"b\"") +
             "Plan: 1 to add, 0 to change, 0 to destroy.\n$ terraform plan -destroy\n" +
             block("a.b will be destroyed", "-", "resource \"a\" \"b\"") + "Plan: 0 to add, 0 to change, 1 to destroy.\n",
         "terraform plan\nPLAN: +1 ~0 -0\nA a.b\n$ terraform plan -destroy\nPLAN: +0 ~0 -1\nD a.b"},
        {"a plan without resources has its record in place of its counts",
         "terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy.\nPlan: 3 to add, 2 to change, 1 to destroy.\n",
         "terraform plan\nPLAN: +1 ~0 -0\nPLAN: +3 ~2 -1"},
        {"a counts line indented in a message is no plan's",
         "terraform plan\n" + block("a.b will be created", "+", "resource \"a\" \"b\"") +
             "    Reviewed the plan:\n        Plan: 1 to add, 0 to change, 0 to destroy.\n",
         "terraform plan\nA a.b\n    Reviewed the plan:\n        Plan: 1 to add, 0 to change, 0 to destroy."},
        {"an apply's progress goes, its end with the totals it applied stays",
         "$ terraform apply\n" + block("a.b will be created", "+", "resource \"a\" \"b\"") +
             "Plan: 1 to add, 0 to change, 0 to destroy.\na.b: Creating...\na.b: Creation complete after 2s [id=b]\n\n"
             "Apply complete! Resources: 1 added, 0 changed, 0 destroyed.\n",
         "$ terraform apply\nPLAN: +1 ~0 -0\nA a.b\nApply complete! Resources: 1 added, 0 changed, 0 destroyed."},
        {"an import count before the add count is no plan line",
         "terraform plan\nPlan: 1 to import, 0 to add, 0 to change, 0 to destroy.\n",
         "terraform plan\nPlan: 1 to import, 0 to add, 0 to change, 0 to destroy.\n"},
        {"errors among the records, a first error line once",
         "Error: Invalid provider configuration\n" + block("a.b will be created", "+", "resource \"a\" \"b\"") +
             "\u2577\n\u2502 Error: boom\n\u2502   on main.tf line 1\n\u2575\n",
         "Error: Invalid provider configuration\nA a.b\n\u2502 Error: boom"},
        {"an error box that does not close keeps its lines",
         "terraform apply\n\u2577\n\u2502 Error: boom\nthe host\n\u2575\n", "terraform apply\n\u2577\n\u2502 Error: boom\nthe host\n\u2575\n"},
        {"no changes after the command", "$ terraform plan\n\nNo changes. Your infrastructure matches.\n",
         "$ terraform plan\nST:[CLEAN]"},
        {"no changes as the first line", "NO CHANGES. Infrastructure is up-to-date.\n",
         "NO CHANGES. Infrastructure is up-to-date.\nST:[CLEAN]"},
        {"import", "$ terraform import aws_s3_bucket.b logs\nImport successful!\n",
         "$ terraform import aws_s3_bucket.b logs\nIMPORT: successful"},
        {"workspace", "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n  default\n* dev  \n",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n  default\nWS: * dev"},
        {"a bullet of prose is no workspace line",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n* bump the provider pins\n",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n* bump the provider pins\n"},
        {"workspace without a starred line", "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n"},
        {"version banner", "$ terraform version\nTerraform v1.7.4\non linux_amd64\n",
         "$ terraform version\nTerraform v1.7.4\non linux_amd64"},
        {"nothing of interest", "$ terraform fmt\nmain.tf\n", "$ terraform fmt\nmain.tf\n"},
        {"empty", "", ""},
        {"CRLF lines", "terraform plan\r\n  # a.b will be created\r\n  + resource \"a\" \"b\" {\r\n      + id = 1\r\n    }\r\n",
         "terraform plan\nA a.b\n+ id = 1"},
        {"a brace right under the opening is no block's",
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n    }\n",
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n    }\n"},
        {"a closing line that closes nothing of the block's is no block's",
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n        }\n    }\n",
         "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n        }\n    }\n"},
    };
    // No manager is passed, so addresses stay literal here whatever their length, such as the long
    // module address with its index key. The case name is printed on failure because the texts
    // alone are hard to tell apart.
    for (const CompactCase& c : cases) EXPECT_EQ(compact_terraform(c.text, nullptr), c.expected) << c.name;
}

// References follow the order in which addresses appear, and the same address gets the same
// reference under another action: aws_instance.web is $P1 both when created and when destroyed.
// The short aws_x.y stays as written and takes no number.
TEST(CompactTerraform, LongAddressesBecomeReferencesOncePerCompression) {
    DictionaryManager manager;
    const std::string text = "terraform plan\n" + block("aws_instance.web will be created", "+", "resource \"aws_instance\" \"web\"") +
                             block("aws_x.y will be created", "+", "resource \"aws_x\" \"y\"") +
                             block("module.a[\"x/y\"] will be created", "+", "resource \"a\" \"b\"") +
                             block("aws_instance.web will be destroyed", "-", "resource \"aws_instance\" \"web\"");
    // An address with a slash is cut at it: module.a["x/y"] registers the part before the slash as
    // $P2 and keeps /y"] as literal text after the reference.
    EXPECT_EQ(compact_terraform(text, &manager), "terraform plan\nA $P1\nA aws_x.y\nA $P2/y\"]\nD $P1");
    const Dictionary dictionary = export_dictionary(manager);
    // A missing key makes at() throw, which gtest reports as a failure of this test.
    EXPECT_EQ(dictionary.paths.at("$P1"), "aws_instance.web");
    EXPECT_EQ(dictionary.paths.at("$P2"), "module.a[\"x");
}

TEST(CompactTerraform, PlanFixture) {
    DictionaryManager manager;
    const std::string plan = read_fixture("terraform/plan_create_update_destroy_replace.txt");
    // The totals agree with the letters, as a replaced resource counts both as added and as
    // destroyed: one A and two R give +3, one D and two R give -3, and one M gives ~1. An
    // unchanged attribute such as the id under $P1 has no sign. The text that comes through the
    // plugin ends with a line end, unlike the direct result below.
    EXPECT_EQ(compress_to_text(TerraformPlugin(), plan, &manager),
              "$ terraform plan -replace=aws_elasticache_cluster.cache\nPLAN: +3 ~1 -3\ncomputed: 4 attrs\nM $P1\n"
              "id = \"i-0abc123def4567890\"\n~ instance_type = \"t3.micro\" -> \"t3.small\"\nD $P2\n"
              "- id = \"sg-0123456789abcdef0\" -> null\n- name = \"old\" -> null\nR $P3\n"
              "~ engine_version = \"14.7\" -> \"15.4\" # forces replacement\nR $P4\nA $P5\n+ cidr_block = \"10.0.2.0/24\"\n");
    const std::string apply = read_fixture("terraform/apply_error.txt");
    // Of the error box only its first error line stays, with the bar in front; the frame and the
    // details under it go.
    EXPECT_EQ(compact_terraform(apply, nullptr),
              "$ terraform apply -auto-approve\n│ Error: creating EC2 Instance: InvalidAMIID.NotFound: The image id "
              "'[ami-0123456789abcdef0]' does not exist");
}

// The paragraphs of a text (its pieces between blank lines) with the number of each one's first
// line, as the pipeline cuts a text above 2048 bytes into slices.
std::vector<std::pair<std::string, std::uint64_t>> paragraphs(const std::string& text) {
    // Each pair holds the text of a paragraph and the number, counted from 1, of its first line in
    // the whole text. Blank lines belong to no paragraph but still advance the number.
    std::vector<std::pair<std::string, std::uint64_t>> pieces;
    std::uint64_t number = 0;
    for (const std::string_view line : lines(text)) {
        ++number;
        if (line.empty()) continue;
        if (pieces.empty() || pieces.back().second + std::count(pieces.back().first.begin(), pieces.back().first.end(), '\n') != number) {
            pieces.push_back({"", number});
        }
        pieces.back().first.append(line).append("\n");
    }
    return pieces;
}

// A plan cut into paragraphs, blocks included, reads the census of the whole input: the plan's
// records stand once, before its first resource; each resource's header becomes its record where
// its block closes in the input; the counts line, in a slice of its own, stays as written.
TEST(CompactTerraform, APlanCutIntoSlicesReadsTheWholeInput) {
    const std::string text = read_fixture("terraform/plan_then_failed_plan.txt");
    // Built once from the full text and shared by all slices through its address, so it has to
    // outlive the loop.
    const WholeInput whole(text);
    std::string joined;
    for (const auto& [slice, start] : paragraphs(text)) {
        // The line with two dashes marks where each slice's output ends, which lets the checks
        // below tell whether a record came from the slice it belongs to.
        joined += compact_terraform(slice, nullptr, {}, SlicePlace{&whole, start}) + "\n--\n";
    }
    // The counts line sits in a slice of its own, so the +4 written before this first resource can
    // only come from the whole input.
    EXPECT_TRUE(contains(joined, "# hcloud_server.tilesrv will be created\nPLAN: +4 ~0 -0\ncomputed: 9 attrs\n"
                                 "A hcloud_server.tilesrv\n+ image = \"debian-12\"\n"))
        << joined;
    // The block's part after its blank line: its lines, as written, come back whole.
    EXPECT_TRUE(contains(joined, "\n--\n      + public_net {\n          + ipv4_enabled = true\n")) << joined;
    // The block closes at the end of this slice, so its record and kept values stand here, and the
    // closing bracket lines are gone before the mark.
    EXPECT_TRUE(contains(joined, "A terraform_data.provision\n+ triggers_replace = [\n+ \"tilesrv-staging-0\",\n"
                                 "+ \"tiles-staging\",\n--\n"))
        << joined;
    EXPECT_TRUE(contains(joined, "\n--\nPlan: 4 to add, 0 to change, 0 to destroy.\n")) << joined;
    const auto plan_records = std::count_if(lines(joined).begin(), lines(joined).end(),
                                            [](std::string_view line) { return line.starts_with("PLAN: "); });
    // The searches above would still succeed if every slice with a resource repeated the plan's
    // totals; this count rules that out.
    EXPECT_EQ(plan_records, 1);
    // A slice whose lines are not those of the input at its place (a block of the input's opens at
    // its line 9, or the input has fewer lines) reads its own lines only.
    const std::string other = "terraform plan\n  # a.b will be created\n  + resource \"a\" \"b\" {\n      + id = 1\n    }\n";
    // The result has no PLAN record although the whole input has one, which shows that nothing was
    // taken from the input at a place that does not fit.
    EXPECT_EQ(compact_terraform(other, nullptr, {}, SlicePlace{&whole, 9}), "terraform plan\nA a.b\n+ id = 1");
    EXPECT_EQ(compact_terraform(other, nullptr, {}, SlicePlace{&whole, 1'000'000}), "terraform plan\nA a.b\n+ id = 1");
}

TEST(CompactTerraform, LongAndBrokenInputs) {
    // A 1 MB header that also holds the plan and apply words.
    const std::string address(1'000'000, 'a');
    // Compared with == inside EXPECT_TRUE so that a failure does not print and diff texts of a
    // megabyte. The address ends before " will be created", and the plan words after it in the
    // header must yield neither a PLAN nor a computed record.
    EXPECT_TRUE(compact_terraform("terraform plan\n" + block(address + " will be created Plan: (known after apply)",
                                                              "+", "resource \"a\" \"b\""),
                                  nullptr) == "terraform plan\nA " + address);
    // Invalid UTF-8 in the address is no address: such a header is not read.
    const std::string invalid = "terraform plan\n" + block("a.\xff will be created", "+", "resource \"a\" \"\xff\"") +
                                "# b.c will be \xfe\xff created\n";
    // Neither header is read, so the text returns byte for byte with its final line end, which a
    // text with a recognised resource would have lost.
    EXPECT_EQ(compact_terraform(invalid, nullptr), invalid);
}

}  // namespace
}  // namespace brevora
