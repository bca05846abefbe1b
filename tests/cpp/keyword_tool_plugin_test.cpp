#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/text_utils.hpp"
#include "keyword_tool_plugins.hpp"
#include "linear_growth.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/bazel_plugin/bazel_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/protobuf_plugin/protobuf_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"
#include "allocation_counter.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::keyword_plugins;
using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::TestContext;

TEST(KeywordToolPlugins, NamesPrioritiesAndTypes) {
    const PluginList plugins = keyword_plugins();
    const std::vector<std::pair<std::string_view, std::uint8_t>> expected = {
        {"terraform", 90}, {"ansible", 91}, {"pulumi", 92}, {"cloudformation", 93}, {"helm", 94}};
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        EXPECT_EQ(plugins[i]->name(), expected[i].first);
        EXPECT_EQ(plugins[i]->priority(), expected[i].second);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(plugins[i]->type_id(), plugins[j]->type_id());
    }
    EXPECT_EQ(TerraformPlugin().type_id(), plugins[0]->type_id());
}

// The tool plugins whose claims a row of the claim table is checked against.
PluginList tool_plugins() {
    PluginList plugins = keyword_plugins();
    plugins.push_back(std::make_unique<BazelPlugin>());
    return plugins;
}

// One line of a tool claims nothing for terraform, ansible, pulumi, cloudformation and helm
// (their summaries claim on two kinds of their lines, tested in infra_tool_evidence_test), but a
// helm release report, several lines of helm's framing, does; bazel claims its own lines, at a
// line's start, in exact case, with LF or CR LF, and with the colour codes of its real output
// (which the dispatcher removes before it asks). A tool's word inside another kind of line claims
// nothing.
TEST(KeywordToolPlugins, EachToolClaimsItsOwnLinesAlwaysAtNinetyPercent) {
    struct Case {
        const char* text;
        const char* claimed_by;  // the one plugin that claims it; "" for none
    };
    const Case cases[] = {
        {"", ""},
        // terraform
        {"Plan: 3 to add, 1 to change, 3 to destroy.\n", ""},
        {"  Plan: 1 to import, 0 to add, 0 to change, 0 to destroy.\r\n", ""},
        {"\x1b[0m\x1b[1mPlan:\x1b[0m 1 to add, 0 to change, 0 to destroy.\n", ""},
        {"Terraform will perform the following actions:\n", ""},
        {"Terraform used the selected providers to generate the following execution plan.\r\n", ""},
        {"\x1b[0m\x1b[1m\x1b[32mApply complete! Resources: 1 added, 0 changed, 0 destroyed.\x1b[0m\n", ""},
        {"$ terraform plan -out=tfplan\n", ""},
        {"dev@box:~/infra$ terraform apply -auto-approve\r\n", ""},
        {"Test plan:\n- run the suite\n", ""},
        {"billing plan: pro\n", ""},
        {"plan: pro\nseats: 5\n", ""},
        {"Plan: deploy the web tier to staging\n", ""},
        {"Plan: 3 to add\n", ""},
        {"$ TERRAFORM APPLY -auto-approve", ""},
        {"Running terraform plan in the pipeline\n", ""},
        {"terraform is great; plan ahead", ""},
        // ansible
        {"PLAY [web] *********************************************************************\n", ""},
        {"TASK [install packages] ********************************************************\r\n", ""},
        {"PLAY RECAP *****\n", ""},
        {"$ ansible-playbook -i inventory.ini site.yml -v\n", ""},
        {"Executing task [build]\n", ""},
        {"display [1, 2, 3]\n", ""},
        {"task [install] ok", ""},
        {"TASK [install] done\n", ""},
        {"TASK [install] **\n", ""},
        {"PLAY RECAP\n", ""},
        {"play [ but split\nacross", ""},
        // pulumi
        {"Previewing update (dev)", ""},
        {"Updating (prod)", ""},
        {"pulumi:pulumi:Stack shop-dev", ""},
        // cloudformation
        {"$ aws cloudformation deploy --stack-name shop --template-file stack.yaml\n", ""},
        {"aws cloudformation describe-stack-events --stack-name shop", ""},
        {"|                            DescribeStackEvents                            |\n", ""},
        {"2024-03-05 10:12:44 UTC+0000  CREATE_FAILED  AWS::S3::Bucket  LogBucket  Bucket exists\n", ""},
        {"shop | 3/12 | 10:02:11 AM | UPDATE_ROLLBACK_COMPLETE | AWS::CloudFormation::Stack | shop\r\n",
         ""},
        {"stack arn:aws:cloudformation:eu-west-1:123456789012:stack/shop/6f1c2a3b deployed\n", ""},
        {"Stack shop is now in UPDATE_ROLLBACK_COMPLETE state\n", ""},
        {"AWS::S3::Bucket LogBucket created\n", ""},
        {"CREATE_IN_PROGRESS MyAWS::S3::Bucket\n", ""},
        {"Create_In_Progress AWS::S3::Bucket", ""},
        {"aws CloudFormation describe-stacks", ""},
        {"deployed with cloudformation\n", ""},
        // helm
        {"NAME: shop\nLAST DEPLOYED: Tue Mar  5 10:12:44 2024\nNAMESPACE: shop\nSTATUS: deployed\n", "helm"},
        {"NAME: shop\r\nLAST DEPLOYED: Tue Mar  5 10:12:44 2024\r\nNAMESPACE: shop\r\nSTATUS: failed\r\n", "helm"},
        {"Release \"shop\" has been upgraded. Happy Helming!\n", ""},
        {"Release \"shop\" does not exist. Installing it now.\n", ""},
        {"release \"shop\" uninstalled\n", ""},
        {"$ helm upgrade shop ./chart --install\n", ""},
        {"Publishing release \"v1.4.2\"\n", ""},
        {"Release \"v1.4.2\" is out\n", ""},
        {"NAME: shop\nSTATUS: deployed\n", ""},
        {"LAST DEPLOYED: Tue Mar  5 10:12:44 2024", ""},
        {"release  \"shop\" uninstalled", ""},  // two blanks: not helm's line
        {"$ helm list --all\n", ""},
        {"HELM \xc4\xb0NSTALL shop", ""},  // a dotted capital I is no ASCII letter
        // bazel: one of its lines alone claims nothing, two forms of its run do
        {"INFO: Analyzed 6 targets (42 packages loaded, 611 targets configured).\n", ""},
        {"INFO: Analyzed target //orders:receipt (4 packages loaded, 8 targets configured).\r\n", ""},
        {"(10:02:03) INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n", ""},
        {"\x1b[32mINFO: \x1b[0mBuild completed successfully, 3 total actions\n", ""},
        {"INFO: Build completed, 1 test FAILED, 12 total actions\n", ""},
        {"$ bazel test //orders/...\n", ""},
        {"$ bazel test //orders/...\r\n\x1b[32mINFO: \x1b[0mBuild completed successfully, 3 total actions\r\n", "bazel"},
        {"(10:02:03) INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n"
         "(10:02:03) INFO: Found 5 targets...\n(10:02:04) INFO: Elapsed time: 1.2s, Critical Path: 0.3s\n",
         "bazel"},
        {"Build completed successfully in 12s\n", ""},
        {"[INFO] Build completed\n", ""},
        {"INFO: Analyzed the request\n", ""},
        {"BAZEL TEST //app:all", ""},
        {"$ bazel query //...\n", ""},
    };
    const PluginList plugins = tool_plugins();
    for (const Case& c : cases) {
        const std::string as_dispatched = strip_ansi(c.text);
        for (const auto& plugin : plugins) {
            const auto [matched, confidence] = plugin->can_handle(make_slice(as_dispatched));
            EXPECT_EQ(matched, plugin->name() == c.claimed_by) << plugin->name() << ": " << c.text;
            EXPECT_EQ(confidence, 0.9f) << plugin->name() << ": " << c.text;
        }
    }
}

// A tool's evidence among other lines claims as it does alone; a foreign line claims nothing
// anywhere; one line of bazel's claims nothing.
TEST(KeywordToolPlugins, EvidenceClaimsWhereverItStands) {
    const std::string before = "building the shop\nsee the notes below\n";
    const std::string after = "\ndone in 12s\n";
    const PluginList plugins = tool_plugins();
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"aws_instance.web: Creating...\nApply complete! Resources: 1 added, 0 changed, 0 destroyed.", "terraform"},
        {"TASK [install] ****\nok: [web1]", "ansible"},
        {"$ aws cloudformation deploy\n  UPDATE_FAILED  AWS::ECS::TaskDefinition  WebTask  Container.image should not be null",
         "cloudformation"},
        {"$ bazel build //app\nINFO: Build completed successfully, 3 total actions", "bazel"},
        {"INFO: Build completed successfully, 3 total actions", ""},
        {"$ helm upgrade shop ./chart\nRelease \"shop\" has been upgraded. Happy Helming!", "helm"},
        {"Executing task [build] for billing plan: pro, Publishing release \"v1.4.2\"", ""},
    };
    for (const auto& [line, claimed_by] : lines) {
        for (const std::string& text : {before + std::string(line) + after, std::string(line) + after,
                                        before + std::string(line)}) {
            for (const auto& plugin : plugins) {
                EXPECT_EQ(plugin->can_handle(make_slice(text)).first, plugin->name() == claimed_by)
                    << plugin->name() << ": " << text;
            }
        }
    }
}

// Every form of a tool's own lines that its claim takes holds one of the literals the dispatcher
// asks it by: command words apart by tabs or several blanks, behind a prompt or a time stamp,
// indented, in the letter cases the claim allows (the infrastructure tools' forms two by two,
// since one line of theirs claims nothing).
TEST(KeywordToolPlugins, TheLiteralsOfEachToolCoverEveryFormItClaims) {
    PluginList plugins = tool_plugins();
    plugins.push_back(std::make_unique<ProtobufPlugin>());
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"terraform\tplan -out=tfplan\nPlan: 1 to add, 0 to change, 0 to destroy.", "terraform"},
        {"dev@box:~/infra$   terraform  apply -auto-approve\nPlan: 1 to add, 0 to change, 0 to destroy.", "terraform"},
        {"\t  Plan: 1 to add, 0 to change, 0 to destroy.\n  # a.b will be created", "terraform"},
        {"ansible-playbook\t-i inventory.ini site.yml\nPLAY [web] ***", "ansible"},
        {"\tTASK [install] ****\n\tok: [web1]", "ansible"},
        {"aws\tcloudformation deploy --stack-name shop\n|\tListStackResources\t|", "cloudformation"},
        {"$ aws   cloudformation\tdescribe-stacks\n\tCREATE_FAILED\tAWS::S3::Bucket\tLogs", "cloudformation"},
        {"helm\tinstall shop ./chart\nError: INSTALLATION FAILED: timed out", "helm"},
        {"$ helm   upgrade shop ./chart\n\tRelease \"shop\" has been upgraded. Happy Helming!", "helm"},
        {"pulumi\tup --yes\nUpdating (dev)", "pulumi"},
        {"bazel\tbuild //...\nINFO: Found 1 target...", "bazel"},
        {"INFO: Elapsed time: 1.2s, Critical Path: 0.3s\n(10:02:03) INFO: Build completed successfully, 3 total actions\n"
         "Target //a:b up-to-date:",
         "bazel"},
        {"$ bazel   test //orders/...\n\tINFO: Analyzed target //a:b (1 package loaded, 3 targets configured).", "bazel"},
        {"protoc\t-I. api/order.proto\n  api/order.proto:3:1: warning: Import unused.", "protobuf"},
        {"api/order.proto:3:1: warning: Import unused.\r\napi/order.proto:4:3: \"Customer\" is not defined.",
         "protobuf"},
    };
    for (const auto& [line, claimed_by] : cases) {
        for (const std::string& text : {std::string(line), "a first line\n" + std::string(line) + "\r\nmore\n"}) {
            for (const auto& plugin : plugins) {
                if (plugin->name() != claimed_by) continue;
                EXPECT_TRUE(plugin->can_handle(make_slice(text)).first) << plugin->name() << ": " << text;
                EXPECT_TRUE(plugin->claim_literals().occur_in(text)) << plugin->name() << ": " << text;
            }
        }
    }
}

// One line of 10 MB that holds every word the tools claim by, behind a word of its own: each
// claim reads it once, and no plugin rewrites it (a stack event claims the line, but its record
// would be longer than the line).
TEST(KeywordToolPlugins, ALongLineOfEveryClaimWordStaysLinearAndKeepsItsBytes) {
    const std::string words =
        "Plan: 1 to add, 0 to change, 0 to destroy. Terraform will perform the following actions: "
        "Apply complete! terraform plan PLAY [web] *** TASK [x] *** PLAY RECAP *** ansible-playbook "
        "NAME: shop LAST DEPLOYED: today STATUS: deployed Release \"v1\" has been upgraded helm install "
        "aws cloudformation DescribeStackEvents UPDATE_FAILED AWS::S3::Bucket "
        "INFO: Analyzed 5 targets INFO: Build completed bazel build "
        "protoc x.proto:1:2: type \"x\" warning: field libprotoc 3.21.12 ";
    const auto line_of = [&](std::size_t bytes) { return "log " + testing_support::repeated(words, bytes / words.size()) + "\n"; };
    const std::string line = line_of(10'000'000);
    PluginList plugins = tool_plugins();
    plugins.push_back(std::make_unique<ProtobufPlugin>());
    for (const auto& plugin : plugins) {
        SCOPED_TRACE(plugin->name());
        const auto handled = [&](const std::string& text) {
            return plugin->can_handle(make_slice(text)).first ? compress_to_text(*plugin, text) : text;
        };
        EXPECT_TRUE(testing_support::same_long_text(handled(line), line));
        EXPECT_TRUE(testing_support::grows_linearly(10'000'000 / 4, line_of, handled));
    }
}

// The claims read the text in place: no copy, no allocation, whether they claim it or not.
TEST(KeywordToolPlugins, ClaimsAllocateNothing) {
    const std::vector<std::string> texts = {
        read_fixture("terraform/plan_create_update_destroy_replace.txt"), read_fixture("helm/install.txt"),
        read_fixture("cloudformation/stack_events_table.txt"), read_fixture("ansible/run_failed.txt"),
        read_fixture("bazel/test_run.log"), read_fixture("protobuf/errors_and_warning.txt"),
        "libprotoc 3.21.12\n",
        "Test plan:\nbilling plan: pro\nExecuting task [build]\nPublishing release \"v1.4.2\"\nterraform is great\n"
        "Build completed successfully in 12s\nERROR:  type \"citext\" does not exist\nlibprotoc 3\nmore\n",
    };
    PluginList plugins = tool_plugins();
    plugins.push_back(std::make_unique<ProtobufPlugin>());
    for (const auto& plugin : plugins) {
        for (const std::string& text : texts) {
            const Slice slice = make_slice(text);
            plugin->can_handle(slice);  // warm-up: literal tables built
            const std::size_t before = testing_support::allocation_count();
            plugin->can_handle(slice);
            EXPECT_EQ(testing_support::allocation_count(), before) << plugin->name() << ": " << text.substr(0, 60);
        }
    }
}

TEST(KeywordToolPlugins, EqualClaimsGoToTheLowestPriorityValue) {
    const PluginDispatcher dispatcher(keyword_plugins(), true);
    const std::string text =
        "PLAY RECAP ****\nh : ok=1\n$ helm install x\nError: INSTALLATION FAILED: no\n"
        "$ terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy.\n$ pulumi up\nUpdating (dev)\n";
    EXPECT_EQ(dispatcher.collect_plugin_candidates(make_slice(text)).size(), 4u);
    TestContext context;
    StickySlot sticky;
    const PluginOutput output = dispatcher.dispatch(make_slice(text), {}, context.ctx, sticky);
    EXPECT_EQ(output.plugin_name, "terraform");
}

TEST(KeywordToolPlugins, CompressGivesOneTextTokenWithoutMetadata) {
    TestContext context;
    const PluginOutput output = HelmPlugin().compress(make_slice("$ helm install shop\nSTATUS: deployed\n"), context.ctx);
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].kind, Token::Kind::Text);
    EXPECT_EQ(output.tokens[0].text, "$ helm install shop\nSTATUS: deployed\n");
    EXPECT_FALSE(output.metadata.has_value());
    EXPECT_EQ(output.plugin_name, "helm");
    EXPECT_EQ(compress_to_text(HelmPlugin(), "$ helm install shop\nSTATUS: deployed\n"),
              "$ helm install shop\nSTATUS: deployed\n");
}

TEST(KeywordToolPlugins, EscapesGoEvenWhenTheCompactorFindsNothing) {
    // Nothing for the helm compactor: its input comes back, without the escapes.
    const std::string text = "\x1b[1mhelm install\x1b[0m shop\nwaiting\n";
    EXPECT_EQ(compress_to_text(HelmPlugin(), text), "helm install shop\nwaiting\n");
}

TEST(KeywordToolPlugins, AnErrorOfTheInputStaysVisibleUnlessThatLengthensTheText) {
    // The task line tells of the result but not of its panic; the line comes back after the
    // compacted text.
    const std::string run =
        "PLAY [web] ******\nTASK [t] ******\nok: [web1] => kernel panic ahead\nPLAY RECAP ******\n"
        "web1   :   ok=2    changed=1    failed=0\n";
    EXPECT_EQ(compress_to_text(AnsiblePlugin(), run),
              "PLAY [web] ******\nTASK [t] ok:web1\nRECAP: web1 ok=2 changed=1 failed=0\nok: [web1] => kernel panic ahead\n");
    // Here the appended line would make the result longer than the input: the input stays,
    // escapes included.
    const std::string short_run = "TASK [t] ***\x1b[0m\nok: [h] => panic\n";
    EXPECT_EQ(compress_to_text(AnsiblePlugin(), short_run), short_run);
}

TEST(KeywordToolPlugins, DecompressExpandsTheReferencesTheCompactorsWrote) {
    DictionaryManager manager;
    TestContext context(&manager);
    const std::string plan =
        "$ terraform plan\n  # aws_instance.web will be created\n  + resource \"aws_instance\" \"web\" {\n"
        "      + ami = \"ami-1\"\n    }\n  # module.net.aws_subnet.private will be destroyed\n"
        "  - resource \"aws_subnet\" \"private\" {\n      - id = \"subnet-1\" -> null\n    }\n"
        "Plan: 1 to add, 0 to change, 1 to destroy.\n";
    const TerraformPlugin plugin;
    const std::string compacted = joined_text(plugin.compress(make_slice(plan), context.ctx));
    EXPECT_EQ(compacted, "$ terraform plan\nPLAN: +1 ~0 -1\nA $P1\n+ ami = \"ami-1\"\nD $P2\n- id = \"subnet-1\" -> null\n");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(plugin.decompress(compacted, dictionary),
              "$ terraform plan\nPLAN: +1 ~0 -1\nA aws_instance.web\n+ ami = \"ami-1\"\nD module.net.aws_subnet.private\n"
              "- id = \"subnet-1\" -> null\n");
    EXPECT_EQ(plugin.decompress("left as it is: $P9 $x1", dictionary), "left as it is: $P9 $x1");
    // A reference that letters, digits or "_" continue is another word to the reader of
    // references: the input's own "$P1_old" never turns into the entry of "$P1".
    EXPECT_EQ(plugin.decompress("$P1_old $P1x $P1\xc2\xb2 $P1. ($P1)", dictionary),
              "$P1_old $P1x $P1\xc2\xb2 aws_instance.web. (aws_instance.web)");
}

}  // namespace
}  // namespace brevora
