// The game's GUI layout document with its fonts, sounds and pictures.
#pragma once

#include "Media.h"

#include <string>

namespace content {

extern const char *const kFontResource;        // "SF Gushing Meadow"
extern const char *const kHoverSound;          // the mouse-enter sound of buttons and lines
extern const char *const kClickSound;          // the click sound of buttons
extern const char *const kLineClickSound;      // the click sound of the setting lines

// The three sounds of the layout, by name.
Bytes MakeGuiSound(const char *name);

// The layout text in its written form (one tag per line, CR LF), built through the GUI
// toolkit and saved with its writer into a scratch file beside work. The font is the TrueType
// file of the font resource. Empty on failure.
std::string BuildGuiLayout(const Bytes &font, const std::string &work);

} // namespace content
