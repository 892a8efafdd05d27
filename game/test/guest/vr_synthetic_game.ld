/* The synthetic VR game's image: its own code and data at 0x80010000, and the routines and model
   data the VR plugin looks for at their fixed addresses, so that the executable holds every byte
   the plugin digests (gaps are zeros). */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

_stack_top = 0x801FFFF0;

PHDRS
{
  image PT_LOAD FLAGS(7);
}

SECTIONS
{
  /* The image starts where the boot executable's does; two words the laser's level check reads
     lie in what would be the BIOS library's code; the game's own code follows them. */
  .game.base 0x80010000 : { LONG(0) } :image
  .game.level_check_a 0x80010D54 : { KEEP(*(.game.level_check_a)) } :image
  .game.level_check_b 0x80010E98 : { KEEP(*(.game.level_check_b)) } :image
  .text 0x80011000 : {
    KEEP(*(.text.start))
    *(.text .text.*)
  } :image
  .rodata : { *(.rodata .rodata.*) } :image
  .data : ALIGN(4) {
    *(.data .data.*)
  } :image
  _gp = ALIGN(16) + 0x7FF0;
  .sdata : { *(.sdata .sdata.*) } :image
  . = ALIGN(4);
  __bss_start = .;
  .sbss : { *(.sbss .sbss.* .scommon) } :image
  .bss : { *(.bss .bss.* COMMON) } :image
  . = ALIGN(4);
  _end = .;
  ASSERT(_end <= 0x80013B40, "the game's own code and data must end below the engine's first routine")

  .game.draw_otag 0x80018B48 : { KEEP(*(.game.draw_otag)) } :image
  .game.put_draw_env 0x80018BB8 : { KEEP(*(.game.put_draw_env)) } :image
  .game.shot_routine 0x800486D0 : { KEEP(*(.game.shot_routine)) } :image
  .game.frame_render 0x80053BB4 : { KEEP(*(.game.frame_render)) } :image
  .game.arena 0x80057D14 : { KEEP(*(.game.arena)) } :image
  .game.mp_frame_call 0x80063CF0 : { KEEP(*(.game.mp_frame_call)) } :image
  .game.hud_list 0x8006B64C : { KEEP(*(.game.hud_list)) } :image
  ASSERT(. <= 0x8006B900, "the HUD list routine overruns its range")
  .game.shot_camera 0x8006C61C : { KEEP(*(.game.shot_camera)) } :image
  .game.hud_builder 0x8006C874 : { KEEP(*(.game.hud_builder)) } :image
  .game.shot_basis 0x8006C8B0 : { KEEP(*(.game.shot_basis)) } :image
  .game.input_layout 0x80083C6C : { KEEP(*(.game.input_layout)) } :image
  ASSERT(. <= 0x80083E04, "the input layout code overruns its range")
  .game.weapon_draw 0x800892E8 : { KEEP(*(.game.weapon_draw)) } :image
  .game.player_render 0x8008A520 : { KEEP(*(.game.player_render)) } :image
  .game.hud_finish 0x8008F9F4 : { KEEP(*(.game.hud_finish)) } :image
  ASSERT(. <= 0x8008FA98, "the HUD finishing routine overruns its range")
  .game.sp_weapon_bridge 0x80090760 : { KEEP(*(.game.sp_weapon_bridge)) } :image
  ASSERT(. <= 0x800911D4, "the scene draw bridge overruns its range")
  .game.sp_weapon_call 0x80091400 : { KEEP(*(.game.sp_weapon_call)) } :image
  .game.sp_weapon_entry 0x80091854 : { KEEP(*(.game.sp_weapon_entry)) } :image
  .game.level_transform 0x80099960 : { KEEP(*(.game.level_transform)) } :image
  .game.level_draw 0x8009A4A0 : { KEEP(*(.game.level_draw)) } :image
  .game.render_wait 0x8009D828 : { KEEP(*(.game.render_wait)) } :image
  .game.model 0x8009E000 : { KEEP(*(.game.model)) } :image
  .game.level 0x8009E800 : { KEEP(*(.game.level)) } :image

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.reginfo) *(.MIPS.options) *(.pdr) *(.comment) *(.note .note.*)
    *(.gnu.attributes) *(.eh_frame) *(.eh_frame_hdr) *(.gcc_except_table) *(.mdebug.*)
  }
}
