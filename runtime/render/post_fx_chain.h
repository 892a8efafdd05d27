// Post-effect chains: the "pfx 1" text format, its parser, the shader loaders, the built-in
// presets and shaders. Nothing here touches GL, so chains parse and fail without a context.
#pragma once

#include <cstddef>

constexpr int kPfxMaxPasses = 16;
constexpr int kPfxMaxInputs = 4;
constexpr int kPfxMaxUniforms = 8;
constexpr long kPfxMaxFileBytes = 1048576;  // chain and shader files

// Input source codes; an earlier pass is named by its index (0 and up).
constexpr int kPfxSource = -1;
constexpr int kPfxMask = -2;
constexpr int kPfxSourceDown = -3;
constexpr int kPfxDepth = -4;
constexpr int kPfxHistory = -5;

struct pfx_input {
    char sampler[32];
    int source;
};

struct pfx_uniform {
    char name[32];
    int count;  // 1..4
    float values[4];
};

struct pfx_pass {
    char name[32];
    char* shader;  // owned by the chain; null until a shader line is read
    float scale;   // (0, 4]
    int format;    // 0 rgba8, 1 rgba16f
    int filter;    // 0 linear, 1 nearest
    int generated; // 1 reuse the last real frame's output, 0 run
    int blend;     // 0 replace, 1 screen
    int input_count, uniform_count;
    pfx_input inputs[kPfxMaxInputs];
    pfx_uniform uniforms[kPfxMaxUniforms];
};

struct pfx_chain {
    char name[32];
    int pass_count;
    int uses_mask, uses_depth;
    pfx_pass passes[kPfxMaxPasses];
};

// Loads the shader text a `shader` line names: an owned (malloc) NUL-terminated text, or null with
// a message in err.
using pfx_loader = char* (*)(const char* arg, void* ctx, char* err, size_t err_size);

// 1 on success; 0 with the message in err, the chain then holding no passes and no text.
int pfx_chain_parse(const char* text, const char* name, pfx_loader loader, void* loader_ctx, pfx_chain* chain,
                    char* err, size_t err_size);
int pfx_chain_load_file(const char* path, pfx_chain* chain, char* err, size_t err_size);
int pfx_chain_builtin(const char* preset, pfx_chain* chain, char* err, size_t err_size);
void pfx_chain_free(pfx_chain* chain);

const char* pfx_builtin_shader(const char* name);
char* pfx_builtin_only(const char* arg, void* ctx, char* err, size_t err_size);
// ctx is the chain file's folder (a char string; empty for the working folder). Files must lie
// inside that folder.
char* pfx_file_loader(const char* arg, void* ctx, char* err, size_t err_size);
// The whole file as owned text (at most kPfxMaxFileBytes), or null with a message.
char* pfx_read_file(const char* path, char* err, size_t err_size);

extern const char BLOOM_PFX[];
extern const char FXAA_PFX[];
extern const char FXAA_HQ_PFX[];
extern const char FXAA_FS[];
extern const char BLOOM_BRIGHT_FS[];
extern const char BLUR_FS[];
extern const char BLOOM_COMPOSITE_FS[];
