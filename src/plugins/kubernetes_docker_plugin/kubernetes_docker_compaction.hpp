#pragma once
// Compaction of container and cluster tool output: JSON log lines reduced to their message, then
// "namespace/pod" names and container ids replaced by dictionary references. Nothing else changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/utils/regex.hpp"

namespace brevora {

class DictionaryManager;

// Which steps run.
struct ContainerCompaction {
    bool extract_json_messages = true;
    bool intern_pods = true;
    bool intern_container_ids = true;
};

// The text after the enabled steps. JSON log lines become their messages: a one-line text the
// message of its object (whatever stands around it, line end included); a text that is one object
// over several lines its message; otherwise each line that opens with "{" its message, its line
// end kept, when at least half of those lines name a container runtime's member
// (holds_container_log_member); a line whose object names an error word that its message does
// not (message_drops_error) stays whole. Then pod references and container ids become references; without a manager, names
// and ids stay as they are. `feeds`, when not empty, holds the offsets of all line feeds of `text`
// (a slice's line table).
std::string compact_container_output(std::string_view text, const ContainerCompaction& steps,
                                     DictionaryManager* manager, std::span<const std::uint32_t> feeds = {});

// Whether the text holds, as a JSON key, a member that a container runtime or a cluster's log
// shipper writes into a log line ("log", "stream", "kubernetes", "container_name", "pod", "docker").
bool holds_container_log_member(std::string_view text);

// The first non-empty string among the keys "message", "log", "content" and "msg" of a JSON
// object text, unescaped; nothing when the text does not parse or no key qualifies.
std::optional<std::string> json_log_message(std::string_view object);

// The first "namespace/pod" reference at or after `start` whose pod name ends the name (no word
// character, "-" or reference character follows): captures "ns" and "pod". False when none.
bool find_pod_reference(std::string_view text, std::size_t start, Captures& caps);

// Where a pod reference starts, where its "/" stands and where it ends.
struct PodReference {
    std::size_t start = 0;
    std::size_t slash = 0;
    std::size_t end = 0;
};

// Calls visit for each reference that find_pod_reference finds in the text, left to right, each
// search resuming at the end of the last, until visit returns true; whether it did. No reference
// spans a line feed, and each holds a "/" and the generated suffix of a pod name, so only the
// lines that hold the suffix are searched, and those of ASCII bytes are read without the pattern.
bool for_each_pod_reference(std::string_view text, const std::function<bool(const PodReference&)>& visit);

// Whether the text holds a pod reference.
bool holds_pod_reference(std::string_view text);

// "ns/pod" of a pod reference (its "/" at `slash`) with the namespace as a "$PK" reference (5 bytes
// or more) and the pod name as a "$P" reference; unchanged without a manager.
std::string intern_namespace_pod(std::string_view reference, std::size_t slash, DictionaryManager* manager);

// The container id as a "$P" reference (the same one wherever it recurs); unchanged without a
// manager, or when `following`, the text after the id, would continue the reference.
std::string intern_container_id(std::string_view id, std::string_view following, DictionaryManager* manager);

// The container-id pattern: 12 to 64 lower-case hexadecimal digits standing as a word.
const Regex& container_id_pattern();

// Whether the container-id pattern matches anywhere in the text; read by hand unless an id stands
// beside a character outside ASCII.
bool holds_container_id(std::string_view text);

// Whether the text holds a run of 12 lower-case hexadecimal digits, which every container id does.
bool has_hex_run(std::string_view text) noexcept;

// Where the first run of 12 lower-case hexadecimal digits at or after `from` begins (not always the
// start of the whole run that holds it); npos when there is none.
std::size_t find_lower_hex_run(std::string_view text, std::size_t from) noexcept;

// Whether the text holds a "/" and the generated suffix of a pod name ("-" and 5 to 10 lower-case
// letters or digits, "-" and 5 more), which every pod reference does.
bool may_hold_pod_reference(std::string_view text) noexcept;

// Where the first generated suffix of a pod name at or after `from` begins (its first "-"), as
// may_hold_pod_reference looks for it; npos when there is none.
std::size_t find_pod_name_suffix(std::string_view text, std::size_t from) noexcept;

}  // namespace brevora
