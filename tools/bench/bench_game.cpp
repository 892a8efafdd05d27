// bench_game: the game's routines timed generated against interpreted, a case per routine family
// (tools/bench/game/*.cpp; the frame is described in bench_game.h).
#include "tools/bench/bench_game.h"

#include <cstdio>
#include <cstring>

namespace bench_game {

// Cases register themselves from constructors of static objects in other source files, whose order
// before main is not fixed. A local static is built on first use, so the list exists whichever
// case comes first.
static std::vector<const Case*>& registry() {
    static std::vector<const Case*> all;
    return all;
}

// Only the address is kept, so a Case must stay in place for the whole run, as a static object
// does.
Case::Case(const char* case_name, CaseFn case_fn) : name(case_name), fn(case_fn) { registry().push_back(this); }

const std::vector<const Case*>& cases() { return registry(); }

}  // namespace bench_game

int main(int argc, char** argv) {
    using bench_game::cases;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_game --list | --check | CASE [ARGS]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--list") == 0) {
        for (const auto* c : cases()) std::printf("%s\n", c->name);
        return 0;
    }
    if (std::strcmp(argv[1], "--check") == 0) {
        int failed = 0;
        char quick[] = "--quick";
        // Each case gets a machine of its own, and a failure does not stop the later ones.
        for (const auto* c : cases()) {
            char* args[] = {argv[0], quick, nullptr};
            bench_game::Bench b;
            if (c->fn(b, 2, args) != 0) {
                std::fprintf(stderr, "halcyne: bench_game: case %s failed\n", c->name);
                ++failed;
            }
        }
        return failed ? 1 : 0;
    }
    for (const auto* c : cases())
        if (std::strcmp(argv[1], c->name) == 0) {
            bench_game::Bench b;
            // The case sees its own name as argv[0], followed by its arguments.
            return c->fn(b, argc - 1, argv + 1);
        }
    std::fprintf(stderr, "halcyne: bench_game: no case \"%s\" (--list names them)\n", argv[1]);
    return 2;
}
