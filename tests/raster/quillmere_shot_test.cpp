// SPDX-License-Identifier: MIT
// quillmere-shot end to end on the bundled issue: the program's pictures read back pixel by pixel,
// against the reader's own screen after the same keys rasterized here, and against hand-made
// expectations where the screen is simple enough to write out.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/pc_keys.h"
#include "raster/raster.h"
#include "raster_image.h"
#include "screen_fixture.h"
#include "shell/reader.h"

namespace fs = std::filesystem;

namespace {

// Runs the built quillmere-shot as a child process and checks the PNG files it leaves. Each test
// works in a fresh temporary directory: run_shot starts the tool there and brings back its exit
// status and error text, and read_png loads a picture it wrote. For the expected side,
// expected_after drives the reader inside the test process with scripted key codes and rasterizes
// the screen it stops on, and expect_same compares the two pixel by pixel. The order matters where
// the article file or a vote file is concerned, because the tool and the in-process reader share
// that directory.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Coordinates are 0-based and not checked, so they must lie inside the picture. A picture that
    // could not be opened has width 0 and an empty buffer.
    Rgb at(int x, int y) const { return rgb_pixel(rgb.data(), width, x, y); }
};

Picture read_png(const fs::path& path) {
    png_image png{};
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    png.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << path << ": " << png.message;
        return picture;
    }
    // Choosing the format after the header is read and before the pixels are makes libpng convert
    // to three 8-bit samples a pixel. PNG_IMAGE_SIZE depends on it, so it must be set before the
    // resize: 720 by 400 pixels give 864000 bytes.
    png.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 packs the rows without padding, which the offset (y * width + x) * 3 in
    // rgb_pixel relies on.
    if (!png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr))
        ADD_FAILURE() << path << ": " << png.message;
    return picture;
}

struct ShotRun {
    // Stays -1 when the tool could not be started or died of a signal. No exit status has that
    // value, so a comparison with an expected status fails too.
    int status = -1;
    std::string errors;  // what the tool wrote to standard error
};

// Runs quillmere-shot with `args` in `directory`, with the environment's QUILLMERE_ variables
// as `environment` gives them (NAME=value).
ShotRun run_shot(const fs::path& directory, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}) {
    // The full path lets the child open the file before it changes directory and the parent read
    // it from its own.
    const fs::path errors_file = directory / "shot-errors.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("QUILLMERE_ISSUE");
        ::unsetenv("QUILLMERE_VOTES");
        ::unsetenv("QUILLMERE_VOTE_SPOOL");
        // putenv keeps the pointer it is given and makes no copy; the strings in `environment`
        // last until execv replaces the process. All of this happens in the child, so the test
        // process keeps its own environment.
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        const int fd = ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed child must leave through _exit: returning would run the rest of the test
        // program a second time. The parent sees status 127.
        if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
        // execv wants the program's name first and a null pointer last.
        std::vector<char*> argv{const_cast<char*>(QUILLMERE_SHOT)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(QUILLMERE_SHOT, argv.data());
        ::_exit(127);
    }
    ShotRun shot;
    int wait_status = 0;
    // A tool killed by a signal has no exit status, so WIFEXITED turns a crash into a test failure
    // here.
    if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status)) {
        ADD_FAILURE() << "quillmere-shot did not run to its end";
        return shot;
    }
    shot.status = WEXITSTATUS(wait_status);
    std::ifstream in(errors_file);
    shot.errors.assign(std::istreambuf_iterator<char>(in), {});
    // Removed before returning, so that a test listing the directory finds just what the tool
    // left.
    fs::remove(errors_file);
    return shot;
}

// Gives each test its own directory and the helpers that compare the tool's picture with the
// reader's screen.
class ShotTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "shot-test-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so `work` can be set from the pattern
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        home = fs::current_path();
    }
    void TearDown() override {
        // expected_after changes the directory of the whole test process, and an exception it does
        // not catch would skip its way back. Returning here first keeps the process from standing
        // in a directory that is being removed.
        fs::current_path(home);
        fs::remove_all(work);
    }

    // The bundled issue as qm1.dat in the work directory, where the tool and the reader here find it.
    void give_issue() { fs::copy_file(fs::path(QUILLMERE_ISSUE_DIR) / "qm1.dat", work / "qm1.dat"); }

    // The reader's screen after `keys`, run here in the work directory, rasterized with blink shown.
    Picture expected_after(const std::vector<int>& keys) {
        // The reader looks for qm1.dat and writes its vote file relative to the current directory,
        // so it has to run in `work`.
        fs::current_path(work);
        // Several runs can happen in one process, so the terminal and the reader are both reset
        // before the new keys are queued.
        scripted_reset();
        reader_reset();
        scripted_keys(keys);
        end_status = -1;
        try {
            // Does not return by itself in the usual case: the reader runs until it asks for a key
            // that is not there, or until the program ends. Either way the last frame stays
            // readable afterwards.
            reader_start();
        } catch (const ScriptExhausted&) {
        } catch (const ProgramEnded& end) {
            end_status = end.status;
        }
        fs::current_path(home);
        const ShownFrame& shown = frame();
        auto image = std::make_unique<RasterImage>();
        // The blink argument is true, the phase the tool's pictures are expected to show. The
        // image is on the heap because it takes hundreds of kilobytes.
        raster_draw(shown.cells, true, shown.cursor_column, shown.cursor_row, shown.cursor_visible, *image);
        return Picture{raster_width, raster_height, std::vector<std::uint8_t>(image->begin(), image->end())};
    }

    void expect_same(const Picture& actual, const Picture& expected) {
        // The sizes must agree before the loop, which uses the same coordinates on both pictures.
        // A failed ASSERT or FAIL leaves only this helper, and the calling test goes on.
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        // Stops at the first differing pixel, as a shifted picture could otherwise report up to
        // 288000 of them. The cell named is 1-based: pixel 504,128 is in cell 504 / 9 + 1 = 57,
        // 128 / 16 + 1 = 9.
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x)
                if (!(actual.at(x, y) == expected.at(x, y)))
                    FAIL() << "first difference at pixel " << x << "," << y << " (cell " << x / raster_cell_width + 1
                           << "," << y / raster_cell_height + 1 << "): " << actual.at(x, y) << " instead of "
                           << expected.at(x, y);
    }

    fs::path work;
    fs::path home;
    // Reset to -1 by each call of expected_after, which means that the program was still waiting
    // for a key.
    int end_status = -1;  // the exit status when the keys of expected_after ended the program
};

TEST_F(ShotTest, PictureIsTheReadersScreenWhenTheKeysRunOut) {
    struct Case {
        const char* name;
        const char* keys;
        std::vector<int> codes;
    };
    // Each key sequence is written twice, as the tool's names and as the reader's codes, and the
    // two must be kept in step. In the last case the two UTF-8 bytes C3 AB are one character, 0x89
    // in code page 437, so a single Backspace removes it and the field ends as "Zoe".
    const Case cases[] = {
        {"the main menu at start", "", {}},
        {"a section menu", "Down Enter Down", {scripted_down, key::enter, scripted_down}},
        {"an article scrolled",
         "Down Enter Down Down Enter PgDn",
         {scripted_down, key::enter, scripted_down, scripted_down, key::enter, scripted_page_down}},
        {"text typed into the poll's first field, cursor shown",
         "Down Down Down Enter Down Enter 'Zo\xC3\xAB' Backspace 'e'",
         {scripted_down, scripted_down, scripted_down, key::enter, scripted_down, key::enter, 'Z', 'o', 0x89,
          key::backspace, 'e'}},
    };
    give_issue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShotRun shot = run_shot(work, {"--keys", c.keys, "-o", "shot.png"});
        // The cases share the name shot.png. Stopping on a failed run keeps the picture of an
        // earlier case from being compared.
        ASSERT_EQ(shot.status, 0) << shot.errors;
        EXPECT_EQ(shot.errors, "");
        expect_same(read_png(work / "shot.png"), expected_after(c.codes));
    }
}

TEST_F(ShotTest, MainMenuHighlightIsWhiteOnLightGrey) {
    give_issue();
    ASSERT_EQ(run_shot(work, {"-o", "menu.png"}).status, 0);
    const Picture picture = read_png(work / "menu.png");
    ASSERT_EQ(picture.width, raster_width);
    ASSERT_EQ(picture.height, raster_height);
    // The first entry, "Quillmere Info!", highlighted at column 56 of row 9: its 'Q' has a lit pixel
    // on the left edge of its bowl, and the blank column beside the letter is the light grey.
    const int x = 55 * raster_cell_width, y = 8 * raster_cell_height;
    // With x = 55 * 9 = 495 and y = 8 * 16 = 128, the three samples are 495,133 in the letter,
    // 503,133 in the cell's ninth column and 495,128 in its top left corner.
    EXPECT_EQ(picture.at(x + 0, y + 5), vga_colours[15]);
    EXPECT_EQ(picture.at(x + 8, y + 5), vga_colours[7]);
    EXPECT_EQ(picture.at(x + 0, y + 0), vga_colours[7]);
}

// The two Down keys come after the key that ends the program, so this also covers keys left over:
// the tool still succeeds.
TEST_F(ShotTest, KeysThatEndTheProgramGiveItsLastScreen) {
    give_issue();
    // Esc shows the closing screen and its key ends the program: the cells blank in white on black
    // and the cursor shown at the top left.
    ASSERT_EQ(run_shot(work, {"--keys", "Esc Enter Down Down", "-o", "end.png"}).status, 0);
    const Picture picture = read_png(work / "end.png");
    ASSERT_EQ(picture.width, raster_width);
    for (int y = 0; y < raster_height; ++y) {
        for (int x = 0; x < raster_width; ++x) {
            // The cursor covers the two lowest of the cell's 16 pixel rows across all nine
            // columns, so 18 pixels are white and the others black.
            const bool underline = x < raster_cell_width && (y == 14 || y == 15);
            if (!(picture.at(x, y) == vga_colours[underline ? 15 : 0]))
                FAIL() << "pixel " << x << "," << y << " is " << picture.at(x, y);
        }
    }
}

TEST_F(ShotTest, ScaleMakesEachPixelASquare) {
    give_issue();
    ASSERT_EQ(run_shot(work, {"--keys", "Down", "-o", "one.png"}).status, 0);
    ASSERT_EQ(run_shot(work, {"--keys", "Down", "--scale", "3", "-o", "three.png"}).status, 0);
    const Picture one = read_png(work / "one.png");
    const Picture three = read_png(work / "three.png");
    ASSERT_EQ(three.width, 3 * raster_width);
    ASSERT_EQ(three.height, 3 * raster_height);
    // Integer division maps each 3 by 3 block to one source pixel: 3,3 to 5,5 in the large picture
    // all come from 1,1 in the small one.
    for (int y = 0; y < three.height; ++y)
        for (int x = 0; x < three.width; ++x)
            if (!(three.at(x, y) == one.at(x / 3, y / 3))) FAIL() << "pixel " << x << "," << y;
}

TEST_F(ShotTest, IssueOptionNamesTheArticleFile) {
    fs::create_directory(work / "elsewhere");
    fs::copy_file(fs::path(QUILLMERE_ISSUE_DIR) / "qm1.dat", work / "elsewhere" / "march.dat");
    // The relative path works because run_shot starts the tool inside `work`.
    const ShotRun shot =
        run_shot(work, {"--issue", "elsewhere/march.dat", "--keys", "Down Enter Enter", "-o", "article.png"});
    ASSERT_EQ(shot.status, 0) << shot.errors;
    // Copied only after the tool has run: with qm1.dat already there, a tool that ignored the
    // option would produce the same picture. The reader run that follows needs it.
    give_issue();
    expect_same(read_png(work / "article.png"), expected_after({scripted_down, key::enter, key::enter}));
}

TEST_F(ShotTest, WithoutTheOptionTheArticleFileIsTheOneTheReaderWouldOpen) {
    fs::create_directory(work / "elsewhere");
    fs::copy_file(fs::path(QUILLMERE_ISSUE_DIR) / "qm1.dat", work / "elsewhere" / "march.dat");
    const ShotRun shot = run_shot(work, {"--keys", "Down Enter Enter", "-o", "article.png"},
                                  {"QUILLMERE_ISSUE=elsewhere/march.dat"});
    ASSERT_EQ(shot.status, 0) << shot.errors;
    // As with the option, qm1.dat arrives after the tool's run, so the variable is the one thing
    // that led it to the article.
    give_issue();
    expect_same(read_png(work / "article.png"), expected_after({scripted_down, key::enter, key::enter}));
}

TEST_F(ShotTest, WithoutAnArticleFileThePictureIsTheReadersMessage) {
    const ShotRun shot = run_shot(work, {"--keys", "Down Enter Enter", "-o", "missing.png"});
    ASSERT_EQ(shot.status, 0) << shot.errors;
    const Picture picture = read_png(work / "missing.png");
    expect_same(picture, expected_after({scripted_down, key::enter, key::enter}));
    // This is the reader's status from the run inside expected_after. The tool itself returned 0,
    // since a picture of the message is a success for it.
    EXPECT_EQ(end_status, 2);
    // The message blinks: the picture shows it in its shown phase, white glyphs on black.
    int blinking = 0;
    for (int i = 0; i < screen_columns * screen_rows; ++i) {
        // frame() still holds the screen of the reader run above, which has just been found equal
        // to the picture.
        const Cell cell = frame().cells[i];
        // 0x8F is the blink bit 0x80 with white, 15, on black, 0. Blanks light no pixel in either
        // phase and are passed over.
        if (cell.attr != 0x8F || cell.ch == ' ') continue;
        ++blinking;
        // Cell 165, for example, is column 165 % 80 = 5 and row 165 / 80 = 2, both from 0, so its
        // pixels start at 45,32.
        const int left = i % screen_columns * raster_cell_width, top = i / screen_columns * raster_cell_height;
        int lit = 0;
        for (int y = top; y < top + raster_cell_height; ++y)
            for (int x = left; x < left + raster_cell_width; ++x) lit += picture.at(x, y) == vga_colours[15];
        EXPECT_GT(lit, 0) << "blinking '" << cell.ch << "' hidden at cell " << i % screen_columns + 1;
    }
    // Without a minimum the loop would pass on a screen with no blinking text at all.
    EXPECT_GT(blinking, 10);
}

TEST_F(ShotTest, PollAnswersLeaveNoVoteFileBehind) {
    give_issue();
    // Not even into the directory or the spool the environment names for the reader's votes.
    fs::create_directory(work / "votes");
    fs::create_directory(work / "spool");
    struct Row {
        const char* name;
        std::vector<std::string> environment;
    };
    // The directories are created for every row, so the checks below can look at all three places
    // whichever one is named.
    const Row rows[] = {
        {"nothing named", {}},
        {"a vote directory", {"QUILLMERE_VOTES=" + (work / "votes").string()}},
        {"a vote spool", {"QUILLMERE_VOTE_SPOOL=" + (work / "spool").string()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ShotRun shot = run_shot(
            work, {"--keys", "Down Down Down Enter Down Enter 'ann' Enter 'yes' Enter '5' Enter ' '", "-o", "poll.png"},
            row.environment);
        ASSERT_EQ(shot.status, 0) << shot.errors;
        // These checks have to precede the expected_after call below, whose reader writes this
        // very file into `work`.
        EXPECT_FALSE(fs::exists(work / "qm-is2.vot"));
        EXPECT_TRUE(fs::is_empty(work / "votes"));
        EXPECT_TRUE(fs::is_empty(work / "spool"));
    }
    // The form was answered to its end: the picture is the voting menu it returns to.
    expect_same(read_png(work / "poll.png"),
                expected_after({scripted_down, scripted_down, scripted_down, key::enter, scripted_down, key::enter, 'a',
                                'n', 'n', key::enter, 'y', 'e', 's', key::enter, '5', key::enter, ' '}));
    // Shows that the same keys do make the reader save a vote, without which the absences checked
    // above would prove nothing.
    EXPECT_TRUE(fs::exists(work / "qm-is2.vot"))
        << "the reader run here wrote none either: the keys do not reach the file";
}

TEST_F(ShotTest, WritesThroughNoLinkPlantedInTheDirectory) {
    give_issue();
    { std::ofstream(work / "victim") << "precious"; }
    // Both the final name and the name with .part lead to the victim. Opening either one for
    // writing through its link would change the text inside.
    for (const std::string name : {"shot.png.part", "shot.png"}) fs::create_symlink(work / "victim", work / name);
    const ShotRun shot = run_shot(work, {"-o", "shot.png"});
    ASSERT_EQ(shot.status, 0) << shot.errors;
    std::ifstream victim(work / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "precious");
    // The link itself must have been replaced by a regular file, not followed.
    EXPECT_FALSE(fs::is_symlink(work / "shot.png"));
    EXPECT_EQ(read_png(work / "shot.png").width, 720);
}

TEST_F(ShotTest, RefusalsWriteNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> named;  // what the message must name
    };
    // Status 2 goes with a command line that cannot be used, status 1 with a file that cannot be
    // read or made. The escape sequence in a key name must come back as the visible characters
    // \x1B, never as the control byte.
    const Case cases[] = {
        {"bad key names, every one", {"--keys", "Down Foo Enter Bar", "-o", "out.png"}, 2, {"\"Foo\"", "\"Bar\""}},
        {"a key name holding a terminal command, spelt out", {"--keys", "Up\x1B]0;x\x07", "-o", "out.png"}, 2,
         {"\"Up\\x1B]0;x\\x07\""}},
        {"an issue that cannot be read", {"--issue", "nowhere.dat", "-o", "out.png"}, 1, {"nowhere.dat"}},
        {"an issue that is a directory", {"--issue", ".", "-o", "out.png"}, 1, {"directory"}},
        {"no output", {"--keys", "Down"}, 2, {"-o", "usage:"}},
        {"a scale out of range", {"--scale", "9", "-o", "out.png"}, 2, {"--scale 9"}},
        {"a scale that is no number", {"--scale", "2x", "-o", "out.png"}, 2, {"--scale 2x"}},
        {"an unknown option", {"--colour", "-o", "out.png"}, 2, {"--colour"}},
        {"an output that cannot be made", {"-o", "no/such/folder/out.png"}, 1, {"no/such/folder/out.png"}},
    };
    give_issue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShotRun shot = run_shot(work, c.args);
        EXPECT_EQ(shot.status, c.status);
        for (const std::string& name : c.named) EXPECT_NE(shot.errors.find(name), std::string::npos) << shot.errors;
        EXPECT_EQ(shot.errors.find('\x1B'), std::string::npos) << "an escape reached the terminal";
        EXPECT_FALSE(fs::exists(work / "out.png"));
        // Listing the directory also catches a partial or temporary file under a name other than
        // out.png.
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename() != "qm1.dat") left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{});
    }
}

}  // namespace
