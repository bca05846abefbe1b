#pragma once
// The "ansible" plugin: a playbook run becomes its first line, its error lines, one line per task
// listing the hosts per result status ("TASK [install] changed:web1[nginx,git] ok:web2"), and one
// "RECAP: " line; a YAML syntax failure becomes "ERROR! YAML syntax: <message> @file:line:column".

#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kAnsiblePluginName = "ansible";
inline constexpr std::uint8_t kAnsiblePluginPriority = 91;

// Claims texts holding two kinds of ansible-playbook's own lines, exact case: an
// "ansible-playbook" command line, a play's banner "PLAY [name] ***", a task's banner followed by
// a host's result, the recap's banner (with a host's counters after it, two kinds at once), a
// host's result ("ok: [web1]") or an "ERROR! " line. One line claims nothing. Compacts them with
// compact_ansible.
class AnsiblePlugin final : public KeywordToolPlugin {
public:
    AnsiblePlugin();
    std::type_index type_id() const override;
};

// The compacted form of a playbook run: banners, host results and recap lines go into the task
// and recap lines at the end, every other line stays as written; a text in which nothing is
// recognised comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string compact_ansible(std::string_view text, std::span<const std::uint32_t> feeds = {});

// The host labels of one status group, in arrival order: plain hosts joined by ",", then one
// "host[item,item]" group per host with loop items, hosts in ascending byte order.
std::string compact_ansible_hosts(const std::vector<std::string>& labels);

// The loop item a result tail names ("(item=nginx)" gives "nginx"), or nothing.
std::optional<std::string> compact_ansible_loop_item(std::string_view tail);

}  // namespace brevora
