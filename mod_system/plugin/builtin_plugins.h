// The built-in enhancement plugins: each registrar registers its plugin ids with their
// activation (and, for the look and resolution groups, option-changed) callbacks. They run as
// static constructors before main; a test that empties the registry may run them again.
#pragma once

void psx_register_builtin_speed_plugins();  // psx.fast-loading, psx.cd-speed
void psx_register_builtin_debug_plugin();
void psx_register_builtin_pgxp_plugin();
void psx_register_builtin_bezel_plugin();
void psx_register_builtin_ram_plugins();  // psx.8mb-ram
void psx_register_builtin_hd_textures_plugin();
void psx_register_builtin_crt_filter_plugin();
void psx_register_builtin_image_filtering_plugin();
void psx_register_builtin_enhanced_audio_plugin();
void psx_register_builtin_rewind_plugin();
void psx_register_builtin_internal_resolution_plugin();
void psx_register_builtin_post_processing_plugin();
