/*
 * Exercises the Kubernetes and Docker plugin at two levels. The plugin tests check the confidence
 * that can_handle gives a text, the masking in normalize and the single token made by
 * compress_in_arena. The compaction tests call compact_container_output directly, where JSON
 * messages are extracted first and pod names and container ids then become references kept in a
 * DictionaryManager. Expanding those references must give back what went into the reference steps.
 * Where the library reads bytes by hand, a small version built on the pattern serves as the model,
 * and seeded random texts must get the same answer from both.
 */
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/regex.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_compaction.hpp"

namespace brevora {
namespace {

using testing_support::fixture_files;
using testing_support::compress_to_text;
using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::read_file_bytes;
using testing_support::read_fixture;
using testing_support::TestContext;

// The two lengths that the cases accept as a container id, 12 and 64 lower-case hexadecimal
// digits. Cases append a character to them to build near misses, so a change of length or letter
// case here shifts many expectations at once.
const std::string kHex12 = "0123456789ab";
const std::string kHex64 = "4b8c0e2f6a1d3c5e7f9b0a2c4e6f8a1b3d5f7e9c0b2d4f6a8c1e3b5d7f9a0c2e";

TEST(KubernetesDockerPlugin, ScoresTheSignsItFinds) {
    struct Case {
        const char* name;
        std::string text;
        float score;  // the confidence; claimed when above 0.3
    };
    // Scores are sums of signs: 0.3 for an id, 0.5 for a pod reference, a docker ps header, a
    // build line or a kubectl line, and 0.6 for a container's JSON log. A header with an id gives
    // 0.5 + 0.3 = 0.8, and kubectl with a pod gives 1.0. The sum stops at 1.0: in the last case
    // the pod, the header and the id alone would make 1.3.
    const std::vector<Case> cases = {
        {"empty", "", 0.0f},
        {"a lone container id", "restarted " + kHex12, 0.3f},
        {"a digest", "sha256:" + kHex64, 0.3f},
        {"upper-case hexadecimal", "restarted 0123456789AB", 0.0f},
        {"65 digits", "id " + kHex64 + "a", 0.0f},
        {"glued to a letter", "x" + kHex12, 0.0f},
        {"docker ps header, any case", "container id   image   command   names", 0.5f},
        {"docker ps header and an id", "CONTAINER ID   IMAGE   NAMES\n" + kHex12 + "   nginx   web", 0.8f},
        {"docker ps header needs names or command", "CONTAINER ID   IMAGE", 0.0f},
        {"a pod reference", "kube-system/coredns-5d78c9869d-x7k2p Running", 0.5f},
        {"a name running on past a pod suffix", "builds/job-20240101-1234567 Failed", 0.0f},
        {"a classic build step", "Step 2/7 : RUN make", 0.5f},
        {"a step without its blank", "Step 2/7 :RUN make", 0.0f},
        {"the end of a classic build", "Successfully built app", 0.5f},
        {"a build command", "$ docker buildx build .", 0.5f},
        {"the BuildKit image name", "#8 naming to docker.io/shop/web:1.4 done", 0.5f},
        {"kubectl", "$ KUBECTL APPLY -f k8s/", 0.5f},
        {"a resource that kubectl names", "service/web created\ndeployment.apps/web configured", 0.5f},
        // A pod-like name or a resource word inside a path is a file's (valgrind's preload library,
        // the diffstat of a commit that git bisect found).
        {"a pod-like file name in a path",
         "==7423==    at 0x484417B: free (in /usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so)", 0.0f},
        {"a pod reference before a file suffix", "see kube-system/coredns-5d78c9869d-x7k2p.log", 0.0f},
        {"a resource word in a path", "commit " + kHex12 + "\n src/service/price.py | 3 ++-\n myservice/x", 0.3f},
        {"a resource word in an ARN", "service: arn:aws:ecs:us-east-1:123456789012:service/shop-staging/web", 0.3f},
        // A JSON log counts only with a member of a container runtime: an application's own
        // JSON log belongs to the NDJSON plugin.
        {"an application's JSON log", "  {\"message\": \"ready\"}", 0.0f},
        {"a CloudWatch-style JSON log", "{\"logGroup\": \"/aws/x\"}", 0.0f},
        {"a container's JSON log", "  {\"message\": \"ready\", \"pod\" : \"shop/web\"}", 0.6f},
        {"a shipped JSON log", "{\"message\":\"ready\",\"kubernetes\":{\"pod_name\":\"web\"}}", 0.6f},
        {"a runtime word as a value", "{\"message\":\"the pod is ready\",\"note\":\"log\"}", 0.0f},
        {"an application's log with a trace id", "{\"message\":\"ready\",\"trace_id\":\"" + kHex12 + "\"}", 0.3f},
        {"an array of JSON logs", "[{\"message\": \"ready\"}]", 0.0f},
        {"a JSON log after a prefix", "ts {\"message\": \"ready\"}", 0.0f},
        {"kubectl and a pod", "$ kubectl rollout status\nshop/web-7d4b9c8f6d-x2k9p", 1.0f},
        // kubectl's commands count on an echoed command line, its waits and errors where their
        // lines begin: not in prose that names them, even at a line's start.
        {"kubectl behind a user@host prompt", "dev@box:~/k8s$ kubectl diff -f web.yaml", 0.5f},
        {"prose that begins with a kubectl command",
         "kubectl rollout restart deployment/web was run by the on-call engineer", 0.0f},
        {"prose that names a kubectl command", "note: run kubectl apply again after the migration", 0.0f},
        {"a longer word behind the command", "$ kubectl applyset list", 0.0f},
        {"a rollout wait", "  Waiting for deployment \"web\" rollout to finish: 1 of 3 updated", 0.5f},
        {"a rollout error", "error: deployment \"web\" exceeded its progress deadline", 0.5f},
        {"a rollout wait quoted in prose", "we saw waiting for deployment in the log", 0.0f},
        {"every sign at once", "{\"message\":1}\nkube-system/coredns-5d78c9869d-x7k2p " + kHex12 +
                                   "\nCONTAINER ID IMAGE NAMES\nStep 1/2 : FROM x\ndocker build\nkubectl apply\n",
         1.0f},
    };
    const KubernetesDockerPlugin plugin;
    for (const Case& c : cases) {
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        // EXPECT_EQ compares floats bit for bit in effect, without a tolerance, so weights and
        // their sums must stay in float arithmetic that lands on these literals.
        EXPECT_EQ(confidence, c.score) << c.name;
        // The bound is strict: a lone id scores exactly 0.3 and is therefore not claimed, while
        // one sign of 0.5 is enough.
        EXPECT_EQ(matched, c.score > 0.3f) << c.name;
    }
}

// The masks are plain placeholders, not references, so normalize needs no dictionary and its
// result cannot be expanded again.
TEST(KubernetesDockerPlugin, NormalizeMasksIdsThenAddresses) {
    const KubernetesDockerPlugin plugin;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"container " + kHex12 + " at 10.0.0.17:8080 up", "container [ID] at [IP]:8080 up"},
        {"999.1.1.300 and 1.2.3", "[IP] and 1.2.3"},
        {"0123456789AB stays, " + kHex64 + " goes", "0123456789AB stays, [ID] goes"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(plugin.normalize(text), expected) << text;
}

// A text whose only content is one JSON object, even behind a prefix or spread over lines, is
// replaced by its message. With several lines, only those that open with a brace are candidates,
// and at least half of these must carry a container runtime's member. An object stays whole when
// it cannot be parsed, has no usable message, or holds an error word that its message lacks.
TEST(ContainerCompaction, JsonLogLinesBecomeTheirMessages) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The share is counted over the lines that open with a brace. In the second case there are
    // four of them, and the ones with stream and log make two, so {"msg":"d"} is unwrapped as
    // well; the line behind ts is neither counted nor changed. One container line among three is
    // below half and leaves the text alone, one among two is enough. Line ends survive between
    // several lines, but a single object gives its bare message, without the \r\n.
    const std::vector<Case> cases = {
        {"one line with a prefix", "2024-03-05T10:14:00Z stdout F {\"message\":\"ready\",\"n\":1}\r\n", "ready"},
        {"several lines, only those opening with a brace",
         "{\"msg\":\"a\",\"stream\":\"stdout\"}\r\nts {\"msg\":\"b\"}\n  {\"log\":\"c\"}\n{\"other\":1}\n{\"msg\":\"d\"}",
         "a\r\nts {\"msg\":\"b\"}\nc\n{\"other\":1}\nd"},
        {"an application's own lines, one container line among them",
         "{\"msg\":\"a\"}\n{\"log\":\"b\",\"stream\":\"stdout\"}\n{\"msg\":\"c\"}\n",
         "{\"msg\":\"a\"}\n{\"log\":\"b\",\"stream\":\"stdout\"}\n{\"msg\":\"c\"}\n"},
        {"half of the lines a container's", "{\"msg\":\"a\"}\n{\"log\":\"b\",\"stream\":\"stdout\"}\n", "a\nb\n"},
        {"an empty message passes to the log key", "{\"message\":\"\",\"log\":\"from log\"}", "from log"},
        {"a message that is no string passes on",
         "{\"message\":{\"a\":1},\"log\":5,\"content\":\"the content\"}", "the content"},
        {"no message key", "{\"level\":\"info\"}\n", "{\"level\":\"info\"}\n"},
        {"escapes decoded", "{\"message\":\"line one\\nline two \\u00e9\"}", "line one\nline two \xc3\xa9"},
        {"an object over several lines", "{\n  \"level\": \"info\",\n  \"message\": \"pretty\"\n}\n", "pretty"},
        {"an object over several lines and one more line",
         "{\n  \"message\": \"pretty\"\n}\nafter\n", "{\n  \"message\": \"pretty\"\n}\nafter\n"},
        {"not JSON after all", "{\"message\": oops}\n{\"message\":\"ok\",\"pod\":\"p\"}\n", "{\"message\": oops}\nok\n"},
        {"deep nesting beyond the reader's limit",
         std::string(200, '[').insert(0, "{\"message\":\"deep\",\"x\":") + std::string(200, ']') + "}",
         std::string(200, '[').insert(0, "{\"message\":\"deep\",\"x\":") + std::string(200, ']') + "}"},
        {"invalid UTF-8 in the object", "{\"message\":\"\xff\"}\n", "{\"message\":\"\xff\"}\n"},
        {"an error the message does not mention keeps the line",
         "{\"level\":\"ERROR\",\"message\":\"card declined\"}\n{\"level\":\"fatal\",\"msg\":\"panic: nil map\"}\n",
         "{\"level\":\"ERROR\",\"message\":\"card declined\"}\n{\"level\":\"fatal\",\"msg\":\"panic: nil map\"}\n"},
        {"an error word of the object the message lacks keeps the line",
         "{\"level\":\"error\",\"message\":\"payment failed\",\"order_id\":123,\"error\":\"card_declined\"}\n"
         "{\"level\":\"info\",\"msg\":\"retrying\",\"status\":\"failed: disk full\"}\n",
         "{\"level\":\"error\",\"message\":\"payment failed\",\"order_id\":123,\"error\":\"card_declined\"}\n"
         "{\"level\":\"info\",\"msg\":\"retrying\",\"status\":\"failed: disk full\"}\n"},
        {"a message naming every error word of its object stands for it",
         "{\"level\":\"error\",\"msg\":\"error: disk full\",\"stream\":\"stderr\"}\n"
         "{\"level\":\"fatal\",\"msg\":\"fatal: panic: nil map\",\"stream\":\"stderr\"}\n",
         "error: disk full\nfatal: panic: nil map\n"},
        {"also as the only line", "ts {\"level\":\"error\",\"message\":\"declined\"}", "ts {\"level\":\"error\",\"message\":\"declined\"}"},
    };
    // The three switches are, in order, JSON messages, pod names and container ids. The JSON step
    // creates no references, so it runs with a null manager.
    const ContainerCompaction json_only{true, false, false};
    for (const Case& c : cases) EXPECT_EQ(compact_container_output(c.text, json_only, nullptr), c.expected) << c.name;
}

// Follows the numbering of references through one text: a repeated name gets its first reference
// again, and pods and ids draw from the same $P sequence, while the namespace has a $PK number of
// its own.
TEST(ContainerCompaction, PodNamesAndIdsBecomeReferences) {
    DictionaryManager manager;
    // A default-built ContainerCompaction has the three steps switched on, which is also what an
    // empty {} means in the calls below.
    const ContainerCompaction all;
    // The third line holds names that must stay as they are: 1234567 runs on past the five
    // characters of a pod suffix, -c continues the name, and the UTF-8 bytes of ² and é directly
    // behind it count as a continuation too. The last line does the same for ids with é, upper
    // case and a 65th digit.
    const std::string text =
        "kube-system/coredns-5d78c9869d-x7k2p restarted, kube-system/coredns-5d78c9869d-x7k2p again\n"
        "shop/web-7d4b9c8f6d-x2k9p in ns:kube-system/coredns-5d78c9869d-q8w7e\n"
        "builds/job-20240101-1234567 a/b-aaaaa-bbbbb-c a/b-aaaaa-bbbbb\xc2\xb2 a/b-aaaaa-bbbbb\xc3\xa9\n"
        "container " + kHex12 + " then " + kHex12 + ", not " + kHex12 + "\xc3\xa9 nor 0123456789AB nor " +
        kHex64 + "a\n";
    const std::string out = compact_container_output(text, all, &manager);
    EXPECT_EQ(out,
              "$PK1/$P1 restarted, $PK1/$P1 again\n"
              "shop/$P2 in ns:$PK1/$P3\n"
              "builds/job-20240101-1234567 a/b-aaaaa-bbbbb-c a/b-aaaaa-bbbbb\xc2\xb2 a/b-aaaaa-bbbbb\xc3\xa9\n"
              "container $P4 then $P4, not " + kHex12 + "\xc3\xa9 nor 0123456789AB nor " + kHex64 + "a\n");
    // The text holds no JSON, so nothing is dropped and the expansion must return it byte for
    // byte.
    EXPECT_EQ(expand_references(export_dictionary(manager), out), text);
}

// The calls share one manager, so names met in the first call keep their numbers in the later
// ones.
TEST(ContainerCompaction, StepsSwitchOff) {
    DictionaryManager manager;
    const std::string text = "{\"message\":\"kube-system/coredns-5d78c9869d-x7k2p " + kHex12 + "\"}";
    EXPECT_EQ(compact_container_output(text, {}, &manager), "$PK1/$P1 $P2");  // extraction runs first
    // Without a manager the message is still extracted, but the pod and the id stay in plain text
    // because there is nowhere to record a reference.
    EXPECT_EQ(compact_container_output(text, {}, nullptr), "kube-system/coredns-5d78c9869d-x7k2p " + kHex12);
    EXPECT_EQ(compact_container_output(text, {false, false, false}, &manager), text);
    // With extraction off the JSON around the message stays. The pod is $P1 again from the first
    // call, and the id stays plain although the manager already knows it, because its step is off.
    EXPECT_EQ(compact_container_output(text, {false, true, false}, &manager), "{\"message\":\"$PK1/$P1 " + kHex12 + "\"}");
}

// Runs four compactions of the same text at once on one manager. Looking up a name and adding it
// must act as one step there, or two threads could each give the same pod a number.
TEST(ContainerCompaction, ThreadsShareOneReferencePerName) {
    DictionaryManager manager;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element without a lock.
    std::vector<std::string> outs(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outs.size(); ++i) {
        // The index is captured by value, since the loop changes i while earlier threads may still
        // be running.
        threads.emplace_back([&, i] {
            outs[i] = compact_container_output("prod-apps/api-6f7b8c9d5-k2j4h " + kHex64, {}, &manager);
        });
    }
    // The results may be read only after the joins, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& t : threads) t.join();
    for (const std::string& out : outs) EXPECT_EQ(out, outs[0]);
    // One entry for the pod and one for the id; a name registered twice by racing threads would
    // raise the count.
    EXPECT_EQ(export_dictionary(manager).paths.size(), 2u);
}

TEST(KubernetesDockerPlugin, CompressGivesOneTextTokenAndFixturesRestore) {
    for (const auto& file : fixture_files("kubernetes_docker")) {
        // A fresh manager for each file keeps references of one fixture from hiding a missing
        // entry in the next. It is declared before the context that holds its address, so it is
        // destroyed after it.
        DictionaryManager manager;
        TestContext context(&manager);
        const std::string text = read_file_bytes(file);
        const PluginOutput output = KubernetesDockerPlugin().compress_in_arena(make_slice(text), context.ctx);
        // ASSERT ends the test here, because the checks that follow describe a single text token.
        ASSERT_EQ(output.tokens.size(), 1u) << file;
        EXPECT_EQ(output.plugin_name, "kubernetes_docker");
        EXPECT_FALSE(output.metadata.has_value());
        // Nothing but the messages of JSON lines is dropped: every other byte comes back.
        if (file.filename().string().find("json") == std::string::npos && file.filename() != "cri_log_line.txt") {
            // The files skipped by the condition contain JSON lines, whose other members are gone
            // after compaction and cannot be restored from the dictionary.
            EXPECT_EQ(expand_references(export_dictionary(manager), joined_text(output)), text) << file;
        }
    }
    DictionaryManager manager;
    TestContext context(&manager);
    // Shows the steps working through the plugin: the prefix and the JSON object give way to the
    // message, and the pod inside that message then becomes a reference, while the short namespace
    // shop stays readable.
    EXPECT_EQ(compress_to_text(KubernetesDockerPlugin(), read_fixture("kubernetes_docker/cri_log_line.txt"), &manager),
              "pod shop/$P1 ready");
}

// The pattern's own answer: the search that compaction runs from the start of the text.
bool pattern_finds_pod_reference(std::string_view text) {
    Captures caps;
    return find_pod_reference(text, 0, caps);
}

// The pods step written with the pattern alone: each search resumes where the last reference ended.
std::string intern_pods_with_pattern(std::string_view text, DictionaryManager& manager) {
    std::string out;
    // Marks both the end of the text already written to out and the place where the next search
    // starts, so no byte is copied twice or lost.
    std::size_t copied = 0;
    Captures caps;
    // The whole text goes in with an offset, so the match positions can be used on text directly.
    // For "x a/b-aaaaa-bbbbb\r\n" the match covers 2 to 17: "x " is copied, the reference is
    // appended, and the search goes on at 17.
    while (find_pod_reference(text, copied, caps)) {
        out.append(text.substr(copied, caps.start() - copied));
        // The length of the ns group tells where the namespace ends inside the match, for example
        // 11 for kube-system.
        out.append(intern_namespace_pod(caps.text(), caps.name("ns")->size(), &manager));
        copied = caps.end();
    }
    // Appends what follows the last reference, which is the whole text when there was none.
    return out.append(text.substr(copied));
}

TEST(ContainerCompaction, PodReferenceReadByHandAgreesWithThePattern) {
    // No verdicts are listed, because the pattern supplies them. The texts sit on the edges of the
    // rule: suffix parts one character too short or too long, an empty namespace, several
    // hyphenated parts that could each be the suffix, and a failed candidate whose tail begins the
    // next one. In the last text the literal is split after \xa9, since the a that follows would
    // otherwise be read as part of the hexadecimal escape.
    const std::vector<std::string> texts = {
        "kube-system/coredns-5d78c9869d-x7k2p",
        "/coredns-5d78c9869d-x7k2p",
        "ns/-aaaaa-bbbbb",
        "ns/x-aaaaa-bbbbb-ccccc-ddddd",
        "ns/x-aaaaa-bbbbb-c",
        "ns/x-aaaaa-bbbbb_",
        "ns/x-aaaaa-bbbbb.c",
        "ns/x-aaaaa-bbbbbb",
        "ns/x-aaaaaaaaaaa-bbbbb",
        "ns/x-aaaa-bbbbb",
        "ns/x-AAAAA-bbbbb",
        "a/b-aaaaa-bbbbbX/c-ddddd-eeeee",
        "a/b-aaaaa-bbbbb-/c-ddddd-eeeee",
        "a/b/c-ddddd-eeeee-f",
        "a//c-ddddd-eeeee",
        "x a/b-aaaaa-bbbbb\r\n",
        "a/b-aaaaa-\nbbbbb c/d-eeeee-fffff",
        "a/b-aaaaa-bbbbb\xc3\xa9 c/d",
        "\xc3\xa9/b-aaaaa-bbbbb",
        "a/b-aaaaa-bbbbb\xc2\xb2",
        "job-20240101-1234567 builds/x",
        "ns/x-aaaaa-bbbbbXns/x-aaaaa-bbbbb ns/x-aaaaa-bbbbb",
        "a/b-aaaaa-bbbbb\xc3\xa9" "a/b-aaaaa-bbbbb a/b-aaaaa-bbbbb",
    };
    // Both answers of the hand reader, the claim and the interned text, against the pattern's.
    const auto expect_agreement = [](const std::string& text) {
        const bool held = holds_pod_reference(text);
        EXPECT_EQ(held, pattern_finds_pod_reference(text)) << text;
        // Each side gets its own empty manager. With a shared one, the second side would find the
        // names registered by the first, and a difference in their order would not show.
        DictionaryManager by_hand;
        DictionaryManager by_pattern;
        EXPECT_EQ(compact_container_output(text, {false, true, false}, &by_hand),
                  intern_pods_with_pattern(text, by_pattern)) << text;
        return held;
    };
    for (const std::string& text : texts) expect_agreement(text);
    // The pieces join into references and near misses: ns/x followed by -aaaaa-bbbbb is a pod, and
    // one more a or _ behind it makes the name run on.
    const std::vector<std::string> pieces = {"ns/x", "/",  "-aaaaa-bbbbb", "-abcdef-", "bbbbb", "a",  "-",  "_",
                                             " ",    "\n", "X",            ".",        "\xc3\xa9", "$P1", "9", "kube-system/"};
    // The fixed seed repeats the same draws on each run, so a failing text turns up again.
    std::mt19937 random(45);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        found += expect_agreement(testing_support::random_pieces(pieces, 12, random)) ? 1 : 0;
        // The checks in the lambda are EXPECTs, as an ASSERT cannot return from a function that
        // yields a bool. They do not stop the loop, so this leaves at the first disagreement
        // instead of reporting up to 20000 of them.
        if (HasFailure()) return;
    }
    EXPECT_GT(found, 300);  // the draws reach both answers
}

// A runtime's member is one of its quoted keys with a colon after it, past blanks and tabs:
// the one pass over the keys answers as that pattern does, keys that share a quote included.
TEST(ContainerCompaction, RuntimeMembersAreQuotedKeysBeforeAColon) {
    // The raw string needs the delimiter re, because the pattern itself contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const Regex member(R"re("(?:log|stream|kubernetes|container_name|pod|docker)"[ \t]*:)re");
    // Loose quotes and bare words let one quote close a string and open a key, as in "x"log":
    // where the pattern still finds "log":. A newline or the UTF-8 no-break space before the colon
    // must not pass as a blank.
    const std::vector<std::string> pieces = {"\"log\"", "\"pod\"", "\"stream\"", "\"kubernetes\"", "\"container_name\"",
                                             "\"docker\"", "\"", ":", " ", "\t", "\n", "log", "x", "\xc2\xa0"};
    std::mt19937 random(60);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_support::random_pieces(pieces, 8, random);
        const bool held = holds_container_log_member(text);
        ASSERT_EQ(held, member.is_match(text)) << text;
        found += held ? 1 : 0;
    }
    EXPECT_GT(found, 300);  // the draws reach both answers
}

// The ids step written with the pattern alone.
std::string intern_container_ids_with_pattern(std::string_view text, DictionaryManager& manager) {
    return container_id_pattern()
        .replace_all_with(text, [&](const Captures& caps, std::string& out) {
            // The callback appends the replacement to out itself. The text behind the id is cut
            // from the original input, where the match positions apply, and not from out.
            out += intern_container_id(caps.text(), text.substr(caps.end()), &manager);
        })
        .into_string();
}

TEST(ContainerCompaction, ContainerIdReadByHandAgreesWithThePattern) {
    // Short pieces add up around the accepted lengths: 0123, abcdef, 9 and 9 make 12 digits, and 9
    // behind the 64 digits makes 65. The rest are neighbours that may or may not end an id, among
    // them multi-byte characters and the invalid byte \xff.
    const std::vector<std::string> pieces = {kHex12, "0123", "abcdef", "9", "g", "A", "_", " ", "-", ":", "\n",
                                             "\xc3\xa9", "\xe2\x80\x94", "\xff", kHex64, "$P1"};
    std::mt19937 random(12);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_support::random_pieces(pieces, 10, random);
        const bool held = holds_container_id(text);
        ASSERT_EQ(held, container_id_pattern().is_match(text)) << text;
        found += held ? 1 : 0;
        // The interned text and the references made on the way, in their order.
        DictionaryManager by_hand;
        DictionaryManager by_pattern;
        // Only the ids step runs, so pod names and JSON cannot change the text and blur the
        // comparison.
        ASSERT_EQ(compact_container_output(text, {false, false, true}, &by_hand),
                  intern_container_ids_with_pattern(text, by_pattern)) << text;
        ASSERT_EQ(export_dictionary(by_hand), export_dictionary(by_pattern)) << text;
    }
    EXPECT_GT(found, 300);  // the draws reach both answers
}

// Checks that size alone breaks nothing: a single line of ten megabytes full of names, and a text
// of braces nested a million deep.
TEST(ContainerCompaction, LongAndBrokenInputs) {
    DictionaryManager manager;
    std::string line;
    while (line.size() < 10'000'000) line += "kube-system/coredns-5d78c9869d-x7k2p " + kHex12 + " x/y ";
    const std::string out = compact_container_output(line, {}, &manager);
    // Each repeated block of 54 bytes shrinks to the 17 bytes of "$PK1/$P1 $P2 x/y ", just under
    // the 18 that a third allows. Longer reference names would break this bound.
    EXPECT_LT(out.size(), line.size() / 3);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both ten-megabyte strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(expand_references(export_dictionary(manager), out) == line);
    // The text opens with a brace and so looks like a JSON object, but its depth is far beyond
    // what the reader accepts. It must come back unchanged and without exhausting the stack.
    const std::string braces = std::string(1'000'000, '{') + std::string(1'000'000, '}');
    EXPECT_TRUE(compact_container_output(braces, {}, &manager) == braces);
    const KubernetesDockerPlugin plugin;
    EXPECT_EQ(plugin.can_handle(make_slice(braces)).second, 0.0f);
    // A sign counts once however often it occurs: the many pods and ids of this line still give
    // 0.5 + 0.3.
    EXPECT_EQ(plugin.can_handle(make_slice(line)).second, 0.8f);
}

}  // namespace
}  // namespace brevora
