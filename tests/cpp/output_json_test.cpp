#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/compression_pipeline/output_json.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/utils/code_units.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {
namespace {

TEST(OutputJson, OneNonAsciiByteAnywhereMakesTheTextNonAscii) {
    // Texts long enough for the reads of several words at once, with the byte at every
    // position, the last ones included.
    const std::string plain(75, 'a');
    EXPECT_TRUE(OutputJson(plain).is_ascii());
    EXPECT_TRUE(OutputJson(std::string()).is_ascii());
    for (const char byte : {'\x80', '\xC3', '\xFF'}) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = byte;
            EXPECT_FALSE(OutputJson(text).is_ascii()) << at;
        }
    }
}

// A piece's writer finds whether its texts are ASCII, so the whole output is not read again for
// it; a non-ASCII character in any text of any piece (its first text, a token between, its last
// text) still makes the output non-ASCII, read whole or beside small and large pieces.
TEST(OutputJson, PiecesTellWhetherTheirTextsAreAscii) {
    const std::string large((std::size_t{5} << 20) + 3, 'a');  // more than one task's bytes
    for (const std::size_t size : {std::size_t{3}, large.size()}) {
        for (int at = -1; at < 6; ++at) {
            SCOPED_TRACE(testing::Message() << size << " bytes, non-ASCII text " << at);
            std::vector<std::string> texts(6, large.substr(0, size));
            if (at >= 0) texts[static_cast<std::size_t>(at)] += "\xC3\xA9";
            const std::vector<std::vector<Token>> chunks = {
                {Token::make_text(texts[0]), Token::make_marker(MarkerKind::LogLine, texts[1]), Token::make_text(texts[2])},
                {Token::make_text(texts[3]), Token::make_dict_ref(texts[4]), Token::make_text(texts[5])},
            };
            std::vector<TokenJsonPiece> pieces;
            for (const std::vector<Token>& chunk : chunks) {
                TokenJsonWriter writer;
                for (const Token& token : chunk) writer.add(token);
                pieces.push_back(std::move(writer).finish());
            }
            EXPECT_EQ(pieces[0].known_ascii, at < 0 || at > 2);
            EXPECT_EQ(pieces[1].known_ascii, at < 3);
            TokenJson joined = join_token_json_pieces(pieces);
            std::string expected = "{\"tokens\":";
            for (const std::string_view fragment : joined.fragments) expected += fragment;
            OutputJson json({}, std::move(pieces), std::move(joined.fragments), DictionaryExport{}, nullptr, "{}",
                            ThreadPool::global());
            EXPECT_EQ(json.is_ascii(), at < 0);
            const std::string whole = std::move(json).into_string();
            EXPECT_EQ(whole.substr(0, expected.size()), expected);
        }
    }
}

// A small record written whole is the text the parts give, and the text the record's own writer
// gives from the same tokens, dictionary and metadata: with no entry, with entries that need
// escapes or hold characters beyond ASCII in every exported map, with directories, and with
// tokens of every kind; a record too large to write whole is left to the parts.
TEST(OutputJson, ASmallRecordWrittenWholeIsTheTextOfItsParts) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> macros;
        std::vector<std::string> packages;
    };
    std::vector<std::string> shared_directory;
    for (int i = 0; i < 12; ++i) shared_directory.push_back("/home/user/project/src/core/m" + std::to_string(i) + ".cpp");
    const std::vector<Case> cases = {
        {"nothing registered", {}, {}, {}},
        {"escapes and wide characters",
         {"/srv/\"quoted\"/caf\xC3\xA9/file.txt", "C:\\Users\\dev\\a.cs"},
         {"line\twith tab and \x01 control and \xF0\x9F\x98\x80 emoji"},
         {"org.example.\xE4\xB8\xAD"}},
        {"directories of many paths", shared_directory, {"a macro line of some length"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = std::make_shared<DictionaryManager>();
        for (const std::string& path : c.paths) manager->register_path(path);
        for (const std::string& macro : c.macros) manager->register_macro(macro);
        for (const std::string& package : c.packages) manager->register_package(package);
        const std::vector<Token> tokens = {Token::make_text("plain \"text\"\n"), Token::make_dict_ref("$P1"),
                                           Token::make_marker(MarkerKind::StackFrame, "frame \xC3\xA9"),
                                           Token::make_text("tail")};
        TokenJsonWriter writer;
        for (const Token& token : tokens) writer.add(token);
        std::vector<TokenJsonPiece> pieces;
        pieces.push_back(std::move(writer).finish());
        TokenJson joined = join_token_json_pieces(pieces);
        CompressionOutput output;
        output.tokens = tokens;
        output.dictionary = export_dictionary(*manager, true);
        output.metadata.original_size = 1;
        std::string metadata;
        write_metadata_json(metadata, output.metadata);
        const std::optional<std::string> whole =
            small_output_json(joined.fragments, export_dictionary_entries(*manager, nullptr, true), metadata);
        ASSERT_TRUE(whole.has_value());
        const std::string from_parts =
            OutputJson(ResultRoom{}, std::move(pieces), std::move(joined.fragments), export_dictionary_entries(*manager, nullptr, true),
                       manager, metadata, ThreadPool::global())
                .into_string();
        EXPECT_EQ(*whole, from_parts);
        EXPECT_EQ(*whole, write_compression_output(output));
    }
    const std::string large_text(std::size_t{1} << 20, 'a');
    const std::vector<std::string_view> large = {large_text};
    EXPECT_FALSE(small_output_json(large, DictionaryExport{}, "{}").has_value());
}

// Token fragments written in place already stand at their place in the text: moved to the room
// they stand in, they are left there and the rest is written around them; moved elsewhere, they
// are copied as any part.
TEST(OutputJson, FragmentsWrittenInPlaceStayWhereTheyAre) {
    std::string beginning(kRecordOpening);
    beginning += "[{\"Text\":\"";
    beginning += std::string((std::size_t{9} << 20) + 5, 'b');  // more than a task's bytes
    const std::string middle = "\"},{\"DictRef\":\"$P1\"},{\"Text\":\"";
    const std::string late(300, 'c');
    std::string expected = beginning + middle + late + "\"}]" + ",\"dictionary\":";
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere);
        // The room holds the opening and two fragments at their places; the rest is viewed apart.
        std::string room = beginning + std::string(middle.size(), '\0') + late + std::string(1 << 20, '\0');
        const std::string_view in_room(room);
        const std::vector<std::string_view> fragments = {
            in_room.substr(kRecordOpening.size(), beginning.size() - kRecordOpening.size()), middle,
            in_room.substr(beginning.size() + middle.size(), late.size()), "\"}]"};
        OutputJson json({room.data(), room.size()}, {}, fragments, DictionaryExport{}, nullptr, "{}",
                        ThreadPool::global());
        EXPECT_TRUE(json.is_ascii());
        const std::size_t size = json.size();
        ASSERT_LE(size, room.size());
        std::string other(size, '\0');
        std::move(json).move_to(elsewhere ? other.data() : room.data());
        const std::string text = elsewhere ? other : room.substr(0, size);
        EXPECT_TRUE(text.starts_with(expected));
        EXPECT_TRUE(text.ends_with(",\"metadata\":{}}"));
        // The same text as when nothing was written in place.
        const std::size_t array_end = expected.find(",\"dictionary");
        const std::string array = expected.substr(kRecordOpening.size(), array_end - kRecordOpening.size());
        OutputJson nothing_in_place({}, {}, {array}, DictionaryExport{}, nullptr, "{}", ThreadPool::global());
        EXPECT_TRUE(std::move(nothing_in_place).into_string() == text);
    }
}

TEST(OutputJson, AWholeTextGivesBackItsPagesOnlyOnceEachPieceIsCopied) {
    // Texts just below, at and above the size from which the pages go piece by piece, and large
    // ones copied side by side; lines of different lengths, so that a piece copied from the wrong
    // place or after its pages went cannot match.
    for (const std::size_t size : {std::size_t{512} << 10, (std::size_t{512} << 10) - 1, (std::size_t{512} << 10) + 1,
                                   (std::size_t{256} << 10) * 5 + 4097, (std::size_t{9} << 20) + 123}) {
        std::string text;
        for (std::size_t line = 0; text.size() < size; ++line) text += "line " + std::to_string(line * 7919) + "\n";
        text.resize(size);
        std::vector<char> copied(size);
        OutputJson(std::string(text)).move_to(copied.data());
        EXPECT_TRUE(std::string_view(copied.data(), size) == text) << size;
    }
}


// The characters of a well-formed text, decoded one at a time.
std::u32string characters_of(std::string_view text) {
    std::u32string chars;
    Utf8Decoder decoder;
    EXPECT_TRUE(decoder.feed(text, [&](char32_t c) { chars += c; }));
    return chars;
}

// The code units `json` writes for its characters, each widened to 32 bits.
std::u32string decoded(OutputJson json, unsigned width) {
    const CharacterCount count = json.count_characters();
    EXPECT_TRUE(count.valid);
    std::vector<std::uint32_t> units(count.chars * width / 4 + 1);
    std::move(json).move_decoded_to(units.data(), width);
    std::u32string chars;
    for (std::size_t i = 0; i < count.chars; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(units.data());
        chars += width == 1   ? char32_t{bytes[i]}
                 : width == 2 ? char32_t{reinterpret_cast<const std::uint16_t*>(bytes)[i]}
                              : char32_t{units[i]};
    }
    return chars;
}

TEST(OutputJson, CharactersSplitBetweenPiecesAreDecodedWhole) {
    // Lines of characters of every length, long enough for pieces that give back their pages and
    // for several runs written side by side; an odd line length puts piece and run boundaries
    // inside characters of every length.
    struct Case {
        std::string line;
        unsigned width;
    };
    const std::vector<Case> cases = {{"caf\xC3\xA9 \xC3\xBF\n", 1},
                                     {"a\xC3\xA9\xE2\x80\x98x\xE2\x80\x99\n", 2},
                                     {"a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\n", 4}};
    for (const Case& c : cases) {
        for (const std::size_t size : {std::size_t{300}, (std::size_t{1} << 20) + 7, (std::size_t{13} << 20) + 3}) {
            std::string text;
            while (text.size() < size) text += c.line;
            SCOPED_TRACE(testing::Message() << c.width << " " << text.size());
            const CharacterCount count = OutputJson(text).count_characters();
            const std::u32string expected = characters_of(text);
            EXPECT_EQ(count.chars, expected.size());
            EXPECT_EQ(code_unit_width(count.max), c.width);
            EXPECT_TRUE(decoded(OutputJson(text), c.width) == expected);
        }
    }
}

TEST(OutputJson, ATextThatIsNotWellFormedUtf8IsFoundSoAnywhere) {
    // Each bad sequence alone, at the end of a long text, and where a piece and a run begin.
    const std::vector<std::string> bad = {"\x80",         "\xC0\x80",     "\xC1\xBF",     "\xE0\x80\x80", "\xED\xA0\x80",
                                          "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xC3",     "\xE2\x80",
                                          "\xFF",         "\xC3\xA9\xA9"};
    const std::string line(99, 'a');
    std::string large;
    while (large.size() < (std::size_t{9} << 20)) large += line + "\n";
    for (const std::string& sequence : bad) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        EXPECT_FALSE(OutputJson("x" + sequence).count_characters().valid);
        EXPECT_FALSE(count_characters("x" + sequence).valid);
        EXPECT_FALSE(OutputJson(large + sequence).count_characters().valid);
        for (const std::size_t at : {std::size_t{256} << 10, std::size_t{4} << 20, std::size_t{6} << 20}) {
            std::string text = large;
            text.replace(at, sequence.size(), sequence);
            EXPECT_FALSE(OutputJson(text).count_characters().valid) << at;
        }
    }
}

// Runs of ASCII bytes handed over whole give the characters, and the same answer on a text that
// is not well-formed, as byte by byte: texts of ASCII, characters of 2 to 4 bytes and broken
// sequences, fed whole and cut in two at every place.
TEST(CodeUnits, AsciiRunsHandedOverWholeDecodeAsByteByByte) {
    const std::string parts[] = {"ab", "c", "\xC3\xA9", "\xE2\x80\x98", "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xE2\x80", "\xFF"};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int k = std::uniform_int_distribution<int>(0, 12)(random); k > 0; --k) {
            text += parts[std::uniform_int_distribution<std::size_t>(0, std::size(parts) - 1)(random)];
        }
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const auto decode = [&](bool runs) {
                std::u32string chars;
                Utf8Decoder decoder;
                const auto emit = [&](char32_t c) { chars += c; };
                const auto ascii = [&](std::string_view run) { chars.append(run.begin(), run.end()); };
                bool valid = true;
                for (const std::string_view piece : {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}) {
                    valid = valid && (runs ? decoder.feed(piece, emit, ascii) : decoder.feed(piece, emit));
                }
                return std::pair{valid && !decoder.pending(), valid ? chars : std::u32string()};
            };
            EXPECT_EQ(decode(true), decode(false)) << round << " " << cut;
        }
        const CharacterCount count = count_characters(text);
        const auto [valid, chars] = [&] {
            std::u32string all;
            Utf8Decoder decoder;
            const bool ok = decoder.feed(text, [&](char32_t c) { all += c; }) && !decoder.pending();
            return std::pair{ok, all};
        }();
        EXPECT_EQ(count.valid, valid);
        if (valid) {
            EXPECT_EQ(count.chars, chars.size());
            EXPECT_EQ(count.max, chars.empty() ? 0 : *std::max_element(chars.begin(), chars.end()));
        }
    }
}

TEST(CodeUnits, EveryWidthTurnsIntoUtf8AndASurrogateDoesNot) {
    const std::uint8_t latin[] = {'a', 0xE9, 0xFF};
    EXPECT_EQ(utf8_of_code_units(latin, 3, 1), "a\xC3\xA9\xC3\xBF");
    const std::uint16_t bmp[] = {'a', 0x7FF, 0x800, 0x2019, 0xFFFF};
    EXPECT_EQ(utf8_of_code_units(bmp, 5, 2), "a\xDF\xBF\xE0\xA0\x80\xE2\x80\x99\xEF\xBF\xBF");
    const std::uint32_t wide[] = {0x10000, 0x1F600, 0x10FFFF};
    EXPECT_EQ(utf8_of_code_units(wide, 3, 4), "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    for (const std::uint16_t surrogate : {0xD800, 0xDBFF, 0xDC00, 0xDFFF}) {
        const std::uint16_t units[] = {'a', surrogate, 'b'};
        EXPECT_EQ(utf8_of_code_units(units, 3, 2), std::nullopt) << surrogate;
    }
    const std::uint32_t wide_surrogate[] = {'a', 0xDFFF};
    EXPECT_EQ(utf8_of_code_units(wide_surrogate, 2, 4), std::nullopt);
}

// A long text is measured and written in ranges side by side: the UTF-8 that one range gives,
// whatever character a range border falls before, and a surrogate is found in any range.
TEST(CodeUnits, ALongTextReadSideBySideIsTheTextReadInOneGo) {
    ThreadPool pool(4);
    const char32_t chars[] = {U'a', 0xE9, 0xFF, 0x7FF, 0x800, 0x2019, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    const std::size_t count = (std::size_t{4} << 20) + 7;
    for (const unsigned width : {1u, 2u, 4u}) {
        SCOPED_TRACE(width);
        std::vector<char32_t> fitting;
        for (const char32_t c : chars) {
            if (code_unit_width(c) <= width) fitting.push_back(c);
        }
        std::vector<std::uint8_t> units(count * width);
        for (std::size_t i = 0; i < count; ++i) put_code_unit(units.data(), width, i, fitting[(i * 7 + i / 3) % fitting.size()]);
        const std::optional<std::string> alone = utf8_of_code_units(units.data(), count, width);
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(count_characters(*alone).chars, count);
        EXPECT_TRUE(utf8_of_code_units(units.data(), count, width, &pool) == alone);
        if (width == 1) continue;
        for (const std::size_t at : {std::size_t{0}, count / 2, count - 1}) {
            std::vector<std::uint8_t> broken = units;
            put_code_unit(broken.data(), width, at, 0xDC00);
            EXPECT_EQ(utf8_of_code_units(broken.data(), count, width, &pool), std::nullopt) << at;
        }
    }
}

}  // namespace
}  // namespace brevora
