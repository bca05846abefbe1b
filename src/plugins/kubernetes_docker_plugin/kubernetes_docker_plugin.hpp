#pragma once
// The "kubernetes_docker" plugin: recognises container and cluster tool output (docker ps tables,
// docker build and BuildKit logs, compose, kubectl rollout/apply/diff, JSON container log lines) by
// a score of signs, and compresses it as kubernetes_docker_compaction.hpp describes.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kKubernetesDockerPluginName = "kubernetes_docker";
inline constexpr std::uint8_t kKubernetesDockerPluginPriority = 130;

class KubernetesDockerPlugin final : public Plugin {
public:
    // The compaction steps; the registered plugin keeps these values.
    bool intern_pods = true;
    bool intern_container_ids = true;
    bool extract_json_messages = true;

    std::type_index type_id() const override;
    std::string_view name() const override { return kKubernetesDockerPluginName; }
    std::uint8_t priority() const override { return kKubernetesDockerPluginPriority; }
    // The score of the signs found, capped at 1.0; matched above 0.3 (a lone container id is not
    // enough): pod reference 0.5, container id 0.3, docker ps header 0.5, build step 0.5, build
    // marker 0.5, kubectl marker 0.5, a text opening a JSON object with "message" or "logGroup" 0.6.
    // A pod reference or a resource marker inside a path ("valgrind/vgpreload_memcheck-amd64-linux.so",
    // "src/service/price.py") is no sign.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    std::pair<bool, float> can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const override;
    // The "/" of a pod reference, the keys of a container's JSON log, and its keywords in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // One Text token: the compacted text (no length guard). Never fails.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Lower-case hexadecimal ids become "[ID]", then IPv4-like addresses "[IP]".
    std::string normalize(std::string_view text) const override;
};

// Whether the text holds, in any ASCII letter case, a marker of a docker build, buildx or compose
// run or of a BuildKit log.
bool has_docker_build_marker(std::string_view text);

// Whether the text holds, in any ASCII letter case, a marker of kubectl output: its commands on a
// command line behind a shell prompt ("$ kubectl apply -f k8s/"), its rollout waits and errors
// where their lines begin, and resource names such as "deployment.apps/" where a word begins, not
// inside a path or an ARN.
bool has_kubectl_marker(std::string_view text);

}  // namespace brevora
