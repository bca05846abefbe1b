/*
 * Pins the exact text that compact_pulumi makes of pulumi's terminal output: an OPS count line
 * followed by an A, M or D line for each operation, with the lines of other programs left in
 * place. Most cases call the function with a null manager, so types and names appear in full; one
 * passes a DictionaryManager and then reads the references back through export_dictionary. The
 * fixture goes through PulumiPlugin and compress_to_text instead. Results are compared whole, so a
 * change in order, spacing or the final newline fails a case.
 */
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"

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

TEST(CompactPulumi, WithoutDictionary) {
    // Where something was recognised, the rewritten text has no final newline; where nothing was,
    // the input itself comes back with its last newline, which is how the cases tell the two
    // apart. The OPS block ends each result that has one, after the lines that are kept, so an
    // error printed below the operations moves above them. Steps are merged by operation and
    // resource: "creating (0s)" and "created (2s)" for the same bucket give +1 and a single A
    // line, not +2.
    const std::vector<CompactCase> cases = {
        {"operations in input order after their summary",
         "$ pulumi preview\n + aws:s3/bucket:Bucket logs create\n + aws:s3/bucket:Bucket assets create\n"
         " ~ aws:ec2/instance:Instance web update [diff: ~tags]\n",
         "$ pulumi preview\nOPS: +2 ~1 -0\nA aws:s3/bucket:Bucket logs\nA aws:s3/bucket:Bucket assets\n"
         "M aws:ec2/instance:Instance web"},
        {"deletions only", "pulumi destroy\n-   aws:iam/role:Role legacy delete\n",
         "pulumi destroy\nOPS: +0 ~0 -1\nD aws:iam/role:Role legacy"},
        {"an error after the operations comes before the summary",
         "pulumi up\n + random:index/randomPet:RandomPet pet create\nerror: update failed\n",
         "pulumi up\nerror: update failed\nOPS: +1 ~0 -0\nA random:index/randomPet:RandomPet pet"},
        {"a failed operation is also kept as an error line",
         "pulumi up\n ~  aws:ec2/instance:Instance web updating failed (2s) error: 1 error occurred:\n",
         "pulumi up\n~  aws:ec2/instance:Instance web updating failed (2s) error: 1 error occurred:\nOPS: +0 ~1 -0\n"
         "M aws:ec2/instance:Instance web"},
        {"a type without a colon is no operation, and lines that are not pulumi's stay",
         "pulumi up\n    + 3 to create\n    - 1 failed\n", "pulumi up\n    + 3 to create\n    - 1 failed\n"},
        {"a URL is no type, and a line without pulumi's step word no operation",
         "$ pulumi up\n- https://docs.example.com/setup describes the setup\n+ aws:s3/bucket:Bucket logs was renamed\n"
         "~ a:b c update\n",
         "$ pulumi up\n- https://docs.example.com/setup describes the setup\n+ aws:s3/bucket:Bucket logs was renamed\n"
         "~ a:b c update\n"},
        {"a delegated step and a replacement are pulumi's",
         "$ pulumi up\n +- aws:ec2/instance:Instance web replace\n ~  random:index/randomPet:RandomPet pet updated (1s)\n",
         "$ pulumi up\n +- aws:ec2/instance:Instance web replace\nOPS: +0 ~1 -0\nM random:index/randomPet:RandomPet pet"},
        {"the resources header's counts go where the operations stand for them",
         "pulumi up\n + a:b:C x create\nResources:\n    + 3 to create\n    +-1 to replace\n    5 changes. 2 unchanged\n"
         "    5   unchanged\n",
         "pulumi up\nResources:\nOPS: +1 ~0 -0\nA a:b:C x"},
        {"without operations the run's own counts stay",
         "$ pulumi up --yes\nUpdating (dev)\n\nResources:\n    4 unchanged\n\nDuration: 3s\n",
         "$ pulumi up --yes\nResources:\n    4 unchanged"},
        {"under the resources header only its counts go, up to the first other line",
         "pulumi up\n + a:b:C x create\nResources:\n    + 3 to create\n    ncalls  tottime  percall\n"
         "        1    0.000    0.000\n    + 1 to create\n",
         "pulumi up\nResources:\n    ncalls  tottime  percall\n        1    0.000    0.000\n    + 1 to create\n"
         "OPS: +1 ~0 -0\nA a:b:C x"},
        {"the steps of an update count each resource once",
         "$ pulumi up\n +  aws:s3:BucketV2 assets creating (0s)\n +  aws:s3:BucketV2 assets created (2s)\n"
         " ~  aws:lambda:Function resize updating (0s) [diff: ~code]\n ~  aws:lambda:Function resize updated (4s)\n"
         " -  aws:sqs:Queue legacy deleting (0s)\n -  aws:sqs:Queue legacy deleted (1s)\n",
         "$ pulumi up\nOPS: +1 ~1 -1\nA aws:s3:BucketV2 assets\nM aws:lambda:Function resize\nD aws:sqs:Queue legacy"},
        {"the tree a terminal draws",
         "$ pulumi up\n +   pulumi:pulumi:Stack        shop-dev  created (12s)\n"
         " +   \u251c\u2500 aws:s3:BucketV2        assets    created (2s)\n"
         " +   \u2502  \u2514\u2500 aws:s3:BucketPolicy  policy    created (1s)\n"
         " -   \u2514\u2500 aws:sqs:Queue          legacy    deleted (1s)\n",
         "$ pulumi up\nOPS: +3 ~0 -1\nA pulumi:pulumi:Stack shop-dev\nA aws:s3:BucketV2 assets\n"
         "A aws:s3:BucketPolicy policy\nD aws:sqs:Queue legacy"},
        {"diagnostics: only the headings of their resources go",
         "pulumi up\nDiagnostics:\n  aws:ec2:Instance (web):\n    error: boom\n    see the log\n",
         "pulumi up\n    error: boom\n    see the log"},
        {"a diagnostics heading without a resource's heading stays",
         "pulumi up\nDiagnostics:\n    rows   read\n    error: boom\n", "pulumi up\nDiagnostics:\n    rows   read\n    error: boom\n"},
        {"resources line collapsed", "pulumi up\n  Resources:    4 unchanged  \n", "pulumi up\nResources: 4 unchanged"},
        {"the first unchanged count, in its place", "$ pulumi up\n    7  unchanged\n    2 unchanged\n",
         "$ pulumi up\n7 unchanged\n    2 unchanged"},
        {"unchanged only in another case", "$ pulumi up\nUNCHANGED\n", "$ pulumi up\nUNCHANGED\n"},
        {"stack outputs counted below their heading only",
         "$ pulumi stack output\nCurrent stack outputs (2):\n    OUTPUT  VALUE\n    url : http://x\nzone : eu\n",
         "$ pulumi stack output\nOUTPUTS: 1\n    OUTPUT  VALUE\nzone : eu"},
        {"stack outputs without any", "$ pulumi stack output\nCurrent stack outputs (0):\n",
         "$ pulumi stack output\nOUTPUTS: 0"},
        {"plugin installation", "$ pulumi plugin install\n[resource plugin aws-6.0.0] installing\nSuccessfully installed plugin  aws  6.0.0\n",
         "$ pulumi plugin install\n[resource plugin aws-6.0.0] installing\nSuccessfully installed plugin aws 6.0.0"},
        {"version", "$ pulumi version\nv3.108.1\n", "$ pulumi version\nv3.108.1"},
        {"nothing of interest", "$ pulumi whoami\nacme\n", "$ pulumi whoami\nacme\n"},
    };
    // The null manager keeps references out of this table, so the expected texts depend on the
    // line rules alone.
    for (const CompactCase& c : cases) EXPECT_EQ(compact_pulumi(c.text, nullptr), c.expected) << c.name;
}

TEST(CompactPulumi, ResourceTextsBecomeReferencesWhereTheyQualify) {
    DictionaryManager manager;
    // The Deployment is both created and updated, so it counts under each operation: two creates
    // with x:y:Z, two updates with the Stack, one delete. A text with a slash offers the part
    // before its first slash for a reference, one without a slash offers the whole of type and
    // name. "kubernetes:apps" and "pulumi:pulumi:Stack shop-dev" qualify; the short "aws:s3" and
    // "x:y:Z z" stay written out.
    const std::string text =
        "pulumi up\n + kubernetes:apps/v1:Deployment web create\n ~ pulumi:pulumi:Stack shop-dev update\n"
        " - aws:s3/bucket:Bucket logs delete\n ~ kubernetes:apps/v1:Deployment web update\n + x:y:Z z create\n";
    // References are numbered in the order of first use, and the second Deployment line reuses $P1
    // instead of taking a new number.
    EXPECT_EQ(compact_pulumi(text, &manager),
              "pulumi up\nOPS: +2 ~2 -1\nA $P1/v1:Deployment web\nM $P2\nD aws:s3/bucket:Bucket logs\n"
              "M $P1/v1:Deployment web\nA x:y:Z z");
    // The export has to follow the call above, as compact_pulumi fills the manager while it
    // writes. $P1 holds no slash: "kubernetes:apps" plus the "/v1:Deployment web" left in the line
    // gives back the original text.
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths.at("$P1"), "kubernetes:apps");
    EXPECT_EQ(dictionary.paths.at("$P2"), "pulumi:pulumi:Stack shop-dev");
}

TEST(CompactPulumi, Fixtures) {
    // No manager is passed, so "pulumi:pulumi:Stack shop-dev" stays in full, although the test
    // above shows that it qualifies for a reference. The text that comes through the plugin ends
    // in a newline, unlike the rewritten results of the direct calls.
    EXPECT_EQ(compress_to_text(PulumiPlugin(), read_fixture("pulumi/preview.txt")),
              "$ pulumi preview --stack dev\nResources:\nOPS: +3 ~1 -1\nA pulumi:pulumi:Stack shop-dev\n"
              "A aws:s3/bucket:Bucket logs\nA aws:s3/bucket:Bucket assets\nM aws:ec2/instance:Instance web\n"
              "D aws:iam/role:Role legacy-role\n");
}

TEST(CompactPulumi, LongAndBrokenInputs) {
    // A resource name of a million bytes must come back whole: an operation line loses its step
    // word and spare blanks, but its name is never cut to a length.
    const std::string name(1'000'000, 'n');
    EXPECT_EQ(compact_pulumi("pulumi up\n+ a:b:C " + name + " create\n", nullptr), "pulumi up\nOPS: +1 ~0 -0\nA a:b:C " + name);
    // The bytes 0xff and a lone 0xc3 are not valid UTF-8. Neither line is taken for an operation,
    // and the text must return byte for byte, without an exception or a replacement character.
    const std::string invalid = "pulumi up\n+ a:\xff b create\n~ \xc3 x\n";
    EXPECT_EQ(compact_pulumi(invalid, nullptr), invalid);
}

}  // namespace
}  // namespace brevora
