/* Prints a line, then calls a kernel function no table entry holds (A 0x20): the BIOS answers
   with its fatal report and halts there. */
int bios_printf(const char* format, ...);
void bios_a20(void);

int main(void) {
    bios_printf("before the call\n");
    bios_a20();
    bios_printf("after the call\n");
    for (;;) {
    }
}
