// The low floor's caller: what it needs from its own floor, from no floor (puts), from a function
// its floor and the high one both define, and, upwards, the mid floor's weak definitions, two
// functions of the high floor and one it only refers to weakly.
#include <cstdio>

int low_helper();
int both_floors();
int mid_hook();
extern int mid_weak_value;
int high_answer(int x);
__attribute__((weak)) int high_optional();
template <class T> T twice(T v);

int low_entry(int x) {
  std::puts("low");
  int optional = high_optional ? high_optional() : 0;
  return low_helper() + both_floors() + mid_hook() + mid_weak_value + high_answer(x) + optional +
         static_cast<int>(twice<long>(x));
}
