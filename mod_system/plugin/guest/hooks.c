// Guest functions that plugins hook, override and replace. Each `call_*` driver reaches its
// function by a call the interpreter executes; the labelled sites are what instruction and
// memory-address hooks are registered at.
#define NOINLINE __attribute__((noinline))

volatile int cells[4] = {10, 20, 30, 40};
volatile int out_cell = 0;

NOINLINE int triple(int x) { return x * 3; }
NOINLINE int call_triple(int x) { return triple(x) + 1000; }

NOINLINE int square(int x) { return x * x; }
NOINLINE int call_square(int x) { return square(x) + 1000; }

// One instruction that does nothing, so a test can swap it for another that does nothing.
NOINLINE int marked(int x) {
    __asm__ volatile(".globl marked_site\nmarked_site: addu $0, $0, $0");
    return x + 1;
}
NOINLINE int call_marked(int x) { return marked(x) + marked(x); }

// The same word inside a straight line of plain instructions, passed on every round of a loop.
NOINLINE int marked_loop(int x) {
    int s = 0;
    for (int i = 0; i < 8; ++i) {
        s += x;
        __asm__ volatile(".globl loop_site\nloop_site: addu $0, $0, $0");
        s ^= i;
    }
    return s;
}
NOINLINE int call_marked_loop(int x) { return marked_loop(x); }

NOINLINE int read_cell(volatile int* p) {
    int v;
    __asm__ volatile(".globl load_site\nload_site: lw %0, 0(%1)" : "=r"(v) : "r"(p) : "memory");
    return v;
}
NOINLINE int call_read_cell(int i) { return read_cell(&cells[i]); }

NOINLINE void store_out(int v) { out_cell = v; }
NOINLINE int call_store_out(int v) {
    store_out(v);
    return out_cell;
}

// An instruction whose immediate a selector may swap.
NOINLINE int add_five(int x) {
    int r;
    __asm__ volatile(".globl imm_site\nimm_site: addiu %0, %1, 5" : "=r"(r) : "r"(x));
    return r;
}
NOINLINE int call_add_five(int x) { return add_five(x); }

// A function that exists only in the plugin, at the start of the plugin window.
NOINLINE int call_plugin_function(int x) {
    int (*f)(int) = (int (*)(int))0x8F000000;
    return f(x) + 1;
}

// Functions plugins call: one that multiplies (hi and lo change) and leaves a mark in memory, and
// one that spends guest time.
volatile int mark_cell = 0;
NOINLINE int mix_and_mark(int a, int b, int c, int d) {
    long long p = (long long)a * b;
    mark_cell = (int)(p >> 32) + c;
    return (int)p + d;
}
NOINLINE int spin(int n) {
    volatile int i;
    int s = 0;
    for (i = 0; i < n; ++i) s += i;
    return s;
}

int main(void) { return call_triple(1); }
