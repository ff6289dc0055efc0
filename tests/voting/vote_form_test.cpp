// SPDX-License-Identifier: MIT
// The vote form on the emulated console and the vote file it leaves: the fields, the pause prompt,
// the cursor, and the file's bytes, with the expected bytes written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "expected_vote_file.h"
#include "screen_fixture.h"
#include "shell/section_menus.h"
#include "vote_directory.h"
#include "voting/vote_form.h"

namespace {

using namespace std::string_literals;

// Drives vote_form with scripted key codes and checks what one visit leaves behind: the answers,
// the drawn cells, the cursor and the bytes of qm-is2.vot. A test queues its keys with
// scripted_keys, then calls run when they carry the form to its end, or run_to_wait when they stop
// short and the form is left waiting. The helper visit builds the keys of a full pass, and typed
// turns text into key codes. Tests built on a table call SetUp again for each row, so one row's
// keys and files do not reach the next.
class VoteFormTest : public VoteDirectoryTest {};


// The keys of one visit: three answers each ended by Enter, then the pause key.
std::vector<int> visit(const std::vector<int>& handle, const std::vector<int>& would_pay,
                       const std::vector<int>& how_much, int pause = ' ') {
    // Empty answers still need their Enter, so visit({}, {}, {}) is four keys: three Enters and
    // the pause key.
    std::vector<int> keys = handle;
    keys.push_back(key::enter);
    keys.insert(keys.end(), would_pay.begin(), would_pay.end());
    keys.push_back(key::enter);
    keys.insert(keys.end(), how_much.begin(), how_much.end());
    keys.push_back(key::enter);
    keys.push_back(pause);
    return keys;
}

// One key code per character, so typed("me") is {'m', 'e'}. The texts here are ASCII; where char
// is signed, a byte above 127 would turn into a negative code.
std::vector<int> typed(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

TEST_F(VoteFormTest, TheFileFollowsItsRulesLineByLine) {
    scripted_keys(visit({}, {}, {}));
    run(vote_form);
    const std::string bytes = read_bytes("qm-is2.vot");
    // With empty answers the twelve lines hold 391 banner bytes, then 72, 79, 10, 30, 19, 60 and
    // 34, which is 695, and twelve CR LF pairs add 24 to make 719. The contact address is counted
    // apart, so its length may change without touching the number.
    EXPECT_EQ(bytes.size(), 719 + contact_address.size());

    // Split at CR LF: twelve lines and nothing after the last line end.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // The loop leaves start just past the last CR LF, so equality here means that the file ends
    // with a line end.
    EXPECT_EQ(start, bytes.size());
    // The checks below index up to lines[11], so a wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 12u);

    const std::size_t banner_lengths[] = {78, 78, 78, 78, 79};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("banner line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].size(), banner_lengths[i]);
        // Finding no other character means the banner line is drawn from these alone.
        EXPECT_EQ(lines[i].find_first_not_of("_/\\|- "), std::string::npos);
        EXPECT_NE(lines[i].back(), ' ');
    }
    std::string spaced(72, ' ');
    const int columns[] = {10, 17, 24, 32, 40, 48, 56, 64, 72};
    // Columns count from 1: 'Q' in column 10 goes to index 9, and the last 'E' in column 72 to
    // index 71, so the line has no trailing space.
    for (int k = 0; k < 9; ++k) spaced[columns[k] - 1] = "QUILLMERE"[k];
    EXPECT_EQ(lines[5], spaced);
    EXPECT_EQ(lines[6], "=[voting question issue #2]" + std::string(52, '='));
    EXPECT_EQ(lines[7], "=[handle: ");
    EXPECT_EQ(lines[8], "=[Would you pay for an ansi?: ");
    EXPECT_EQ(lines[9], "=[If so how much?: ");
    EXPECT_EQ(lines[10].size(), 60 + contact_address.size());
    EXPECT_EQ(lines[11].size(), 34u);
}

TEST_F(VoteFormTest, AnswersReachTheFileByteForByte) {
    struct Row {
        const char* name;
        std::vector<int> keys;
        std::string file;
    };
    // The names carry the field widths, 18, 29 and 35. A field filled to its width gives an answer
    // one shorter: 17, 28 and 34 characters.
    const std::string h18 = "ABCDEFGHIJKLMNOPQR";
    const std::string p29 = "abcdefghijklmnopqrstuvwxyz123";
    const std::string m35 = "0123456789abcdefghijklmnopqrstuvwxy";
    // The s suffix on answers with a zero byte matters: "a\0Hb"s is four bytes, while the plain
    // literal would become a string that stops after the 'a'. In the last row Backspace removes
    // the 'x' and the '2', but Esc and 7 stay in the answers as bytes.
    const Row rows[] = {
        {"three empty answers", visit({}, {}, {}), expected_file("", "", "")},
        {"full fields lose their last character", visit(typed(h18), typed(p29), typed(m35)),
         expected_file("ABCDEFGHIJKLMNOPQ", "abcdefghijklmnopqrstuvwxyz12", "0123456789abcdefghijklmnopqrstuvwx")},
        {"one short of full is kept whole", visit(typed("ABCDEFGHIJKLMNOPQ"), typed("x"), typed("y")),
         expected_file("ABCDEFGHIJKLMNOPQ", "x", "y")},
        {"an extended key is a 0 and its second code", visit({'a', scripted_up, 'b'}, {}, {scripted_f1}),
         expected_file("a\0Hb"s, "", "\0;"s)},
        {"a 10 splits its answer's line", visit(typed("me"), {'n', 10, 'o'}, typed("$5")),
         expected_file("me", "n\no", "$5")},
        {"Backspace, Esc and 7 are edited and kept as typed", visit({'x', key::backspace, 'y', key::escape}, {7}, {'1', '2', key::backspace}),
         expected_file("y\x1b", "\a", "1")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        scripted_keys(row.keys);
        run(vote_form);
        EXPECT_FALSE(ended());
        EXPECT_EQ(read_bytes("qm-is2.vot"), row.file);
        // Exactly one name also means that no temporary is left beside the vote file.
        EXPECT_EQ(entries(), std::set<std::string>{"qm-is2.vot"});
    }
}

TEST_F(VoteFormTest, FieldsEchoAndThePromptFollowsThem) {
    const std::string h18 = "ABCDEFGHIJKLMNOPQR";
    const std::string p29 = "abcdefghijklmnopqrstuvwxyz123";
    // The first two answers run over their fields, 21 keys for 18 columns and 31 for 29, and the
    // Enter after each must still end it.
    scripted_keys(visit(typed(h18 + "STU"), typed(p29 + "!?"), {'a', ' ', 'l', 'o', 't', 'x', key::backspace}));
    run(vote_form);
    // The whole 18 characters show, though the answer keeps 17; keys past a full field leave the
    // picture's closing bracket alone.
    expect_text(33, 15, h18, 0x07);
    // The first field starts in column 33 and is 18 wide, so its bracket stands in 33 + 18 = 51;
    // the second gives 28 + 29 = 57.
    expect_cell(51, 15, ']', 0x0F);
    expect_text(28, 17, p29, 0x07);
    expect_cell(57, 17, ']', 0x0F);
    // Backspace puts the fill back in the field's colour.
    expect_text(25, 19, "a lot.", 0x07);
    expect_cell(32, 15, '[', 0x0F);
    expect_cell(27, 17, '[', 0x0F);
    EXPECT_EQ(answer_handle, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(answer_would_pay, "abcdefghijklmnopqrstuvwxyz12");
    EXPECT_EQ(answer_how_much, "a lot");
    expect_cell(36, 20, '[', 0x09);
    expect_text(37, 20, "pause", 0x0F);
    expect_cell(42, 20, ']', 0x09);
    expect_cursor(1, 21);
    // The cursor is hidden again once the form has returned, although it shows during the wait for
    // the pause key.
    EXPECT_FALSE(frame().cursor_visible);
    EXPECT_EQ(console.text_attr, 9);
}

TEST_F(VoteFormTest, CursorShowsWhileTyping) {
    struct Row {
        const char* name;
        std::vector<int> keys;
        // The field's first column plus the characters typed: 33 + 2 = 35 in the first field, 25 +
        // 3 = 28 in the third.
        int column;
        int row;
    };
    const Row rows[] = {
        {"first field, empty", {}, 33, 15},
        {"first field after two characters", typed("ab"), 35, 15},
        {"second field", {'a', key::enter}, 28, 17},
        {"third field", {key::enter, key::enter, 'x', 'y', 'z'}, 28, 19},
        {"at the pause", {key::enter, key::enter, key::enter}, 1, 21},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        scripted_keys(row.keys);
        run_to_wait(vote_form);
        EXPECT_TRUE(frame().cursor_visible);
        expect_cursor(row.column, row.row);
        EXPECT_TRUE(entries().empty()) << "no file before the pause key";
    }
}

TEST_F(VoteFormTest, AnExtendedPauseKeyLeavesItsSecondCode) {
    scripted_keys(visit({}, {}, {}, scripted_down));
    // Stays -1 if the run ends before read_key returns, so the check on 80 cannot pass by
    // accident.
    int next = -1;
    run([&] {
        vote_form();
        next = read_key();
    });
    // Down arrives as 0 and then 80. The pause takes only the 0, and the 80 waits for whoever
    // reads next.
    EXPECT_EQ(next, 80);
    EXPECT_EQ(read_bytes("qm-is2.vot"), expected_file("", "", ""));
}

TEST_F(VoteFormTest, EachVisitStartsEmptyAndReplacesTheFile) {
    // Longer than the votes written below, so a form that wrote over the old file without cutting
    // it would leave z's at the end.
    write_bytes("qm-is2.vot", std::string(3000, 'z'));
    std::vector<int> keys = visit(typed("first"), typed("yes"), typed("10"));
    const std::vector<int> second = visit(typed("2nd"), {}, typed("9"));
    // Both visits are queued at once, so the first must use up exactly its own keys or the
    // second's answers would shift.
    keys.insert(keys.end(), second.begin(), second.end());
    scripted_keys(keys);
    std::string after_first;
    run([&] {
        vote_form();
        after_first = read_bytes("qm-is2.vot");
        vote_form();
    });
    EXPECT_EQ(after_first, expected_file("first", "yes", "10"));
    EXPECT_EQ(read_bytes("qm-is2.vot"), expected_file("2nd", "", "9"));
    EXPECT_EQ(entries(), std::set<std::string>{"qm-is2.vot"});
    // The second visit draws its fields afresh: nothing of the first answers is left on the screen.
    expect_text(33, 15, "2nd");
    // "2nd" covers columns 33 to 35 only; if "first" had stayed on the screen, its "st" would show
    // in 36 and 37.
    EXPECT_NE(text_at(36, 15, 2), "st");
    EXPECT_NE(text_at(28, 17, 3), "yes");
    EXPECT_NE(text_at(25, 19, 2), "10");
    EXPECT_EQ(answer_would_pay, "");
}

TEST_F(VoteFormTest, TheVotingMenuComesBackAfterTheForm) {
    struct Row {
        const char* name;
        int pause;
        int highlighted_row;  // the Voting menu's entries stand on rows 10 to 12
    };
    const Row rows[] = {
        {"an ordinary pause key: Poll #2 stays highlighted", ' ', 11},
        {"Down at the pause: its second code moves the menu", scripted_down, 12},
        {"Up at the pause: its second code moves the menu", scripted_up, 10},
    };
    const std::string_view labels[] = {"Poll #1 Results", "    Poll #2    ", "     Exit!     "};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Down moves the highlight to Poll #2 on row 11 and Enter opens the form; the visit's keys
        // queue up behind these two.
        scripted_keys({scripted_down, key::enter});
        scripted_keys(visit(typed("reader"), typed("yes"), typed("5"), row.pause));
        run_to_wait(voting_menu);
        // From row 11, a leftover second code moves the highlight one row, to 12 for Down or 10
        // for Up. Attribute 0x7F marks the highlighted entry and 0x0F the others.
        for (int k = 0; k < 3; ++k) expect_text(56, 10 + k, labels[k], 10 + k == row.highlighted_row ? 0x7F : 0x0F);
        EXPECT_FALSE(frame().cursor_visible);
        EXPECT_EQ(read_bytes("qm-is2.vot"), expected_file("reader", "yes", "5"));
    }
}

}  // namespace
