/* A guest driver linked at 0x80100000, above the game text: it calls the two routines of the
   kit's snippets at 0x80010000 and 0x80010040, leaves their results at 0x80180000 and calls
   0x80001F00, where the test ends the run. */
typedef int (*routine)(int);

int main(void) {
    volatile unsigned* results = (volatile unsigned*)0x80180000u;
    results[0] = ((routine)0x80010000u)(41);
    results[1] = ((routine)0x80010040u)(0);
    ((void (*)(void))0x80001F00u)();
    return 0;
}
