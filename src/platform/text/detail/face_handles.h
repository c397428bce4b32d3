// Internal: the FreeType and HarfBuzz objects behind one face of a FontDatabase.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>

namespace vantric::platform::text {

struct FaceHandles {
    FT_Face ft_face = nullptr;
    hb_font_t* hb_font = nullptr;  // scaled to font units (units per em)
};

// FreeType's error code as a sentence ("invalid file format", ...).
std::string freetype_error_text(FT_Error error);

}  // namespace vantric::platform::text
