# The render core's second copy 0x80011DA0-0x80013B3F, assembled from the first copy's files by
# render_core_twin_unit.s at its own address: the twin of every routine 0x1DA0 higher, with the
# second data set, and its own rotation table at 0x80013B20.
        .org    0x1DA0
        .incbin "render_core_twin.bin"
