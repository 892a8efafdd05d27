// The game's polling loops that count their rounds: the CD-ROM driver's three waits (completion,
// data ready, the command's first response) keep their poll count at 0x800CB8F8, zeroed at each
// wait's start, one added a round, the wait leaving when the count read exceeds 0x3C0000; nothing
// else reads it (generated/game/README.md, the CD-ROM driver).
#include "generated/game_poll_counts.h"

namespace {

constexpr PsxPollCount k_game_poll_counts[] = {
    {0x800CB8F8u, 1u, 0x3C0000},
};

}  // namespace

void game_poll_counts_install() {
    psx_poll_skip_set_counts(k_game_poll_counts, sizeof k_game_poll_counts / sizeof k_game_poll_counts[0]);
}

[[maybe_unused]] const bool s_game_poll_counts_installed = [] {
    game_poll_counts_install();
    return true;
}();
