#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::read_fixture;

TEST(CompactCloudformation, Cases) {
    const std::vector<CompactCase> cases = {
        {"statuses counted in byte order",
         "$ aws cloudformation describe-stack-events\nCREATE_IN_PROGRESS  Bucket\nCREATE_COMPLETE   Bucket\n"
         "CREATE_IN_PROGRESS  Stack\n",
         "$ aws cloudformation describe-stack-events\nEVENTS: CREATE_COMPLETE=1 CREATE_IN_PROGRESS=2\n"
         "CREATE_IN_PROGRESS Bucket\nCREATE_COMPLETE Bucket\nCREATE_IN_PROGRESS Stack"},
        {"a lower-case status counts upper-cased", "cfn events\ncreate_complete Bucket\n",
         "cfn events\nEVENTS: CREATE_COMPLETE=1\ncreate_complete Bucket"},
        {"a failed event shown among the events is not repeated",
         "cfn events\nUPDATE_ROLLBACK_IN_PROGRESS  Stack  reason\nUPDATE_FAILED  Task  bad image\n",
         "cfn events\nEVENTS: UPDATE_FAILED=1 UPDATE_ROLLBACK_IN_PROGRESS=1\nUPDATE_ROLLBACK_IN_PROGRESS Stack reason\n"
         "UPDATE_FAILED Task bad image"},
        {"plain lines are events; error lines only failures, as they stand",
         "cfn deploy\nWaiting for   changeset\nError:  stack   is busy\n",
         "cfn deploy\nWaiting for changeset\nError:  stack   is busy"},
        {"a resource name with an underscore is a status", "cfn events\nmy_bucket  created\n",
         "cfn events\nEVENTS: MY_BUCKET=1\nmy_bucket created"},
        {"rules of bars and dashes go, a rule with plus signs stays",
         "cfn events\n|----|\n------\n+----+\n|  CREATE_COMPLETE  |  S  |\n",
         "cfn events\nEVENTS: CREATE_COMPLETE=1\n+----+\n| CREATE_COMPLETE | S |"},
        {"an indented command line is an event too", "  aws cloudformation list\nStackName  shop\n",
         "aws cloudformation list\naws cloudformation list\nStackName shop"},
        {"only a command line and rules: both again", "aws cloudformation x\n|---|\n",
         "aws cloudformation x\naws cloudformation x\n|---|"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_cloudformation(c.text), c.expected) << c.name;
}

TEST(CompactCloudformation, OnlyCommandAndRulesGivesTheInputBack) {
    const std::string text = "aws cloudformation x\n|---|\n";
    EXPECT_EQ(compress_to_text(CloudformationPlugin(), text), text);
}

TEST(CompactCloudformation, EightyEventsAndEightFailuresAtMost) {
    std::string text = "aws cloudformation describe-stack-events\n";
    for (int i = 0; i < 100; ++i) text += fmt::format("CREATE_COMPLETE  Resource{}\n", i);
    for (int i = 0; i < 10; ++i) text += fmt::format("CREATE_FAILED  Broken{}\n", i);
    const std::string out = compact_cloudformation(text);
    std::string expected = "aws cloudformation describe-stack-events\nEVENTS: CREATE_COMPLETE=100 CREATE_FAILED=10\n";
    for (int i = 0; i < 80; ++i) expected += fmt::format("CREATE_COMPLETE Resource{}\n", i);
    for (int i = 0; i < 8; ++i) expected += fmt::format("CREATE_FAILED Broken{}\n", i);
    expected.pop_back();
    EXPECT_EQ(out, expected);
}

TEST(CompactCloudformation, Fixtures) {
    EXPECT_EQ(compact_cloudformation(read_fixture("cloudformation/stack_events_table.txt")),
              "$ aws cloudformation describe-stack-events --stack-name cache --max-items 6 --query "
              "\"StackEvents[].[ResourceStatus,LogicalResourceId,ResourceType]\" --output table\n"
              "EVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n"
              "| DescribeStackEvents |\n"
              "+-------------------------------+------------------+-------------------------+\n"
              "| CREATE_COMPLETE | cache | AWS::CloudFormation::Stack |\n"
              "| CREATE_COMPLETE | CacheCluster | AWS::ElastiCache::CacheCluster |\n"
              "| CREATE_IN_PROGRESS | CacheCluster | AWS::ElastiCache::CacheCluster |\n"
              "| CREATE_COMPLETE | CacheSubnets | AWS::ElastiCache::SubnetGroup |\n"
              "| CREATE_IN_PROGRESS | CacheSubnets | AWS::ElastiCache::SubnetGroup |\n"
              "| CREATE_IN_PROGRESS | cache | AWS::CloudFormation::Stack |\n"
              "+-------------------------------+------------------+-------------------------+");
}

TEST(CompactCloudformation, LongAndBrokenInputs) {
    // A 1 MB status line, a 1 MB line of underscores without a blank after them, invalid UTF-8.
    const std::string reason(1'000'000, 'r');
    const std::string underscores = std::string(1'000'000, '_') + "x";
    EXPECT_EQ(compact_cloudformation("cfn\nUPDATE_FAILED  " + reason + "\n" + underscores + "\n"),
              "cfn\nEVENTS: UPDATE_FAILED=1\nUPDATE_FAILED " + reason + "\n" + underscores);
    EXPECT_EQ(compact_cloudformation("cfn\nA_B \xff\n\xfe\xfe\n"), "cfn\nA_B \xff\n\xfe\xfe");
}

}  // namespace
}  // namespace brevora
