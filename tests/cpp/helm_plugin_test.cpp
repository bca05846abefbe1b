/*
 * Checks how compact_helm condenses the output of helm commands. The fields of a release report
 * are gathered into one status line, its objects into a sorted RES line, and its notes and tables
 * are dropped; lines that stay come first, the gathered lines after them. Output without a report
 * gets a shorter fallback or comes back as it was. Much of the testing concerns where a report
 * ends, since the same slice may hold output of other programs, which has to survive. Most cases
 * call the function directly on a short text and compare the whole result.
 */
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

// The first line, the command, is copied ahead of the status line. A RES line appears only when
// objects were found: the install report gives none, the upgrade report three.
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
    // Results that were rewritten have no final line feed, while a text in which nothing was found
    // comes back with its own, which is why some expected strings end in one. The first line is
    // copied even when it is itself a field, so a text that opens with NAME: x shows that field
    // twice. The group-qualified deployment.apps/web row is dropped with its table but adds
    // nothing to RES. A report needs more than single fields: NAME and STATUS without LAST
    // DEPLOYED gather nothing, and the text keeps even its wide spacing.
    const std::vector<CompactCase> cases = {
        {"helm's failure among the fields, in input order",
         "helm upgrade x\nNAME: x\nLAST DEPLOYED: today\nError: UPGRADE FAILED: timed out\nSTATUS: failed\n",
         "helm upgrade x\nNAME: x | LAST DEPLOYED: today | Error: UPGRADE FAILED: timed out | STATUS: failed"},
        {"objects once each, sorted, from the report's tables",
         "$ helm status x\nNAME: x\nLAST DEPLOYED: today\nSTATUS: deployed\nRESOURCES:\nservice/web  ClusterIP\n"
         "deployment/web 1/1\nsecret/tls x\nconfigmap/cfg 1\ndeployment/web 1/1\n",
         "$ helm status x\nNAME: x | LAST DEPLOYED: today | STATUS: deployed\n"
         "RES: configmap/cfg,deployment/web,secret/tls,service/web"},
        {"objects outside a report's tables stay",
         "helm status x\nservice/web  ClusterIP\ndeployment/web 1/1\n", "helm status x\nservice/web  ClusterIP\ndeployment/web 1/1\n"},
        {"group-qualified kinds and lower-case fields match no prefix",
         "helm status x\nNAME: x\nLAST DEPLOYED: today\nSTATUS: deployed\nRESOURCES:\ndeployment.apps/web   1/1   5m\n"
         "name: x\n",
         "helm status x\nname: x\nNAME: x | LAST DEPLOYED: today | STATUS: deployed"},
        {"test run fields, in the report",
         "helm test x\nNAME: x\nLAST DEPLOYED: today\nSTATUS: deployed\nTEST SUITE:     x-test\nLast Started:   Tue\n"
         "Last Completed: Tue\nPhase:          Succeeded\n",
         "helm test x\nNAME: x | LAST DEPLOYED: today | STATUS: deployed | TEST SUITE: x-test | Last Started: Tue | "
         "Last Completed: Tue | Phase: Succeeded"},
        {"fields without a report stay", "helm test x\nLast Started:   Tue\nPhase:          Succeeded\nNAME: x\nSTATUS: ok\n",
         "helm test x\nLast Started:   Tue\nPhase:          Succeeded\nNAME: x\nSTATUS: ok\n"},
        {"a text that opens with a report", "NAME: x\nLAST DEPLOYED: today\nSTATUS: deployed\n",
         "NAME: x\nNAME: x | LAST DEPLOYED: today | STATUS: deployed"},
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
    // The fallbacks count lines: two repositories that report an update give repos=2, two
    // Downloading lines give downloads=2. An update without any such line still gives repos=0 and
    // is not passed through.
    for (const CompactCase& c : cases) EXPECT_EQ(compact_helm(c.text), c.expected) << c.name;
}

// A report's notes and tables go only where the report opens the slice, behind helm's own lines
// at most, and then only up to a blank line or a command line; an "Error: " line that is not
// helm's stays in its place.
TEST(CompactHelm, NotesGoOnlyBehindHelmsOwnLines) {
    // The report ends inside its notes, with no blank line after them, so each case decides by the
    // text it appends what closes the notes.
    const std::string report = "NAME: shop\nLAST DEPLOYED: today\nSTATUS: deployed\nNOTES:\nvisit the shop\n";
    // The status line is the same wherever the report stands: even amid other output, where the
    // notes stay, the fields are still taken out of their places and put at the end.
    const std::string fields = "NAME: shop | LAST DEPLOYED: today | STATUS: deployed";
    // In the first case the news line goes because a report follows it, the notes go up to the
    // blank line, and after stays. In the case with two upgrades the news about shop goes for the
    // same reason, but the news about cache has no report behind it and stays, since nothing else
    // would tell of that upgrade. An error joins the status line when it comes right after helm's
    // command; behind the blank line that ends the notes it belongs to another program and stays.
    const std::vector<CompactCase> cases = {
        {"behind helm's command and news",
         "$ helm upgrade shop ./chart\nRelease \"shop\" has been upgraded. Happy Helming!\n" + report + "\nafter\n",
         "$ helm upgrade shop ./chart\nafter\n" + fields},
        {"a command line ends the notes", "$ helm install shop ./chart\n" + report + "$ du -sh /srv\n4.0K\t/srv\n",
         "$ helm install shop ./chart\n$ du -sh /srv\n4.0K\t/srv\n" + fields},
        {"amid other output: the notes and what follows them stay",
         "deploying\n" + report + "4.0K\t/srv/a\n8.0K\t/srv\n",
         "deploying\nNOTES:\nvisit the shop\n4.0K\t/srv/a\n8.0K\t/srv\n" + fields},
        {"the host's own error line keeps its place",
         "$ helm install shop ./chart\n" + report + "\nbackup\nError: disk full\ndone\n",
         "$ helm install shop ./chart\nbackup\nError: disk full\ndone\n" + fields},
        {"a line of the notes that names a failure keeps its place, as written",
         "$ helm install shop ./chart\n" + report + "2. If the rollout  failed, run: kubectl logs deploy/shop\nthanks\n",
         "$ helm install shop ./chart\n2. If the rollout  failed, run: kubectl logs deploy/shop\n" + fields},
        {"news of a release that no report follows stays",
         "$ helm uninstall legacy\nrelease \"legacy\" uninstalled\n$ helm upgrade shop ./chart\n"
         "Release \"shop\" has been upgraded. Happy Helming!\n" + report +
             "$ helm upgrade cache ./cache\nRelease \"cache\" has been upgraded. Happy Helming!\n",
         "$ helm uninstall legacy\nrelease \"legacy\" uninstalled\n$ helm upgrade shop ./chart\n"
         "$ helm upgrade cache ./cache\nRelease \"cache\" has been upgraded. Happy Helming!\n" + fields},
        {"helm's error right after its command joins the status",
         "$ helm install shop ./chart\nError: release: not found\n" + report + "\ndone\n",
         "$ helm install shop ./chart\ndone\nError: release: not found | " + fields},
    };
    // The cases compare whole texts, so the order counts too: kept lines in their input order,
    // then the status line.
    for (const CompactCase& c : cases) EXPECT_EQ(compact_helm(c.text), c.expected) << c.name;
}

// The object tables go line by line in the forms helm prints them; the first line of another form
// ends them and stays, with every line after it.
TEST(CompactHelm, TablesEndAtALineOfAnotherForm) {
    // Opens with the report itself, with no command before it, so the NAME line is both the copied
    // first line and the first field of the status line in the results below.
    const std::string report = "NAME: shop\nLAST DEPLOYED: today\nSTATUS: failed\nRESOURCES:\n";
    const std::string fields = "NAME: shop | LAST DEPLOYED: today | STATUS: failed";
    // Two tables in the forms that are accepted: a heading after ==>, a header in capitals, then
    // rows. The configmap row names its kind and goes into RES; the pod row has a bare name, so it
    // is dropped without a trace there.
    const std::string tables = "==> v1/ConfigMap\nNAME          DATA   AGE\nconfigmap/shop-config   1      50m\n"
                               "==> v1/Pod(related)\nNAME                        READY   STATUS    RESTARTS   AGE\n"
                               "shop-web-7d4b9c8f6d-x2k9p   1/1     Running   0          5m\n";
    // The Date line resembles a row, a word followed by several blanks, yet it must end the
    // tables. What follows stays even if it has the form of a row, such as shop-db-0. When the
    // Date line comes right after the heading, both tables behind it stay and no RES line is made,
    // because the configmap row is no longer read as part of the report. A bare name needs more
    // than one blank after it, while deployment/web 1/1 with a single blank is accepted in the
    // cases further up.
    const std::vector<CompactCase> cases = {
        {"helm's tables go whole", report + tables, "NAME: shop\n" + fields + "\nRES: configmap/shop-config"},
        {"a git log's date line after the tables stays, and what follows it",
         report + tables + "Date:   Tue Apr 9 14:22:00 2024 +0000\nshop-db-0   1/1   Running   0   5m\n",
         "NAME: shop\nDate:   Tue Apr 9 14:22:00 2024 +0000\nshop-db-0   1/1   Running   0   5m\n" + fields +
             "\nRES: configmap/shop-config"},
        {"a host line right after the heading",
         report + "Date:   Tue Apr 9 14:22:00 2024 +0000\n" + tables,
         "NAME: shop\nDate:   Tue Apr 9 14:22:00 2024 +0000\n" + tables + fields},
        {"one blank after the name", report + "web 1/1\n", "NAME: shop\nweb 1/1\n" + fields},
        {"a capital in the name", report + "Web   1/1\n", "NAME: shop\nWeb   1/1\n" + fields},
        {"a heading with a blank", report + "==> see below\n", "NAME: shop\n==> see below\n" + fields},
        {"a header of other words", report + "NAME   Ready\n", "NAME: shop\nNAME   Ready\n" + fields},
    };
    // A line that ends the tables is kept together with the lines after it, but the RESOURCES
    // heading before it is gone in either case.
    for (const CompactCase& c : cases) EXPECT_EQ(compact_helm(c.text), c.expected) << c.name;
}

TEST(CompactHelm, ASingleVersionLineComesBackWhole) {
    // The line holds both a version and the word release but no report, and there is no second
    // line to condense, so the final line feed must survive as well.
    const std::string text = "version.BuildInfo{Version:\"v3.14.2\"} release \"x\"\n";
    EXPECT_EQ(compact_helm(text), text);
    // The same text through the plugin, so that the step around compact_helm is held to returning
    // it unchanged too.
    EXPECT_EQ(compress_to_text(HelmPlugin(), text), text);
}

TEST(CompactHelm, LongAndBrokenInputs) {
    // A name of a million bytes must reach the RES line uncut, so no length limit may apply to
    // object names.
    const std::string name(1'000'000, 'w');
    const std::string report = "helm status\nNAME: x\nLAST DEPLOYED: today\nSTATUS: deployed\nRESOURCES:\n";
    EXPECT_EQ(compact_helm(report + "deployment/" + name + " 1/1\n"),
              "helm status\nNAME: x | LAST DEPLOYED: today | STATUS: deployed\nRES: deployment/" + name);
    // Bytes that are not valid UTF-8 stand in a field value, in the status and at the end of an
    // object name, where \xc3 is a lead byte without its continuation. They must be copied as they
    // are, and the blank after \xc3 must still end the name.
    const std::string invalid = "helm status\nNAME: x\nLAST DEPLOYED: \xff\nSTATUS: \xff\xfe\nRESOURCES:\ndeployment/\xc3 x\n";
    EXPECT_EQ(compact_helm(invalid), "helm status\nNAME: x | LAST DEPLOYED: \xff | STATUS: \xff\xfe\nRES: deployment/\xc3");
}

}  // namespace
}  // namespace brevora
