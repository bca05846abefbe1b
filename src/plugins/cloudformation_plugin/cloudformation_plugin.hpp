#pragma once
// The "cloudformation" plugin: stack events become the command line, "EVENTS: STATUS=n ...", at
// most 80 event lines and at most 8 further failure lines not shown yet.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kCloudformationPluginName = "cloudformation";
inline constexpr std::uint8_t kCloudformationPluginPriority = 93;

// Claims texts holding two kinds of CloudFormation's own lines, exact case: a stack event (a
// status such as CREATE_IN_PROGRESS or UPDATE_ROLLBACK_COMPLETE and a resource type such as
// AWS::S3::Bucket on one line), an "aws cloudformation" command line, the title row of its tables
// ("|  DescribeStackEvents  |"); or three stack events or more that make half the text's
// non-blank lines. One line claims nothing; an ARN or a status word alone neither. Compacts them
// with compact_cloudformation.
class CloudformationPlugin final : public KeywordToolPlugin {
public:
    CloudformationPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a stack-event listing: an event is a line holding a stack status as
// CloudFormation writes it (counted in "EVENTS: "); the first 80 events have their blank runs
// collapsed in their places, the failed ones beyond them follow at the end (at most 8); table rules
// go; every other line stays as written. A text without events or tables comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string compact_cloudformation(std::string_view text, std::span<const std::uint32_t> feeds = {});

}  // namespace brevora
