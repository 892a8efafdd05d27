// The renderer's outside files: post-effect chains with the shader files beside them, and the HD
// movie sets (a "liste.txt" naming folders, each with its "index.bin").
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/post_fx_chain.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

int fuzz_post_fx_chain(const u8* data, size_t size) {
    const std::vector<Part> parts = split_parts(data, size);
    char err[256];
    // The first part's bytes as chain text, with built-in shaders only (the menu's parse).
    {
        const std::string text(reinterpret_cast<const char*>(parts[0].bytes.data()), parts[0].bytes.size());
        pfx_chain chain;
        if (pfx_chain_parse(text.c_str(), parts[0].name.c_str(), pfx_builtin_only, nullptr, &chain, err, sizeof err))
            pfx_chain_free(&chain);
    }
    // The chain as a file, its shader lines naming the other parts beside it.
    const std::vector<fs::path> paths = write_parts(parts);
    pfx_chain* chain = new pfx_chain;
    if (pfx_chain_load_file(paths[0].c_str(), chain, err, sizeof err)) pfx_chain_free(chain);
    delete chain;
    return 0;
}

int fuzz_fmv_hd_index(const u8* data, size_t size) {
    // The base folder is fixed: the environment is read once per process.
    static const std::string base = [] {
        const std::string b = (scratch_root() / "fmv_hd").string();
        ::setenv("PSX_FMV_HD_DIR", b.c_str(), 1);
        ::setenv("PSX_FMV_HD_LEGACY", "1", 1);
        return b;
    }();
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base);
    // The first part is the list; every other part is the index of the folder named like it.
    const std::vector<Part> parts = split_parts(data, size);
    write_file(fs::path(base) / "liste.txt", parts[0].bytes);
    for (size_t i = 1; i < parts.size(); ++i) {
        const fs::path folder = fs::path(base) / parts[i].name;
        fs::create_directories(folder, ec);
        if (!ec) write_file(folder / "index.bin", parts[i].bytes);
    }
    // Black, then mid grey: a set whose thumbnails match queues frames for the decoders, which
    // find no pictures and fail them.
    static std::vector<u32> picture(320 * 240);
    gpu_fmv_hd_timeline tl{};
    gpu_fmv_hd_frame frame{};
    for (const u32 pixel : {0x000000u, 0x808080u}) {
        std::fill(picture.begin(), picture.end(), pixel);
        tl.guest_cycles += 33868800 / 30;
        ++tl.host_frame;
        ++tl.mdec_decodes;
        tl.delivered_lba = pixel ? 150 : 0;  // the grey entry begins at sector 100
        gpu_fmv_hd_lookup(picture.data(), 320, 240, 0, &tl, &frame);
        gpu_fmv_hd_lookup(picture.data(), 320, 240, 256, &tl, &frame);
    }
    char json[1024];
    gpu_fmv_hd_debug_json(json, sizeof json);
    gpu_fmv_hd_test_wait_idle(1000);
    gpu_fmv_hd_shutdown();
    return 0;
}

}  // namespace halcyne_fuzz
