# The substitute BIOS image: one assembly unit, so that every routine sits at its fixed address.
# Each included file starts with .org at its first address; files follow in address order within
# their section. README.md describes the layout and who owns which file.
        .set    noreorder
        .set    noat
        .set    nomacro

        .section .rom, "ax", @progbits
        .include "rom_reset.s"
        .include "rom_card_cache.s"
        .include "rom_card_fatal.s"
        .include "rom_card_sync.s"
        .include "rom_card_test.s"
        .include "rom_card_search.s"
        .include "rom_card_sectors.s"
        .include "rom_cd_events.s"
        .include "rom_cd_fs.s"
        .include "rom_cd_handlers.s"
        .include "rom_file_io.s"
        .include "rom_cache_flush.s"
        .include "rom_boot_handoff.s"
        .include "rom_shell_loader.s"
        .include "rom_startup.s"
        .include "rom_memory.s"
        .include "rom_strtol.s"
        .include "rom_format.s"
        .include "rom_init_end.s"
        .include "rom_print.s"
        .include "rom_messages.s"
        .include "rom_cd_texts.s"
        .include "rom_file_texts.s"
        .include "rom_pad_setup_text.s"
        .include "rom_boot_paths.s"
        .include "rom_pad_texts.s"
        .include "rom_file_fcb_text.s"
        .include "rom_format_texts.s"
        .include "rom_banner.s"
        .include "rom_print_texts.s"
        .include "rom_cd_device.s"
        .include "rom_cd_tables.s"
        .include "rom_counter_masks.s"
        .include "rom_format_data.s"

# The kernel is linked for RAM 0x500; its files give their RAM addresses as `.org ADDRESS - KBASE`.
        .section .kernel, "ax", @progbits
        .set    KBASE, 0x500
        .include "kernel_pad_state.s"
        .include "kernel_fill.s"
        .include "kernel_cdrom.s"
        .include "kernel_irq_default.s"
        .include "kernel_counter_irq.s"
        .include "kernel_irq_install.s"
        .include "kernel_counters.s"
        .include "kernel_chains.s"
        .include "kernel_syscall.s"
        .include "kernel_notify.s"
        .include "kernel_exception.s"
        .include "kernel_calls.s"
        .include "kernel_sio0.s"
        .include "kernel_pad_read.s"
        .include "kernel_pad_service.s"
        .include "kernel_pad_setup.s"
        .include "kernel_nodes.s"
        .include "kernel_data.s"
