#include "runtime/platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

struct PsxFiber {
    ucontext_t context;
    void* mapping = nullptr;  // stack with a guard page below it; null for a converted thread
    size_t mapping_size = 0;
    size_t stack_size = 0;
    void (*start)(void*) = nullptr;
    void* param = nullptr;
};

namespace {

thread_local PsxFiber* t_current = nullptr;

size_t page_size() {
    long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

// makecontext passes int arguments only: the fiber pointer travels as two halves.
void fiber_trampoline(unsigned lo, unsigned hi) {
    auto* f = reinterpret_cast<PsxFiber*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
    f->start(f->param);
    // A start routine that returns has nowhere to go back to.
    std::fputs("halcyne: fiber start routine returned\n", stderr);
    std::_Exit(1);
}

}  // namespace

PsxFiber* psx_fiber_convert_thread() {
    if (t_current) return t_current;
    auto* f = new (std::nothrow) PsxFiber();
    if (!f) return nullptr;
    t_current = f;
    return f;
}

PsxFiber* psx_fiber_current() { return t_current; }

PsxFiber* psx_fiber_create(size_t stack_bytes, void (*start)(void*), void* param) {
    if (!start || stack_bytes == 0) return nullptr;
    const size_t page = page_size();
    const size_t stack = (stack_bytes + page - 1) / page * page;
    const size_t total = stack + page;
    void* m = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    ::mprotect(m, page, PROT_NONE);  // overflow faults instead of corrupting the neighbour

    auto* f = new (std::nothrow) PsxFiber();
    if (!f || ::getcontext(&f->context) != 0) {
        delete f;
        ::munmap(m, total);
        return nullptr;
    }
    f->mapping = m;
    f->mapping_size = total;
    f->stack_size = stack;
    f->start = start;
    f->param = param;
    f->context.uc_stack.ss_sp = static_cast<char*>(m) + page;
    f->context.uc_stack.ss_size = stack;
    f->context.uc_link = nullptr;
    auto bits = reinterpret_cast<std::uintptr_t>(f);
    ::makecontext(&f->context, reinterpret_cast<void (*)()>(fiber_trampoline), 2,
                  static_cast<unsigned>(bits & 0xFFFFFFFFu), static_cast<unsigned>(bits >> 32));
    return f;
}

void psx_fiber_switch(PsxFiber* f) {
    PsxFiber* from = t_current;
    if (!f || !from || f == from) return;
    t_current = f;
    ::swapcontext(&from->context, &f->context);
    // Back on this fiber: whoever switched here has already set t_current to us.
}

void psx_fiber_destroy(PsxFiber* f) {
    if (!f || f == t_current) return;
    if (f->mapping) ::munmap(f->mapping, f->mapping_size);
    delete f;
}

size_t psx_fiber_stack_size(const PsxFiber* f) { return f ? f->stack_size : 0; }
