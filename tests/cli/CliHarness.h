/*
 * Builds a shell command for pomander-cli, runs it through popen, and hands back its exit code,
 * output and error text. Quote keeps every argument one word, Call does the running, and State
 * writes a fixture for Call to work on, all inside the test's own scratch folder.
 */
#pragma once
// Runs the real pomander-cli for the command-line tests, in a scratch folder.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StateFixture.h"
#include "TestBackups.h"

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
inline std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class Cli : public ::testing::Test {
protected:
    // Runs the program; `environment` is put before it ("NAME=value ..."), and
    // `outputTo`, when given, takes its standard output instead of the pipe.
    CliRun Call(const std::vector<std::string>& args, const std::string& environment = "", const std::string& outputTo = "")
    {
        std::string command = environment + " " + Quote(POMANDER_CLI);
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        // Stderr goes through a file, since popen gives one pipe only. Tests that list the folder
        // will find stderr.txt in it.
        const auto errFile = dir.path() / "stderr.txt";
        command += " 2>" + Quote(errFile.string());
        if (!outputTo.empty())
            command += " >" + Quote(outputTo);
        CliRun run{};
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            run.out.append(buffer, n);
        const int status = pclose(pipe);
        // -1, which no exit status can be, marks an end by a signal.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile);
        std::stringstream text;
        text << err.rdbuf();
        run.err = text.str();
        return run;
    }

    std::string State(const std::vector<std::uint8_t>& bytes = StateFixture().bytes)
    {
        return dir.Write("state.zst", bytes).string();
    }

    TempDir dir;
};
