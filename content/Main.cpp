// The content generator: writes the game's layout, program resources, models and scenes.
//
//   GrimvaleContent <output folder> <TrueType font>
//
// The program resources go to <output>\content, the models and scenes to <output>\Models and
// <output>\Scenes. Every run writes the same bytes.
#include "Content.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: GrimvaleContent <output folder> <TrueType font>\n");
        return 2;
    }
    std::string error;
    if (!content::GenerateAll(argv[1], argv[2], error)) {
        fprintf(stderr, "GrimvaleContent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
