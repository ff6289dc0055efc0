// SPDX-License-Identifier: MIT
// The ends of the program: the run-time error report's form and exit status, and where it stands.
#include <gtest/gtest.h>

#include "screen/program_end.h"
#include "screen_fixture.h"

namespace {

// Ends the emulated program in each of its ways and checks two separate outputs: the lines left on
// the normal screen afterwards, and the cells of the emulated screen at that moment. The report
// appears in both, while an afterword goes to the normal screen alone. The fixture's run returns
// even though the code inside it ended the program, so the checks can follow.
class ProgramEndTest : public ScreenFixture {};

TEST_F(ProgramEndTest, RuntimeErrorReportsTheCodeAndPlaceAndExitsWithItsLowByte) {
    struct Row {
        unsigned code;
        ErrorPlace place;
        const char* report;
        int status;
    };
    // The code is printed in decimal with at least three digits and the place as two four-digit
    // hexadecimal numbers. The exit status keeps the low byte: 300 - 256 = 44.
    const Row rows[] = {
        {2, {0x0001, 0x0010}, "Runtime error 002 at 0001:0010.\r\n", 2},
        {101, {0x0002, 0x00A3}, "Runtime error 101 at 0002:00A3.\r\n", 101},
        {150, {0xBEEF, 0xFFFF}, "Runtime error 150 at BEEF:FFFF.\r\n", 150},
        {300, {0, 0}, "Runtime error 300 at 0000:0000.\r\n", 44},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.report);
        SetUp();
        run([&] {
            console.text_attr = 0x1E;
            goto_xy(1, 4);
            program_runtime_error(row.code, row.place);
        });
        EXPECT_TRUE(ended());
        EXPECT_EQ(exit_status(), row.status);
        EXPECT_EQ(final_lines(), row.report);
        // At the cursor, in the attributes the cells already had.
        const std::string shown(row.report, std::string_view(row.report).size() - 2);
        expect_text(1, 4, shown, 0x07);
        expect_cursor(1, 5);
    }
}

TEST_F(ProgramEndTest, ThePrefaceStandsBeforeTheReportOnTheNormalScreen) {
    run([] { program_runtime_error(2, {1, 2}, "Something failed!\r\n"); });
    EXPECT_EQ(final_lines(), "Something failed!\r\nRuntime error 002 at 0001:0002.\r\n");
}

TEST_F(ProgramEndTest, TheAfterwordFollowsTheReportOnTheNormalScreenAlone) {
    run([] {
        goto_xy(1, 3);
        program_runtime_error(13, {2, 0x10}, "First.\r\n", "What was lost:\r\nme\r\n");
    });
    EXPECT_EQ(final_lines(), "First.\r\nRuntime error 013 at 0002:0010.\r\nWhat was lost:\r\nme\r\n");
    // The report stands at the cursor's row, so the preface took no row above it, and the blank
    // row 4 shows that the afterword is absent here.
    expect_text(1, 3, "Runtime error 013 at 0002:0010.");
    expect_text(1, 4, std::string(80, ' '));
}

TEST_F(ProgramEndTest, TheOrdinaryEndPrintsNothing) {
    run([] { program_exit(0); });
    EXPECT_TRUE(ended());
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(final_lines(), "");
}

}  // namespace
