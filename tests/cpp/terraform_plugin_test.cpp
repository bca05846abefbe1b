#include "plugins/terraform_plugin/terraform_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::read_fixture;

TEST(CompactTerraform, WithoutDictionary) {
    const std::vector<CompactCase> cases = {
        {"letters in input order",
         "$ terraform plan\n"
         "  # aws_instance.web will be created\n"
         "  # aws_instance.db will be created\n"
         "  # aws_security_group.sg will be updated in-place\n"
         "  # data.aws_ami.ubuntu will be read during apply\n"
         "Plan: 2 to add, 1 to change, 0 to destroy.\n",
         "$ terraform plan\nPLAN: +2 ~1 -0\nA aws_instance.web\nA aws_instance.db\nM aws_security_group.sg\n"
         "* data.aws_ami.ubuntu"},
        {"a forced replacement is no header; a requested one is R",
         "terraform plan\n  # aws_db.main must be replaced\n  # aws_cache.c will be replaced, as requested\n"
         "  # aws_x.y will be destroyed\n",
         "terraform plan\nR aws_cache.c\nD aws_x.y"},
        {"created is tested before destroyed", "terraform plan\n# a.b will be created after being destroyed\n",
         "terraform plan\nA a.b"},
        {"changed is M, an unknown action *", "terraform plan\n# a.b will be changed\n# a.c will be kept\n",
         "terraform plan\nM a.b\n* a.c"},
        {"index keys with quotes and brackets", "terraform plan\n  # module.net.aws_subnet.private[\"b\"] will be created\n",
         "terraform plan\nA module.net.aws_subnet.private[\"b\"]"},
        {"known after apply counted once per line, never a record",
         "terraform plan\n  + id = (known after apply) (known after apply)\n  + arn = (known after apply)\n",
         "terraform plan\ncomputed: 2 attrs"},
        {"the last plan line wins",
         "terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy.\nPlan: 3 to add, 2 to change, 1 to destroy.\n",
         "terraform plan\nPLAN: +3 ~2 -1"},
        {"an import count before the add count is no plan line",
         "terraform plan\nPlan: 1 to import, 0 to add, 0 to change, 0 to destroy.\n",
         "terraform plan\nPlan: 1 to import, 0 to add, 0 to change, 0 to destroy.\n"},
        {"errors among the records, a first error line once",
         "Error: Invalid provider configuration\n  # a.b will be created\n│ Error: boom\n",
         "Error: Invalid provider configuration\nA a.b\n│ Error: boom"},
        {"no changes after the command", "$ terraform plan\n\nNo changes. Your infrastructure matches.\n",
         "$ terraform plan\nST:[CLEAN]"},
        {"no changes as the first line", "NO CHANGES. Infrastructure is up-to-date.\n",
         "NO CHANGES. Infrastructure is up-to-date.\nST:[CLEAN]"},
        {"import", "$ terraform import aws_s3_bucket.b logs\nImport successful!\n",
         "$ terraform import aws_s3_bucket.b logs\nIMPORT: successful"},
        {"workspace", "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n  default\n* dev  \n",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n  default\nWS: * dev"},
        {"workspace without a starred line", "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n",
         "$ terraform workspace select dev\nSwitched to workspace \"dev\".\n"},
        {"version banner", "$ terraform version\nTerraform v1.7.4\non linux_amd64\n",
         "$ terraform version\nTerraform v1.7.4\non linux_amd64"},
        {"nothing of interest", "$ terraform fmt\nmain.tf\n", "$ terraform fmt\nmain.tf\n"},
        {"empty", "", ""},
        {"CRLF lines", "terraform plan\r\n  # a.b will be created\r\n", "terraform plan\nA a.b"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_terraform(c.text, nullptr), c.expected) << c.name;
}

TEST(CompactTerraform, LongAddressesBecomeReferencesOncePerCompression) {
    DictionaryManager manager;
    const std::string text =
        "terraform plan\n  # aws_instance.web will be created\n  # aws_x.y will be created\n"
        "  # module.a[\"x/y\"] will be created\n  # aws_instance.web will be destroyed\n";
    EXPECT_EQ(compact_terraform(text, &manager),
              "terraform plan\nA $P1\nA aws_x.y\nA $P2/y\"]\nD $P1");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths.at("$P1"), "aws_instance.web");
    EXPECT_EQ(dictionary.paths.at("$P2"), "module.a[\"x");
}

TEST(CompactTerraform, PlanFixture) {
    DictionaryManager manager;
    const std::string plan = read_fixture("terraform/plan_create_update_destroy_replace.txt");
    EXPECT_EQ(compress_to_text(TerraformPlugin(), plan, &manager),
              "$ terraform plan -replace=aws_elasticache_cluster.cache\nPLAN: +3 ~1 -3\nM $P1\nD $P2\nR $P3\nA $P4\n"
              "computed: 4 attrs\n");
    const std::string apply = read_fixture("terraform/apply_error.txt");
    EXPECT_EQ(compact_terraform(apply, nullptr),
              "$ terraform apply -auto-approve\n│ Error: creating EC2 Instance: InvalidAMIID.NotFound: The image id "
              "'[ami-0123456789abcdef0]' does not exist");
}

TEST(CompactTerraform, LongAndBrokenInputs) {
    // A 1 MB line that starts like a header and also holds the plan and apply words.
    const std::string address(1'000'000, 'a');
    EXPECT_EQ(compact_terraform("terraform plan\n# " + address + " will be created Plan: (known after apply)\n", nullptr),
              "terraform plan\nA " + address);
    // Invalid UTF-8 matches no class of the patterns: such a header line is not read.
    const std::string invalid = "terraform plan\n# a.\xff will be created\n# b.c will be \xfe\xff created\n";
    EXPECT_EQ(compact_terraform(invalid, nullptr), invalid);
}

}  // namespace
}  // namespace brevora
