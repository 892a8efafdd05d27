#include "runtime/platform/signal_stack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

namespace {

constexpr size_t k_alt_stack_bytes = 64 * 1024;
thread_local bool t_installed = false;
thread_local unsigned long t_stack_lo = 0, t_stack_hi = 0;

bool query_bounds(unsigned long* lo, unsigned long* hi) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void* base = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &base, &size) == 0 && base && size;
    pthread_attr_destroy(&attr);
    if (!ok) return false;
    *lo = reinterpret_cast<unsigned long>(base);
    *hi = *lo + size;
    return true;
}

}  // namespace

bool psx_signal_stack_install() {
    if (t_installed) return true;
    if (!t_stack_hi) query_bounds(&t_stack_lo, &t_stack_hi);
    // Never freed: the thread may fault at any moment of its life, including its end.
    void* mem = ::mmap(nullptr, k_alt_stack_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = k_alt_stack_bytes;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, k_alt_stack_bytes);
        return false;
    }
    t_installed = true;
    return true;
}

bool psx_thread_stack_bounds(unsigned long* lo, unsigned long* hi) {
    if (!t_stack_hi && !query_bounds(&t_stack_lo, &t_stack_hi)) return false;
    *lo = t_stack_lo;
    *hi = t_stack_hi;
    return true;
}
