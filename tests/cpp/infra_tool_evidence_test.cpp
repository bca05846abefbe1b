// The infrastructure tools claim a slice only on their tool's evidence, and their summaries keep
// every line that is not their tool's, as written and in its place.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "keyword_tool_plugins.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::keyword_plugins;
using testing_support::make_slice;
using testing_support::read_fixture;

// One input text and the plugin that should take it. The row is judged against each of the keyword
// plugins, not only the one it names.
struct ClaimRow {
    const char* name;
    std::string text;
    const char* claimed_by;  // the one plugin that claims it; "" for none
};

// Runs the rows through the full set of keyword plugins. A row therefore proves two things at
// once: the named plugin recognises the text, and none of its neighbours does.
void expect_claimed_as(const std::vector<ClaimRow>& rows) {
    const PluginList plugins = keyword_plugins();
    for (const ClaimRow& row : rows) {
        // Each text is tried as written and with CR LF line ends, so a pattern tied to the end of
        // a line must also cope with the carriage return before the line feed.
        for (const std::string& text : {row.text, replace_all_literal(row.text, "\n", "\r\n")}) {
            for (const auto& plugin : plugins) {
                const auto [matched, confidence] = plugin->can_handle(make_slice(text));
                // Compares two booleans, so an unwanted claim fails the test just as a missed one
                // does.
                EXPECT_EQ(matched, plugin->name() == row.claimed_by) << plugin->name() << ": " << row.name;
                // The confidence is 0.9 for a refusal too, so it says nothing about a match: a
                // caller has to read the first member of the pair. The comparison is exact and
                // leaves no room for a computed value close to 0.9.
                EXPECT_EQ(confidence, 0.9f);
            }
        }
    }
}

// Two kinds of a tool's lines, or its own framing, claim; one line, however exact, never does.
TEST(InfraToolEvidence, ToolsClaimOnTwoKindsOfTheirLinesOrTheirFraming) {
    // In the first row the command and the counts line are the two kinds. Where no command is
    // shown, other pairs do: a resource header with its resource line, or a task banner with a
    // host's result. A "# " before a command counts as a prompt only because an earlier line shows
    // user and host. The stack events need no second kind when they make up most of the text, here
    // three lines of four.
    expect_claimed_as({
        {"plan: command and counts", "$ terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy.\n", "terraform"},
        {"plan: a header and its resource line",
         "  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n      + ami = \"ami-1\"\n    }\n",
         "terraform"},
        {"plan: a header, its notes and its resource line",
         "  # aws_s3_bucket.old will be destroyed\n  # (because aws_s3_bucket.old is not in configuration)\n"
         "  - resource \"aws_s3_bucket\" \"old\" {\n      - bucket = \"old\" -> null\n    }\n",
         "terraform"},
        {"plan: a replaced resource's header and its resource line",
         "  # aws_db_instance.main must be replaced\n-/+ resource \"aws_db_instance\" \"main\" {\n"
         "      ~ engine_version = \"13.7\" -> \"15.4\" # forces replacement\n    }\n",
         "terraform"},
        {"apply: progress and its end",
         "aws_instance.web: Creating...\naws_instance.web: Creation complete after 2s [id=i-1]\n"
         "Apply complete! Resources: 1 added, 0 changed, 0 destroyed.\n",
         "terraform"},
        {"a root transcript's command", "root@box:~# terraform apply -auto-approve\n\nPlan: 1 to add, 0 to change, 0 to destroy.\n",
         "terraform"},
        {"'# ' is a prompt in a transcript that shows user and host",
         "root@box:~# cd infra\n# terraform apply -auto-approve tfplan\nApply complete! Resources: 1 added, 0 changed, 0 destroyed.\n",
         "terraform"},
        {"a play framed by its recap", "PLAY [web] ******\n\nPLAY RECAP ******\n", "ansible"},
        {"a task banner and a host's result", "TASK [Install packages] ****\nok: [web1]\n", "ansible"},
        {"the recap and a host's counters", "PLAY RECAP ****\nweb1 : ok=2 changed=1 unreachable=0 failed=0\n", "ansible"},
        {"the command and its error", "$ ansible-playbook site.yml\nERROR! the playbook: site.yml could not be found\n",
         "ansible"},
        {"a release report", "NAME: shop\nLAST DEPLOYED: Tue Mar  5 10:12:44 2024\nNAMESPACE: shop\nSTATUS: deployed\n",
         "helm"},
        {"helm's command and news", "$ helm upgrade shop ./chart\nRelease \"shop\" has been upgraded. Happy Helming!\n",
         "helm"},
        {"helm's command and failure", "$ helm install shop ./chart\nError: INSTALLATION FAILED: timed out waiting\n",
         "helm"},
        {"cloudformation's command and an event",
         "$ aws cloudformation deploy --stack-name shop\n2024-03-05 10:12:44 UTC+0000  CREATE_FAILED  AWS::S3::Bucket  Logs  exists\n",
         "cloudformation"},
        {"a table's title and an event",
         "|   DescribeStackEvents   |\n|  CREATE_COMPLETE  |  cache  |  AWS::CloudFormation::Stack |\n", "cloudformation"},
        {"stack events that make the text",
         "CREATE_COMPLETE AWS::S3::Bucket Logs\nCREATE_IN_PROGRESS AWS::S3::Bucket Logs\nnote\n"
         "CREATE_IN_PROGRESS AWS::CloudFormation::Stack shop\n",
         "cloudformation"},
        {"pulumi's command and its run", "$ pulumi up --yes\nUpdating (dev)\n", "pulumi"},
        {"pulumi's stack operation and resources",
         " +   pulumi:pulumi:Stack  shop-dev  create\n\nResources:\n    + 1 to create\n", "pulumi"},
    });
}

// These are the near misses of the rows above: a single line of a tool, one kind of line repeated,
// a command that is commented out or indented, or a known line with a different tail. One row does
// claim, the ansible banner followed by a host's result: those two lines are evidence enough, and
// the commented command above them neither helps nor hurts.
TEST(InfraToolEvidence, OneLinePastedQuotedOrEchoedClaimsNothing) {
    // Compare the pairs when changing a rule. "ok: [web1]" under a commented command is refused,
    // but with a task banner between them it claims. Two stack events among six lines are refused,
    // while three among four claimed in the test above. A terraform counts line ending in "(dry
    // run)" is no counts line, even right below a real command.
    expect_claimed_as({
        {"plan line in a commit message",
         "commit 525523d\nAuthor: Dev <dev@example.com>\n\n    Reviewed the plan:\n        Plan: 1 to add, 0 to change, 0 to destroy.\n",
         ""},
        {"plan line alone", "Plan: 3 to add, 1 to change, 3 to destroy.\n", ""},
        {"terraform's heading quoted",
         "> Terraform used the selected providers to generate the following execution plan.\nwhat does it mean?\n", ""},
        {"terraform's heading alone", "Terraform will perform the following actions:\n", ""},
        {"a comment is no command", "# terraform apply -auto-approve tfplan\nPlan: 1 to add, 0 to change, 0 to destroy.\n", ""},
        {"an indented README line is no command",
         "    terraform plan -var-file=prod.tfvars\nPlan: 1 to add, 0 to change, 0 to destroy.\n", ""},
        {"apply's end in other words", "$ terraform apply\nApply complete! Your changes are live.\n", ""},
        {"a plan line with another tail", "$ terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy (dry run)\n", ""},
        {"ansible's banners in a chat log",
         "alice: the run ended with\nPLAY RECAP ****\nbob: which task failed?\nTASK [Install packages] ****\nalice: that one\n",
         ""},
        {"a banner and a comment", "# ansible-playbook -i hosts site.yml\nTASK [Install packages] ****\nok: [web1]\n",
         "ansible"},
        {"a commented ansible command and a result", "# ansible-playbook -i hosts site.yml\nok: [web1]\n", ""},
        {"results of one kind", "ok: [web1]\nchanged: [web2]\n", ""},
        {"a task banner without results", "TASK [install] ****\nnothing ran\n", ""},
        {"helm's news alone", "Release \"shop\" has been upgraded. Happy Helming!\n", ""},
        {"a commented helm command", "# helm upgrade shop ./chart\nRelease \"shop\" has been upgraded. Happy Helming!\n",
         ""},
        {"helm's command alone", "$ helm upgrade shop ./chart --install\n", ""},
        {"a commented cloudformation command",
         "# aws cloudformation deploy --stack-name shop\nCREATE_FAILED  AWS::S3::Bucket  LogBucket\n", ""},
        {"prose naming a resource type beside a status",
         "The AWS::IAM::Role stayed in CREATE_FAILED; the next AWS::IAM::Role went to CREATE_COMPLETE.\nretry later\n", ""},
        {"two events among many lines", "CREATE_FAILED AWS::S3::Bucket Logs\nDELETE_COMPLETE AWS::S3::Bucket Logs\na\nb\nc\nd\n",
         ""},
        {"pulumi named in prose", "Run pulumi up after the merge; Updating (dev) took long.\n", ""},
        {"pulumi's opening alone", "Previewing update (dev)\n", ""},
        {"a commented pulumi command", "# pulumi up --yes\nUpdating (dev)\n", ""},
    });
}

// A wrong claim costs no line of the host: each tool's summary keeps the lines that are not its
// tool's, as written and in their places.
TEST(InfraToolEvidence, SummariesKeepTheLinesThatAreNotTheirTools) {
    // Each case owns its plugin, which makes the struct movable but not copyable.
    struct Case {
        const char* name;
        std::unique_ptr<Plugin> plugin;
        std::string text;
        std::string expected;
    };
    // The cases are pushed one by one because a braced initializer list would have to copy its
    // elements, and a unique_ptr cannot be copied.
    std::vector<Case> cases;
    // The summary lands where the resource block stood, and the counts line from further down
    // moves up into it. The block becomes "A aws_instance.web", and its "(known after apply)"
    // attribute is counted as "computed: 1 attrs". The note and the wiki line stay on their sides
    // of the block, the latter with its indent and inner blanks.
    cases.push_back({"terraform", std::make_unique<TerraformPlugin>(),
                     "$ terraform plan\nnote: reviewed by ops\n  # aws_instance.web will be created\n"
                     "  + resource \"aws_instance\" \"web\" {\n      + id = (known after apply)\n    }\n"
                     "  see   the wiki\nPlan: 1 to add, 0 to change, 0 to destroy.\n",
                     "$ terraform plan\nnote: reviewed by ops\nPLAN: +1 ~0 -0\ncomputed: 1 attrs\nA aws_instance.web\n"
                     "  see   the wiki\n"});
    // The block is never closed, so it cannot be told where the tool's lines end. Its header,
    // resource line and attribute stay as written and no "A aws_instance.web" appears. Only the
    // counts line is rewritten, and the summary now stands in that line's place.
    cases.push_back({"terraform: a block that does not close keeps its lines", std::make_unique<TerraformPlugin>(),
                     "$ terraform plan\n  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n"
                     "      + ami = \"ami-1\"\nmore of the host\nPlan: 1 to add, 0 to change, 0 to destroy.\n",
                     "$ terraform plan\n  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n"
                     "      + ami = \"ami-1\"\nmore of the host\nPLAN: +1 ~0 -0\n"});
    // A block that a line of another form breaks closes on no later brace: the host's own JSON
    // braces hand it nothing.
    cases.push_back({"terraform: a quoted header before JSON", std::make_unique<TerraformPlugin>(),
                     "$ terraform plan\n  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n"
                     "    [\n        {\n            \"Name\": \"default\",\n            \"Metadata\": {}\n        }\n"
                     "    }\nPlan: 1 to add, 0 to change, 0 to destroy.\n",
                     "$ terraform plan\n  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n"
                     "    [\n        {\n            \"Name\": \"default\",\n            \"Metadata\": {}\n        }\n"
                     "    }\nPLAN: +1 ~0 -0\n"});
    // Here the summary goes to the end, after the host's lines, which keep their order and their
    // blanks. The play banner is dropped, the task banner and its result fold into "TASK [ping]
    // ok:web1", and the recap heading and counters become one RECAP line.
    cases.push_back({"ansible", std::make_unique<AnsiblePlugin>(),
                     "$ ansible-playbook site.yml\nPLAY [web] ***\nstarting   at 10:00\nTASK [ping] ***\nok: [web1]\n"
                     "a line of the host\nPLAY RECAP ***\nweb1 : ok=1 failed=0\nthe host goes on\n",
                     "$ ansible-playbook site.yml\nstarting   at 10:00\na line of the host\nthe host goes on\n"
                     "TASK [ping] ok:web1\nRECAP: web1 ok=1 failed=0\n"});
    // The report follows the command directly, so its notes count as part of it: the heading and
    // text are dropped up to the blank line that ends them. The text after that blank line belongs
    // to the host and stays, and the fields are joined into one line at the end.
    cases.push_back({"helm: a report that opens the slice", std::make_unique<HelmPlugin>(),
                     "$ helm install shop ./chart\nNAME: shop\nLAST DEPLOYED: today\nSTATUS: deployed\nNOTES:\n"
                     "visit the shop\n\nafter the notes\n",
                     "$ helm install shop ./chart\nafter the notes\nNAME: shop | LAST DEPLOYED: today | STATUS: deployed\n"});
    // One foreign line before NAME changes the outcome. The notes can no longer be taken as helm's
    // own, so their heading and text stay and only the blank line after them goes. The fields are
    // still gathered at the end, with the run of blanks after each colon cut to one, as in
    // "REVISION: 1".
    cases.push_back({"helm: a report amid other output keeps its notes", std::make_unique<HelmPlugin>(),
                     "$ helm install shop ./chart\nwaiting for the cluster\nNAME: shop\nLAST DEPLOYED:   today\n"
                     "STATUS:   deployed\nREVISION:   1\nNOTES:\nvisit the shop\n\nafter the notes\n",
                     "$ helm install shop ./chart\nwaiting for the cluster\nNOTES:\nvisit the shop\nafter the notes\n"
                     "NAME: shop | LAST DEPLOYED: today | STATUS: deployed | REVISION: 1\n"});
    // Only the event rows lose their column padding; "Waiting   for the stack" keeps its three
    // blanks. The counts by status come right after the command, ahead of the host's lines, and
    // the events stay in their places. The table border and "my_var = 1" look like leftovers of a
    // table or a setting but are no events, so they survive.
    cases.push_back({"cloudformation", std::make_unique<CloudformationPlugin>(),
                     "$ aws cloudformation deploy --stack-name shop\nWaiting   for the stack\n"
                     "CREATE_FAILED                    AWS::S3::Bucket                    Logs\n"
                     "CREATE_IN_PROGRESS               AWS::S3::Bucket                    Logs\n+--------+--------+\nmy_var = 1\n",
                     "$ aws cloudformation deploy --stack-name shop\nEVENTS: CREATE_FAILED=1 CREATE_IN_PROGRESS=1\n"
                     "Waiting   for the stack\nCREATE_FAILED AWS::S3::Bucket Logs\nCREATE_IN_PROGRESS AWS::S3::Bucket Logs\n"
                     "+--------+--------+\nmy_var = 1\n"});
    // The opening "Updating (dev)" and the duration are dropped as the tool's framing. The one
    // resource line yields both the totals "+1 ~0 -0" and the entry marked A, without its trailing
    // "created", while the bundle line between them is left alone.
    cases.push_back({"pulumi", std::make_unique<PulumiPlugin>(),
                     "$ pulumi up\nUpdating (dev)\nbuilding   the bundle\n +  aws:s3/bucket:Bucket logs created\n"
                     "Duration: 3s\n",
                     "$ pulumi up\nbuilding   the bundle\nOPS: +1 ~0 -0\nA aws:s3/bucket:Bucket logs\n"});
    // Whole texts are compared, so a moved line, a lost blank or a missing final line feed fails
    // the case.
    for (const Case& c : cases) EXPECT_EQ(compress_to_text(*c.plugin, c.text), c.expected) << c.name;
}

// Every fixture of the tools is still claimed by its plugin and comes out shorter.
TEST(InfraToolEvidence, EveryFixtureIsClaimedAndCompacted) {
    // Built once and shared by all the fixtures, so one plugin object handles many texts in a row
    // and must not carry anything over from one to the next.
    const PluginList plugins = keyword_plugins();
    for (const auto& plugin : plugins) {
        // The plugin's name selects its fixtures, so renaming a plugin also affects which files
        // are read here.
        for (const auto& file : testing_support::fixture_files(plugin->name())) {
            const std::string text = testing_support::read_file_bytes(file);
            EXPECT_TRUE(plugin->can_handle(make_slice(text)).first) << file;
            // Strictly shorter: a plugin that claims a fixture and then hands it back unchanged
            // fails.
            EXPECT_LT(compress_to_text(*plugin, text).size(), text.size()) << file;
        }
    }
}

// A git log whose commit body quotes a plan's count line is no tool's output.
TEST(InfraToolEvidence, AGitLogQuotingAPlanLineIsNoPlan) {
    const std::string log = read_fixture("foreign/git_log_terraform.txt");
    // The refusal is asked of the whole set, not of terraform alone, since a log wrongly taken by
    // another tool would be just as bad.
    for (const auto& plugin : keyword_plugins()) EXPECT_FALSE(plugin->can_handle(make_slice(log)).first) << plugin->name();
}

// 10^5 lines that are each one of the tools' forms, all tools mixed, and one line of 10 MB
// holding every form: claims and summaries take linear time, and no line is lost.
TEST(InfraToolEvidence, HostileInputsTakeLinearTimeAndLoseNoLine) {
    // The forms are meant to be read in this order, over and over. Some open a structure that the
    // next line does not close, such as the resource line followed by "Creating...", or the notes
    // heading followed by helm's news. A plugin that searched ahead for the end of each open block
    // would do quadratic work on such a text. The lone braces at the end offer closings that
    // belong to no block.
    const std::vector<std::string> forms = {
        "Plan: 1 to add, 0 to change, 0 to destroy.", "  # aws_instance.web will be created",
        "  + resource \"aws_instance\" \"web\" {", "aws_instance.web: Creating...", "\u2577", "\u2502 Error: boom",
        "PLAY [web] ***", "TASK [x] ***", "ok: [web1]", "PLAY RECAP ***", "web1 : ok=1 failed=0", "$ ansible-playbook x.yml",
        "NAME: shop", "LAST DEPLOYED: today", "STATUS: deployed", "NOTES:", "Release \"shop\" has been upgraded. Happy Helming!",
        "$ aws cloudformation deploy", "|  DescribeStackEvents  |", "CREATE_FAILED AWS::S3::Bucket Logs",
        " +  pulumi:pulumi:Stack shop-dev create", "Updating (dev)", "Resources:", "    + 1 created", "Duration: 3s", "{", "}"};
    const auto mixed = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += forms[i % forms.size()] + "\n";
        return text;
    };
    // Builds a single line of at least the given size. The size is checked only between rounds, so
    // the result may run over by up to one round of forms. It opens with "log", which keeps each
    // form away from the start of the line, where a pattern would look for it.
    const auto one_line = [&](std::size_t bytes) {
        std::string line = "log";
        while (line.size() < bytes) {
            for (const std::string& form : forms) line += " " + form;
        }
        return line + "\n";
    };
    for (const auto& plugin : keyword_plugins()) {
        SCOPED_TRACE(plugin->name());
        // Covers both outcomes with one function: a claimed text is summarised, a refused one
        // comes back as it is. The checks below thus hold for each plugin whether or not it takes
        // the input, and the time measured includes the claim as well as the summary.
        const auto handled = [&](const std::string& text) {
            return plugin->can_handle(make_slice(text)).first ? compress_to_text(*plugin, text) : text;
        };
        EXPECT_TRUE(testing_support::grows_linearly(25'000, mixed, handled));
        const std::string summary = handled(mixed(100'000));
        // Both lines must come through each plugin. To most of the tools at least one of them is
        // foreign and has to be kept as the host's; to its own tool it is a failure that a summary
        // may not swallow.
        EXPECT_TRUE(contains(summary, "Error: boom") && contains(summary, "CREATE_FAILED AWS::S3::Bucket Logs"));
        const std::string line = one_line(10'000'000);
        // A single line holding the forms is no evidence of a tool and gives a summary nothing to
        // take out, so the text must come back byte for byte.
        EXPECT_TRUE(testing_support::same_long_text(handled(line), line));
        // Repeats the growth check on the length of one line, starting at 2.5 MB. The many-line
        // check above would not notice a pattern that rescans the rest of a line from each
        // position.
        EXPECT_TRUE(testing_support::grows_linearly(10'000'000 / 4, one_line, handled));
    }
}

}  // namespace
}  // namespace brevora
