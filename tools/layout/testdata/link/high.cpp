// The high floor: what the floors below need from it, its own copies of the low floor's
// definitions, and a call down.
int both_floors() { return 7; }
int low_default() { return 8; }
int low_weak_value = 9;
int high_answer(int x) { return x * 10; }
int high_optional() { return 11; }

template <class T> T twice(T v) { return v + v; }
template long twice<long>(long);
template <class T> T thrice(T v) { return v * 3; }
template int thrice<int>(int);

int mid_hook();

int high_entry(int x) { return mid_hook() + x; }
