// The video commands' shader preset folder: "post_shader" loads chains from it alone.
#pragma once

// Null or empty: "assets/shaders" beside the executable.
void debug_video_set_shader_folder(const char* folder);
