#include "plugins/helm_plugin/helm_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::read_fixture;

TEST(CompactHelm, InstallReportBecomesOneStatusLine) {
    EXPECT_EQ(compact_helm(read_fixture("helm/install.txt")),
              "$ helm install shop ./charts/shop --namespace shop --wait\n"
              "NAME: shop | LAST DEPLOYED: Tue Mar 5 10:12:44 2024 | NAMESPACE: shop | STATUS: deployed | "
              "REVISION: 1 | TEST SUITE: None");
    EXPECT_EQ(compact_helm(read_fixture("helm/upgrade_resources.txt")),
              "$ helm upgrade shop ./charts/shop --namespace shop --install --wait\n"
              "NAME: shop | LAST DEPLOYED: Tue Mar 5 11:02:09 2024 | NAMESPACE: shop | STATUS: deployed | "
              "REVISION: 5 | TEST SUITE: None\nRES: configmap/shop-config,deployment/shop-web,secret/shop-tls");
}

TEST(CompactHelm, Cases) {
    const std::vector<CompactCase> cases = {
        {"an error among the fields, in input order",
         "helm upgrade x\nNAME: x\nError: UPGRADE FAILED: timed out\nSTATUS: failed\n",
         "helm upgrade x\nNAME: x | Error: UPGRADE FAILED: timed out | STATUS: failed"},
        {"objects once each, sorted",
         "helm status x\nservice/web  ClusterIP\ndeployment/web 1/1\nsecret/tls x\nconfigmap/cfg 1\ndeployment/web 1/1\n",
         "helm status x\nRES: configmap/cfg,deployment/web,secret/tls,service/web"},
        {"group-qualified kinds and lower-case fields match no prefix",
         "helm status x\ndeployment.apps/web created\nname: x\n", "helm status x\ndeployment.apps/web created\nname: x\n"},
        {"test run fields", "helm test x\nLast Started:   Tue\nLast Completed: Tue\nPhase:          Succeeded\n",
         "helm test x\nLast Started: Tue | Last Completed: Tue | Phase: Succeeded"},
        {"a text that opens with a field", "NAME: x\nSTATUS: deployed\n", "NAME: x\nNAME: x | STATUS: deployed"},
        // Only helm's "Error: " lines join the status: the rollback's news, which names a
        // rollback, gives the fallback line.
        {"rollback", "$ helm rollback x 3\nRollback was a success! Happy Helming!\n", "$ helm rollback x 3\nROLLBACK: success"},
        {"repository update",
         "$ helm repo update\n...Successfully got an update from the \"a\" chart repository\n"
         "...Successfully got an update from the \"b\" chart repository\nUpdate Complete. Happy Helming!\n",
         "$ helm repo update\nREPO_UPDATE: repos=2"},
        {"repository update without repositories", "$ helm repo update\nUpdate Complete.\n",
         "$ helm repo update\nREPO_UPDATE: repos=0"},
        {"dependency build",
         "$ helm dependency build\nSaving 2 charts\nDownloading redis from repo x\nDownloading pg from repo y\n",
         "$ helm dependency build\nDEPS: downloads=2"},
        {"saving without charts falls through", "$ helm package\nsaving  release\nVersion:  3.14.2\n",
         "$ helm package\nsaving  release\nVersion: 3.14.2"},
        {"uninstall", "$ helm uninstall x\nrelease \"x\"  uninstalled\n", "$ helm uninstall x\nrelease \"x\" uninstalled"},
        {"uninstall in another case only", "$ helm uninstall x\nUNINSTALLED\n", "$ helm uninstall x\nUNINSTALLED\n"},
        {"nothing of interest", "$ helm lint\n1 chart(s) linted\n", "$ helm lint\n1 chart(s) linted\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_helm(c.text), c.expected) << c.name;
}

TEST(CompactHelm, ASingleVersionLineComesBackWhole) {
    const std::string text = "version.BuildInfo{Version:\"v3.14.2\"} release \"x\"\n";
    EXPECT_EQ(compact_helm(text), text);
    EXPECT_EQ(compress_to_text(HelmPlugin(), text), text);
}

TEST(CompactHelm, LongAndBrokenInputs) {
    const std::string name(1'000'000, 'w');
    EXPECT_EQ(compact_helm("helm status\ndeployment/" + name + " 1/1\n"), "helm status\nRES: deployment/" + name);
    const std::string invalid = "helm status\nSTATUS: \xff\xfe\ndeployment/\xc3 x\n";
    EXPECT_EQ(compact_helm(invalid), "helm status\nSTATUS: \xff\xfe\nRES: deployment/\xc3");
}

}  // namespace
}  // namespace brevora
