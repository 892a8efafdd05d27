/*
 * Drives a whole texture-pack session through its public calls: write a pack, configure it, put a
 * texture into a VRAM array, track the upload and ask for a draw's replacement. TexpackSession
 * covers configuration, matching, dumping, composition and tracking resets; TexpackResidency
 * starts from a hash-named pack with one upload tracked and covers the saved record and the
 * restage list. Results are read from the acquired image and from the diagnostics counters, so the
 * order and number of acquires in a test matter. An upload counts only if it is tracked after the
 * session is configured, unless a reload, a record or a restage brings it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/texpack/test/texpack_session_test_util.h"
#include "runtime/texpack/texpack_residency.h"
#include "runtime/texpack/texpack_session_state.h"

namespace {

using namespace texpack_session_test;

class TexpackSession : public SessionFixture {};

TEST_F(TexpackSession, AnEmptyFolderEndsTheSessionOnlyWithBothSwitchesOff) {
    ASSERT_EQ(configure(dir / "pack"), 1);
    const u64 generation = gpu_hd_textures_generation();
    char error[128] = "x";
    // Replacements on without a folder is refused, as is dumping on with a null folder below.
    // Neither may touch the session or its generation.
    EXPECT_EQ(gpu_hd_textures_configure("", 1, 0, error, sizeof error), 0);
    EXPECT_STREQ(error, "Select an external texture-pack directory.");
    EXPECT_EQ(gpu_hd_textures_configure(nullptr, 0, 1, error, sizeof error), 0);
    EXPECT_EQ(diag().format, 2u) << "the installed session stays";
    EXPECT_EQ(gpu_hd_textures_generation(), generation);
    // Both switches off turns the same empty folder into a shutdown, which succeeds, empties the
    // error text and raises the generation by one.
    EXPECT_EQ(gpu_hd_textures_configure("", 0, 0, error, sizeof error), 1);
    EXPECT_STREQ(error, "");
    EXPECT_EQ(diag().format, 0u);
    EXPECT_STREQ(diag().root, "");
    EXPECT_EQ(gpu_hd_textures_generation(), generation + 1);
    gpu_hd_textures_shutdown();
    EXPECT_EQ(gpu_hd_textures_generation(), generation + 2) << "a shutdown without a session counts too";
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

TEST_F(TexpackSession, TheFolderDecidesTheFormat) {
    // A name in the hash-named form. The keyed row leaves it out, as such a file alone is enough
    // to make a folder hash-named.
    const std::string png = hash_name(1);
    struct Case {
        const char* what;
        fs::path folder;
        std::vector<fs::path> files;
        u32 format;
    } cases[] = {
        {"Hashes.ini in the folder", dir / "a", {dir / "a" / "Hashes.ini", dir / "a" / png}, 1},
        {"Hashes.ini in the parent", dir / "b" / "pack", {dir / "b" / "Hashes.ini", dir / "b" / "pack" / png}, 1},
        {"the name's suffix", dir / "c-texture-replacements", {dir / "c-texture-replacements" / png}, 1},
        {"numeric PNGs without a sign", dir / "d", {dir / "d" / png}, 1},
        {"none of these", dir / "e", {dir / "e" / "readme.txt"}, 2},
    };
    for (const Case& c : cases) {
        // Each listed file gets PNG bytes, Hashes.ini and readme.txt too, so for the sign it is
        // the name that counts here.
        for (const fs::path& f : c.files) write_file(f, solid_png(4, 4, 1, 2, 3));
        ASSERT_EQ(configure(c.folder), 1) << c.what;
        EXPECT_EQ(diag().format, c.format) << c.what;
        // Configuring creates "dumps" only for the keyed format; a hash-named folder is left
        // without one.
        EXPECT_EQ(fs::is_directory(c.folder / "dumps"), c.format == 2) << c.what;
    }
    // Detected but unusable: the hash-named pack's own message.
    fs::create_directories(dir / "f");
    write_file(dir / "f" / "Hashes.ini", {});
    std::string error;
    EXPECT_EQ(configure(dir / "f", 1, 0, &error), 0);
    EXPECT_EQ(error, "pack root must contain exactly one *-texture-replacements directory");
    // Still 2 from the last row of the table, since the failed configuration did not replace that
    // session.
    EXPECT_EQ(diag().format, 2u);
    // A keyed-format folder named "replacements" keeps its dumps beside it.
    ASSERT_EQ(configure(dir / "g" / "replacements"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "g" / "dumps"));
    EXPECT_FALSE(fs::exists(dir / "g" / "replacements" / "dumps"));
}

TEST_F(TexpackSession, AKeyedPartReplacesTheUploadedTexture) {
    // The picture is 32 x 32 for a 16 x 16 region, so the image size and the source size below
    // differ by a factor of two.
    write_file(dir / "pack" / "replacements" / (keyed_name(1) + ".png"), solid_png(32, 32, 255, 0, 255));
    ASSERT_EQ(configure(dir / "pack"), 1);
    EXPECT_EQ(gpu_hd_textures_active(), 1);
    upload_texture(1);
    GpuHdTextureImage image{};
    ASSERT_EQ(acquire(image), 1) << "preloaded: ready at once";
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 32u);
    // Bytes per row: 32 pixels of 4 bytes.
    EXPECT_EQ(image.stride, 128u);
    // Mode 2 is one keyed part covering the whole draw, handed out as it is. A composed image has
    // mode 4.
    EXPECT_EQ(image.mode, 2);
    EXPECT_EQ(image.key, 1u);
    EXPECT_EQ(image.generation, gpu_hd_textures_generation());
    EXPECT_EQ(image.source_x, 0);
    EXPECT_EQ(image.source_width, 16u);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[1], 0);
    EXPECT_EQ(image.pixels[2], 255);
    // Another upload over it: the game's texture changed, no replacement.
    upload(k_tex_x, k_tex_y, k_tex_w, k_tex_h, 9);
    GpuHdTextureImage none{};
    EXPECT_EQ(acquire(none), 0);
    EXPECT_EQ(none.owner, nullptr);
    const GpuHdTextureDiag d = diag();
    // Both acquires count as queries, but only the first found a match.
    EXPECT_EQ(d.draw_queries, 2u);
    EXPECT_EQ(d.matched_draws, 1u);
    EXPECT_EQ(d.ready_draws, 1u);
    // Taken before the shutdown, released after it, twice.
    gpu_hd_textures_shutdown();
    gpu_hd_textures_release_image(&image);
    EXPECT_EQ(image.owner, nullptr);
    EXPECT_EQ(image.pixels, nullptr);
    gpu_hd_textures_release_image(&image);
    gpu_hd_textures_release_image(nullptr);
}

TEST_F(TexpackSession, QueriesThatAreRefused) {
    write_file(dir / "pack" / "replacements" / (keyed_name(1) + ".png"), solid_png(16, 16, 9, 9, 9));
    // Dumping is on as well, so that the check for no dumps below means something.
    ASSERT_EQ(configure(dir / "pack", 1, 1), 1);
    upload_texture(1);
    // The bounds are u0, v0, u1, v1, both ends included. A row spoils one thing and leaves the
    // rest of the draw valid.
    struct Case {
        const char* what;
        int uv[4];
        u16 texpage;
    } cases[] = {
        {"depth 3", {0, 0, 15, 15}, static_cast<u16>(k_texpage | 3 << 7)},
        {"reversed u", {9, 0, 8, 15}, k_texpage},
        {"reversed v", {0, 9, 15, 8}, k_texpage},
        {"v past 255", {0, 0, 15, 256}, k_texpage},
        {"negative u", {-1, 0, 15, 15}, k_texpage},
    };
    for (const Case& c : cases) {
        GpuHdTextureImage image{};
        EXPECT_EQ(gpu_hd_textures_acquire_draw(c.texpage, k_clut_x, k_clut_y, c.uv, 0, 0, &image), 0) << c.what;
    }
    GpuHdTextureImage image{};
    EXPECT_EQ(gpu_hd_textures_acquire_draw(k_texpage, 0, 0, nullptr, 0, 0, &image), 0);
    const GpuHdTextureDiag d = diag();
    // The five rows and the call with null bounds.
    EXPECT_EQ(d.draw_queries, 6u) << "acquires count before their refusals";
    EXPECT_EQ(d.matched_draws, 0u);
    EXPECT_EQ(d.pending_dump_sources + d.dumped_textures, 0u) << "nothing dumped";
    // The software front end counts only the queries it accepts.
    for (const Case& c : cases) gpu_hd_textures_observe_draw(c.texpage, k_clut_x, k_clut_y, c.uv, 0, 0);
    EXPECT_EQ(diag().draw_queries, 6u);
    // No VRAM bound: configuring binds none, so every query is refused.
    gpu_hd_textures_set_vram(nullptr);
    ASSERT_EQ(configure(dir / "pack", 1, 1), 1);
    const int whole[4] = {0, 0, 15, 15};
    gpu_hd_textures_observe_draw(k_texpage, k_clut_x, k_clut_y, whole, 0, 0);
    EXPECT_EQ(diag().draw_queries, 0u);
    EXPECT_EQ(acquire(image), 0);
    EXPECT_EQ(diag().draw_queries, 1u);
}

TEST_F(TexpackSession, TheTextureWindowNarrowsTheBounds) {
    // Mask x 1 and offset x 1: u 0..15 reads texels 8..15, which one 8-texel part covers.
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 8, 0, 8, 16) + ".png"), solid_png(8, 16, 1, 1, 1));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    GpuHdTextureImage image{};
    // The window clears bit 3 of u and then sets it, so u 3 reads texel 11 and u 12 reads texel
    // 12.
    ASSERT_EQ(acquire(image, 0, 0, 15, 15, 1 | 1 << 10), 1);
    EXPECT_EQ(image.mode, 2) << "covered wholly: no composition";
    EXPECT_EQ(image.source_x, 8);
    EXPECT_EQ(image.source_width, 8u);
    gpu_hd_textures_release_image(&image);
    // Now texels 0..15 are read and the part holds just 8..15, so the left half has to come from
    // the game's own texture.
    EXPECT_EQ(acquire(image), 1) << "without the window the part covers half: composed";
    EXPECT_EQ(image.mode, 4);
    EXPECT_EQ(image.source_x, 0);
    EXPECT_EQ(image.source_width, 16u);
    gpu_hd_textures_release_image(&image);
}

TEST_F(TexpackSession, DumpingWithoutReplacingAndSuppressedDumps) {
    ASSERT_EQ(configure(dir / "pack", 0, 1), 1);
    EXPECT_EQ(gpu_hd_textures_active(), 1);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    upload_texture(1);
    // The same draw is asked for twice. While suppressed it must leave nothing pending, or the
    // single file expected at the end could have come from the wrong query.
    gpu_hd_textures_suppress_dumps(1);
    GpuHdTextureImage image{};
    EXPECT_EQ(acquire(image), 0);
    EXPECT_EQ(diag().pending_dump_sources, 0u);
    gpu_hd_textures_suppress_dumps(0);
    EXPECT_EQ(acquire(image), 0) << "dumped, not replaced";
    // Dumps wait in a queue until a flush; turning dumping off is one, so the file can be looked
    // for right after it.
    gpu_hd_textures_set_dump_enabled(0);  // flushes
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    EXPECT_EQ(diag().dumped_textures, 1u);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir / "pack" / "dumps"))
        if (e.is_regular_file()) names.push_back(e.path().stem().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], keyed_name(1)) << "the dump is named so that it replaces the texture";
}

TEST_F(TexpackSession, ReloadCarriesTheTrackingAndAnotherFolderStartsAfresh) {
    write_file(dir / "pack" / "replacements" / (keyed_name(1) + ".png"), solid_png(16, 16, 7, 7, 7));
    write_file(dir / "other" / "replacements" / (keyed_name(1) + ".png"), solid_png(16, 16, 7, 7, 7));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    char error[128] = "x";
    // Same folder with replacements on, so the old session's tracking is copied and the draw
    // matches without a new upload.
    ASSERT_EQ(gpu_hd_textures_reload(error, sizeof error), 1) << error;
    GpuHdTextureImage image{};
    EXPECT_EQ(acquire(image), 1) << "the upload was carried over";
    gpu_hd_textures_release_image(&image);
    ASSERT_EQ(configure(dir / "other"), 1);
    // VRAM still holds the texture and the pack has its replacement; what is missing is the
    // tracked upload.
    EXPECT_EQ(acquire(image), 0) << "another folder tracks from the next upload";
    upload_texture(1);
    EXPECT_EQ(acquire(image), 1);
    gpu_hd_textures_release_image(&image);
    gpu_hd_textures_shutdown();
    EXPECT_EQ(gpu_hd_textures_reload(error, sizeof error), 0);
    EXPECT_STREQ(error, "No texture-pack session is active.");
}

TEST_F(TexpackSession, AFailedFlushKeepsTheOldSessionAndDumpingOn) {
    ASSERT_EQ(configure(dir / "pack", 0, 1), 1);
    upload_texture(1);
    GpuHdTextureImage image{};
    // Queues a dump. Without one the flush would have nothing to write and could not fail.
    acquire(image);
    // The dumps folder turns into a file: the flush cannot write.
    fs::remove_all(dir / "pack" / "dumps");
    write_file(dir / "pack" / "dumps", {1});
    std::string error;
    // The new folder itself is fine. The configuration fails because the old session's dumps must
    // be written before that session may go.
    EXPECT_EQ(configure(dir / "elsewhere", 1, 0, &error), 0);
    EXPECT_FALSE(error.empty());
    GpuHdTextureDiag d = diag();
    EXPECT_NE(std::string(d.root).find("pack"), std::string::npos) << "the old session stays";
    // The flush message is kept in the old session and joined to the pack's own text in the
    // diagnostics, hence a search and not an equality.
    EXPECT_NE(std::string(d.diagnostic).find(error), std::string::npos) << d.diagnostic;
    const char* first = d.diagnostic;
    EXPECT_EQ(diag().diagnostic, first) << "an unchanged text keeps its address";
    gpu_hd_textures_set_dump_enabled(0);
    // The switch and the report differ on purpose: the session still has dumping on, while the
    // diagnostics show 0 until the switch is changed successfully.
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1) << "the flush failed: dumping stays on";
    EXPECT_EQ(diag().dump, 0u) << "but is reported failed";
}

TEST_F(TexpackSession, ThePreloadLineOnlyWithImagesOrAnError) {
    // Captures what one configuration prints to stdout; the summary and the preload line both go
    // there.
    const auto run = [&](const fs::path& folder, int replacements) {
        testing::internal::CaptureStdout();
        const int r = configure(folder, replacements, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 1) << folder;
        return out;
    };
    // No image: the summary alone.
    std::string out = run(dir / "empty", 1);
    EXPECT_EQ(out, "halcyne: texture pack '" + (dir / "empty").string() + "': 0 replacements, 0 ambiguous, 0 ignored\n");
    // One image, no hash-named pack: the keyed-format preload completes.
    write_file(dir / "pack" / "replacements" / (keyed_name(1) + ".png"), solid_png(16, 16, 7, 7, 7));
    out = run(dir / "pack", 1);
    // One 16 x 16 RGBA image is 1024 bytes, about 0.001 MiB, which prints as 0.0.
    const std::string head = "halcyne: texture pack: preloaded 1/1 images (0.0 MiB) in ";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    const size_t ms = out.find(" ms (complete); 0 over the 512 MiB preload cap, 0 failed (0 worker errors); the rest "
                               "decode on demand\nhalcyne: texture pack '");
    EXPECT_NE(ms, std::string::npos) << out;
    // The time varies from run to run, so the test only asks for digits between the head and "
    // ms".
    EXPECT_EQ(out.find_first_not_of("0123456789", head.size()), ms) << out;
    // Without replacements nothing is preloaded.
    out = run(dir / "pack", 0);
    EXPECT_EQ(out.find("preloaded"), std::string::npos) << out;
}

TEST_F(TexpackSession, CompositionOfTwoPartsSideBySide) {
    // The left half has scale 2 (16 x 32 pixels for 8 x 16 texels), the right half scale 1. The
    // whole takes the larger, so 16 x 16 texels become 32 x 32 pixels.
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 0, 0, 8, 16) + ".png"), solid_png(16, 32, 255, 0, 0));
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 8, 0, 8, 16) + ".png"), solid_png(8, 16, 0, 0, 255));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    GpuHdTextureImage image{};
    ASSERT_EQ(acquire(image), 1);
    EXPECT_EQ(image.mode, 4);
    EXPECT_EQ(image.width, 32u) << "the larger part's scale sets the whole";
    EXPECT_EQ(image.height, 32u);
    // A composition's key has its top bit set, which sets it apart from the small key of a single
    // part.
    EXPECT_EQ(image.key >> 63, 1u);
    const u8* left = image.pixels;
    // The last pixel of the first row, which lies in the right part.
    const u8* right = image.pixels + 31 * 4;
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    EXPECT_EQ(right[3], 255);
    GpuHdTextureImage again{};
    ASSERT_EQ(acquire(again), 1);
    // The second acquire finds the same composition in the cache: one build, one hit, and the 1024
    // pixels are counted once.
    EXPECT_EQ(again.key, image.key);
    GpuHdTextureDiag d = diag();
    EXPECT_EQ(d.composition_builds, 1u);
    EXPECT_EQ(d.composition_hits, 1u);
    EXPECT_EQ(d.composition_pixels, 32u * 32u);
    gpu_hd_textures_release_image(&image);
    gpu_hd_textures_release_image(&again);
}

TEST_F(TexpackSession, APartOfNoSizeLeavesTheDrawWithoutAComposition) {
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 0, 0, 8, 16) + ".png"), solid_png(16, 32, 255, 0, 0));
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 8, 0, 8, 16) + ".png"), solid_png(8, 16, 0, 0, 255));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    // Written out by hand because compose is called directly here, below the public acquire. Its
    // bounds are the usual whole texture, texels 0..15 both ways.
    HdTextureDrawQuery q{};
    q.texpage_x = static_cast<u16>(k_tex_x);
    q.u_max = 15;
    q.v_max = 15;
    q.clut_x = k_clut_x;
    q.clut_y = k_clut_y;
    q.vram = vram.data();
    q.vram_words = vram.size();
    texpack_session::Session& session = *texpack_session::g_session;
    KeyedTextureMatch parts[64];
    u64 count = 0;
    ASSERT_EQ(keyed_texture_pack_match_parts(session.keyed_pack, &q, 0, parts, 64, &count), 1);
    // Both parts have to be matched first, or the zero sizes below would be put into entries that
    // were not filled in.
    ASSERT_EQ(count, 2u);
    // Its scale would be unbounded: no image of any size holds it, whatever the other parts are.
    for (const bool wide : {true, false}) {
        // Fresh copies on both turns, so that one has only the width 0 and the other only the
        // height 0.
        KeyedTextureMatch spoilt[2] = {parts[0], parts[1]};
        (wide ? spoilt[1].width : spoilt[1].height) = 0;
        EXPECT_EQ(texpack_session::compose(session, q, spoilt, 2), nullptr) << wide;
    }
    EXPECT_EQ(session.composition_builds, 0u);
    // The untouched parts compose with the same query, so the refusals came from the zero sizes.
    EXPECT_NE(texpack_session::compose(session, q, parts, 2), nullptr);
}

TEST_F(TexpackSession, TheBaseLayerShowsWhereNoPartCovers) {
    // Texels 0..7 one palette index, 8..11 the indices 0, 1, 2, 2 (twice): index 0 is the colour 0
    // (transparent), 1 has bit 15 (half), 2 is opaque blue.
    palette();
    // Bit 15 with full red. The blue entry below has bit 15 clear.
    at(k_clut_x + 1, k_clut_y) = 0x8000 | 31;
    at(k_clut_x + 2, k_clut_y) = 31 << 10;
    // A word holds four 4-bit texels, the lowest bits first: 0x2210 reads as 0, 1, 2, 2 and 0x3333
    // as four times index 3.
    for (u32 r = 0; r < k_tex_h; ++r)
        for (u32 c = 0; c < k_tex_w; ++c) at(k_tex_x + c, k_tex_y + r) = c < 2 ? u16(0x3333) : u16(0x2210);
    write_file(dir / "pack" / "replacements" / (keyed_name_now(0, 0, 8, 16) + ".png"), solid_png(8, 16, 10, 20, 30));
    ASSERT_EQ(configure(dir / "pack"), 1);
    // The texels were written straight into VRAM, so the upload has to be announced and tracked by
    // hand.
    gpu_hd_textures_begin_upload(k_tex_x, k_tex_y, k_tex_w, k_tex_h);
    gpu_hd_textures_track_upload(k_tex_x, k_tex_y, k_tex_w, k_tex_h);
    GpuHdTextureImage image{};
    ASSERT_EQ(acquire(image), 1);
    ASSERT_EQ(image.mode, 4);
    // The part has scale 1, so one pixel is one texel and the x values below are texel numbers.
    ASSERT_EQ(image.width, 16u);
    const auto pixel = [&](u32 x) { return image.pixels + x * 4; };
    EXPECT_EQ(pixel(0)[0], 10);
    EXPECT_EQ(pixel(0)[3], 255);
    EXPECT_EQ(pixel(8)[3], 0) << "game texel 0";
    EXPECT_EQ(pixel(9)[0], 255);
    EXPECT_EQ(pixel(9)[3], 128) << "bit 15";
    EXPECT_EQ(pixel(10)[2], 255);
    EXPECT_EQ(pixel(10)[3], 255);
    gpu_hd_textures_release_image(&image);
}

TEST_F(TexpackSession, SemiTransparentPartsLoseTheirOpaqueBlack) {
    // The draw is semi-transparent: only the part named with the flag matches it; its black texels
    // become transparent, those under alpha 243 half.
    std::vector<u8> px(16 * 16 * 4, 0);
    // The first 128 pixels are the upper 8 rows, opaque black; the lower 8 rows are red with alpha
    // 100.
    for (int i = 0; i < 16 * 16; ++i) {
        px[i * 4 + 0] = i < 128 ? 0 : 200;
        px[i * 4 + 3] = i < 128 ? 255 : 100;
    }
    // 16 picture rows for a region 8 texels high make a vertical scale of 2, so the composed 16
    // texels are 32 pixels high.
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 0, 0, 16, 8, true) + ".png"), texture_images::png(16, 16, px));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    const int uv[4] = {0, 0, 15, 15};
    GpuHdTextureImage image{};
    ASSERT_EQ(gpu_hd_textures_acquire_draw(k_texpage, k_clut_x, k_clut_y, uv, 0, 1, &image), 1);
    ASSERT_EQ(image.mode, 4) << "the part covers the top half only";
    ASSERT_EQ(image.height, 32u);
    EXPECT_EQ(image.pixels[3], 0) << "opaque black";
    // Output row 8 is the picture's row 8, the first with alpha 100; row 0 above is still black.
    EXPECT_EQ(image.pixels[(8 * image.width) * 4 + 3], 128) << "alpha 100";
    gpu_hd_textures_release_image(&image);
}

TEST_F(TexpackSession, TheCompositionCacheKeepsTheNewest256) {
    write_file(dir / "pack" / "replacements" / (keyed_name(1, 0, 0, 8, 16) + ".png"), solid_png(8, 16, 1, 2, 3));
    ASSERT_EQ(configure(dir / "pack"), 1);
    upload_texture(1);
    // 257 different bounds, each its own composition; the first is held by an image throughout.
    GpuHdTextureImage first{};
    // The oldest entry of the cache, and not asked for again until the loop is done, so it is the
    // one to go when the 257th arrives.
    ASSERT_EQ(acquire(first, 0, 0, 15, 15), 1);
    int built = 1;
    for (int v0 = 0; v0 < 16 && built < 257; ++v0)
        for (int v1 = v0; v1 < 16 && built < 257; ++v1)
            for (int u1 = 8; u1 < 16 && built < 257; ++u1) {
                // These are the bounds of the first image. Asking for them here would be a cache
                // hit, which makes that entry recent and builds nothing.
                if (v0 == 0 && v1 == 15 && u1 == 15) continue;
                GpuHdTextureImage image{};
                ASSERT_EQ(acquire(image, 0, v0, u1, v1), 1);
                gpu_hd_textures_release_image(&image);
                ++built;
            }
    ASSERT_EQ(diag().composition_builds, 257u);
    // The cache and the image share ownership, so eviction only drops the cache's share.
    EXPECT_EQ(first.pixels[0], 1) << "an evicted composition lives while an image holds it";
    GpuHdTextureImage again{};
    ASSERT_EQ(acquire(again, 0, 0, 15, 15), 1);
    EXPECT_EQ(diag().composition_builds, 258u) << "the least recently used was evicted";
    // The rebuilt composition has the same content but a new key, so it cannot be mistaken for the
    // evicted one.
    EXPECT_NE(again.key, first.key);
    gpu_hd_textures_release_image(&again);
    gpu_hd_textures_release_image(&first);
}

TEST_F(TexpackSession, HashNamedReplacementsAndModeFive) {
    write_file(dir / "pack" / hash_name(1), solid_png(8, 32, 0, 255, 0));
    char index_name[32];
    {
        std::vector<u16> words(k_tex_w * k_tex_h);
        // The same words that upload_texture(2) puts into VRAM. If one of the two patterns
        // changes, the file name no longer matches the upload.
        for (u32 r = 0; r < k_tex_h; ++r)
            for (u32 c = 0; c < k_tex_w; ++c) words[r * k_tex_w + c] = static_cast<u16>(2 * 7919 + r * 131 + c * 17 + 1);
        std::snprintf(index_name, sizeof index_name, "%08x-index.png", hd_texture_crc32_words_le(words.data(), words.size()));
    }
    write_file(dir / "pack" / index_name, solid_png(16, 16, 3, 0, 0));
    ASSERT_EQ(configure(dir / "pack"), 1);
    ASSERT_EQ(diag().format, 1u);
    upload_texture(1);
    GpuHdTextureImage image{};
    // The draw reads only part of the upload, from texel 4, 2. The source rectangle is still the
    // whole upload, since a hash-named image replaces all of it.
    ASSERT_EQ(acquire(image, 4, 2, 15, 15), 1);
    EXPECT_EQ(image.mode, 1);
    EXPECT_EQ(image.source_x, 0) << "the upload's left edge in texels";
    EXPECT_EQ(image.source_y, 0);
    EXPECT_EQ(image.source_width, 16u);
    EXPECT_EQ(image.source_height, 16u);
    // The picture is narrower than the 16 texels it replaces; a hash-named image need not be a
    // whole multiple of its source.
    EXPECT_EQ(image.width, 8u);
    gpu_hd_textures_release_image(&image);
    upload_texture(2);
    ASSERT_EQ(acquire(image), 1);
    EXPECT_EQ(image.mode, 5);
    EXPECT_EQ(image.key & 0xFFFFFFFFu, 0xFFFFFFFFu);
    gpu_hd_textures_release_image(&image);
}

TEST_F(TexpackSession, UploadsThatResetOrAreNotTracked) {
    write_file(dir / "pack" / "replacements" / (keyed_name(1) + ".png"), solid_png(16, 16, 7, 7, 7));
    ASSERT_EQ(configure(dir / "pack"), 1);
    GpuHdTextureImage image{};
    struct Case {
        const char* what;
        int x, y, w, h;
        bool kept;
    } cases[] = {
        {"1024 x 512 resets", 0, 0, 1024, 512, false},
        {"a 1024-wide upload below keeps", 0, 1, 1024, 1, true},
        {"invalidate width 0 changes nothing", 640, 0, 0, 4, true},
        {"invalidate width 1025 resets", 0, 0, 1025, 1, false},
    };
    for (const Case& c : cases) {
        // Uploaded again for each row, since some rows wipe the tracking.
        upload_texture(1);
        ASSERT_EQ(acquire(image), 1) << c.what;
        gpu_hd_textures_release_image(&image);
        if (c.w == 1024 && c.h == 512) {
            gpu_hd_textures_track_upload(c.x, c.y, c.w, c.h);
        } else if (c.w == 1024) {
            gpu_hd_textures_track_upload(c.x, 300, c.w, 211);  // 1024 x 211 below the texture: tracked
        } else {
            // A width of 1025 is more than the 1024 words of a VRAM line, so the whole tracking
            // goes; width 0 names no area at all.
            gpu_hd_textures_invalidate(c.x, c.y, c.w, c.h);
        }
        EXPECT_EQ(acquire(image), c.kept ? 1 : 0) << c.what;
        gpu_hd_textures_release_image(&image);
    }
    // A zero-width copy resets, unlike a zero-width invalidation.
    upload_texture(1);
    // The same corners with 8 x 8 words keep the texture in the next step, so here it is lost to a
    // reset and not to an overlap.
    gpu_hd_textures_begin_copy(0, 256, 100, 256, 0, 4);
    gpu_hd_textures_end_copy();
    EXPECT_EQ(acquire(image), 0);
    // A copy elsewhere keeps it; one over it ends it.
    upload_texture(1);
    gpu_hd_textures_begin_copy(0, 256, 100, 256, 8, 8);
    gpu_hd_textures_end_copy();
    EXPECT_EQ(acquire(image), 1);
    gpu_hd_textures_release_image(&image);
}

TEST_F(TexpackSession, AnUploadAcrossTheRightEdgeWraps) {
    // 8 words at x 1020: columns 1020..1023 and 0..3 of each line.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 8; ++c) at(1020 + c, 100 + r) = static_cast<u16>(r * 8 + c + 1);
    std::vector<u16> words(32);
    for (u32 i = 0; i < 32; ++i) words[i] = static_cast<u16>(i + 1);
    char name[32];
    std::snprintf(name, sizeof name, "%08x-00000000.png", hd_texture_crc32_words_le(words.data(), words.size()));
    write_file(dir / "pack-texture-replacements" / name, solid_png(4, 4, 1, 1, 1));
    ASSERT_EQ(configure(dir / "pack-texture-replacements"), 1);
    gpu_hd_textures_track_upload(1020, 100, 8, 4);
    u8* record = nullptr;
    size_t length = 0;
    // A record is made only when there is residency to keep, so the 1 shows that the wrapped
    // upload found its replacement.
    ASSERT_EQ(gpu_hd_textures_residency_save(&record, &length), 1);
    std::free(record);
    char text[512];
    // Column 2 lies in the wrapped part, columns 0..3; column 4 is the first one past it.
    EXPECT_GT(gpu_hd_textures_debug_uploads_at(2, 101, text, sizeof text), 0u) << "the wrapped part is tracked";
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(4, 101, text, sizeof text), 0u);
}

// A hash-named pack with one tracked upload, since only that format has a residency record.
class TexpackResidency : public SessionFixture {
protected:
    void SetUp() override {
        write_file(dir / "pack" / hash_name(1), solid_png(8, 8, 0, 255, 0));
        ASSERT_EQ(configure(dir / "pack"), 1);
        upload_texture(1);
    }
    // Copies the record into a vector and frees the heap block, which belongs to the caller.
    std::vector<u8> save() {
        u8* record = nullptr;
        size_t length = 0;
        EXPECT_EQ(gpu_hd_textures_residency_save(&record, &length), 1);
        std::vector<u8> out(record, record + length);
        std::free(record);
        return out;
    }
    // Asks for the whole texture's replacement. The release also runs after a refusal, when the
    // image has no owner.
    bool replaced() {
        GpuHdTextureImage image{};
        const int r = acquire(image);
        gpu_hd_textures_release_image(&image);
        return r == 1;
    }
};

TEST_F(TexpackResidency, ARecordFitsOnlyItsPackAndVram) {
    const std::vector<u8> record = save();
    ASSERT_GT(record.size(), 16u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "PHDR");
    EXPECT_EQ(record[4], 2);
    gpu_hd_textures_reset_tracking();
    EXPECT_FALSE(replaced());
    // 15 bytes are too few for a record; they are refused although their content is right.
    EXPECT_EQ(gpu_hd_textures_residency_load(record.data(), 15), 0);
    // One changed word anywhere makes the record foreign to this VRAM. The same XOR further down
    // puts it back, so the next refusal has the pack as its only cause.
    at(1000, 500) ^= 1;
    EXPECT_EQ(gpu_hd_textures_residency_load(record.data(), record.size()), 0) << "a VRAM word changed";
    EXPECT_FALSE(replaced());
    at(1000, 500) ^= 1;
    std::vector<u8> other = record;
    other[12] ^= 1;
    EXPECT_EQ(gpu_hd_textures_residency_load(other.data(), other.size()), 0) << "another pack";
    EXPECT_EQ(gpu_hd_textures_residency_load(record.data(), record.size()), 1);
    // Loading is enough: no upload is tracked again between the reset and this draw.
    EXPECT_TRUE(replaced()) << "back at once";
    // A keyed-format session has no record.
    ASSERT_EQ(configure(dir / "keyed"), 1);
    // Filled with nonsense so that the checks below show both outputs being cleared when there is
    // no record.
    u8* none = reinterpret_cast<u8*>(1);
    size_t length = 9;
    EXPECT_EQ(gpu_hd_textures_residency_save(&none, &length), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(TexpackResidency, ARecordLoadsIntoTheNextSessionOfThePack) {
    const std::vector<u8> record = save();
    gpu_hd_textures_shutdown();
    // A new run: the same VRAM restored before the session sees any upload.
    ASSERT_EQ(configure(dir / "pack"), 1);
    // The new session has an empty restage list, so this cannot bring the replacement back. Only
    // the record can.
    gpu_hd_textures_restage();
    EXPECT_FALSE(replaced());
    EXPECT_EQ(gpu_hd_textures_residency_load(record.data(), record.size()), 1);
    EXPECT_TRUE(replaced());
}

TEST_F(TexpackResidency, RestageTracksAgainWhatStillHasAReplacement) {
    gpu_hd_textures_reset_tracking();
    EXPECT_FALSE(replaced());
    // A tracking reset leaves the list of remembered rectangles alone, and the restage reads VRAM
    // at those places again.
    gpu_hd_textures_restage();
    EXPECT_TRUE(replaced());
    // Changed content is not tracked again.
    gpu_hd_textures_reset_tracking();
    at(k_tex_x, k_tex_y) ^= 1;
    gpu_hd_textures_restage();
    // The original word is back before the draw is checked, so a missing replacement means that
    // the restage skipped the rectangle.
    at(k_tex_x, k_tex_y) ^= 1;
    EXPECT_FALSE(replaced());
    // Without a bound VRAM image a restage does nothing, not even its reset.
    gpu_hd_textures_restage();
    ASSERT_TRUE(replaced());
    gpu_hd_textures_bind_vram(nullptr);
    gpu_hd_textures_restage();
    gpu_hd_textures_bind_vram(vram.data());
    EXPECT_TRUE(replaced());
}

TEST_F(TexpackResidency, TheRestageListKeepsTheNewest256) {
    // The same content at 257 places (and twice at the first): 257 distinct rectangles.
    std::vector<u16> words(k_tex_w * k_tex_h);
    for (u32 r = 0; r < k_tex_h; ++r)
        for (u32 c = 0; c < k_tex_w; ++c) words[r * k_tex_w + c] = at(k_tex_x + c, k_tex_y + r);
    const auto place = [&](u32 i) {
        // A grid of 4 x 16 word cells, 200 to a row, so that no copy overlaps another. Copy 255 is
        // at x 220, y 48, and copy 256 at x 224.
        const u32 x = (i % 200) * 4, y = 32 + (i / 200) * 16;
        for (u32 r = 0; r < k_tex_h; ++r)
            for (u32 c = 0; c < k_tex_w; ++c) at(x + c, y + r) = words[r * k_tex_w + c];
        // 257 copies of 64 words are 16448 words, far below k_max_restage_texels, so it is the
        // limit of 256 entries that decides.
        gpu_hd_textures_track_upload(int(x), int(y), int(k_tex_w), int(k_tex_h));
        return std::pair<int, int>(int(x), int(y));
    };
    const auto first = place(0);
    place(0);
    for (u32 i = 1; i < 256; ++i) place(i);
    // After the reset nothing is tracked, so what the next lines find was put back by the restage
    // list.
    gpu_hd_textures_reset_tracking();
    gpu_hd_textures_restage();
    char text[4096];
    EXPECT_GT(gpu_hd_textures_debug_uploads_at(first.first, first.second, text, sizeof text), 0u)
        << "the texture and 255 copies: 256 kept";
    // One more rectangle than the list holds: the oldest, the first copy, has to make room.
    const auto last = place(256);
    gpu_hd_textures_reset_tracking();
    gpu_hd_textures_restage();
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(first.first, first.second, text, sizeof text), 0u) << "pushed out";
    EXPECT_GT(gpu_hd_textures_debug_uploads_at(last.first, last.second, text, sizeof text), 0u);
    // A 1024 x 511 upload is tracked; 1024 x 512 is not.
    gpu_hd_textures_track_upload(0, 1, 1024, 511);
    EXPECT_GT(gpu_hd_textures_debug_uploads_at(5, 300, text, sizeof text), 0u);
    gpu_hd_textures_track_upload(0, 0, 1024, 512);
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(5, 300, text, sizeof text), 0u);
}

}  // namespace
