# Imported targets for the Debian packages the program uses (scripts/deps.sh installs them).
# Folders link the ones they need: halcyne::sdl2, halcyne::zlib, ...

find_package(PkgConfig REQUIRED)
foreach(pair
    "sdl2:sdl2" "zlib:zlib" "lzma:liblzma" "flac:flac" "zstd:libzstd" "fmt:fmt"
    "cjson:libcjson" "xxhash:libxxhash" "webp:libwebp" "openxr:openxr" "vulkan:vulkan"
    "gl:opengl" "egl:egl" "stb:stb" "imgui:imgui")
  string(REPLACE ":" ";" parts "${pair}")
  list(GET parts 0 short)
  list(GET parts 1 module)
  pkg_check_modules(HALCYNE_PC_${short} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(halcyne::${short} ALIAS PkgConfig::HALCYNE_PC_${short})
endforeach()

# The GLX side of the OpenXR binding (runtime/platform/glx_binding.cpp).
pkg_check_modules(HALCYNE_PC_glx REQUIRED IMPORTED_TARGET GLOBAL glx x11)
add_library(halcyne::glx ALIAS PkgConfig::HALCYNE_PC_glx)

find_package(toml11 REQUIRED)
add_library(halcyne::toml11 ALIAS toml11::toml11)

# rcheevos ships a static archive and headers without a package file.
add_library(halcyne_rcheevos INTERFACE)
target_include_directories(halcyne_rcheevos INTERFACE /usr/include/rcheevos)
target_link_libraries(halcyne_rcheevos INTERFACE /usr/lib/x86_64-linux-gnu/rcheevoslib.a)
add_library(halcyne::rcheevos ALIAS halcyne_rcheevos)
