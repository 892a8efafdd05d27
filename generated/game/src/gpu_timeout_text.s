# The GPU time-out report, 0x800161CC: pending requests, GPUSTAT, channel 2 CHCR and MADR.
        .org    0x61CC
gpu_timeout_format:                     # 800161CC
        .asciz  "GPU timeout: %d queued, status %08x, chcr %08x, madr %08x\n"
