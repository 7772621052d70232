// smhost's command path: the command lines of the control FIFO and what
// DoFunc receives for them, and the FIFO's line reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "HostCommand.h"
#include "HostControl.h"
#include "vektest.h"

namespace {

// What DoFunc would get, as text: "sid cmd kind data len".
std::string Parsed(const std::string& line) {
    tagHostCommand c;
    const std::string why = HostParseCommand(line, &c);
    // An empty string from HostParseCommand means success; after an error c is not looked at.
    if (!why.empty()) return "error: " + why;
    std::string data;
    void* p = c.Data();
    switch (c.kind) {
    // The "?" makes a pointer that is not null show up as a mismatch in the compared text.
    case tagHostCommand::NONE: data = p == nullptr ? "null" : "?"; break;
    case tagHostCommand::INT: data = "int " + std::to_string(*static_cast<int*>(p)); break;
    case tagHostCommand::BYTES:
        // The size comes from the stored bytes, not from c.len, because LEN can be given freely:
        // "x:00ff 9" has two bytes and a len of 9.
        data = "bytes " + vektest::Hex(p, static_cast<size_t>(c.bytes.size()));
        break;
    case tagHostCommand::NUMBER:
        // Here the pointer's value is the number itself, so it must not be dereferenced: @0x1000
        // arrives as 4096.
        data = "number " + std::to_string(reinterpret_cast<uintptr_t>(p));
        break;
    case tagHostCommand::TEXT: data = "text [" + std::string(static_cast<char*>(p)) + "]"; break;
    }
    return std::to_string(c.sid) + " " + std::to_string(c.cmd) + " " + data + " " +
           std::to_string(c.len);
}

}  // namespace

TEST(HostCommand, LinesAndWhatDoFuncGets) {
    // Without LEN the length follows the data: 4 for an int, the byte count for x:, the text
    // length for t:, otherwise 0. 0xFFFFFFFF is accepted and arrives as int -1, but 99999999999 is
    // too large. Text runs to the end of the line with its blanks, so "a 'b'  c " counts 9.
    struct Case {
        const char* line;
        std::string parsed;
    } cases[] = {
        {"do 9 11", "9 11 null 0"},
        {"do 10 3 - 2", "10 3 null 2"},
        {"do 7 5 x:00FF", "7 5 bytes 00 FF 2"},
        {"do 7 5 x:00ff 9", "7 5 bytes 00 FF 9"},
        {"do 8 0x80040 0x0102", "8 524352 int 258 4"},
        {"do 8 0x80040 -5", "8 524352 int -5 4"},
        {"do 8 5 0xFFFFFFFF", "8 5 int -1 4"},
        {"do 10 1 @0x1000 7", "10 1 number 4096 7"},
        {"  do\t3  32  t:a 'b'  c ", "3 32 text [a 'b'  c ] 9"},
        {"do 3 32 t:", "3 32 text [] 0"},
        {"do 3 32 tx", "error: DATA is none of -, N, x:HEX, @N, t:TEXT"},
        {"do", "error: expected: do SID CMD [DATA [LEN]]"},
        {"do 3", "error: expected: do SID CMD [DATA [LEN]]"},
        {"poll 3 1", "error: expected: do SID CMD [DATA [LEN]]"},
        {"do -1 3", "error: SID is not a device id"},
        {"do 3 x", "error: CMD is not a number"},
        {"do 3 1 x:0", "error: x:HEX needs pairs of hex digits"},
        {"do 3 1 x:0G", "error: x:HEX needs pairs of hex digits"},
        {"do 3 1 @-1", "error: @N needs a number >= 0"},
        {"do 3 1 5 z", "error: LEN is not a number"},
        {"do 3 1 5 2 1", "error: expected: do SID CMD [DATA [LEN]]"},
        {"do 3 1 99999999999", "error: DATA is none of -, N, x:HEX, @N, t:TEXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.parsed, Parsed(c.line)) << c.line;
}

TEST(HostControl, CompleteLinesOnlyAndOverlongOnesDropped) {
    vektest::TempDir dir;
    const std::string path = dir.file("ctl");
    CHostControl control;
    ASSERT_TRUE(control.Open(path));
    // A nonblocking open for writing fails on a FIFO that nobody reads, so a valid descriptor
    // shows that control holds the reading end.
    const int w = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(w, 0);
    auto put = [&](const std::string& s) { ASSERT_EQ(static_cast<ssize_t>(s.size()), write(w, s.data(), s.size())); };
    // The "do 3" without a newline must be kept back, and the carriage return of the first line
    // removed.
    put("do 1 2\r\ndo 3");
    EXPECT_EQ(std::vector<std::string>{"do 1 2"}, control.TakeLines());
    // The rest of the line arrives in a second write and is joined to the part kept before.
    put(" 4\n");
    EXPECT_EQ(std::vector<std::string>{"do 3 4"}, control.TakeLines());
    EXPECT_TRUE(control.TakeLines().empty()) << "nothing more, and no block";
    // The overlong line is dropped up to its newline, so the command behind it is read whole.
    put(std::string(kHostLineMax + 10, 'x') + "\ndo 5 6\n");
    EXPECT_EQ(std::vector<std::string>{"do 5 6"}, control.TakeLines());
    close(w);
    // With the last writer closed a read reports end of file, which TakeLines must treat like
    // having no data.
    EXPECT_TRUE(control.TakeLines().empty()) << "a writer gone is no end";

    CHostControl notFifo;
    // The temporary stream closes at the end of this statement, so Open meets an existing regular
    // file and must refuse it.
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_FALSE(notFifo.Open(dir.file("plain")));
}
