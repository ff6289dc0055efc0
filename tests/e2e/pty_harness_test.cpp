// SPDX-License-Identifier: MIT
// The harness's own waits for measurements: a step ends only while the program sleeps on its
// terminal, and without job control the program itself leads the pty's session.
#include <gtest/gtest.h>

#include <unistd.h>

#include "pty_harness.h"

namespace {

PtyOptions plain(const std::string& program, std::vector<std::string> arguments, bool job_control) {
    PtyOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.job_control = job_control;
    // With no prompt, row 1 and the first byte of output belong to the program, which the checks
    // on exact rows and bytes below rely on.
    options.prompt.clear();
    return options;
}

TEST(PtyHarness, WaitIdleHoldsOnlyWhileTheProgramSleepsOnItsTerminal) {
    struct Row {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        bool idle;
    };
    const Row rows[] = {
        {"reading its terminal", "/bin/cat", {}, true},
        {"asleep on a timer", "/bin/sleep", {"30"}, false},
        {"ended", "/bin/true", {}, false},
    };
    for (const bool job_control : {true, false})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (job_control ? ", with job control" : ", without"));
            PtyTerminal terminal(plain(row.program, row.arguments, job_control));
            // The condition is true from the start, so the program's state alone decides the
            // result. A row expected to fail gets 300ms, as a wait that rightly fails may use up
            // its whole deadline.
            EXPECT_EQ(terminal.wait_idle([] { return true; }, row.idle ? pty_default_deadline : 300ms), row.idle);
        }
}

TEST(PtyHarness, AStepEndsWhenItsOutputHasComeAndIsTimedByIt) {
    PtyTerminal terminal(plain("/bin/cat", {}, false));
    ASSERT_TRUE(terminal.wait_idle([] { return true; }));
    const auto sent = PtyClock::now();
    terminal.send("echo\r");
    // The terminal echoes the typed line on row 1 and cat copies it to row 2; waiting for row 1
    // alone could end the step before cat has answered.
    ASSERT_TRUE(terminal.wait_idle([&] { return terminal.text(1, 1, 4) == "echo" && terminal.text(2, 1, 4) == "echo"; }));
    EXPECT_GE(terminal.last_output_time(), sent);
    EXPECT_EQ(terminal.output(), "echo\r\necho\r\n");
}

TEST(PtyHarness, WithoutJobControlTheProgramLeadsTheSessionAndItsUseIsReported) {
    for (const bool job_control : {true, false}) {
        SCOPED_TRACE(job_control ? "with job control" : "without");
        PtyTerminal terminal(plain("/bin/cat", {}, job_control));
        ASSERT_TRUE(terminal.wait_idle([] { return true; }));
        // A process leads its session when its session id equals its own pid. This is asked while
        // cat still runs, since getsid fails for a process that is gone.
        EXPECT_EQ(::getsid(terminal.pid()) == terminal.pid(), !job_control);
        // Ctrl-D means end of file only on an empty line, so nothing is typed before it.
        terminal.send("\x04");  // end of file: cat ends
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0);
        EXPECT_GT(terminal.usage().ru_maxrss, 0);
    }
}

}  // namespace
