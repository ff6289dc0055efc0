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

#include "picture_encoder.h"

namespace {

Art read_art(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ArtError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_art(text.str(), path);
}

int usage() {
    std::cerr << "usage: picture_encoder --out FILE ART...\n"
                 "       picture_encoder --show ART...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 3 && args[0] == "--out") {
            std::vector<Art> pictures;
            std::set<std::string> names;
            for (std::size_t i = 2; i < args.size(); ++i) {
                pictures.push_back(read_art(args[i]));
                if (!names.insert(pictures.back().name).second)
                    throw ArtError(args[i] + ": a second picture named " + pictures.back().name);
            }
            const std::string source = generated_source(pictures);
            std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
            out << source;
            out.close();
            if (!out) throw ArtError(args[1] + ": cannot be written");
            return 0;
        }
        if (args.size() >= 2 && args[0] == "--show") {
            for (std::size_t i = 1; i < args.size(); ++i) {
                const Art art = read_art(args[i]);
                std::cout << show_art(art) << art.name << ": " << crunch_art(art).size() << " crunched bytes\n";
            }
            return 0;
        }
    } catch (const ArtError& error) {
        std::cerr << "picture_encoder: " << error.what() << "\n";
        return 1;
    }
    return usage();
}
