#pragma once
// The five plugins of the keyword-detected tools (terraform, ansible, pulumi, cloudformation,
// helm), built in the order of their priorities, for tests that ask all of them at once.

#include <memory>

#include "core/plugin_dispatcher/plugin.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"

namespace brevora::testing_support {

inline PluginList keyword_plugins() {
    PluginList plugins;
    plugins.push_back(std::make_unique<TerraformPlugin>());
    plugins.push_back(std::make_unique<AnsiblePlugin>());
    plugins.push_back(std::make_unique<PulumiPlugin>());
    plugins.push_back(std::make_unique<CloudformationPlugin>());
    plugins.push_back(std::make_unique<HelmPlugin>());
    return plugins;
}

}  // namespace brevora::testing_support
