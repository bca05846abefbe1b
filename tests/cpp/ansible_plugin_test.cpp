/*
 * Compares the text that Ansible run logs are compacted to with expected strings, for short runs
 * written out in the tests and for recorded ones. In these expectations the lines kept as written
 * come first, in input order, followed by a line per task with its hosts grouped by status, and
 * last the recap joined on one line. The tests call compact_ansible directly, except where a host
 * or loop-item helper is checked alone or a run passes through the plugin with compress_to_text.
 * They share no state, so their order does not matter.
 */
#include "plugins/ansible_plugin/ansible_plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::read_fixture;

// Shows the layout on one small run. The fatal line and its "...ignoring" stay as written and move
// above the task lines, so web2's failure is not repeated as a status of the install task. The two
// item lines of web1 merge into web1[nginx,git].
TEST(CompactAnsible, TheWebPlaybookExample) {
    const std::string run =
        "PLAY [web] ****\n"
        "TASK [Gathering Facts] ****\n"
        "ok: [web1]\n"
        "ok: [web2]\n"
        "TASK [install] ****\n"
        "changed: [web1] => (item=nginx)\n"
        "changed: [web1] => (item=git)\n"
        "ok: [web2] => (item=nginx)\n"
        "fatal: [web2]: FAILED! => {\"changed\": false}\n"
        "...ignoring\n"
        "PLAY RECAP ****\n"
        "web1   : ok=2    changed=1    failed=0\n"
        "web2   : ok=1    changed=0    failed=1\n";
    // The direct call returns rewritten text without a final line feed, although the run ends with
    // one. A text that comes back unchanged keeps its own, as the "nothing recognised" row below
    // expects.
    EXPECT_EQ(compact_ansible(run),
              "PLAY [web] ****\n"
              "fatal: [web2]: FAILED! => {\"changed\": false}\n"
              "...ignoring\n"
              "TASK [Gathering Facts] ok:web1,web2\n"
              "TASK [install] changed:web1[nginx,git] ok:web2[nginx]\n"
              "RECAP: web1 ok=2 changed=1 failed=0 | web2 ok=1 changed=0 failed=1");
}

// The row on byte order packs several rules together. Statuses sort by name, plain hosts keep
// their order of arrival, and item groups follow sorted by host: z's item 1 comes before a's item
// 2 in the run, yet the line reads b,a[2],z[1,3]. Details keep input order instead of status
// order, so "down" from the unreachable host precedes the failed item's "{}".
TEST(CompactAnsible, Cases) {
    // The first line of a text is kept whatever it is: "PLAY RECAP ***" stays in the row where it
    // opens the text and still works there as a banner, while in later positions it disappears. A
    // tail after "=>" becomes a detail by status or by content: {"rc": 0} of an ok host is
    // dropped, {"rc": 2} of a failed one is kept, and a msg field is reduced to msg=value with its
    // blanks collapsed.
    const std::vector<CompactCase> cases = {
        {"nothing recognised", "PLAY [x] ***\nwaiting\n", "PLAY [x] ***\nwaiting\n"},
        {"results before the first task are no task's: they stay",
         "PLAY [x] ***\nok: [h0]\nTASK [t] ***\nok: [h1]\n", "PLAY [x] ***\nok: [h0]\nTASK [t] ok:h1"},
        {"a repeated task name gives one line, at the first place",
         "PLAY [p] ***\nTASK [a] ***\nok: [h1]\nTASK [b] ***\nok: [h1]\nTASK [a] ***\nchanged: [h2]\n",
         "PLAY [p] ***\nTASK [a] changed:h2 ok:h1\nTASK [b] ok:h1"},
        {"handlers", "PLAY [p] ***\nRUNNING HANDLER [restart nginx] ***\nchanged: [h1]\n",
         "PLAY [p] ***\nTASK [HANDLER restart nginx] changed:h1"},
        {"a task name ends at its first bracket", "PLAY [p] ***\nTASK [copy [a] files] ***\nok: [h1]\n",
         "PLAY [p] ***\nTASK [copy [a] ok:h1"},
        {"a header without results gives no line", "PLAY [p] ***\nTASK [quiet] ***\nTASK [t] ***\nok: [h]\n",
         "PLAY [p] ***\nTASK [t] ok:h"},
        {"a task's name without its banner's stars is no banner",
         "PLAY [p] ***\nTASK [t]\nok: [h]\n", "PLAY [p] ***\nTASK [t]\nok: [h]\n"},
        {"lines that are not ansible's stay as written, in their places",
         "PLAY [p] ***\nTASK [t] ***\nfatal: [h1]: FAILED! => {}\n  more   detail\nok: [h2]\n\ncontext line\nTASK [u] ***\nafter\n",
         "PLAY [p] ***\nfatal: [h1]: FAILED! => {}\n  more   detail\ncontext line\nafter\nTASK [t] ok:h2"},
        {"an item before the arrow, as a failed item has it, and the tail after it",
         "PLAY [p] ***\nTASK [t] ***\nfailed: [h1] (item=x) => {\"msg\": \"boom\"}\n",
         "PLAY [p] ***\nTASK [t] failed:h1[x] detail:msg=boom"},
        {"an empty item before the arrow names no item",
         "PLAY [p] ***\nTASK [t] ***\nfailed: [h1] (item=) => {\"rc\": 1}\n", "PLAY [p] ***\nTASK [t] failed:h1 detail:{\"rc\": 1}"},
        {"a msg field whatever the status",
         "PLAY [p] ***\nTASK [t] ***\nok: [h1] => {\"msg\":   \"all   good\"}\n", "PLAY [p] ***\nTASK [t] ok:h1 detail:msg=all good"},
        {"failed and unreachable tails are details",
         "PLAY [p] ***\nTASK [t] ***\nfailed: [h1] => {\"rc\": 2}\nunreachable: [h2] => ssh   refused\n",
         "PLAY [p] ***\nTASK [t] failed:h1 unreachable:h2 detail:{\"rc\": 2}; ssh refused"},
        {"other tails only when they name a problem",
         "PLAY [p] ***\nTASK [t] ***\nok: [h1] => {\"rc\": 0}\nchanged: [h2] => {\"StdErr\": \"x\"}\n",
         "PLAY [p] ***\nTASK [t] changed:h2 ok:h1 detail:{\"StdErr\": \"x\"}"},
        {"statuses in byte order, plain hosts first, item groups by host",
         "PLAY [p] ***\nTASK [t] ***\nunreachable: [u] => down\nskipping: [s]\nok: [z] => (item=1)\nok: [b]\n"
         "ok: [a] => (item=2)\nok: [z] => (item=3)\nfailed: [f] (item=4) => {}\nchanged: [c]\n",
         "PLAY [p] ***\nTASK [t] changed:c failed:f[4] ok:b,a[2],z[1,3] skipping:s unreachable:u detail:down; {}"},
        {"a delegated host", "PLAY [p] ***\nTASK [t] ***\nchanged: [web1 -> localhost]\n",
         "PLAY [p] ***\nTASK [t] changed:web1 -> localhost"},
        // A failure names its host in ansible's words only: "failed: [host]" with "=>" after it.
        {"a bracket after failed that is no host stays",
         "PLAY [p] ***\nTASK [probe] ***\nok: [h]\nfailed: [Errno 111] Connection refused\nfailed: [h]\n",
         "PLAY [p] ***\nfailed: [Errno 111] Connection refused\nfailed: [h]\nTASK [probe] ok:h"},
        {"the recap's rows are those right under its banner, in ansible's form",
         "PLAY [p] ***\nTASK [t] ***\nok: [h]\nPLAY RECAP ***\nh : ok=1 changed=0 failed=0\n"
         "REPORT : 7007 steps\nx : ok=1\n",
         "PLAY [p] ***\nREPORT : 7007 steps\nx : ok=1\nTASK [t] ok:h\nRECAP: h ok=1 changed=0 failed=0"},
        {"a row in another form ends the recap",
         "PLAY RECAP ***\nh : ok=1 failed=0\nserver : up\ng : ok=2\n",
         "PLAY RECAP ***\nserver : up\ng : ok=2\nRECAP: h ok=1 failed=0"},
        {"after the recap, results are no task's; a later task's are",
         "PLAY [p] ***\nTASK [t] ***\nok: [h]\nPLAY RECAP ***\nh : ok=1\nok: [h]\nTASK [late] ***\nok: [h]\nfatal error\n",
         "PLAY [p] ***\nok: [h]\nfatal error\nTASK [t] ok:h\nTASK [late] ok:h\nRECAP: h ok=1"},
        {"a first line that is an error line shows once", "ERROR! no inventory\nTASK [t] ***\nok: [h]\n",
         "ERROR! no inventory\nTASK [t] ok:h"},
        {"an arrow with nothing after it", "PLAY [p] ***\nTASK [t] ***\nfailed: [h] =>\n", "PLAY [p] ***\nTASK [t] failed:h"},
        {"CRLF lines", "PLAY [x] ***\r\nTASK [t] ***\r\nok: [h] => (item=a)\r\n", "PLAY [x] ***\nTASK [t] ok:h[a]"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_ansible(c.text), c.expected) << c.name;
}

// A YAML syntax report shrinks to one line with the message and, when a position was found,
// "@file:line:column", as in broken.yml:5:16. That line goes after the kept lines and before the
// task lines, so results printed ahead of the error are not lost.
TEST(CompactAnsible, SyntaxErrors) {
    // The third row guards against taking the words "ERROR! Syntax Error" inside a result's JSON
    // for a report: h2 and h3 must still get their task line. In the last row no caret line closes
    // the report, so there is no telling where it ends. The summary line is added, but the
    // report's lines stay too, and with them the host output that follows.
    const std::vector<CompactCase> cases = {
        {"message and position", read_fixture("ansible/syntax_error_legacy_format.txt"),
         "$ ansible-playbook -i inventory.ini broken.yml\nERROR! YAML syntax: did not find expected '-' indicator "
         "@/tmp/brevora-ansible/broken.yml:5:16"},
        {"anywhere in the text, without a message or a position; the results before it have their records",
         "PLAY [x] ***\nTASK [t] ***\nok: [h]\nfailed: [g] => {\"msg\": \"disk full\"}\nPLAY RECAP ***\nh : ok=1 failed=0\n"
         "ERROR! Syntax Error while loading YAML.\n\nThe error appears here\nThe offending line, ^ here\n",
         "PLAY [x] ***\nERROR! YAML syntax: unknown syntax problem\nTASK [t] failed:g ok:h detail:msg=disk full\n"
         "RECAP: h ok=1 failed=0"},
        {"the words inside a result's line: the results keep their records",
         "$ ansible-playbook site.yml\nTASK [include] ***\nfatal: [h1]: FAILED! => {\"reason\": \"ERROR! Syntax Error\"}\n"
         "ok: [h2]\nfailed: [h3] => {\"msg\": \"bad\"}\n",
         "$ ansible-playbook site.yml\nfatal: [h1]: FAILED! => {\"reason\": \"ERROR! Syntax Error\"}\n"
         "TASK [include] failed:h3 ok:h2 detail:msg=bad"},
        {"later error headers are skipped too",
         "ERROR! Syntax Error\nERROR! again\n  found   a tab  \n   ^ here\n", "ERROR! Syntax Error\nERROR! YAML syntax: found a tab"},
        {"a report without its mark under the offending line keeps its lines",
         "ERROR! Syntax Error while loading YAML.\n  found a tab\nthe host goes on\n",
         "ERROR! Syntax Error while loading YAML.\nERROR! YAML syntax: found a tab\n  found a tab\nthe host goes on"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_ansible(c.text), c.expected) << c.name;
}

// In the second call the plain hosts come first and duplicates are not removed, giving "a,a".
// Bracketed entries of one host merge with their items in order of arrival, so b[2] and b[1] give
// b[2,1]. A name that does not end with its bracket, such as odd[x]y, counts as a plain host.
TEST(CompactAnsible, HostsAndLoopItems) {
    EXPECT_EQ(compact_ansible_hosts({}), "");
    EXPECT_EQ(compact_ansible_hosts({"b[2]", "a", "b[1]", "a", "c[x]"}), "a,a,b[2,1],c[x]");
    EXPECT_EQ(compact_ansible_hosts({"odd[x]y"}), "odd[x]y");
    EXPECT_EQ(compact_ansible_loop_item("  (item=  nginx   1.2 )  => {}"), std::optional<std::string>("nginx 1.2"));
    // Without an item the result is nullopt and not an empty string, whether the text has no
    // "(item=" form or has one with nothing in it. This fits the row above where "(item=)" gives
    // failed:h1 and not failed:h1[].
    EXPECT_EQ(compact_ansible_loop_item("{\"item\": 1}"), std::nullopt);
    EXPECT_EQ(compact_ansible_loop_item("(item=)"), std::nullopt);
}

TEST(CompactAnsible, RealRuns) {
    // Through the plugin the text does end with a line feed. Under "install packages" web2 stands
    // twice, once plain and once with its items, because grouping merges bracketed entries only.
    EXPECT_EQ(compress_to_text(AnsiblePlugin(), read_fixture("ansible/run_ok_changed_ignored.txt")),
              "$ ansible-playbook -i inventory.ini site.yml\n"
              "fatal: [web2]: FAILED! => {\"changed\": true, \"cmd\": [\"/bin/false\"], \"delta\": \"0:00:00.004661\", "
              "\"end\": \"2026-12-12 08:39:10.946091\", \"msg\": \"non-zero return code\", \"rc\": 1, \"start\": "
              "\"2026-12-12 08:39:10.941430\", \"stderr\": \"\", \"stderr_lines\": [], \"stdout\": \"\", "
              "\"stdout_lines\": []}\n"
              "...ignoring\n"
              "TASK [check the release] ok:web2,web1\n"
              "TASK [write the marker file] changed:web1,web2\n"
              "TASK [install packages] changed:web1[nginx,git] skipping:web2,web2[nginx,git]\n"
              "TASK [probe the cache] skipping:web1\n"
              "TASK [HANDLER announce] changed:web2,web1\n"
              "RECAP: web1 ok=4 changed=3 unreachable=0 failed=0 skipped=1 rescued=0 ignored=0 | "
              "web2 ok=4 changed=3 unreachable=0 failed=0 skipped=1 rescued=0 ignored=1\n");
    // ansible-core 2.14 words a YAML failure without "ERROR! Syntax Error": the walk keeps the
    // error and every line after it as written, without the blank lines.
    const std::string syntax = read_fixture("ansible/syntax_error.txt");
    const std::string out = compact_ansible(syntax);
    // The start and the end are compared separately, which catches a loss at either side without
    // fixing the middle of the message.
    EXPECT_TRUE(out.starts_with("$ ansible-playbook -i inventory.ini broken.yml\nERROR! We were unable to read"));
    EXPECT_TRUE(out.ends_with("\n      apt: name=nginx\n               ^ here\nThere appears to be both 'k=v' shorthand "
                              "syntax and YAML in this task. Only one syntax may be used."));
    EXPECT_FALSE(contains(out, "\n\n"));
}

TEST(CompactAnsible, LongAndBrokenInputs) {
    // 1 MB lines against the lazy headers and the host result and recap patterns.
    const std::string big(1'000'000, 'x');
    // The run of x's stands in five places: a task header and a failed host whose brackets never
    // close, an ok tail, and two recap rows. The tail becomes a detail because it ends in "error",
    // and it is expected in full, with no length limit.
    const std::string text = "PLAY [p] ***\nTASK [" + big + "\nTASK [t] ***\nok: [h] => " + big + " error\nfailed: [" + big +
                             "\nPLAY RECAP ***\nh : ok=1 " + big + "=2\nh : ok=" + big + "\n";
    // A bracket that never closes makes no host result: the line is an error line. A task
    // header that never closes its bracket is no header, nor a recap row whose counter has no
    // number: they stay as written.
    const std::string expected = "PLAY [p] ***\nTASK [" + big + "\nfailed: [" + big + "\nh : ok=" + big +
                                 "\nTASK [t] ok:h detail:" + big + " error\nRECAP: h ok=1 " + big + "=2";
    // Compares with == inside EXPECT_TRUE because EXPECT_EQ would print both strings, about 5 MB
    // each, on a mismatch.
    EXPECT_TRUE(compact_ansible(text) == expected);
    // The bytes \xff, \xfe and the lone \xc3 are not valid UTF-8. Apart from them the lines have
    // the form of a task and its result, yet the text must come back byte for byte, final line
    // feed included.
    const std::string invalid = "PLAY [p] ***\nTASK [\xff] ***\nok: [h\xfe] => (item=\xc3)\n";
    EXPECT_EQ(compact_ansible(invalid), invalid);
}

}  // namespace
}  // namespace brevora
