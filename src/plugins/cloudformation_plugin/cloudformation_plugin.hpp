#pragma once
// The "cloudformation" plugin: stack events become the command line, "EVENTS: STATUS=n ...", at
// most 80 event lines and at most 8 further failure lines not shown yet.

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kCloudformationPluginName = "cloudformation";
inline constexpr std::uint8_t kCloudformationPluginPriority = 93;

// Claims texts with a line that only CloudFormation's tools print, exact case: a stack event (a
// status such as CREATE_IN_PROGRESS or UPDATE_ROLLBACK_COMPLETE and a resource type such as
// AWS::S3::Bucket on one line), an "aws cloudformation" command line (behind a shell prompt too),
// or the title row of its tables ("|  DescribeStackEvents  |"); compacts them with
// compact_cloudformation. An ARN or a status word alone claims nothing.
class CloudformationPlugin final : public KeywordToolPlugin {
public:
    CloudformationPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a stack-event listing: the status of an event is the first word with an
// underscore that blanks follow (counted upper-cased); events and failures have their blank runs
// collapsed, error lines without a status are kept as they stand. A text whose walk yields nothing
// gives its first 80 non-empty lines collapsed.
std::string compact_cloudformation(std::string_view text);

}  // namespace brevora
