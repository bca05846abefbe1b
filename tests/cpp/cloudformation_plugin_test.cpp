#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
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
         "$ aws cloudformation describe-stack-events\nCREATE_IN_PROGRESS  AWS::S3::Bucket  Bucket\n"
         "CREATE_COMPLETE   AWS::S3::Bucket  Bucket\nCREATE_IN_PROGRESS  AWS::CloudFormation::Stack  Stack\n",
         "$ aws cloudformation describe-stack-events\nEVENTS: CREATE_COMPLETE=1 CREATE_IN_PROGRESS=2\n"
         "CREATE_IN_PROGRESS AWS::S3::Bucket Bucket\nCREATE_COMPLETE AWS::S3::Bucket Bucket\n"
         "CREATE_IN_PROGRESS AWS::CloudFormation::Stack Stack"},
        {"a status in lower case is none of CloudFormation's", "cfn events\ncreate_complete AWS::S3::Bucket  Bucket\n",
         "cfn events\ncreate_complete AWS::S3::Bucket  Bucket\n"},
        {"a status without a resource type, outside a table, is no event",
         "cfn events\nStack shop is in   UPDATE_ROLLBACK_COMPLETE state\n",
         "cfn events\nStack shop is in   UPDATE_ROLLBACK_COMPLETE state\n"},
        {"a failed event shown among the events is not repeated",
         "cfn events\nUPDATE_ROLLBACK_IN_PROGRESS  AWS::ECS::Service  Stack  reason\n"
         "UPDATE_FAILED  AWS::ECS::TaskDefinition  Task  bad image\n",
         "cfn events\nEVENTS: UPDATE_FAILED=1 UPDATE_ROLLBACK_IN_PROGRESS=1\n"
         "UPDATE_ROLLBACK_IN_PROGRESS AWS::ECS::Service Stack reason\nUPDATE_FAILED AWS::ECS::TaskDefinition Task bad image"},
        {"lines without an event stay as written, in their places",
         "cfn deploy\nWaiting for   changeset\nCREATE_FAILED    AWS::S3::Bucket      Bucket\nError:  stack   is busy\n",
         "cfn deploy\nEVENTS: CREATE_FAILED=1\nWaiting for   changeset\nCREATE_FAILED AWS::S3::Bucket Bucket\n"
         "Error:  stack   is busy"},
        {"nothing of CloudFormation's: the text as it is", "cfn deploy\nWaiting for   changeset\n",
         "cfn deploy\nWaiting for   changeset\n"},
        {"a resource name with an underscore is no status", "cfn events\nmy_bucket  created\n",
         "cfn events\nmy_bucket  created\n"},
        {"the rules of a table that closes go, its title and events are collapsed",
         "cfn events\n------\n|  DescribeStackEvents  |\n+----+-----+\n|  CREATE_COMPLETE  |  S  |\n+----+-----+\n",
         "cfn events\nEVENTS: CREATE_COMPLETE=1\n| DescribeStackEvents |\n| CREATE_COMPLETE | S |"},
        {"rules outside the command's table stay",
         "cfn events\n|----|\n------\n+----+\n---\n  |\n|  CREATE_COMPLETE  |  AWS::S3::Bucket  |\n",
         "cfn events\nEVENTS: CREATE_COMPLETE=1\n|----|\n------\n+----+\n---\n  |\n| CREATE_COMPLETE | AWS::S3::Bucket |"},
        {"a table cut at the slice's end is its own",
         "cfn events\n------\n|  DescribeStackEvents  |\n+----+-----+\n|  CREATE_COMPLETE  |  S  |\n",
         "cfn events\nEVENTS: CREATE_COMPLETE=1\n| DescribeStackEvents |\n| CREATE_COMPLETE | S |"},
        {"a table that another line breaks off keeps its rules",
         "cfn events\n------\n|  DescribeStackEvents  |\n+----+-----+\n|  CREATE_COMPLETE  |  S  |\nthe host\n",
         "cfn events\n------\n|  DescribeStackEvents  |\n+----+-----+\n|  CREATE_COMPLETE  |  S  |\nthe host\n"},
        {"an indented command line stays as written", "  aws cloudformation list\nCREATE_COMPLETE    AWS::S3::Bucket    S\n",
         "  aws cloudformation list\nEVENTS: CREATE_COMPLETE=1\nCREATE_COMPLETE AWS::S3::Bucket S"},
        {"only a command line and rules: the text as it is", "aws cloudformation x\n|---|\n",
         "aws cloudformation x\n|---|\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_cloudformation(c.text), c.expected) << c.name;
}

TEST(CompactCloudformation, OnlyCommandAndRulesGivesTheInputBack) {
    const std::string text = "aws cloudformation x\n|---|\n";
    EXPECT_EQ(compress_to_text(CloudformationPlugin(), text), text);
}

TEST(CompactCloudformation, EightyEventsAndEightFailuresAtMost) {
    std::string text = "aws cloudformation describe-stack-events\n";
    for (int i = 0; i < 100; ++i) text += fmt::format("CREATE_COMPLETE  AWS::S3::Bucket  Resource{}\n", i);
    for (int i = 0; i < 10; ++i) text += fmt::format("CREATE_FAILED  AWS::S3::Bucket  Broken{}\n", i);
    const std::string out = compact_cloudformation(text);
    std::string expected = "aws cloudformation describe-stack-events\nEVENTS: CREATE_COMPLETE=100 CREATE_FAILED=10\n";
    for (int i = 0; i < 80; ++i) expected += fmt::format("CREATE_COMPLETE AWS::S3::Bucket Resource{}\n", i);
    for (int i = 0; i < 8; ++i) expected += fmt::format("CREATE_FAILED AWS::S3::Bucket Broken{}\n", i);
    expected.pop_back();
    EXPECT_EQ(out, expected);
}

TEST(CompactCloudformation, Fixtures) {
    EXPECT_EQ(compact_cloudformation(read_fixture("cloudformation/stack_events_table.txt")),
              "$ aws cloudformation describe-stack-events --stack-name cache --max-items 6 --query "
              "\"StackEvents[].[ResourceStatus,LogicalResourceId,ResourceType]\" --output table\n"
              "EVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n"
              "| DescribeStackEvents |\n"
              "| CREATE_COMPLETE | cache | AWS::CloudFormation::Stack |\n"
              "| CREATE_COMPLETE | CacheCluster | AWS::ElastiCache::CacheCluster |\n"
              "| CREATE_IN_PROGRESS | CacheCluster | AWS::ElastiCache::CacheCluster |\n"
              "| CREATE_COMPLETE | CacheSubnets | AWS::ElastiCache::SubnetGroup |\n"
              "| CREATE_IN_PROGRESS | CacheSubnets | AWS::ElastiCache::SubnetGroup |\n"
              "| CREATE_IN_PROGRESS | cache | AWS::CloudFormation::Stack |");
}

// Lines made of "-", "|" and "+" in other tools' output (psql's table rules, a TAP report's
// "---", a git graph's bars) are no rules of CloudFormation's tables: after one of its tables, each
// stays as written.
TEST(CompactCloudformation, OtherToolsRulesStay) {
    const std::string table = read_fixture("cloudformation/stack_events_table.txt");
    for (const char* host : {"foreign/psql_missing_type.txt", "routing/psql_session.txt", "foreign/node_test_tap.txt",
                             "foreign/git_log_graph.txt"}) {
        const std::string host_text = read_fixture(host);
        const std::string out = compact_cloudformation(table + host_text);
        EXPECT_TRUE(out.starts_with(
            "$ aws cloudformation describe-stack-events --stack-name cache --max-items 6 --query "
            "\"StackEvents[].[ResourceStatus,LogicalResourceId,ResourceType]\" --output table\n"
            "EVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n| DescribeStackEvents |\n"))
            << host;
        const std::vector<std::string_view> kept = split_lines(out);
        for (const std::string_view line : split_lines(host_text)) {
            if (trim(line).empty()) continue;
            EXPECT_NE(std::find(kept.begin(), kept.end(), line), kept.end()) << host << ": " << line;
        }
    }
}

TEST(CompactCloudformation, LongAndBrokenInputs) {
    // A 1 MB status line, a 1 MB line of underscores without a blank after them, invalid UTF-8.
    const std::string reason(1'000'000, 'r');
    const std::string underscores = std::string(1'000'000, '_') + "x";
    EXPECT_EQ(compact_cloudformation("cfn\nUPDATE_FAILED  AWS::S3::Bucket  " + reason + "\n" + underscores + "\n"),
              "cfn\nEVENTS: UPDATE_FAILED=1\nUPDATE_FAILED AWS::S3::Bucket " + reason + "\n" + underscores);
    EXPECT_EQ(compact_cloudformation("cfn\nA_B \xff\n\xfe\xfe\n"), "cfn\nA_B \xff\n\xfe\xfe\n");
}

}  // namespace
}  // namespace brevora
