// The launcher's own work, each mode against an in-run reference of the same data.
// (default): the lobby's per-frame name work: the display conversion (with its emoji scan) over
//   10,000 player names of 24 characters with mixed emoji, against a plain UTF-8 decode of the
//   same text. The lobby draws its names every frame: goal at most 5x.
// --cards: one memory card manager command's read-back of two full cards (15 saves each, three
//   icon frames) over the test card service, against copying the two card records and their save
//   arrays the service hands out. Goal: at most 3x.
// --binds: a full config.ini of the first other console (its 26 settings, eight players' gamepad
//   orders and controller profiles, as a previous session left them: each order equal to its
//   controller's profile) loaded through launcher_settings_load and the pad-order store (every
//   player's order and profile applied), and saved the way the launcher closes after a user
//   changed one setting and one button (only those keys are written), against reading and writing
//   the same bytes once with the atomic writer alone. Goal: at most 3x.
// --platform-binds: a reload of each of the four other consoles' binding files that have a
//   format of their own (input.cfg, keybinds.ini with camera and light gun, settings.ini with
//   four player sections among the game's own settings, runtime_prefs.ini) plus one rebuild of
//   the launcher's display rows for each, against reading the same files' bytes. Goal: at most 4x.
// --netplay: one launcher frame of the online netplay view with 64 lobbies, 64 players online and
//   200 server chat lines over the fake host's table, in a renderer-less ImGui context, against one
//   frame of the dashboard view. Goal: at most 3x.
// --lobby: the lobby room's snapshot plus one frame of the room for a full room (8 seats, 4
//   spectators, 40 plan entries whose files are all chosen) over the fake host's table, against
//   one frame of the dashboard view. The snapshot is taken every frame: goal at most 3x.
// --lobby-mods: one frame of the "Lobby Mods" popup on a guest's side with 64 plan entries,
//   against one frame of the dashboard view. Goal: at most 2x.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/card_manager.h"
#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/recomp_moderation.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/netplay_fake_host_test_util.h"
#include "launcher/test/netplay_lobby_test_util.h"
#include "launcher/netplay_lobby.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/recomp_emoji.h"
#include "launcher/snes_pad_binds.h"
#include "launcher/snes_settings.h"
#include "launcher/test/card_service_test_util.h"
#include "runtime/platform/atomic_file.h"
#include "tools/bench/bench_report.h"

namespace {

std::string utf8(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The conversion is measured, not the rendering: every glyph is a 1 x 1 image.
int bench_render(const char*, int, int, RecompEmojiImage* out) {
    out->width = out->height = 1;
    out->pixels = static_cast<u8*>(std::calloc(1, 4));
    return 1;
}

// 24 characters each: letters and digits with emoji of every kind between them.
std::vector<std::string> make_names(int count) {
    const std::vector<std::vector<unsigned>> emoji = {
        {0x1F600},
        {0x1F525},
        {0x2B50},
        {0x1F1FA, 0x1F1F8},
        {0x1F1E9, 0x1F1EA},
        {0x2764, 0xFE0F},
        {0x1F44D, 0x1F3FD},
        {'7', 0xFE0F, 0x20E3},
        {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467},
        {0x1F680},
    };
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string name;
        int chars = 0;
        while (chars < 24) {
            if (next() % 6 == 0) {
                const std::vector<unsigned>& e = emoji[next() % emoji.size()];
                if (chars + static_cast<int>(e.size()) > 24) continue;
                for (unsigned c : e) name += utf8(c);
                chars += static_cast<int>(e.size());
            } else {
                name += static_cast<char>("abcdefghijklmnopqrstuvwxyzABCDEFGH0123456789_"[next() % 45]);
                ++chars;
            }
        }
        names.push_back(name);
    }
    return names;
}

unsigned decode_all(const std::vector<std::string>& names) {
    unsigned sum = 0;
    for (const std::string& n : names) {
        const auto* p = reinterpret_cast<const unsigned char*>(n.data());
        const unsigned char* end = p + n.size();
        while (p < end) {
            unsigned c = *p;
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
            ++p;
            for (int k = 0; k < extra && p < end; ++k) c = (c << 6) | (*p++ & 0x3F);
            sum += c;
        }
    }
    return sum;
}

// What the lobby does with a name each frame: its display form, which scans it for elements.
size_t display_all(const std::vector<std::string>& names) {
    size_t total = 0;
    char out[128];
    for (const std::string& n : names) total += static_cast<size_t>(emoji_display(n.c_str(), out, sizeof out) - out);
    return total;
}

int bench_names(bool quick) {
    const std::vector<std::string> names = make_names(10000);
    emoji_set_renderer(bench_render);
    emoji_set_pixel_size(16);
    size_t shown = display_all(names);  // every distinct emoji rendered once before timing
    const int runs = quick ? 3 : 15;
    volatile unsigned sink = 0;
    const double decode = bench::best_seconds(runs, [&] { sink = sink + decode_all(names); });
    const double display = bench::best_seconds(runs, [&] { shown += display_all(names); });
    std::printf("names: %zu, glyphs cached: %d, checksum %zu/%u\n", names.size(), emoji_glyph_count(), shown,
                static_cast<unsigned>(sink));
    std::printf("emoji scan + display: %.3f ms; plain UTF-8 decode: %.3f ms\n", display * 1e3, decode * 1e3);
    // The goal is a ratio of at most 5.
    bench::last_line("bench_launcher", display / static_cast<double>(names.size()) * 1e9, "ns a name (scan + display)",
                     "plain UTF-8 decode", display / decode);
    return 0;
}

// ---- --cards ----

int bench_cards(bool quick) {
    card_test_reset();
    TestCardService& svc = card_test_service();
    svc.card_files["/cards/a.mcd"] = card_test_saves("a", 15, 3);
    svc.card_files["/cards/b.mcd"] = card_test_saves("b", 15, 3);
    svc.keep_records = true;
    auto m = std::make_unique<LauncherModel>();
    m->card_api = card_test_api();
    std::snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "%s", "/cards/a.mcd");
    std::snprintf(m->settings.memcard_path[1], sizeof m->settings.memcard_path[1], "%s", "/cards/b.mcd");
    card_manager_ui::open_manager(m.get());
    const card_manager_ui::State& st = card_manager_ui::g_state;
    if (!st.open || st.cards[0].card.saves.size() != 15 || st.cards[1].card.saves.size() != 15 ||
        st.cards[1].card.saves[14].icon_frames.size() != 3) {
        std::fprintf(stderr, "halcyne: the test card service did not open two full cards\n");
        return 1;
    }
    const int n = quick ? 2000 : 20000;
    const double refresh = bench::best_seconds(5, [&] {
        for (int i = 0; i < n; ++i)
            card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "", false,
                                     card_manager_ui::k_current_revision);
    });
    svc.requests.clear();
    svc.requests.shrink_to_fit();

    // The reference: the two records and their save arrays copied as they are.
    RecompCardState states[2];
    std::vector<RecompCardSaveInfo> saves[2] = {std::vector<RecompCardSaveInfo>(15), std::vector<RecompCardSaveInfo>(15)};
    volatile unsigned char sink = 0;
    const double copy = bench::best_seconds(5, [&] {
        for (int i = 0; i < n; ++i) {
            for (int slot = 0; slot < 2; ++slot) {
                std::memcpy(&states[slot], &svc.states[slot], sizeof states[slot]);
                std::memcpy(saves[slot].data(), svc.infos[slot].data(), svc.infos[slot].size() * sizeof(RecompCardSaveInfo));
            }
            sink = sink + saves[1][14].icon[2][1023];
        }
    });
    card_manager_ui::shutdown();
    const double per_refresh_us = refresh / n * 1e6;
    std::printf("card read-back: %.2f us per command, record copy %.2f us\n", per_refresh_us, copy / n * 1e6);
    bench::last_line("cards_refresh", per_refresh_us, "us per two-card read-back", "record copy",
                     copy > 0 ? refresh / copy : 0.0);
    return 0;
}

// ---- --binds ----

namespace fs = std::filesystem;

std::string bl_full_config() {
    std::string t =
        "[Graphics]\nWindowScale = 3\nFullscreen = 0\nIgnoreAspectRatio = false\nLinearFiltering = true\n"
        "OutputMethod = OpenGL\nShader = shaders/crt-lottes.glsl\nDisplayAspect = 8:7\nFrameBlend = 0\n"
        "VSync = adaptive\nRenderer = opengl\n\n"
        "[Sound]\nEnableAudio = true\nAudioFreq = 48000\nVolume = 80\nMsu1Enabled = 1\nMsu1Dir = msu1\n\n"
        "[General]\nSkipLauncher = 0\nRunAhead = 1\n\n"
        "[Rewind]\nEnabled = 1\nDepth = 300\nInterval = 2\n\n"
        "[Controller]\nSourceP1 = 2\nSourceP2 = 1\nGuidP1 = 030000005e0400008e02000014010000\nGuidP2 =\n\n"
        "[GamepadMap]\nDeadzone = 12\nDeadzoneP2 = 10\nEnableGamepad1 = true\nEnableGamepad2 = false\n";
    for (int p = 0; p < 8; ++p) {
        t += p == 0 ? "Controls" : "ControlsP" + std::to_string(p + 1);
        t += " = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n";
    }
    for (int p = 0; p < 8; ++p) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "03000000%08x0000ff11000001000000", 0x1000u + static_cast<unsigned>(p));
        t += std::string("\n[Controller.") + guid + "]\nControls = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n"
             "Deadzone = 15\nName = Pad " + std::to_string(p + 1) + "\nNameCustom = 1\n";
    }
    return t;
}

int bench_binds() {
    const fs::path dir = fs::temp_directory_path() / ("halcyne_bench_launcher_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string config = (dir / "config.ini").string();
    const std::string bytes = bl_full_config();

    RecompLauncherCGameInfo game{};
    game.system_name = "SUPER NINTENDO";
    game.config_path = config.c_str();
    game.offers_shader = game.offers_vsync = game.offers_renderer_choice = game.offers_msu1 = 1;
    game.offers_run_ahead = game.offers_rewind = game.offers_frame_blend = 1;
    game.view_mode_count = 3;
    g_launcher_config_path = config.c_str();
    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileSnes;
    m->player_count = 8;
    auto snapshot = std::make_unique<RecompLauncherCSettings>();

    int flips = 0;
    auto binds = [&] {
        launcher_settings_load(&m->settings, &game);
        for (int p = 0; p < 8; ++p) {
            m->settings.input_source[p] = 2;
            std::snprintf(m->settings.gamepad_guid[p], sizeof m->settings.gamepad_guid[p],
                          "03000000%08x0000ff11000001000000", 0x1000u + static_cast<unsigned>(p));
            launcher_binds_apply_snes_pad_profile(m, p + 1);
        }
        *snapshot = m->settings;
        m->settings.volume = 50 + (++flips & 1);
        snes_gamepad_set_button(m, 0, 4, 1, 2, 0);
        launcher_settings_save(&m->settings, snapshot.get(), &game);
    };
    auto alone = [&] {
        std::ifstream f(config, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        psx::atomic_write_file(config, text, nullptr);
    };
    const int runs = 30;
    // Every round starts from the same file, written outside the timing.
    auto best = [&](auto&& round) {
        double b = 0;
        for (int i = 0; i < runs; ++i) {
            psx::atomic_write_file(config, bytes, nullptr);
            const double s = bench::best_seconds(1, round);
            if (i == 0 || s < b) b = s;
        }
        return b;
    };
    const double t_binds = best(binds);
    const double t_alone = best(alone);
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("config.ini of %zu bytes: load and save %.3f ms, read and write alone %.3f ms\n", bytes.size(),
                t_binds * 1e3, t_alone * 1e3);
    bench::last_line("bench_launcher", t_binds * 1e3, "ms per load and save", "atomic read and write",
                     t_binds / t_alone);
    return 0;
}

// ---- --platform-binds ----

int bench_platform_binds() {
    const fs::path dir = fs::temp_directory_path() / ("halcyne_bench_platform_binds_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Console {
        const char* id;
        std::string path;
        void (*init)(const char*);
    } consoles[] = {
        {"n64", (dir / "input.cfg").string(), rui_n64_binds_init},
        {"nes", (dir / "keybinds.ini").string(), rui_nes_binds_init},
        {"genesis", (dir / "settings.ini").string(), rui_genesis_binds_init},
        {"gb", (dir / "runtime_prefs.ini").string(), rui_gb_binds_init},
    };
    // The files as the launcher leaves them after a session: every store writes its own file once.
    std::string genesis = "[video]\nscale = 3\nfullscreen = 0\n\n[audio]\nrate = 48000\n";
    std::ofstream(consoles[2].path, std::ios::binary) << genesis;
    std::ofstream(consoles[3].path, std::ios::binary) << "volume=7\nfast_forward=2\n";
    rui_n64_binds_reset_device(consoles[0].path.c_str(), 0);
    rui_nes_binds_init(consoles[1].path.c_str());
    for (int p = 0; p < 4; ++p) rui_genesis_binds_reset(consoles[2].path.c_str(), p);
    rui_gb_binds_reset(consoles[3].path.c_str());

    LauncherSystemProfile profiles[4]{};
    std::unique_ptr<LauncherModel> models[4];
    for (int i = 0; i < 4; ++i) {
        profiles[i].id = consoles[i].id;
        models[i] = std::make_unique<LauncherModel>();
        models[i]->profile = &profiles[i];
        models[i]->player_count = 4;
    }
    size_t bytes = 0;
    auto reload = [&] {
        for (int i = 0; i < 4; ++i) {
            g_launcher_keybinds_path = consoles[i].path.c_str();
            consoles[i].init(consoles[i].path.c_str());
            launcher_binds_refresh(models[i].get());
        }
    };
    auto alone = [&] {
        bytes = 0;
        for (const Console& c : consoles) {
            std::ifstream f(c.path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
    };
    const double t_reload = bench::best_seconds(200, reload);
    const double t_alone = bench::best_seconds(200, alone);
    g_launcher_keybinds_path = nullptr;
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("four binding files of %zu bytes: reload and rows %.1f us, reading alone %.1f us\n", bytes,
                t_reload * 1e6, t_alone * 1e6);
    bench::last_line("bench_launcher", t_reload * 1e6, "us per reload of four files", "reading the bytes",
                     t_reload / t_alone);
    return 0;
}

// ---- --netplay ----

int bench_netplay(bool quick) {
    const fs::path dir = fs::temp_directory_path() / ("halcyne_bench_netplay_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);  // the network settings file is read from the working folder
    recomp_moderation_load(dir.c_str());
    LauncherImguiContext imgui(1280, 800);
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;

    FakeNetplayHost host;
    host.ints["signin_state"] = 2;
    host.ints["is_connected"] = 1;
    host.ints["lobby_count"] = 64;
    host.ints["online_count"] = 64;
    host.ints["server_chat_count"] = 200;
    // The host's records are made once: a host hands out what it holds, the copy is its part.
    std::vector<LobbyRow> lobbies(64);
    std::vector<OnlinePlayer> people(64);
    std::vector<RecompLauncherCNetplayChat> chat(200);
    for (int i = 0; i < 64; ++i) {
        LobbyRow& r = lobbies[static_cast<size_t>(i)];
        std::snprintf(r.lobby_id, sizeof r.lobby_id, "lobby%d", i);
        std::snprintf(r.name, sizeof r.name, "Lobby number %d \xF0\x9F\x94\xA5", i);
        r.players = 1 + i % 2;
        r.max_players = 2;
        r.locked = i % 5 == 0;
        r.latency_ms = 20 + i;
        safe_copy(r.country, "US");
        OnlinePlayer& p = people[static_cast<size_t>(i)];
        std::snprintf(p.name, sizeof p.name, "Player %d \xF0\x9F\x98\x80", i);
        std::snprintf(p.account_id, sizeof p.account_id, "acc%d", i);
        p.in_lobby = i % 3 == 0;
        p.is_self = i == 0;
    }
    for (int i = 0; i < 200; ++i) {
        RecompLauncherCNetplayChat& c = chat[static_cast<size_t>(i)];
        std::snprintf(c.sender_name, sizeof c.sender_name, "Player %d", i % 64);
        std::snprintf(c.sender_account_id, sizeof c.sender_account_id, "acc%d", i % 64);
        std::snprintf(c.text, sizeof c.text, "message %d: good game, rematch? \xF0\x9F\x91\x8D", i);
        c.sequence = i + 1;
    }
    host.on(&RecompLauncherCNetplayCallbacks::lobby_get, [&](int i, LobbyRow* out) {
        *out = lobbies[static_cast<size_t>(i)];
        return 1;
    });
    host.on(&RecompLauncherCNetplayCallbacks::online_get, [&](int i, OnlinePlayer* out) {
        *out = people[static_cast<size_t>(i)];
        return 1;
    });
    host.on(&RecompLauncherCNetplayCallbacks::server_chat_get, [&](int i, RecompLauncherCNetplayChat* out) {
        *out = chat[static_cast<size_t>(i)];
        return 1;
    });
    auto make = [&](bool netplay) {
        auto m = netplay ? netplay_test_model(&host.table) : launcher_test_model("Bench Game");
        m->profile = &kSystemProfilePsx;
        m->setup_wizard_open = false;
        safe_copy(m->netplay_player_name, "Bench");
        if (netplay) {
            m->np_mode = 2;
            launcher_model_set_view(m.get(), 3);
        }
        return m;
    };
    auto net = make(true);
    auto dash = make(false);
    auto frame = [&](LauncherModel* m) {
        ImGui::NewFrame();
        draw_ui(m, &theme, 1280.0f);
        ImGui::EndFrame();
    };
    for (int i = 0; i < 3; ++i) {  // layouts settle, the settings file is read, the list asked for
        frame(net.get());
        frame(dash.get());
    }
    const int lobbies_asked = host.count("lobby_get");
    host.record_calls = false;  // the fake's bookkeeping is not the screens' work
    const int n = quick ? 20 : 200;
    // The two are timed in turns, so that a busy moment of the machine falls on both.
    double t_net = 0, t_dash = 0;
    for (int r = 0; r < 9; ++r) {
        const double a = bench::best_seconds(1, [&] {
            for (int i = 0; i < n; ++i) frame(net.get());
        });
        const double b = bench::best_seconds(1, [&] {
            for (int i = 0; i < n; ++i) frame(dash.get());
        });
        if (r == 0 || a < t_net) t_net = a;
        if (r == 0 || b < t_dash) t_dash = b;
    }
    g_th = nullptr;
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (net->view != 3 || lobbies_asked == 0) {
        std::fprintf(stderr, "halcyne: the netplay view was not drawn (view %d)\n", net->view);
        return 1;
    }
    std::printf("netplay view frame %.1f us, dashboard frame %.1f us\n", t_net / n * 1e6, t_dash / n * 1e6);
    bench::last_line("netplay_view", t_net / n * 1e6, "us per netplay view frame", "dashboard frame", t_net / t_dash);
    return 0;
}

// ---- --lobby and --lobby-mods ----

// A room of 8 seats and 4 spectator rows, every place taken, and a plan of `entries` packages.
int bench_lobby(bool quick, bool mods_popup) {
    LauncherImguiContext imgui(1280, 800);
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    FakeNetplayHost host;
    host.ints["in_lobby"] = 1;
    host.ints["is_host"] = mods_popup ? 0 : 1;
    host.ints["room_max_players"] = 8;
    host.ints["spectators_supported"] = 1;
    host.ints["spectator_slots"] = 4;
    host.ints["spectator_base"] = 8;
    host.ints["guest_cards_allowed"] = 1;
    host.ints["downloads_supported"] = 1;
    host.ints["download_progress"] = -1;
    host.ints["plan_unavailable_count"] = mods_popup ? 3 : 0;
    std::vector<RecompLauncherCNetplayMember> members;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Player %d \xF0\x9F\x98\x80", i);
        RecompLauncherCNetplayMember r = lobby_member(i, name);
        r.is_spectator = i >= 8;
        r.is_host = i == 0;
        r.is_self = i == 0;
        r.latency_ms = 20 + i;
        r.bios_reported = 1;
        r.has_scph_bios = 1;
        r.card_capable = r.has_card = 1;
        r.mods_reported = 1;
        safe_copy(r.country, "US");
        members.push_back(r);
    }
    lobby_offer_members(host, &members);
    const int entries = mods_popup ? 64 : 40;
    std::vector<RecompLauncherCNetplayPlanEntry> plan;
    LobbyFileProvider files;
    for (int i = 0; i < entries; ++i) {
        char package[32];
        std::snprintf(package, sizeof package, "pkg.number%d", i);
        RecompLauncherCNetplayPlanEntry e = lobby_plan_entry(package, "main,extra", i % 5 != 0);
        if (i % 7 == 0) safe_copy(e.host_runs, "main feature\nextra feature");
        plan.push_back(e);
        files.files[std::string(package) + "/main"].push_back({"disc", "Other game disc", true, true, "/games/other.cue"});
        files.add_feature(package, "main", 1);
    }
    lobby_offer_plan(host, &plan);
    auto make = [&](bool netplay) {
        auto m = netplay ? netplay_test_model(&host.table, 8) : launcher_test_model("Bench Game");
        m->profile = &kSystemProfilePsx;
        m->setup_wizard_open = false;
        safe_copy(m->netplay_player_name, "Bench");
        return m;
    };
    auto room = make(true);
    room->mod_provider = &files.provider;
    room->np_lobby_mods_open = mods_popup;
    auto dash = make(false);
    auto frame_room = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("room", nullptr, ImGuiWindowFlags_NoDecoration);
        if (mods_popup) {
            draw_lobby_mods_popup(room.get(), theme, &host.table, false);
        } else {
            LobbySnapshot s;
            np_lobby_snapshot(room.get(), &host.table, &s);
            draw_lobby(room.get(), &theme);
        }
        ImGui::End();
        ImGui::EndFrame();
    };
    auto frame_dash = [&] {
        ImGui::NewFrame();
        draw_ui(dash.get(), &theme, 1280.0f);
        ImGui::EndFrame();
    };
    for (int i = 0; i < 3; ++i) {
        frame_room();
        frame_dash();
    }
    const int asked = host.count("member_get") + host.count("plan_get");
    host.record_calls = false;
    const int n = quick ? 20 : 200;
    double t_room = 0, t_dash = 0;
    for (int r = 0; r < 9; ++r) {
        const double a = bench::best_seconds(1, [&] {
            for (int i = 0; i < n; ++i) frame_room();
        });
        const double b = bench::best_seconds(1, [&] {
            for (int i = 0; i < n; ++i) frame_dash();
        });
        if (r == 0 || a < t_room) t_room = a;
        if (r == 0 || b < t_dash) t_dash = b;
    }
    g_th = nullptr;
    if (asked == 0) {
        std::fprintf(stderr, "halcyne: the lobby was not drawn\n");
        return 1;
    }
    const char* what = mods_popup ? "lobby mods popup" : "lobby room";
    std::printf("%s frame %.1f us, dashboard frame %.1f us\n", what, t_room / n * 1e6, t_dash / n * 1e6);
    bench::last_line(mods_popup ? "lobby_mods" : "lobby_room", t_room / n * 1e6,
                     mods_popup ? "us per lobby mods popup frame" : "us per lobby room frame", "dashboard frame",
                     t_room / t_dash);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::has_flag(argc, argv, "--cards")) return bench_cards(bench::has_flag(argc, argv, "--quick"));
    if (bench::has_flag(argc, argv, "--binds")) return bench_binds();
    if (bench::has_flag(argc, argv, "--platform-binds")) return bench_platform_binds();
    if (bench::has_flag(argc, argv, "--netplay")) return bench_netplay(bench::has_flag(argc, argv, "--quick"));
    if (bench::has_flag(argc, argv, "--lobby-mods")) return bench_lobby(bench::has_flag(argc, argv, "--quick"), true);
    if (bench::has_flag(argc, argv, "--lobby")) return bench_lobby(bench::has_flag(argc, argv, "--quick"), false);
    return bench_names(bench::has_flag(argc, argv, "--quick"));
}
