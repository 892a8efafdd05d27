// The mid floor: weak definitions the low floor needs, calls down to each kind of definition the
// low floor has, and a call up.
int low_helper();
int low_default();
extern int low_weak_value;
template <class T> T thrice(T v);
int high_answer(int x);

__attribute__((weak)) int mid_hook() { return 5; }
__attribute__((weak)) int mid_weak_value = 6;

int mid_entry(int x) { return low_helper() + low_default() + low_weak_value + thrice<int>(x) + high_answer(x); }
