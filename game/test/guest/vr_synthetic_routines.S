/* The synthetic VR game's routines at the addresses where the VR plugin looks for the game's own,
   with the instruction words its hooks expect: the frame render (which waits for the render, then
   draws the level, the player's weapon and the HUD), the render wait, PutDrawEnv, DrawOTag, the player render whose call
   of the weapon draw returns to 0x8008A544, the weapon draw itself (enter, project, hide-arms and
   leave at their offsets, the GTE work done by the game's C code between them), the single-player
   scene's weapon draw with its arena routines, and the sidearm's model: node table and vertices. */
	.set noreorder
	.set noat

/* The table from a0 to the GPU by DMA in linked-list mode. */
	.section .game.draw_otag,"ax",@progbits
	lui $t0, 0x1F80
	sw $a0, 0x10A0($t0)
	sw $zero, 0x10A4($t0)
	lui $t1, 0x0100
	ori $t1, $t1, 0x0401
	sw $t1, 0x10A8($t0)
	jr $ra
	nop

	.section .game.put_draw_env,"ax",@progbits
	jr $ra
	nop

	.section .game.render_wait,"ax",@progbits
	jr $ra
	nop

	.section .game.frame_render,"ax",@progbits
	addiu $sp, $sp, -8
	sw $ra, 0($sp)
	jal 0x8009D828		/* the render wait */
	nop
	jal 0x8009A4A0		/* the level draw */
	nop
	jal 0x8008A520		/* the player render */
	nop
	lui $a0, 0x800B		/* the HUD: builder (a0 the player), */
	jal 0x8006C874
	ori $a0, $a0, 0x1000
	lui $t0, 0x800B		/* list (a0 the table, a1 the buffer), */
	lw $a0, -0x6CB0($t0)
	jal 0x8006B64C
	move $a1, $zero
	lui $a0, 0x800B		/* finish (a0 the player, a1 the draw environments) */
	ori $a0, $a0, 0x1000
	lui $a1, 0x800A
	jal 0x8008F9F4
	ori $a1, $a1, 0x7138
	lw $ra, 0($sp)
	nop
	addiu $sp, $sp, 8
	jr $ra
	nop

/* The level: its vertex transformer (role 3; the level's triangles are the table's, drawn
   flat) and the draw that calls it under the level's camera, with a0 the level tree and s2 the
   level record, returning to 0x8009A500. */
	.section .game.level_transform,"ax",@progbits
	jr $ra
	nop

	.section .game.level_draw,"ax",@progbits
	addiu $sp, $sp, -8
	sw $ra, 4($sp)
	sw $s2, 0($sp)
	li $t0, 0x1000		/* the camera: no rotation, at the origin; H 400 */
	ctc2 $t0, $0
	ctc2 $zero, $1
	ctc2 $t0, $2
	ctc2 $zero, $3
	ctc2 $t0, $4
	ctc2 $zero, $5
	ctc2 $zero, $6
	ctc2 $zero, $7
	li $t0, 400
	ctc2 $t0, $26
	lui $a0, %hi(level_root)
	addiu $a0, $a0, %lo(level_root)
	lui $s2, %hi(level_record)
	.org 0x58
	jal 0x80099960		/* at 0x8009A4F8, returning to 0x8009A500 */
	addiu $s2, $s2, %lo(level_record)
	lw $s2, 0($sp)
	lw $ra, 4($sp)
	nop
	jr $ra
	addiu $sp, $sp, 8

/* The HUD builder's entry; its body is the game's C code. */
	.section .game.hud_builder,"ax",@progbits
	j hud_build
	nop

/* The two-player match's shot camera (its entry is where the plugin reads the shot camera), the
   shot basis and the shot routine that calls it for the shot in a0 of the player in a1, returning
   to 0x800488D8; the call of the two-player frame the plugin's guards look for. */
	.section .game.shot_camera,"ax",@progbits
	jr $ra
	nop

	.section .game.shot_basis,"ax",@progbits
	jr $ra
	nop

	.section .game.shot_routine,"ax",@progbits
	addiu $sp, $sp, -16
	sw $ra, 12($sp)
	sw $s0, 8($sp)
	sw $s1, 4($sp)
	sw $s2, 0($sp)
	move $s0, $a0
	move $s1, $a0
	move $s2, $a1
	.org 0x200
	jal 0x8006C8B0		/* at 0x800488D0, returning to 0x800488D8 */
	sw $zero, 0x48($s1)
	lw $s2, 0($sp)
	lw $s1, 4($sp)
	lw $s0, 8($sp)
	lw $ra, 12($sp)
	jr $ra
	addiu $sp, $sp, 16

	.section .game.mp_frame_call,"ax",@progbits
	jal 0x80054BC4

/* The words of the game's library code the laser's level check compares. */
	.section .game.level_check_a,"ax",@progbits
	lw $s1, 0x2C($a2)
	.section .game.level_check_b,"ax",@progbits
	andi $t0, $s4, 0x1FFF

/* The player render: the weapon's GTE view, then the weapon draw with the model in a0, then the
   scene's weapon draw when the test asks for it. */
	.section .game.player_render,"ax",@progbits
	addiu $sp, $sp, -8
	sw $ra, 4($sp)
	jal weapon_gte_setup
	nop
	move $a0, $v0
	.org 0x1C
	jal 0x800892E8		/* at 0x8008A53C, returning to 0x8008A544 */
	nop
	jal scene_weapon_draw
	nop
	lw $ra, 4($sp)
	nop
	jr $ra
	addiu $sp, $sp, 8

/* The weapon draw: a0 the model; s3 the table of projected vertex arrays, s4 the model. */
	.section .game.weapon_draw,"ax",@progbits
	addiu $sp, $sp, -72	/* enter */
	sw $ra, 0x40($sp)
	sw $s3, 0x44($sp)
	sw $s4, 0x48($sp)
	sw $s6, 0x54($sp)
	move $s4, $a0
	lui $s3, %hi(weapon_outputs)
	addiu $s3, $s3, %lo(weapon_outputs)
	j 0x800894DC
	nop
	.org 0x1F4		/* 0x800894DC: project */
	lw $a1, 0($s3)
	nop
	move $a0, $s3
	jal weapon_project
	move $a1, $s4
	j 0x80089600
	nop
	.org 0x318		/* 0x80089600: hide the arms */
	lw $s6, 0x54($sp)
	nop
	move $a0, $s3
	jal weapon_emit
	move $a1, $s4
	j 0x80089D30
	nop
	.org 0xA48		/* 0x80089D30: leave */
	lw $ra, 0x40($sp)
	lw $s3, 0x44($sp)
	lw $s4, 0x48($sp)
	jr $ra
	addiu $sp, $sp, 72

/* The sidearm (weapon 0): 14 nodes, vertices in nodes 9 (20), 11 (149) and 13 (69). Each three
   vertices are a small triangle of a grid, x, y and z in model units, the fourth half-word 0. */
	.section .game.model,"a",@progbits
	.align 2
	.globl weapon_model_header
weapon_model_header:
	.word weapon_model_nodes, 14
weapon_model_nodes:
	.word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	.word node9, 20, 0, 0, node11, 149, 0, 0, node13, 69

	.macro triangles count, x0, y0, z
	.set t, 0
	.rept \count
	.set c, t % 3
	.set g, t / 3
	.hword \x0 + (g % 6) * 12 - (c == 1) * 10, \y0 + (g / 6) * 10 - (c == 2) * 8, \z, 0
	.set t, t + 1
	.endr
	.endm
node9:
	triangles 20, -90, 10, 260
node11:
	triangles 149, -30, -30, 240
node13:
	triangles 69, -30, 20, 240

/* The level: one leaf of two triangles, a wall 600 units ahead of the camera, 800 wide and 600
   high; its strip (the first triangle, then one more vertex, then the end mark), its four
   vertices, the object naming the tree and the record the level draw hands over in s2. */
	.section .game.level,"a",@progbits
	.align 2
level_root:
	.hword -400, -300, 599, 400, 300, 601
	.word 2, 0, 0, level_strip, 0, 0
level_strip:
	.word 0x00010000, 2, 3, 0x1FFF
level_vertices:
	.hword -400, -300, 600, 0, 400, -300, 600, 0, -400, 300, 600, 0, 400, 300, 600, 0
level_object:
	.word 0, 0, 0, 0, 0, level_root
level_record:
	.word 0, 0, level_object, 0, 0, 0, 0, 0, 0, 0, 0, level_vertices, 0, 0, 0, 4

/* The single-player weapon path: the scene's call of its weapon draw (returning to 0x80091420)
   under the weapon's GTE view with the model in a0; the draw's entry (the scene draw dispatcher),
   which takes its arena space and goes on in the scene draw bridge: the budget branch (arena full:
   nothing drawn), project, projected and the way out, at the offsets the plugin's hooks expect. */
	.section .game.sp_weapon_call,"ax",@progbits
	addiu $sp, $sp, -8
	sw $ra, 4($sp)
	jal weapon_gte_setup
	nop
	move $a0, $v0
	.org 0x18
	jal 0x80091854		/* at 0x80091418, returning to 0x80091420 */
	nop
	lw $ra, 4($sp)
	nop
	jr $ra
	addiu $sp, $sp, 8

	.section .game.sp_weapon_entry,"ax",@progbits
	addiu $sp, $sp, -96
	sw $ra, 0x40($sp)
	sw $s3, 0x44($sp)
	sw $s4, 0x48($sp)
	sw $s6, 0x54($sp)
	move $s4, $a0
	lui $s3, %hi(weapon_outputs)
	jal sp_weapon_arena
	addiu $s3, $s3, %lo(weapon_outputs)
	j 0x8009086C
	nop

	.section .game.sp_weapon_bridge,"ax",@progbits
	jr $ra
	nop
	.org 0x10C		/* 0x8009086C: the budget */
	bne $v0, $zero, sp_weapon_out
	nop
	j 0x80090954
	nop
	.org 0x1F4		/* 0x80090954: project */
	lw $a1, 0($s3)
	nop
	move $a0, $s3
	jal weapon_project
	move $a1, $s4
	j 0x80090A78
	nop
	.org 0x318		/* 0x80090A78: projected */
	lw $s6, 0x54($sp)
	nop
	move $a0, $s3
	jal sp_weapon_emit
	move $a1, $s4
	.org 0xA48		/* 0x800911A8: out */
sp_weapon_out:
	lw $ra, 0x40($sp)
	lw $s3, 0x44($sp)
	lw $s4, 0x48($sp)
	lw $s6, 0x54($sp)
	jr $ra
	addiu $sp, $sp, 96

/* The arena routines: the current pointer, with the end through a1; the current pointer set. */
	.section .game.arena,"ax",@progbits
	lui $v0, 0x800A
	lw $v0, 0x535C($v0)
	nop
	sw $v0, 0($a1)
	lui $v0, 0x800A
	lw $v0, 0x5358($v0)
	jr $ra
	nop
	lui $v0, 0x800A
	jr $ra
	sw $a0, 0x5358($v0)
