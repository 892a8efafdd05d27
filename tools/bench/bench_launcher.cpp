// The launcher's own work measured against the plain copy of the same data.
// --cards (also the default): one memory card manager command's read-back of two full cards
// (15 saves each, three icon frames) over the test card service, against copying the two card
// records and their save arrays the service hands out. Goal: at most 3x.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "launcher/card_manager.h"
#include "launcher/launcher_model.h"
#include "launcher/test/card_service_test_util.h"
#include "tools/bench/bench_report.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) { return bench_cards(bench::has_flag(argc, argv, "--quick")); }
