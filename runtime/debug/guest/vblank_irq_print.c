/* One console line per frame, the vertical blank taken as an interrupt: the line is enabled in
   I_MASK and the CPU takes interrupts, so each blank is delivered to the kernel's exception
   handler, whose root counter handling acknowledges it and marks the vertical-blank event
   ready; the program waits for that event and prints the frame counter. */
#include "../../devices/guest/psx_hw.h"

extern int bios_printf(const char* format, ...);
extern int bios_open_event(unsigned cls, unsigned spec, unsigned mode, void* handler);
extern int bios_test_event(int event);
extern int bios_enable_event(int event);

int main(void) {
    GPU_GP1 = 0x03000000u; /* display on */
    const int vblank = bios_open_event(0xF2000003u, 2, 0x2000, 0);
    bios_enable_event(vblank);
    IRQ_ACK(IRQ_VBLANK);
    I_MASK = IRQ_VBLANK;
    __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tori $t0, $t0, 0x401\n\tmtc0 $t0, $12\n\tnop" ::: "t0");
    for (hw_u32 frame = 0;; ++frame) {
        while (!bios_test_event(vblank)) {
        }
        bios_printf("vblank frame %u\n", frame);
    }
}
