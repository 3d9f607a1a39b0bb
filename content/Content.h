// Everything the generator makes, and where it puts it.
#pragma once

#include "Media.h"

#include <string>

namespace content {

// The program resources ("GUI.dat", "glcursor.bmp", "Grimvale.ico", "Grimvale.cur") into
// output\content; the font file is the base of the layout's font.
bool GenerateProgramResources(const std::string &output, const std::string &fontPath, std::string &error);
// Every model and scene the game loads, under output\Models and output\Scenes.
bool GenerateModels(const std::string &output, std::string &error);
bool GenerateLevels(const std::string &output, std::string &error);

bool GenerateAll(const std::string &output, const std::string &fontPath, std::string &error);

} // namespace content
