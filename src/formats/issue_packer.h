// SPDX-License-Identifier: MIT
// The issue packer: turns the editors' article sources (UTF-8 text, a small header, then the lines)
// into the article file the reader opens. It refuses, each at its file, line and column, anything
// the reader could not find, would cut or would show wrongly, and warns of what the menus would not
// reach. The source format is described in the .cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// One refusal (or warning), shown as "file:line:col: message"; the column counts characters from 1.
// A problem of the whole issue has no file, and one of a whole file no line.
struct PackerProblem {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
    bool warning = false;  // shown, but the issue is still packed
};

// The problem as one line of text, without its newline.
std::string packer_problem_text(const PackerProblem& problem);
// Writes packer_problem_text(problem); the reader itself never writes to a stream.
inline std::ostream& operator<<(std::ostream& out, const PackerProblem& problem) {
    return out << packer_problem_text(problem);
}

// True when any of the problems is a refusal.
bool packer_refused(const std::vector<PackerProblem>& problems);

// An article as read from its source. Every text is already in code-page-437 bytes.
struct PackerArticle {
    std::string file;
    int id_line = 0;  // where the id and the title stand, for the messages that name them
    int id_column = 0;
    int title_line = 0;
    int title_column = 0;
    std::string id;  // empty when the id was refused
    std::string author;
    std::string title;
    std::vector<std::string> lines;
};

// A source handed to the packer: its name, as messages show it, and its whole text.
struct PackerSource {
    std::string name;
    std::string text;
};

struct PackerResult {
    std::vector<PackerArticle> articles;  // in the order of the sources
    std::vector<PackerProblem> problems;  // by source, then by line and column; the issue's last
    std::string packed;                   // the article file's bytes; empty when anything was refused

    bool refused() const { return packer_refused(problems); }
};

// The number of screen cells a line takes when the colour-code writer writes it: every character
// but those of a matching "|NN" (00-19) or "|Bn" (0-7) code.
std::size_t issue_packer_visible_width(std::string_view line);

// Why a code-page-437 byte cannot stand in an article's field or line, or nullptr when it can.
const char* issue_packer_unfit_byte(std::uint8_t byte);

// Code-page-437 bytes as the UTF-8 of their glyphs, for messages and sources.
std::string issue_packer_glyphs(std::string_view bytes);

// Reads one source and appends its problems, sorted by line and column; the article is only sound
// if none was a refusal.
PackerArticle issue_packer_read_source(const PackerSource& source, std::vector<PackerProblem>& problems);

// The article file for sound articles, in order: each a header line and its text lines, CR LF ends.
std::string issue_packer_pack(const std::vector<PackerArticle>& articles);

// Reads every source, checks the ids across them and against the menus, and packs the issue unless
// something was refused.
PackerResult issue_packer_pack_sources(const std::vector<PackerSource>& sources);

// The most a source (an article source or a piece of ANSI art) may hold: far more than 150 lines of
// 100 characters in colour codes, or 150 rows of art in SGR, take.
constexpr std::size_t packer_source_limit = 512 * 1024;

// The whole file, or false with `error` set to the reason: the system's, or that the file is not a
// regular file or is larger than packer_source_limit. Never waits on a FIFO or a device.
bool issue_packer_read_file(const std::string& name, std::string& text, std::string& error);
