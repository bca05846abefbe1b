/*
 * Runs the plugin on short engine logs and checks what it claims, what it compacts and what it
 * masks. Compaction folds long runs of asset lines into a count; given a DictionaryManager it also
 * replaces GUIDs and directory paths by short references. The normalize test needs no manager,
 * since it puts fixed placeholders in place of addresses and GUIDs.
 */
#include "plugins/unity_unreal_plugin/unity_unreal_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::ScoreCase;
using testing_support::compress_to_text;
using testing_support::expect_scores;
using testing_support::make_slice;

// The running number makes the lines differ, as in "Loading /Game/B0.uasset" and "Loading
// /Game/B1.uasset", so a fold must go by the kind of line and not by equal text.
std::string repeated_line(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + std::to_string(i) + ".uasset\n";
    return text;
}

TEST(UnityUnrealPlugin, ClaimsEngineMarkersAndAssetLoading) {
    const UnityUnrealPlugin plugin;
    // The match minds case: "Loading Assets/Player.prefab" would be claimed, "loading
    // Assets/Player.prefab" is not.
    const std::vector<ScoreCase> cases = {
        {"[0]LogUObject: Display: start", true, 0.9f},
        {"Unloading 3 unused Assets", true, 0.9f},
        {"Shader compilation: 12 variants", true, 0.9f},
        {"Loading Assets/Prefabs/Player.prefab", true, 0.8f},
        {"Loading Materials/Ground.mat", true, 0.8f},
        {"loading Assets/Player.prefab", false, 0.9f},
        {"Unloading", false, 0.9f},
        {"plain output", false, 0.9f},
    };
    expect_scores(plugin, cases);
}

TEST(UnityUnrealPlugin, FoldsRunsOfSixOrMoreAssetLines) {
    const UnityUnrealPlugin plugin;
    const std::string five = repeated_line("LogStreaming: Loading Object /Game/A", 5);
    const std::string three = repeated_line("Loading /Game/B", 3);
    // An ordinary line ends a run. Eight and three asset lines around "LogHAL: ready" are counted
    // apart, so the eight fold and the three stay, being fewer than six. Output lines end in a
    // single line feed, even where the input had CR LF or no final line end.
    const std::vector<CompactCase> cases = {
        {"six asset lines fold", repeated_line("LogStreaming: Loading Object /Game/A", 6), "[ENGINE_ASSETS: 6 objects loaded]\n"},
        {"five stay", five, five},
        {"eight, an ordinary line, three", repeated_line("Loading Object /Game/A", 8) + "LogHAL: ready\n" + three,
         "[ENGINE_ASSETS: 8 objects loaded]\nLogHAL: ready\n" + three},
        // ".prefab" lines are no asset lines for the fold.
        {"prefab lines are no asset lines", "Loading a.prefab\r\nLoading b.prefab", "Loading a.prefab\nLoading b.prefab\n"},
        {"empty text", "", ""},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;
}

TEST(UnityUnrealPlugin, GuidsBecomeMacrosAndPathsReferences) {
    const UnityUnrealPlugin plugin;
    DictionaryManager manager;
    // Thirty-two uppercase hex digits, the form that is replaced.
    const std::string guid = "8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A";
    // The same GUID gets the same $M1 twice, and the path keeps its file name behind $P1. The
    // other lines are near misses that must stay: lowercase digits, 31 digits, 33 digits, and a
    // GUID joined to the letter é.
    const std::string text = "LogLinker: guid " + guid + " missing\n"
                             "LogLinker: again " + guid + " from /Game/Environment/Trees/Pine.uasset\n"
                             "lower " + "8c5f0a3e4b2d4f1a9e7c6b5a4d3c2b1a" + " 31 " + guid.substr(1) + " 33 " + guid + "B\n"
                             "joined " + guid + "\xC3\xA9\n";
    EXPECT_EQ(compress_to_text(plugin, text, &manager),
              "LogLinker: guid $M1 missing\n"
              "LogLinker: again $M1 from $P1/Pine.uasset\n"
              "lower 8c5f0a3e4b2d4f1a9e7c6b5a4d3c2b1a 31 " + guid.substr(1) + " 33 " + guid + "B\n"
              "joined " + guid + "\xC3\xA9\n");
    // Without a manager only the runs fold.
    EXPECT_EQ(compress_to_text(plugin, "guid " + guid), "guid " + guid + "\n");
}

TEST(UnityUnrealPlugin, NormalizeMasksGuidsAndAddresses) {
    const UnityUnrealPlugin plugin;
    // An address takes at most 16 hex digits, so of twenty the last four, "0123", remain behind
    // the mask; four digits are too few to be masked. Forty digits in a row are not a GUID
    // followed by eight more, and stay whole.
    const std::vector<CompactCase> cases = {
        {"address and GUID", "at 0x7ffd1234abcd in 8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A\n", "at 0x[ADDR] in [GUID]\n"},
        {"twenty hex digits", "0x0123456789abcdef0123", "0x[ADDR]0123"},
        {"four hex digits", "0x1234 stays", "0x1234 stays"},
        {"forty hex digits", "8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A01234567", "8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A01234567"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(plugin.normalize(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace brevora
