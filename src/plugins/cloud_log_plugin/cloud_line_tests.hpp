#pragma once
// Small tests on cloud log lines and tokens, and the provider word of a record inferred from its
// text or from a table's column names. Byte comparisons; lower-casing is ASCII only.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

// Whether the trimmed line is an echoed cloud log command ("aws ... logs ...", "gcloud logging",
// "az monitor", "aliyun ...", "oci logging", "tccli cls", "hcloud lts", "wrangler tail"), any case.
bool is_cloud_command_line(std::string_view line);

// Whether a message is itself a log line: it holds a level word ("INFO:", "ERROR", "WARN" ...),
// "Traceback", "Exception", " at ", a request verb, "SELECT " or a connection phrase.
bool looks_like_inner_log(std::string_view message);

// Whether a token names a log group, stream or resource: it holds "/" or a provider's marker
// ("projects/", "subscriptions/", "Microsoft.", "ecs", "app", "ocid1." ...).
bool looks_like_cloud_source(std::string_view token);

// The provider word of a text from its substrings, groups tried in a fixed order ("huawei",
// "tencent", "cloudflare", "oci", "aws", "gcp", "azure", "aliyun"); "cloud" when none is found.
std::string_view infer_provider(std::string_view text);

// The provider word named by a table's column names ("__time__" for "aliyun", "TimeGenerated"
// for "azure", "@message" for "aws" ...), compared whole and ignoring ASCII case; none when no
// column names one.
std::optional<std::string_view> infer_provider_from_headers(std::span<const std::string> headers);

}  // namespace brevora
