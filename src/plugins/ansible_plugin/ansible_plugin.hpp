#pragma once
// The "ansible" plugin: a playbook run becomes its first line, its error lines, one line per task
// listing the hosts per result status ("TASK [install] changed:web1[nginx,git] ok:web2"), and one
// "RECAP: " line; a YAML syntax failure becomes "ERROR! YAML syntax: <message> @file:line:column".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kAnsiblePluginName = "ansible";
inline constexpr std::uint8_t kAnsiblePluginPriority = 91;

// Claims texts with a line that only ansible-playbook prints, at the line's start (behind white
// space), exact case: a banner "PLAY [name] ***", "TASK [name] ***" or "PLAY RECAP ***" (at least
// three "*" to the line's end), or an "ansible-playbook" command line (behind a shell prompt too);
// compacts them with compact_ansible.
class AnsiblePlugin final : public KeywordToolPlugin {
public:
    AnsiblePlugin();
    std::type_index type_id() const override;
};

// The compacted form of a playbook run; a text in which nothing is recognised comes back unchanged.
std::string compact_ansible(std::string_view text);

// The host labels of one status group, in arrival order: plain hosts joined by ",", then one
// "host[item,item]" group per host with loop items, hosts in ascending byte order.
std::string compact_ansible_hosts(const std::vector<std::string>& labels);

// The loop item a result tail names ("(item=nginx)" gives "nginx"), or nothing.
std::optional<std::string> compact_ansible_loop_item(std::string_view tail);

}  // namespace brevora
