// The lines between the program and the login browser process: any cookie bytes survive the
// trip, lines arrive whole whatever pieces the pipe delivers, and broken input is refused.
#include "login/login_pipe.h"

#include <gtest/gtest.h>

namespace korvalo::loginpipe {
namespace {

TEST(LoginPipe, MessagesSurviveEncodingWhateverTheirBytes) {
    // Each message must become exactly one newline-ended line with no NUL byte and decode back
    // equal, whatever its fields hold: spaces, semicolons, percent signs, tabs, CR/LF, an embedded
    // NUL, empty fields and bytes that are not UTF-8.
    const Message cases[] = {
        {"login-pressed", {}},
        {"loaded", {"1"}},
        {"cookie", {"cookie2", "a b;c=d%20e", "1"}},
        {"cookie", {"x", std::string("tab\there\r\nline\0zero%", 21), "0"}},
        {"cookie", {"", "", ""}},
        {"cookie", {"名字", "\xB0\xA1\xFF", "0"}},
    };
    for (const Message& m : cases) {
        const std::string line = encode(m);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per message";
        EXPECT_EQ(line.find('\0'), std::string::npos);
        // The newline is cut off before decode, which takes a line without its end.
        EXPECT_EQ(decode(std::string_view(line).substr(0, line.size() - 1)), m) << line;
    }
}

// Refused: an empty line, an escape cut short, an escape with non-hex digits, a line with no kind
// before its first tab, and a lone escape.
TEST(LoginPipe, BadLinesAreRefused) {
    for (const char* line : {"", "cookie\tbad%2", "cookie\t%zz", "\tno-kind", "%4"})
        EXPECT_FALSE(decode(line).has_value()) << line;
}

// The same three messages are fed in pieces of 1 byte, 3 bytes and the whole stream; every
// complete line is taken after each feed, so lines split across pieces must be joined.
TEST(LoginPipe, ReaderCutsLinesAcrossAnyPieces) {
    const std::string stream = encode({"loaded", {"1"}}) + encode({"cookie", {"a", "b", "0"}}) +
                               encode({"login-pressed", {}});
    for (std::size_t piece : {std::size_t(1), std::size_t(3), stream.size()}) {
        LineReader reader;
        std::vector<Message> got;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            while (auto line = reader.nextLine()) got.push_back(*decode(*line));
        }
        ASSERT_EQ(got.size(), 3u) << "piece " << piece;
        EXPECT_EQ(got[1], (Message{"cookie", {"a", "b", "0"}}));
        EXPECT_EQ(got[2].kind, "login-pressed");
        EXPECT_FALSE(reader.broken());
    }
}

// After one good line, 64 KiB chunks without a newline are fed until more than kMaxLineBytes are
// pending; the reader marks itself broken and no longer hands out even the complete line before
// them.
TEST(LoginPipe, ReaderGivesUpOnALineWithoutEnd) {
    LineReader reader;
    reader.feed("loaded\t1\n");
    const std::string chunk(64 * 1024, 'x');
    for (std::size_t fed = 0; fed <= kMaxLineBytes; fed += chunk.size()) reader.feed(chunk);
    EXPECT_TRUE(reader.broken());
    EXPECT_FALSE(reader.nextLine().has_value()) << "nothing more is read once broken";
}

}  // namespace
}  // namespace korvalo::loginpipe
