# FreeType renders the UI's text; the fonts themselves come from the resource bundle.
find_package(Freetype REQUIRED)
set(libs Freetype::Freetype)
