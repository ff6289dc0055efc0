// SPDX-License-Identifier: MIT
// Writes every hostile article file, or the ones named, into a directory as <name>.dat, for runs
// of the real reader by hand or in the pseudo-terminal: hostile_articles DIR [NAME...]
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "hostile_articles.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostile_articles DIR [NAME...]\n");
        for (const HostileArticleFile& file : hostile_article_files())
            std::fprintf(stderr, "  %-28.*s %.*s\n", static_cast<int>(file.name.size()), file.name.data(),
                         static_cast<int>(file.hostile.size()), file.hostile.data());
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    auto write = [&](const HostileArticleFile& file) {
        write_hostile_article_file(file, dir / (std::string(file.name) + ".dat"));
    };
    if (argc == 2)
        for (const HostileArticleFile& file : hostile_article_files()) write(file);
    for (int i = 2; i < argc; ++i) write(hostile_article_file(argv[i]));
    return 0;
}
