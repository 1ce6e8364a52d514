// SPDX-License-Identifier: GPL-3.0-or-later
// A parent for the parent-death tests: starts the program named on its command line through
// platform::Process, writes the child's pid to the file named first, then waits to be killed.
// Usage: zumbira_process_helper <pid-file> <program> [arguments...]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Process.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    platform::Process child;
    if (!child.Start(std::vector<std::string>(argv + 2, argv + argc), "")) return 3;
    // Written aside and renamed, so the test never reads half a number.
    const std::string file = argv[1];
    {
        std::ofstream out(file + ".part");
        out << child.Pid() << '\n';
    }
    std::filesystem::rename(file + ".part", file);
    for (;;) pause();
}
