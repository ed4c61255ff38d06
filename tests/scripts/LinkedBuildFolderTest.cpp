// A build folder that is a link to a folder elsewhere (ln -s ~/scratch/b
// build in a checkout). What moc writes builds through it: moc's output
// includes the header it read, and a path to it relative to the build
// folder as named through the link leads, from where the link leads, out of
// the checkout. Only moc's part is built, not the libraries below it: the
// picture control whole, and for every target that runs moc its moc step
// and the compile of its moc output, run as the build would run them. And
// the tests of such a build find the built programs by a path without the
// link, as the programs find themselves.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: a loaded machine; each step takes seconds when idle.
constexpr auto kBound = 240s;

// Runs `argv` and expects it to succeed, naming what failed with its output.
::testing::AssertionResult Runs(const std::vector<std::string>& argv)
{
    const sRunResult run = RunProgram(argv, kBound);
    if (run.Succeeded()) {
        return ::testing::AssertionSuccess();
    }
    std::string line;
    for (const std::string& word : argv) {
        line += (line.empty() ? "" : " ") + word;
    }
    return ::testing::AssertionFailure() << line << "\nended with status " << int(run.status) << ", exit code "
                                         << run.exitCode << ":\n" << run.output;
}

// The lines of `text` that end in `suffix`, up to their first ':' (ninja's
// target listing).
std::vector<std::string> TargetsEndingIn(const std::string& text, const std::string& suffix)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find(':'));
        if (name.ends_with(suffix) && name.front() != '/') {
            found.push_back(name);
        }
    }
    return found;
}

std::string FileText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The source an object is compiled from, in ninja's query of it: the line
// after "input:".
std::string SourceOf(const std::string& query)
{
    std::istringstream lines(query);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("input:") != std::string::npos) {
            std::string source;
            std::getline(lines, source);
            return source.substr(source.find_first_not_of(' '));
        }
    }
    return {};
}

// A copy of this source tree (but its build output and git's files) whose
// build folder is a link to a folder deeper than itself, configured into
// build/test through that link: a path that climbs from the build folder as
// named to the checkout climbs, from where the build folder really is, to a
// folder in the scratch folder.
class LinkedBuildFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Ok());
        const fs::path top = fs::path(m_scratch.Path()) / "checkout";
        fs::create_directory(top);
        for (const fs::directory_entry& entry : fs::directory_iterator(HALVEX_SOURCE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name != ".git" && name != "build" && !name.starts_with("build-")) {
                fs::copy(entry.path(), top / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            }
        }
        fs::create_directories(m_elsewhere);
        fs::create_directory_symlink(m_elsewhere, top / "build");
        m_build = (top / "build/test").string();
        ASSERT_TRUE(Runs({HALVEX_CMAKE, "-S", top.string(), "-B", m_build, "-G", HALVEX_GENERATOR,
                          "-DCMAKE_MAKE_PROGRAM=" HALVEX_MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" HALVEX_C_COMPILER,
                          "-DCMAKE_CXX_COMPILER=" HALVEX_CXX_COMPILER, "-DHALVEX_BUILD_BENCH=OFF"}));
        ASSERT_TRUE(fs::is_regular_file(m_elsewhere / "test/CMakeCache.txt"));
    }

    TempFolder m_scratch{"linked-build"};
    const fs::path m_elsewhere = fs::path(m_scratch.Path()) / "scratch/x/y/b";
    std::string m_build;
};

TEST_F(LinkedBuildFolderTest, MocOutputBuilds)
{
    const std::string& build = m_build;
    // What users met first: the picture control, built by its target.
    EXPECT_TRUE(Runs({HALVEX_CMAKE, "--build", build, "--target", "picturebox"}));

    const sRunResult targets = RunProgram({HALVEX_MAKE_PROGRAM, "-C", build, "-t", "targets", "all"}, kBound);
    ASSERT_TRUE(targets.Succeeded()) << targets.output;
    const std::vector<std::string> objects = TargetsEndingIn(targets.output, "mocs_compilation.cpp.o");
    // The Qt libraries of both desktop programs are among them, so a listing
    // that finds none of them fails here rather than passing on nothing.
    for (const char* target : {"picturebox", "desktop_controls", "vestory_gui", "zem_gui"}) {
        bool listed = false;
        for (const std::string& object : objects) {
            listed = listed || object.find(std::string("/") + target + ".dir/") != std::string::npos;
        }
        EXPECT_TRUE(listed) << target << " has no moc output to compile";
    }
    // The rest, but what the picture control's build made, with their sources.
    std::vector<std::string> rest;
    std::vector<std::string> sources;
    for (const std::string& object : objects) {
        if (fs::exists(fs::path(build) / object)) {
            continue;
        }
        rest.push_back(object);
        const sRunResult query = RunProgram({HALVEX_MAKE_PROGRAM, "-C", build, "-t", "query", object}, kBound);
        ASSERT_TRUE(query.Succeeded()) << query.output;
        sources.push_back(SourceOf(query.output));
        ASSERT_FALSE(sources.back().empty()) << query.output;
    }
    // For each, the moc step that writes its source, then its compile, as
    // ninja would run them, two at a time; the libraries its target links
    // need not be built for them.
    std::vector<sRunResult> runs(rest.size());
    std::atomic<size_t> next = 0;
    const auto runEach = [&] {
        for (size_t i = next++; i < rest.size(); i = next++) {
            const std::string script = "cd \"$1\" && (eval \"$(\"$2\" -t commands -s \"$3\")\") && "
                                       "mkdir -p \"$(dirname \"$4\")\" && eval \"$(\"$2\" -t commands -s \"$4\")\"";
            runs[i] = RunProgram({"/bin/sh", "-c", script, "sh", build, HALVEX_MAKE_PROGRAM, sources[i], rest[i]},
                                 kBound);
        }
    };
    std::thread second(runEach);
    runEach();
    second.join();
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_TRUE(runs[i].Succeeded()) << rest[i] << ":\n" << runs[i].output;
    }
}

// Programs judge the path they start Halvex by, and refuse one that goes
// through a link; the programs find their own folder through
// /proc/self/exe, with no link on its way, and so must the tests that
// start them as the programs would.
TEST_F(LinkedBuildFolderTest, TestsFindTheBuiltProgramsByTheirFolderWithoutTheLink)
{
    const std::string bin = (fs::canonical(m_elsewhere) / "test/bin").string();
    const std::string key = "HALVEX_BIN_DIR=";
    size_t given = 0;
    // Where CTest's files for the build give each test its environment: the
    // listed tests and the programs whose cases are listed when they run.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_elsewhere)) {
        const std::string name = entry.path().filename().string();
        if (name != "CTestTestfile.cmake" && !name.ends_with("_include.cmake")) {
            continue;
        }
        const std::string text = FileText(entry.path());
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const size_t from = at + key.size();
            const std::string value = text.substr(from, text.find_first_of(";]\"\n", from) - from);
            EXPECT_EQ(value, bin) << "in " << entry.path().string();
            ++given;
        }
    }
    EXPECT_GT(given, 0u) << "no test is given " << key;
}

} // namespace
