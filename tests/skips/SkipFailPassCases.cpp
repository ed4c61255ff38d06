// Cases that skip, fail and pass, picked with --gtest_filter, for the test
// of the skip pattern of whole-program entries. With --then-report first
// it writes a sanitizer's report after GoogleTest's summary and ends with
// 1, as a leak found at exit does.

#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Cases, Skips)
{
    GTEST_SKIP() << "as a case does for want of root";
}

TEST(Cases, SkipsToo)
{
    GTEST_SKIP() << "as a case does for want of a display";
}

TEST(Cases, Fails)
{
    FAIL() << "as a case that found a fault";
}

TEST(Cases, Passes)
{
    SUCCEED();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const bool report = argc > 1 && std::string_view(argv[1]) == "--then-report";
    const int status = RUN_ALL_TESTS();
    if (!report) {
        return status;
    }
    std::fflush(stdout);
    std::fprintf(stderr,
                 "\n=================================================================\n"
                 "==%d==ERROR: LeakSanitizer: detected memory leaks\n\n"
                 "SUMMARY: AddressSanitizer: 8 byte(s) leaked in 1 allocation(s).\n",
                 static_cast<int>(::getpid()));
    return 1;
}
