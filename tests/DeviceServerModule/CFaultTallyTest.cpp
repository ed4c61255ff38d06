// The tally of repeated faults: each report tells what was counted since
// the one before, a line per cause.

#include "DeviceServerModule/CFaultTally.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

using Cause = CFaultTally::Cause;

std::string Report(CFaultTally& tally)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&bytes, &size);
    if (out == nullptr) {
        return "no stream";
    }
    tally.Report(out);
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

// What a report told is not told again: a tick with nothing new writes
// nothing, and a cause counted anew tells only its new ones, with their own last.
TEST(FaultTally, EachReportTellsOnlyWhatCameSinceTheLast)
{
    CFaultTally tally;
    tally.Add(Cause::MessageRunsPastItsBytes, 41);
    tally.Add(Cause::MessageRunsPastItsBytes, 42);
    tally.Add(Cause::AcceptFailed, EMFILE);
    EXPECT_EQ(Report(tally),
              "Halvex: message dropped: its length runs past the bytes written, 2 times (the last from peer pid 42)\n"
              "Halvex: the registration pipe failed accepting a connection (Too many open files)\n");
    EXPECT_EQ(Report(tally), "");

    tally.Add(Cause::MessageRunsPastItsBytes, 43);
    EXPECT_EQ(Report(tally), "Halvex: message dropped: its length runs past the bytes written (peer pid 43)\n");
    EXPECT_EQ(Report(tally), "");
    EXPECT_EQ(tally.Total(Cause::MessageRunsPastItsBytes), 3u);
    EXPECT_EQ(tally.Total(Cause::AcceptFailed), 1u);
}

} // namespace
