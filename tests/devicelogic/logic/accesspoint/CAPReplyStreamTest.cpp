#include "devicelogic/logic/accesspoint/CAPReplyStream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the receive loop over `chunks`: what each read yields, in order.
std::vector<std::string> Feed(const std::vector<std::string>& chunks, bool quitSent)
{
    CAPReplyStream stream;
    std::vector<std::string> events;
    for (const auto& chunk : chunks) {
        stream.Append(chunk);
        while (auto block = stream.NextBlock()) {
            events.push_back("block:" + block->text);
        }
        if (quitSent && stream.HasByeLine()) {
            events.push_back("bye");
        }
        if (stream.Full()) {
            events.push_back("full");
        }
    }
    return events;
}

TEST(CAPReplyStreamTest, CutsBlocksAtPromptLines)
{
    using V = std::vector<std::string>;
    const struct
    {
        const char* what;
        V chunks;
        bool quitSent;
        V events;
    } kCases[] = {
        {"prompt split 3+4", {"REA", "DY>\n"}, false, {"block:"}},
        {"two blocks in one read", {"READY>\nA = 1\nREADY>\n"}, false, {"block:", "block:A = 1\n"}},
        {"empty block", {"READY>\n"}, false, {"block:"}},
        {"reply in three reads", {"X.SSID", " = Net1", "\nREADY>\n"}, false, {"block:X.SSID = Net1\n"}},
        {"prompt inside a value", {"X.SSID = READY>\n", "READY>\n"}, false, {"block:X.SSID = READY>\n"}},
        {"GOODBYE as a value, in two reads", {"X.SSID = GOOD", "BYE\nREADY>\n"}, true,
         {"block:X.SSID = GOODBYE\n"}},
        {"BYE as a value", {"X.SSID = BYE\n", "READY>\n"}, true, {"block:X.SSID = BYE\n"}},
        {"BYE line after quit", {"OK\nREADY>\nBYE\n"}, true, {"block:OK\n", "bye"}},
        {"BYE line with CR LF", {"BYE\r\n"}, true, {"bye"}},
        {"BYE line without quit", {"BYE\n"}, false, {}},
        {"BYE not yet a line", {"BYE"}, true, {}},
        {"FAIL 9002 reply", {"FAIL 9002\nREADY>\n"}, false, {"block:FAIL 9002\n"}},
        {"1599 bytes without prompt", {std::string(1599, 'x')}, false, {"full"}},
        {"1598 bytes without prompt", {std::string(1598, 'x')}, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Feed(c.chunks, c.quitSent), c.events);
    }
}

TEST(CAPReplyStreamTest, TakesOnlyItsRoomAndLogsFromTheBlockOn)
{
    CAPReplyStream stream;
    EXPECT_EQ(stream.Append(std::string(2000, 'x')), CAPReplyStream::kCapacity);
    EXPECT_EQ(stream.Room(), 0u);
    stream.Clear();

    stream.Append(std::string("READY>\nA = 1\nREADY>\nB ="));
    auto first = stream.NextBlock();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->logged, "READY>\nA = 1\nREADY>\nB =");
    auto second = stream.NextBlock();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "A = 1\n");
    EXPECT_EQ(second->logged, "A = 1\nREADY>\nB =");
    EXPECT_FALSE(stream.NextBlock());
    EXPECT_EQ(stream.Pending(), "B =");
    EXPECT_EQ(stream.Room(), CAPReplyStream::kCapacity - 3);
}

TEST(CAPReplyStreamTest, WholeLinesOnly)
{
    EXPECT_TRUE(CAPReplyStream::HoldsLine("BYE\n", "BYE"));
    EXPECT_TRUE(CAPReplyStream::HoldsLine("OK\nBYE\r\n", "BYE"));
    EXPECT_FALSE(CAPReplyStream::HoldsLine("X.SSID = BYE\n", "BYE"));
    EXPECT_FALSE(CAPReplyStream::HoldsLine("BYE", "BYE")); // not yet a line
    EXPECT_FALSE(CAPReplyStream::HoldsLine("", "BYE"));
}

// A line that starts with the failure code, or an error line that holds it,
// is a failure; a value line that holds it is not.
TEST(CAPReplyStreamTest, FailureLines)
{
    const struct
    {
        const char* text;
        bool failure;
    } kCases[] = {
        {"FAIL 9002\n", true},
        {"OK\nFAIL 9002\r\n", true},
        {"FAIL 9002 Invalid parameter value\n", true},
        {"FAIL 9002 Invalid parameter name\r\n", true},
        {"   FAIL 9002\n", true},
        {"\tFAIL 9002: no such path\n", true},
        {"ERROR: FAIL 9002\n", true},
        {"Error FAIL 9002 (bad value)\n", true},
        {"  error - command refused, FAIL 9002\n", true},
        {"X.SSID = FAIL 9002\n", false},
        {"X.SSID = FAIL 9002 Invalid parameter value\n", false},
        {"X.SSID = ERROR: FAIL 9002\n", false},
        {"X.SSID=FAIL 9002\n", false},
        {"OK FAIL 9002\n", false},
        {"ERRORS: FAIL 9002\n", false},
        {"ERROR: FAIL 90021\n", false},
        {"FAIL 90021\n", false},
        {"FAIL 9002", false}, // not yet a whole line
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CAPReplyStream::HoldsFailure(c.text, "FAIL 9002"), c.failure);
    }
}

} // namespace
