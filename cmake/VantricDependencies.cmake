# Every outside library comes from a Debian package (scripts/packages.d). Found once here so that the
# areas only name the targets they link.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(TBB REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Vulkan REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
find_package(Freetype REQUIRED)

pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(SNAPPY IMPORTED_TARGET snappy)
if(NOT SNAPPY_FOUND)
  find_library(SNAPPY_LIBRARY snappy REQUIRED)
  add_library(PkgConfig::SNAPPY UNKNOWN IMPORTED)
  set_target_properties(PkgConfig::SNAPPY PROPERTIES IMPORTED_LOCATION ${SNAPPY_LIBRARY})
endif()
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
# Dear ImGui from Debian's static library (its FreeType font builder needs FreeType at link time).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
# Xlib, for the per-window WM_CLASS that SDL 2.26 only takes process-wide.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

# CGAL is header-heavy and slow to compile: only the few translation units that need it link this.
find_package(CGAL REQUIRED)

find_program(GLSLC glslc REQUIRED)
