// SPDX-License-Identifier: MIT
// Fixture article files: a fresh temporary directory made the current one for the life of the
// object (the reader opens "qm1.dat" there), and helpers that spell header and text lines in bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class ArticleDirectory {
public:
    ArticleDirectory() {
        const std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-articles-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary directory";
        path_ = name.data();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ArticleDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ArticleDirectory(const ArticleDirectory&) = delete;
    ArticleDirectory& operator=(const ArticleDirectory&) = delete;

    // Writes `bytes` as qm1.dat, replacing what stood there.
    void write(std::string_view bytes) const {
        std::ofstream out(path_ / "qm1.dat", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline const std::string alpha = "\xE0";  // 224, the header separator

// The key and fields of a header line, without its line end.
inline std::string header_line(char id, std::string_view author, std::string_view title, std::string_view count) {
    return alpha + alpha + alpha + id + alpha + std::string(author) + alpha + std::string(title) + alpha +
           std::string(count) + alpha;
}

// Each line followed by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// An article of `count` text lines "|14Line NNN", header included, each line ended by CR LF.
inline std::string numbered_article(char id, std::string_view author, std::string_view title, int count) {
    std::string text = header_line(id, author, title, std::to_string(count)) + "\r\n";
    for (int k = 1; k <= count; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "|14Line %03d\r\n", k);
        text += line;
    }
    return text;
}
