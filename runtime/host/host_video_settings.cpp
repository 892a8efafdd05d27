#include "runtime/host/host_video_settings.h"

int g_render_thread = 0;
int g_render_thread_frames = 2;
int g_present_thread = 0;
int g_present_thread_slots = 3;
int g_frame_generation = 0;
int g_frame_generation_method = 0;
int g_video_aspect_num = 4, g_video_aspect_den = 3;
