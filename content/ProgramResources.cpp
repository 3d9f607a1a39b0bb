// The program's resources: the compressed GUI layout, the menu pointer, the icon and the cursor.
#include "Art.h"
#include "Content.h"
#include "GuiLayout.h"

#include <windows.h>

namespace content {

// Stops at the first failure, puts a message in error and returns false; files already written
// stay on disk. The font is renamed first because BuildGuiLayout takes the renamed bytes, and an
// empty result from RenameFontFamily is read as "not TrueType".
bool GenerateProgramResources(const std::string &output, const std::string &fontPath, std::string &error)
{
    Bytes base;
    if (!ReadFileBytes(fontPath, base)) {
        error = "cannot read the font " + fontPath;
        return false;
    }
    Bytes font = RenameFontFamily(base, kFontResource, "Bold");
    if (font.empty()) {
        error = "not a TrueType font: " + fontPath;
        return false;
    }
    std::string folder = output + "\\content\\";
    std::string layout = BuildGuiLayout(font, folder + "work");
    if (layout.empty()) {
        error = "the GUI layout could not be written";
        return false;
    }
    // RemoveDirectoryA removes only an empty folder, so the work folder goes away only if nothing
    // is left in it; the result is not checked.
    RemoveDirectoryA((folder + "work").c_str());
    struct
    {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"GUI.dat", Compress(Bytes(layout.begin(), layout.end()))},
        {"glcursor.bmp", BitmapFile(MenuPointer(), 32)},
        {"Grimvale.ico", IconFile(WindowIcon(), false, 0, 0)},
        {"Grimvale.cur", IconFile(WindowCursor(), true, 1, 1)},
    };
    for (const auto &file : files) {
        if (!WriteFileBytes(folder + file.name, file.bytes)) {
            error = std::string("cannot write ") + folder + file.name;
            return false;
        }
    }
    return true;
}

bool GenerateAll(const std::string &output, const std::string &fontPath, std::string &error)
{
    // The && chain stops at the first step that fails, so the later steps are skipped and error
    // keeps that step's message.
    return GenerateProgramResources(output, fontPath, error) && GenerateModels(output, error) &&
           GenerateLevels(output, error);
}

} // namespace content
