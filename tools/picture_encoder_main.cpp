// SPDX-License-Identifier: MIT
// The picture encoder's command line. At build time it turns the pictures' source art into the
// generated C++ constants; an editor of the art can also look at a picture in the terminal.
//   picture_encoder --out FILE ART...   writes the constants of every picture to FILE
//   picture_encoder --show ART...       shows each picture, untouched cells as dim dots
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "picture_encoder.h"

namespace {

Art read_art(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ArtError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_art(text.str(), path);
}

enum Option { out_option, show_option };

constexpr CommandLineOption options[] = {
    {"out", 'o', "FILE", "write the constants of every picture to FILE", out_option},
    {"show", 0, "", "show each picture, untouched cells as dim dots", show_option},
};
constexpr std::string_view usages[] = {"--out FILE ART...", "--show ART..."};
constexpr CommandLineProgram command_line{
    "picture_encoder", options, usages,
    "Crunches the pictures' source art into the constants the reader draws.", true};

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool show = false;
    std::vector<std::string> arts;
    CommandLineReader reader(command_line, argc, argv);
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        if (item.kind == CommandLineKind::operand) arts.emplace_back(item.value);
        else if (item.kind != CommandLineKind::option) return command_line_finish(item, reader.text());
        else if (item.id == out_option) out = item.value;
        else show = true;
    }
    if (show == !out.empty() || arts.empty())
        return command_line_finish(reader.refuse({"give --out FILE or --show, and the art"}), reader.text());
    try {
        if (!show) {
            std::vector<Art> pictures;
            std::set<std::string> names;
            for (const std::string& art : arts) {
                pictures.push_back(read_art(art));
                if (!names.insert(pictures.back().name).second)
                    throw ArtError(art + ": a second picture named " + pictures.back().name);
            }
            const std::string source = generated_source(pictures);
            std::ofstream file(out, std::ios::binary | std::ios::trunc);
            file << source;
            file.close();
            if (!file) throw ArtError(out + ": cannot be written");
            return 0;
        }
        for (const std::string& path : arts) {
            const Art art = read_art(path);
            std::cout << show_art(art) << art.name << ": " << crunch_art(art).size() << " crunched bytes\n";
        }
        return 0;
    } catch (const ArtError& error) {
        std::cerr << "picture_encoder: " << error.what() << "\n";
        return 1;
    }
}
