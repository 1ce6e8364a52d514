// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping a child gently: it is asked to end (SIGTERM) and may finish what it is doing while
// the caller goes on; one that does not end is killed after the grace; either way it is reaped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/Process.h"
#include "tests/platform/ProcessTestSupport.h"

namespace fs = std::filesystem;
using namespace process_test;

namespace {

// A shell child that writes `ready` beside it once its trap for SIGTERM is set, then idles.
std::vector<std::string> Child(const std::string& trap) {
    return {platform::ResolveProgram("sh"), "-c",
            "trap '" + trap + "' TERM; : > ready; while :; do sleep 0.01; done"};
}

}  // namespace

TEST(ProcessStop, TheChildFinishesWhileTheCallerGoesOn) {
    ScratchDir dir;
    platform::Process child;
    // On SIGTERM it waits for a file that the test makes only after Stop has returned: a Stop
    // that waited for the child to end would never see it finish.
    ASSERT_TRUE(child.Start(Child("while [ ! -e go ]; do sleep 0.01; done; : > finished; exit 0"),
                            dir.path()));
    const pid_t pid = child.Pid();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.path() / "ready"); }));
    child.Stop(std::chrono::seconds(30));
    EXPECT_FALSE(child.Running());
    std::ofstream(dir.path() / "go").close();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir.path() / "finished"); }))
        << "the child was not let finish";
    EXPECT_TRUE(WaitUntil([&] { return !IsChild(pid); })) << "child left as a zombie";
    child.Stop(std::chrono::seconds(30));  // nothing left to ask
}

TEST(ProcessStop, AChildThatIgnoresTheRequestIsKilledAfterTheGrace) {
    ScratchDir dir;
    platform::Process child;
    ASSERT_TRUE(child.Start(Child(""), dir.path()));
    const pid_t pid = child.Pid();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.path() / "ready"); }));
    child.Stop(std::chrono::milliseconds(100));
    EXPECT_TRUE(WaitUntil([&] { return !IsChild(pid); })) << "the child outlived its grace";
    EXPECT_TRUE(Zombies().empty());
}
