// SPDX-License-Identifier: MIT
// A fixture for the vote form's tests: the screen fixture, run inside a fresh empty directory so
// that every test sees only the vote file it makes, and helpers to read that directory back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "screen_fixture.h"

class VoteDirectoryTest : public ScreenFixture {
protected:
    // Also empties the directory, so table rows may call it again.
    void SetUp() override {
        ScreenFixture::SetUp();
        if (directory_.empty()) {
            original_ = std::filesystem::current_path();
            std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-vote-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            directory_ = pattern;
            ASSERT_EQ(chdir(directory_.c_str()), 0);
        }
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            // A link has no permissions of its own to change.
            if (!entry.is_symlink())
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add);
            std::filesystem::remove_all(entry.path());
        }
    }
    void TearDown() override {
        if (directory_.empty()) return;
        std::filesystem::current_path(original_);
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(directory_);
    }

    const std::filesystem::path& directory() const { return directory_; }

    // The names in the directory.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Empty when `name` is no regular file.
    static std::string read_bytes(const std::string& name) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(name, error)) return {};
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_bytes(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static unsigned mode_of(const std::string& name) {
        struct stat s {};
        return stat(name.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_mode & 07777) : 0u;
    }

private:
    std::filesystem::path original_;
    std::filesystem::path directory_;
};
