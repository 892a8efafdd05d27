/* Prints two lines through the BIOS's console output, then stops on a branch to itself: what an
   outside test program that ends well does. */
int bios_printf(const char* format, ...);

int main(void) {
    bios_printf("runner check\n");
    bios_printf("figure %d\n", 1011);
    for (;;) {
    }
}
