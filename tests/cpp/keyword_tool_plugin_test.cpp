#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::TestContext;

// The five keyword plugins in registration order of their priorities.
PluginList keyword_plugins() {
    PluginList plugins;
    plugins.push_back(std::make_unique<TerraformPlugin>());
    plugins.push_back(std::make_unique<AnsiblePlugin>());
    plugins.push_back(std::make_unique<PulumiPlugin>());
    plugins.push_back(std::make_unique<CloudformationPlugin>());
    plugins.push_back(std::make_unique<HelmPlugin>());
    return plugins;
}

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

TEST(KeywordToolPlugins, KeywordsClaimInAnyAsciiCaseAlwaysAtNinetyPercent) {
    struct Case {
        const char* text;
        const char* claimed_by;  // the one plugin that claims it; "" for none
    };
    const Case cases[] = {
        {"", ""},
        {"Plan: deploy the web tier to staging", "terraform"},  // any "plan:" counts
        {"Terraform will perform the following actions:", "terraform"},
        {"$ TERRAFORM APPLY -auto-approve", "terraform"},
        {"PLAY RECAP *****", "ansible"},
        {"$ ansible-playbook site.yml", "ansible"},
        {"task [install] ok", "ansible"},
        {"Previewing update (dev)", "pulumi"},
        {"Updating (prod)", "pulumi"},
        {"pulumi:pulumi:Stack shop-dev", "pulumi"},
        {"aws CloudFormation describe-stacks", "cloudformation"},
        {"Create_In_Progress", "cloudformation"},
        {"UPDATE_ROLLBACK_COMPLETE", "cloudformation"},
        {"$ helm upgrade shop ./chart", "helm"},
        {"LAST DEPLOYED: Tue Mar  5 10:12:44 2024", "helm"},
        {"Release \"shop\" has been upgraded.", "helm"},
        {"release  \"shop\"", ""},           // two blanks: not the keyword
        {"HELM \xc4\xb0NSTALL shop", ""},     // a dotted capital I is no ASCII letter
        {"terraform is great; plan ahead", ""},
        {"play [ but split\nacross", "ansible"},
    };
    const PluginList plugins = keyword_plugins();
    for (const Case& c : cases) {
        for (const auto& plugin : plugins) {
            const auto [matched, confidence] = plugin->can_handle(make_slice(c.text));
            EXPECT_EQ(matched, plugin->name() == c.claimed_by) << plugin->name() << ": " << c.text;
            EXPECT_EQ(confidence, 0.9f) << plugin->name() << ": " << c.text;
        }
    }
}

TEST(KeywordToolPlugins, EqualClaimsGoToTheLowestPriorityValue) {
    const PluginDispatcher dispatcher(keyword_plugins(), true);
    const std::string text = "PLAY RECAP\nhelm install x\nPlan: 1 to add, 0 to change, 0 to destroy.\nupdating (dev)\n";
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
    // The recap swallows the last line; its error comes back after the compacted text.
    const std::string run = "PLAY RECAP ******\nweb1   :   ok=2    changed=1    failed=0\nERROR! lost the connection to web1\n";
    EXPECT_EQ(compress_to_text(AnsiblePlugin(), run),
              "PLAY RECAP ******\nRECAP: web1 ok=2 changed=1 failed=0\nERROR! lost the connection to web1\n");
    // Here the appended line would make the result longer than the input: the input stays,
    // escapes included.
    const std::string short_run = "PLAY RECAP\x1b[0m\nh : ok=1\nerror\n";
    EXPECT_EQ(compress_to_text(AnsiblePlugin(), short_run), short_run);
}

TEST(KeywordToolPlugins, DecompressExpandsTheReferencesTheCompactorsWrote) {
    DictionaryManager manager;
    TestContext context(&manager);
    const std::string plan =
        "$ terraform plan\n  # aws_instance.web will be created\n  # module.net.aws_subnet.private will be destroyed\n"
        "Plan: 1 to add, 0 to change, 1 to destroy.\n";
    const TerraformPlugin plugin;
    const std::string compacted = joined_text(plugin.compress(make_slice(plan), context.ctx));
    EXPECT_EQ(compacted, "$ terraform plan\nPLAN: +1 ~0 -1\nA $P1\nD $P2\n");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(plugin.decompress(compacted, dictionary),
              "$ terraform plan\nPLAN: +1 ~0 -1\nA aws_instance.web\nD module.net.aws_subnet.private\n");
    EXPECT_EQ(plugin.decompress("left as it is: $P9 $x1", dictionary), "left as it is: $P9 $x1");
    // A reference that letters, digits or "_" continue is another word to the reader of
    // references: the input's own "$P1_old" never turns into the entry of "$P1".
    EXPECT_EQ(plugin.decompress("$P1_old $P1x $P1\xc2\xb2 $P1. ($P1)", dictionary),
              "$P1_old $P1x $P1\xc2\xb2 aws_instance.web. (aws_instance.web)");
}

}  // namespace
}  // namespace brevora
