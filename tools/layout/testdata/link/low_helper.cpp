// The low floor's definitions. Each but low_helper is defined by the high floor too; the weak and
// template ones count only if weak definitions count where they appear.
int low_helper() { return 1; }
int both_floors() { return 2; }
__attribute__((weak)) int low_default() { return 3; }
__attribute__((weak)) int low_weak_value = 4;

template <class T> T thrice(T v) { return v * 3; }
template int thrice<int>(int);
