# The BIOS's console output (A 0x3F) and a slot of the A table that holds no function (A 0x20).
	.set noreorder
	.text
	.globl bios_printf
bios_printf:
	li $t1, 0x3f
	j 0xa0
	nop
	.globl bios_a20
bios_a20:
	li $t1, 0x20
	j 0xa0
	nop
