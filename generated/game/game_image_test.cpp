// The built game text, its executable and its disc: every area where its routines put it, zeros
// elsewhere, the PS-X EXE's header and the disc's SYSTEM.CNF naming it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/cdrom/iso_reader.h"

namespace game_game_image_test {

namespace {

using game_test::read_file;

// Reads the 32-bit word that starts at a byte offset, in the host's byte order, so on a
// little-endian host the bytes D0 FF BD 27 give 0x27BDFFD0, the way the table below writes it.
// There is no bounds check: offset + 4 must not pass the end of the vector. Both tests therefore
// assert a file's size before they read words from it.
u32 word_at(const std::vector<u8>& bytes, size_t offset) {
    u32 v = 0;
    // Copying the bytes keeps the read valid for an offset of any alignment, which a cast of the
    // byte pointer to u32* would not.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// One row per area file of generated/game/src, in address order: its first and last word.
struct Area {
    // Used only as the trace label of a failing row. The test does not open the source file, so a
    // renamed area needs its row changed by hand.
    const char* file;
    // Guest address of the area's first word and the value expected there. The tests turn an
    // address into an image offset by subtracting the text's start, so with the text at 0x80010000
    // the address 0x80011424 is offset 0x1424.
    u32 first, first_word;
    // Address of the last word itself, not the address after it. The first row runs from
    // 0x80010000 to 0x80010504, which is 0x508 bytes or 322 words, and the next row may start at
    // 0x80010508. An area of one word has first equal to last and repeats its word, as
    // controller_words.s does.
    u32 last, last_word;
};
// Rows must stay in ascending address order, must not overlap and must end inside the image, since
// their addresses index it directly. Gaps are allowed and count as padding that has to be zero:
// triangle_emit.s ends with the word at 0x80010CE8 and world_face_builder.s starts at 0x80010CF0,
// so the word at 0x80010CEC belongs to no row. An area that grows, shrinks or moves needs its row
// updated. A new area that holds a nonzero word needs a row of its own, or the zero sweep reports
// it.
constexpr Area k_areas[] = {
    {"triangle_subdivider.s", 0x80010000u, 0x27BDFFD0u, 0x80010504u, 0x27BD0030u},
    {"four_way_subdivider.s", 0x80010508u, 0x10000006u, 0x80010AF8u, 0xAEA20000u},
    {"triangle_emit.s", 0x80010AFCu, 0x01AAC02Bu, 0x80010CE8u, 0x34020001u},
    {"world_face_builder.s", 0x80010CF0u, 0x3C081F80u, 0x8001141Cu, 0x8D1E03E0u},
    {"face_test.s", 0x80011424u, 0x32C82000u, 0x800116BCu, 0x00000000u},
    {"vertex_pair_light.s", 0x800116C4u, 0x27BDFFF8u, 0x80011AC0u, 0x27BD0008u},
    {"third_vertex_light.s", 0x80011AC4u, 0x27BDFFF8u, 0x80011D04u, 0x27BD0008u},
    {"light_box_test.s", 0x80011D08u, 0x866B038Eu, 0x80011D78u, 0x00000000u},
    {"rotation_table.s", 0x80011D80u, 0x80010060u, 0x80011D9Cu, 0x80010520u},
    {"render_core_twin.s", 0x80011DA0u, 0x27BDFFD0u, 0x80013B3Cu, 0x800122C0u},
    {"node_transform.s", 0x80013B40u, 0x27BDFFC0u, 0x80013FECu, 0x00A01025u},
    {"packet_chain.s", 0x80013FF4u, 0x27BDFFF8u, 0x80014180u, 0x00000000u},
    {"node_transform_twin.s", 0x80014184u, 0x27BDFFC0u, 0x80014630u, 0x00A01025u},
    {"packet_chain_twin.s", 0x80014638u, 0x27BDFFF8u, 0x800147B0u, 0x00000000u},
    {"strip_builder.s", 0x800147B4u, 0x3C04800Au, 0x80015B78u, 0x8FBD0000u},
    {"empty_routine.s", 0x80015B7Cu, 0x00000000u, 0x80015B8Cu, 0x00000000u},
    {"visibility_walk.s", 0x80015B90u, 0x27BDFE70u, 0x80015FD8u, 0x27BD0190u},
    {"library_texts.s", 0x80015FDCu, 0x74726576u, 0x800160D0u, 0x0A642520u},
    {"gpu_request_texts.s", 0x800160DCu, 0x20646162u, 0x80016138u, 0x00000079u},
    {"gpu_environment_texts.s", 0x8001613Cu, 0x77726F66u, 0x800161C4u, 0x0000000Au},
    {"gpu_timeout_text.s", 0x800161CCu, 0x20555047u, 0x80016204u, 0x00000A78u},
    {"multi_command_table.s", 0x8001620Cu, 0x8001BC5Cu, 0x8001626Cu, 0x8001BC5Cu},
    {"format_print_tables.s", 0x8001627Cu, 0x33323130u, 0x80016354u, 0x8001DC24u},
    {"gpu_packet_texts.s", 0x800163CCu, 0x25206469u, 0x800163F0u, 0x00000A78u},
    {"hex_digits.s", 0x8001644Cu, 0x33323130u, 0x80016458u, 0x46454443u},
    {"stream_print_table.s", 0x80016464u, 0x80021234u, 0x800164E4u, 0x80021234u},
    {"tick_mode_table.s", 0x8001651Cu, 0x800216ACu, 0x80016530u, 0x80021728u},
    {"sound_texts.s", 0x8001658Cu, 0x20555053u, 0x800165CCu, 0x00000064u},
    {"formatter_data.s", 0x800165DCu, 0x33323130u, 0x800167ECu, 0x80023684u},
    {"console_texts.s", 0x800167FCu, 0x6C756E28u, 0x80016800u, 0x0000296Cu},
    {"drive_response_table.s", 0x8001680Cu, 0x80024C0Cu, 0x80016870u, 0x80024C48u},
    {"dma_report_texts.s", 0x8001687Cu, 0x20414D44u, 0x800168A8u, 0x0000000Au},
    {"cd_driver_texts.s", 0x800168ACu, 0x64616552u, 0x80016AF0u, 0x0A782520u},
    {"mixer_mode_tables.s", 0x80016B0Cu, 0x80029674u, 0x80016B48u, 0x8002972Cu},
    {"volume_mode_tables.s", 0x80016B8Cu, 0x8002B6ECu, 0x80016BC4u, 0x8002B7FCu},
    {"arctangent.s", 0x80016BDCu, 0x24060000u, 0x80016D4Cu, 0x00000000u},
    {"memory_random.s", 0x80016D5Cu, 0x1080000Au, 0x80016DD4u, 0xAC244E5Cu},
    {"vector_rotate.s", 0x80016DDCu, 0x8C880000u, 0x80016E08u, 0x00A01021u},
    {"sound_envelope.s", 0x80016E0Cu, 0x27BDFFF8u, 0x80016FA4u, 0x27BD0018u},
    {"absolute_value.s", 0x80016FACu, 0x04810002u, 0x80016FBCu, 0x00000000u},
    {"sound_transfer.s", 0x80016FCCu, 0x27BDFFE8u, 0x80017118u, 0xA46201AAu},
    {"byte_fill.s", 0x8001711Cu, 0x10800009u, 0x80017148u, 0x00000000u},
    {"sound_keys.s", 0x8001714Cu, 0x3C0200FFu, 0x80017390u, 0x00000000u},
    {"print_entry.s", 0x80017398u, 0x27BDFFE8u, 0x800173D0u, 0x27BD0018u},
    {"sound_volumes.s", 0x800173D8u, 0x30847FFFu, 0x80017618u, 0x27BD0020u},
    {"vsync_wait.s", 0x80017628u, 0x3C028003u, 0x80017834u, 0x27BD0020u},
    {"rotate_x.s", 0x80017838u, 0x00807821u, 0x800179CCu, 0xA4B80010u},
    {"shaded_line.s", 0x800179D8u, 0x24020004u, 0x800179E8u, 0xA0820007u},
    {"geometry.s", 0x800179F8u, 0x4884F000u, 0x80017F7Cu, 0x00801021u},
    {"allocation_retry.s", 0x80017F88u, 0x27BDFFE8u, 0x80017FD8u, 0x00000000u},
    {"rotation_matrix.s", 0x80017FDCu, 0x848F0000u, 0x800183CCu, 0xACC20000u},
    {"gpu_driver_state.s", 0x800183D0u, 0x27BDFFE0u, 0x8001870Cu, 0x27BD0018u},
    {"vram_requests.s", 0x80018710u, 0x27BDFFE0u, 0x800189D0u, 0x27BD0020u},
    {"gpu_environment.s", 0x800189D4u, 0x3C028003u, 0x800197D8u, 0x00000000u},
    {"gpu_driver.s", 0x800197DCu, 0x27BDFFE0u, 0x8001AA88u, 0x00000000u},
    {"sector_read.s", 0x8001AA90u, 0x27BDFFC8u, 0x8001AE3Cu, 0x27BD0018u},
    {"read_transfer.s", 0x8001AE40u, 0x27BDFFE0u, 0x8001AF9Cu, 0x00000000u},
    {"command_queue.s", 0x8001AFA0u, 0x240A00B0u, 0x8001BB54u, 0x27BD0020u},
    {"multi_command.s", 0x8001BB58u, 0x27BDFF78u, 0x8001BEC4u, 0x27BD0088u},
    {"command_results.s", 0x8001BEC8u, 0x27BDFFE0u, 0x8001C158u, 0x00000000u},
    {"command_callbacks.s", 0x8001C15Cu, 0x27BDFFE0u, 0x8001C2FCu, 0x27BD0018u},
    {"counter_channels.s", 0x8001C300u, 0x3084FFFFu, 0x8001C430u, 0x00000000u},
    {"string_append_length.s", 0x8001C438u, 0x27BDFFE0u, 0x8001C528u, 0x00000000u},
    {"string_compare.s", 0x8001C538u, 0x10800003u, 0x8001C598u, 0x00000000u},
    {"interrupts_on.s", 0x8001C5A8u, 0x24040002u, 0x8001C5B4u, 0x00000000u},
    {"string_copy.s", 0x8001C5B8u, 0x1080000Eu, 0x8001C5F8u, 0x00000000u},
    {"sector_position.s", 0x8001C608u, 0x27BDFFE8u, 0x8001C7F4u, 0x27BD0018u},
    {"interrupts_off.s", 0x8001C7F8u, 0x24040001u, 0x8001C804u, 0x00000000u},
    {"rotation_angles.s", 0x8001C808u, 0x84990000u, 0x8001CA90u, 0xA4A3000Cu},
    {"controller_ports.s", 0x8001CA98u, 0x27BDFFE0u, 0x8001D134u, 0x27BD0020u},
    {"gpu_packets.s", 0x8001D138u, 0x00804021u, 0x8001D2CCu, 0xA0820007u},
    {"gte_setup.s", 0x8001D2D8u, 0x48C4D000u, 0x8001D38Cu, 0x00000000u},
    {"environment_defaults.s", 0x8001D398u, 0x27BDFFD8u, 0x8001D490u, 0xA4830006u},
    {"matrix_root.s", 0x8001D498u, 0x00A01021u, 0x8001D680u, 0x00000000u},
    {"format_print.s", 0x8001D694u, 0x27BDFDB8u, 0x8001DF04u, 0x27BD0248u},
    {"settings_z_rotation.s", 0x8001DF08u, 0x27BDFFE8u, 0x8001E16Cu, 0xA4B9000Au},
    {"sine_cosine.s", 0x8001E178u, 0x04810002u, 0x8001E2E4u, 0x00021023u},
    {"interrupt_service.s", 0x8001E2E8u, 0x3C028003u, 0x8001E980u, 0x00000000u},
    {"callback_exchange.s", 0x8001E990u, 0x3C028003u, 0x8001EA30u, 0xAC640000u},
    {"float_library.s", 0x8001EA48u, 0x240A00A0u, 0x8001F460u, 0x27BD0018u},
    {"image_header.s", 0x8001F464u, 0x27BDFFE0u, 0x8001F5B8u, 0xAC820000u},
    {"sound_settings.s", 0x8001F5C0u, 0x14800003u, 0x8001F81Cu, 0x27BD0018u},
    {"runtime_release.s", 0x8001F820u, 0x27BDFFE8u, 0x8001F840u, 0x27BD0018u},
    {"program_start.s", 0x8001F844u, 0x3C02800Cu, 0x8001F958u, 0x00000000u},
    {"runtime_exchange.s", 0x8001F95Cu, 0x3C038003u, 0x8001F96Cu, 0x00000000u},
    {"float_to_integer.s", 0x8001F974u, 0x00000000u, 0x8001FA2Cu, 0x27BD0018u},
    {"colour_table_upload.s", 0x8001FA3Cu, 0x27BDFFD8u, 0x8001FB0Cu, 0x27BD0028u},
    {"runtime_lower_case.s", 0x8001FB1Cu, 0x3C038003u, 0x8001FB4Cu, 0x00021603u},
    {"input_volume.s", 0x8001FB5Cu, 0x27BDFFC0u, 0x8001FC5Cu, 0x27BD0040u},
    {"runtime_zero_fill.s", 0x8001FC6Cu, 0x10800009u, 0x8001FC98u, 0x00000000u},
    {"voice_volume.s", 0x8001FC9Cu, 0x3083FFFFu, 0x8001FDDCu, 0x27BD0018u},
    {"texture_window.s", 0x8001FDECu, 0x24020002u, 0x8001FE58u, 0xAC800008u},
    {"gte_vertex.s", 0x8001FE5Cu, 0x8C880000u, 0x8001FEB4u, 0x00021083u},
    {"runtime_upper_case.s", 0x8001FEBCu, 0x3C038003u, 0x8001FEECu, 0x00021603u},
    {"stream_handler.s", 0x8001FEFCu, 0x27BDFFC0u, 0x80020814u, 0x27BD0040u},
    {"sector_stream.s", 0x80020818u, 0x10C00008u, 0x80020F78u, 0x27BD0018u},
    {"reverb_volume_request.s", 0x80020F7Cu, 0x3C028102u, 0x80021004u, 0x27BD0018u},
    {"stream_print.s", 0x8002101Cu, 0x27BDFDC8u, 0x800213C8u, 0x27BD0238u},
    {"sound_library_upper.s", 0x800213D8u, 0x27BDFFD8u, 0x80022294u, 0x27BD0040u},
    {"gte_matrix.s", 0x80022298u, 0x8C880000u, 0x80022550u, 0x00C01021u},
    {"text_to_number.s", 0x80022558u, 0x27BDFFE8u, 0x80022574u, 0x27BD0018u},
    {"sound_init.s", 0x80022578u, 0x27BDFFE0u, 0x800229B4u, 0x27BD0028u},
    {"sound_dma.s", 0x800229B8u, 0x3C028003u, 0x80022DB8u, 0x00000000u},
    {"sound_bus.s", 0x80022DBCu, 0x3C028003u, 0x80022F60u, 0x27BD0008u},
    {"sound_startup.s", 0x80022F70u, 0x27BDFFC8u, 0x80023304u, 0x27BD0018u},
    {"formatter.s", 0x80023310u, 0x27BDFF88u, 0x800239A0u, 0x27BD0078u},
    {"handler_list.s", 0x800239B0u, 0x240A00B0u, 0x80023AD0u, 0x00000000u},
    {"text_output.s", 0x80023AE0u, 0x27BDFFE8u, 0x80023B30u, 0x27BD0018u},
    {"bios_stubs.s", 0x80023B40u, 0x240A00B0u, 0x80023B9Cu, 0x00000000u},
    {"read_monitor.s", 0x80023BACu, 0x27BDFFE0u, 0x80024140u, 0x27BD0018u},
    {"drive_setup.s", 0x8002414Cu, 0x27BDFFE8u, 0x800243A0u, 0x27BD0018u},
    {"drive_command.s", 0x800243A4u, 0x27BDFFE8u, 0x800246A8u, 0x27BD0020u},
    {"drive_tick.s", 0x800246ACu, 0x27BDFFE0u, 0x80024A00u, 0x27BD0018u},
    {"drive_response.s", 0x80024A04u, 0x27BDFFE0u, 0x800250FCu, 0x27BD0020u},
    {"cd_status.s", 0x80025100u, 0x27BDFFE8u, 0x80025338u, 0x00000000u},
    {"pad_polling.s", 0x8002533Cu, 0x27BDFFE8u, 0x80025530u, 0x27BD0018u},
    {"pad_port_start.s", 0x80025534u, 0x27BDFFE0u, 0x80025864u, 0x27BD0020u},
    {"pad_step.s", 0x80025868u, 0x27BDFFE8u, 0x80025954u, 0x27BD0018u},
    {"pad_byte_exchange.s", 0x80025958u, 0x27BDFFD8u, 0x80025DF4u, 0x27BD0028u},
    {"pad_serial_waits.s", 0x80025DF8u, 0x27BDFFE8u, 0x80025EACu, 0x00000000u},
    {"pad_probe_command.s", 0x80025EB0u, 0xA0850037u, 0x80025F40u, 0x27BD0018u},
    {"pad_probe.s", 0x80025F44u, 0x27BDFFE8u, 0x800262BCu, 0x27BD0020u},
    {"pad_tables.s", 0x800262C0u, 0x27BDFFE8u, 0x8002675Cu, 0x00001021u},
    {"pad_setters.s", 0x80026760u, 0x24020043u, 0x800268C4u, 0x38420001u},
    {"pad_frame_header.s", 0x800268C8u, 0x27BDFFE8u, 0x80026BACu, 0x27BD0018u},
    {"pad_data_phase.s", 0x80026BB0u, 0x27BDFFD0u, 0x800271A0u, 0x27BD0030u},
    {"pad_driver_setup.s", 0x800271ACu, 0x27BDFFE8u, 0x80027300u, 0x00000000u},
    {"pad_port_done.s", 0x80027304u, 0x27BDFFD8u, 0x800273F4u, 0x27BD0028u},
    {"pad_command_done.s", 0x800273F8u, 0x90820037u, 0x80027404u, 0xA0820038u},
    {"pad_transmit.s", 0x80027408u, 0x90820045u, 0x8002773Cu, 0x27BD0018u},
    {"pad_schedule.s", 0x80027740u, 0x308400F0u, 0x80027AD8u, 0x27BD0018u},
    {"pad_failure.s", 0x80027ADCu, 0x27BDFFE8u, 0x80027BB8u, 0x27BD0018u},
    {"pad_table_gate.s", 0x80027BBCu, 0x948200E6u, 0x80027BE4u, 0x24020001u},
    {"exception_patch.s", 0x80027BECu, 0x240A00C0u, 0x80027CE8u, 0x00000000u},
    {"memory_blocks.s", 0x80027CECu, 0x10800010u, 0x80027DA4u, 0x00E01021u},
    {"sound_irq_install.s", 0x80027DACu, 0x27BDFFE8u, 0x80027DCCu, 0x27BD0018u},
    {"depth_cue.s", 0x80027DDCu, 0x48C4D800u, 0x80027DF4u, 0x00000000u},
    {"resume_buffer.s", 0x80027DFCu, 0xAC9F0000u, 0x80027E44u, 0x00000000u},
    {"dma_service.s", 0x80027E48u, 0x27BDFFE8u, 0x800280E0u, 0x00000000u},
    {"exception_return_stubs.s", 0x800280E8u, 0x240A00B0u, 0x80028104u, 0x00000000u},
    {"sound_release.s", 0x80028108u, 0x27BDFFE8u, 0x80028178u, 0x27BD0018u},
    {"float_support.s", 0x80028188u, 0x27BDFFE8u, 0x80028210u, 0x00821026u},
    {"cd_interrupt.s", 0x80028218u, 0x27BDFFD0u, 0x80028778u, 0x27BD0030u},
    {"cd_waits.s", 0x8002877Cu, 0x27BDFFC0u, 0x800290CCu, 0x27BD0038u},
    {"cd_controller.s", 0x800290D0u, 0x3C038003u, 0x80029318u, 0x27BD0008u},
    {"cd_startup.s", 0x8002931Cu, 0x27BDFFE8u, 0x800295DCu, 0x27BD0028u},
    {"mixer_attributes.s", 0x800295E4u, 0x8C890000u, 0x8002995Cu, 0x00000000u},
    {"file_call_stubs.s", 0x80029964u, 0x240A00B0u, 0x80029C4Cu, 0x27BD0030u},
    {"card_call_stubs.s", 0x80029C54u, 0x240A00B0u, 0x80029C80u, 0x00000000u},
    {"voice_service.s", 0x80029C84u, 0x27BDFF88u, 0x8002A144u, 0x27BD0078u},
    {"sound_mute.s", 0x8002A154u, 0x10800005u, 0x8002A1ACu, 0x00000000u},
    {"stream_ring.s", 0x8002A1B4u, 0x27BDFFE8u, 0x8002A308u, 0x00000000u},
    {"mixer_readout.s", 0x8002A310u, 0x3C038003u, 0x8002A610u, 0x24020001u},
    {"stream_ring_reset.s", 0x8002A620u, 0x27BDFFE8u, 0x8002A67Cu, 0x27BD0018u},
    {"reverb_attributes.s", 0x8002A680u, 0x27BDFF78u, 0x8002AB50u, 0x27BD0088u},
    {"sound_bank_state.s", 0x8002AB60u, 0x24020001u, 0x8002AB9Cu, 0x0002102Bu},
    {"reverb_enable.s", 0x8002ABA0u, 0x27BDFFE8u, 0x8002AC68u, 0x27BD0018u},
    {"sound_bank_open.s", 0x8002AC70u, 0x27BDFBD0u, 0x8002B058u, 0x27BD0430u},
    {"sound_ram_alloc.s", 0x8002B060u, 0x27BDFFD8u, 0x8002B320u, 0x27BD0028u},
    {"sequence_service.s", 0x8002B330u, 0x27BDFFC8u, 0x8002B59Cu, 0x27BD0038u},
    {"event_wait_stub.s", 0x8002B5A0u, 0x240A00B0u, 0x8002B5ACu, 0x00000000u},
    {"voice_attributes.s", 0x8002B5B0u, 0x27BDFFC8u, 0x8002BBA4u, 0x27BD0038u},
    {"sound_ram_release.s", 0x8002BBB0u, 0x27BDFFE8u, 0x8002BC28u, 0x27BD0018u},
    {"note_conversion.s", 0x8002BC30u, 0x00E51021u, 0x8002BE2Cu, 0x00431025u},
    {"number_reader.s", 0x8002BE30u, 0x27BDFFD8u, 0x8002BF58u, 0x27BD0028u},
    {"sound_ram_overlap.s", 0x8002BF60u, 0x240A00B0u, 0x8002BFF8u, 0x00000000u},
    {"sound_system_init.s", 0x8002C000u, 0x27BDFF90u, 0x8002C34Cu, 0x27BD0070u},
    {"dma_handler_install.s", 0x8002C350u, 0x27BDFFE8u, 0x8002C370u, 0x27BD0018u},
    {"console_output.s", 0x8002C380u, 0x27BDFFE8u, 0x8002C4C4u, 0x00000000u},
    {"handler_exchange.s", 0x8002C4C8u, 0x3C03800Du, 0x8002C4D8u, 0xAC640000u},
    {"cd_dma.s", 0x8002C4E8u, 0x3C038003u, 0x8002C6D4u, 0x00001021u},
    {"bounded_copy.s", 0x8002C6D8u, 0x240A00B0u, 0x8002C764u, 0x00001021u},
    {"voice_masks.s", 0x8002C768u, 0x3C028003u, 0x8002C848u, 0x27BD0018u},
    {"reverb_registers.s", 0x8002C858u, 0x8C850000u, 0x8002CD24u, 0x00000000u},
    {"sequence_delta.s", 0x8002CD28u, 0x00042400u, 0x8002CDE0u, 0xA420C188u},
    {"sound_ram_compaction.s", 0x8002CDE8u, 0x3C028003u, 0x8002D0E4u, 0x00000000u},
    {"sequence_tick_entry.s", 0x8002D0E8u, 0x27BDFFE8u, 0x8002D110u, 0x27BD0018u},
    {"sequence_fade.s", 0x8002D118u, 0x27BDFFC8u, 0x8002D31Cu, 0x27BD0038u},
    {"sequence_tempo.s", 0x8002D328u, 0x00044400u, 0x8002D540u, 0x00000000u},
    {"sequence_control.s", 0x8002D548u, 0x27BDFFE0u, 0x8002D7C4u, 0x27BD0018u},
    {"digit_value.s", 0x8002D7C8u, 0x27BDFFE8u, 0x8002D834u, 0x27BD0018u},
    {"sound_ram_table.s", 0x8002D838u, 0x1880000Fu, 0x8002D954u, 0xA44DC070u},
    {"voice_set_pairs.s", 0x8002D958u, 0x3C028003u, 0x8002DC44u, 0x00431025u},
    {"program_select.s", 0x8002DC48u, 0x3082FFFFu, 0x8002DD04u, 0x00000000u},
    {"sequence_tick.s", 0x8002DD08u, 0x27BDFFD8u, 0x8002DE00u, 0x27BD0028u},
    {"sequence_end.s", 0x8002DE04u, 0x27BDFFE0u, 0x8002E044u, 0x27BD0020u},
    {"sequence_reader.s", 0x8002E048u, 0x27BDFFD0u, 0x8002E3F0u, 0x27BD0030u},
    {"sequence_volume_set.s", 0x8002E3F8u, 0x27BDFFC0u, 0x8002E960u, 0x27BD0040u},
    {"sequence_volume.s", 0x8002E964u, 0x3C08800Du, 0x8002E9C4u, 0x00000000u},
    {"sequence_start.s", 0x8002E9C8u, 0x27BDFFE0u, 0x8002EB70u, 0x00000000u},
    // The tables: sin 0 and cos 1.0 first, the root table's last word (also a branch word) last.
    {"geometry_tables.s", 0x8002EB78u, 0x00010000u, 0x8002F378u, 0x00000200u},
    {"vsync_words.s", 0x8002F390u, 0x1F801814u, 0x8002F39Cu, 0x00000000u},
    {"rsqrt_table.s", 0x8002F3BCu, 0x0FE01000u, 0x8002F538u, 0x08040808u},
    {"gpu_driver_data.s", 0x8002F550u, 0x00000000u, 0x8002F62Cu, 0x00000400u},
    {"vram_copy_block.s", 0x8002F630u, 0x04FFFFFFu, 0x8002F640u, 0x00000000u},
    {"gpu_environment_data.s", 0x8002F644u, 0x00FFFFFFu, 0x8002F698u, 0x00000004u},
    {"gpu_port_words.s", 0x8002F69Cu, 0x1F801810u, 0x8002F6D8u, 0x00000000u},
    {"sector_read_words.s", 0x8002F6E8u, 0x00000000u, 0x8002F70Cu, 0x00000000u},
    {"command_table.s", 0x8002F718u, 0x00000000u, 0x8002F794u, 0x00000000u},
    {"counter_words.s", 0x8002F7A8u, 0x1F801070u, 0x8002F7B8u, 0x00000040u},
    {"controller_words.s", 0x8002F7C8u, 0x1F801070u, 0x8002F7C8u, 0x1F801070u},
    {"format_print_template.s", 0x8002F7E8u, 0x00000000u, 0x8002F7F0u, 0x00000000u},
    {"interrupt_service_data.s", 0x800308B8u, 0x8001635Cu, 0x800308E8u, 0x00000000u},
    {"startup_heap_words.s", 0x800308ECu, 0x80016BCCu, 0x80030900u, 0x00007000u},
    // the classes from the word holding character 0 (its first byte is no class) to 0x7F
    {"char_classes.s", 0x8003091Cu, 0x20202000u, 0x8003099Cu, 0x00000020u},
    {"stream_io_regs.s", 0x800309ACu, 0x1F801800u, 0x80030A08u, 0x1F801803u},
    {"digit_rows.s", 0x80030A0Cu, 0x1F801800u, 0x800315DCu, 0x8002B330u},
    {"sound_words.s", 0x8003193Cu, 0x1F801C00u, 0x8003193Cu, 0x1F801C00u},
    {"sound_library_words.s", 0x80031940u, 0x1F8010C0u, 0x800319C4u, 0x00000000u},
    {"handler_list_words.s", 0x80031A4Cu, 0x00000000u, 0x80031A70u, 0x1F801114u},
    {"sin_cos_table.s", 0x80031A8Cu, 0x10000000u, 0x80035C08u, 0x1FEF1FDFu},
    {"data_entry_word_35c10.s", 0x80035C10u, 0x00167350u, 0x80035C10u, 0x00167350u},
    {"drive_timeouts.s", 0x80035CA8u, 0x00000000u, 0x80035D24u, 0x00000000u},
    {"drive_status_positions.s", 0x80035D28u, 0x00000000u, 0x80035DA4u, 0x00000000u},
    {"data_entry_words_35dac.s", 0x80035DACu, 0x000C7350u, 0x80035DB0u, 0x20460000u},
    {"pad_library_words.s", 0x80035DB4u, 0x00000000u, 0x80035E5Cu, 0x1F801040u},
    {"quarter_sine_table.s", 0x80035E6Cu, 0x00060000u, 0x8003666Cu, 0x00001000u},
    {"dma_service_words.s", 0x8003667Cu, 0x1F8010F4u, 0x800366A0u, 0x1F801080u},
    {"data_entry_words_366a8.s", 0x800366A8u, 0x00007010u, 0x800366ACu, 0x00017410u},
    {"cd_driver_data.s", 0x800366C4u, 0x00000000u, 0x8003699Cu, 0x1F801C00u},
    {"data_entry_words_369a4.s", 0x800369A4u, 0x800369A0u, 0x80036A08u, 0x1F801803u},
    {"pitch_tables.s", 0x80036E0Cu, 0x879C8000u, 0x80036F20u, 0x878C877Du},
    {"reverb_starts.s", 0x80036F2Cu, 0x0000FFF0u, 0x80036F50u, 0x0000F880u},
    {"cd_dma_words.s", 0x80036F7Cu, 0x1F801800u, 0x80036FB8u, 0x1F8010B4u},
    {"data_entry_word_36fc0.s", 0x80036FC0u, 0x1F801040u, 0x80036FC0u, 0x1F801040u},
    {"reverb_presets.s", 0x80036FCCu, 0x00000000u, 0x80037270u, 0x80008000u},
    {"pitch_tables_copy.s", 0x8003727Cu, 0x879C8000u, 0x80037390u, 0x878C877Du},
    {"data_entry_word_37394.s", 0x80037394u, 0x80023B60u, 0x80037394u, 0x80023B60u},
    {"loader_texts.s", 0x800373A0u, 0x00000000u, 0x80037668u, 0x00202D20u},
    {"heap_messages.s", 0x800376F8u, 0x70616568u, 0x80037808u, 0x000A6573u},
    {"lookup_texts.s", 0x80037824u, 0x325F4449u, 0x80037960u, 0x000A7065u},
    {"disc_path.s", 0x80037980u, 0x27BDFFD0u, 0x80037A90u, 0x27BD0030u},
    {"file_loader.s", 0x80037A94u, 0x27BDFF40u, 0x80038080u, 0x27BD00C0u},
    {"read_callbacks.s", 0x80038084u, 0x27BDFFE8u, 0x80038188u, 0x27BD0018u},
    {"guest_heap.s", 0x80038190u, 0x8F844224u, 0x800386F0u, 0x27BD0018u},
    {"program_loop.s", 0x800386F8u, 0x27BDFFD8u, 0x80038988u, 0x27BD0020u},
    {"disc_sectors.s", 0x80038990u, 0x27BDFFD0u, 0x80038B08u, 0x27BD0020u},
    {"path_lookup.s", 0x80038B0Cu, 0x27BDFFA8u, 0x80039060u, 0x27BD0058u},
    {"directory_walk.s", 0x80039064u, 0x27BDFFB8u, 0x80039208u, 0x27BD0048u},
    {"directory_cache.s", 0x8003920Cu, 0x27BDFFE0u, 0x800393E0u, 0x27BD0028u},
    {"mode_table.s", 0x80039C00u, 0x8003B508u, 0x80039C20u, 0x800660F4u},
    {"top_of_ram.s", 0x8003B4A8u, 0x00200000u, 0x8003B4ACu, 0x00003000u},
    {"tail_storage_words.s", 0x8003B4C0u, 0x00007325u, 0x8003B5B0u, 0x8003B2A8u},
};

// Works in two passes. The first walks the table, compares the two end words of each area with the
// image and marks the area's words as owned; the second requires zero in the words left unmarked.
// Words between an area's ends are marked but not compared, so a change there passes this test as
// long as the area keeps its place and its end words.
TEST(GameImage, EveryAreaAtItsAddressAndZerosElsewhere) {
    const std::vector<u8> image = read_file(HALCYNE_GAME_IMAGE_FILE);
    // Has to stop the test on a mismatch, because the offsets below index the image without checks
    // of their own. An empty or cut file ends here instead of being read past its end.
    ASSERT_EQ(image.size(), game_test::k_text_size);
    // One flag for each 32-bit word of the image, not for each byte, so a flag's index is the byte
    // offset divided by 4. They start false, meaning that no area owns the word yet.
    std::vector<bool> inside(image.size() / 4, false);
    // The lowest address the next row may start at. Beginning at the start of the text holds the
    // first row to that bound too, which keeps the unsigned subtraction of k_text below from
    // wrapping to a huge offset.
    u32 previous_end = game_test::k_text;
    // One pass is enough to find overlaps because the rows are sorted: a row that starts at or
    // after the end of the row before it is clear of the earlier ones as well.
    for (const Area& a : k_areas) {
        // Adds the area's name to the failures raised in this turn of the loop. The checks below
        // are shared by the rows and would otherwise show only addresses and words.
        SCOPED_TRACE(a.file);
        // Equality is the case of two areas that touch, such as 0x80010504 + 4 = 0x80010508 for
        // the first two rows. A failure leaves the whole test, since marks made from a disordered
        // table would give the sweep below a false picture.
        ASSERT_LE(previous_end, a.first) << "areas overlap or are out of order";
        // Equal ends are an area of one word. With the ends swapped, the marking loop would not
        // run at all and previous_end would move backwards, so the order check of the next row
        // would lose its meaning.
        ASSERT_LE(a.first, a.last);
        // The word checks do not stop the test, so one run reports each area whose ends differ. If
        // one area has changed length and pushed the later ones along, the first row reported is
        // the place to look.
        EXPECT_EQ(word_at(image, a.first - game_test::k_text), a.first_word);
        // Checking the far end as well catches an area that starts correctly but has gained or
        // lost words inside, since its last word then usually sits at another address.
        EXPECT_EQ(word_at(image, a.last - game_test::k_text), a.last_word);
        // The bound is inclusive because last is itself a word of the area. For
        // world_face_builder.s the first index is (0x80010CF0 - 0x80010000) / 4 = 828. Addresses
        // in the table are multiples of 4, so the division leaves no remainder and steps of 4
        // visit each word once.
        for (u32 w = a.first; w <= a.last; w += 4) inside[(w - game_test::k_text) / 4] = true;
        // Steps over the last word's four bytes to the first free address, the value the next
        // row's start is compared with.
        previous_end = a.last + 4;
    }
    // Runs over the whole image and not just up to the last row, so the space after
    // tail_storage_words.s, from 0x8003B5B4 on, is held to zero too, as are wide gaps such as
    // 0x8002F7F4 to 0x800308B4. Zero words inside an area are fine; only unmarked words are
    // tested.
    for (size_t i = 0; i < inside.size(); ++i)
        if (!inside[i] && word_at(image, 4 * i) != 0) {
            // Turns the flag's index back into a guest address: index 828 gives the text's start
            // plus 3312, or 0x80010CF0 for a text at 0x80010000. That address can be looked up
            // directly against the table's rows.
            ADD_FAILURE() << "a word outside every area is not zero at 0x" << std::hex << game_test::k_text + 4 * i;
            // One address is enough to find the cause. A single misplaced area could otherwise
            // produce a failure for each of its words.
            break;
        }
}

// Follows the image outwards through its two wrappers: first the executable, whose body must be
// the image byte for byte, then the disc, whose boot file must name that executable and whose copy
// of it must match. The image's own contents are left to the test above, so a wrong word in the
// image alone does not fail here.
TEST(GameImage, TheExecutableWrapsTheImageAndTheDiscBootsIt) {
    // Loaded again rather than shared with the test above, so that either test can be run alone or
    // in any order.
    const std::vector<u8> image = read_file(HALCYNE_GAME_IMAGE_FILE);
    const std::vector<u8> exe = read_file(HALCYNE_GAME_EXE_FILE);
    // A PS-X EXE has a header of 0x800 bytes, one 2048-byte sector, and the text follows it
    // directly. With a text of 0x2B800 bytes the file is 0x2C000 bytes, or 88 sectors. The
    // assertion also covers the reads below: the header words lie within the first 0x800 bytes,
    // and the comparison of the text stays inside both buffers.
    ASSERT_EQ(exe.size(), 0x800u + image.size());
    // Compares exactly the eight characters of the magic; the literal's closing zero is not part
    // of the comparison.
    EXPECT_EQ(std::memcmp(exe.data(), "PS-X EXE", 8), 0);
    // The header's initial program counter. It has to equal the first address of program_start.s
    // in the table, so moving that area means changing both places.
    EXPECT_EQ(word_at(exe, 0x10), 0x8001F844u) << "entry";
    // Where the loader puts the byte at file offset 0x800. It is the address of the table's first
    // row, which ties the guest addresses there to offsets in this file.
    EXPECT_EQ(word_at(exe, 0x18), 0x80010000u) << "load address";
    // 0x80010000 + 0x2B800 = 0x8003B800, the first address after the text. The size is 87 sectors
    // of 0x800 bytes, so the text ends on a sector boundary, beyond the last area's final word at
    // 0x8003B5B0.
    EXPECT_EQ(word_at(exe, 0x1C), 0x2B800u) << "text size: up to 0x8003B7FF";
    // The header's length is skipped on the executable's side only, since the image file has no
    // header and begins with the text itself.
    EXPECT_EQ(std::memcmp(exe.data() + 0x800, image.data(), image.size()), 0) << "the text is the image";

    PS1::ISOReader disc;
    // The reads that follow need an open disc, so a failure to open ends the test here instead of
    // showing up as wrong file contents.
    ASSERT_TRUE(disc.Open(HALCYNE_GAME_CUE_FILE));
    // Zero filled, and the read below is given one byte less than the array holds. The text
    // therefore stays terminated at any length read, which the failure message needs when it
    // prints cnf as a C string.
    char cnf[256] = {};
    const u64 n = disc.ReadFile("SYSTEM.CNF", reinterpret_cast<u8*>(cnf), sizeof cnf - 1);
    // Separates a file that gave no bytes from one with the wrong text, which the next check
    // reports together with what was read.
    ASSERT_GT(n, 0u);
    // The 28 characters are the whole first line up to and including its carriage return, so
    // nothing may follow the ";1" on that line. Later lines of the file are not compared. The
    // doubled backslash is one character on the disc.
    EXPECT_EQ(std::string(cnf, 28), "BOOT = cdrom:\\SLUS_900.00;1\r") << cnf;
    // The spare byte lets a longer file show itself: in a buffer of exactly exe.size() bytes, a
    // read cut off at the buffer's end would return the expected count even if the file on the
    // disc went on.
    std::vector<u8> on_disc(exe.size() + 1);
    // The name is given here without the ";1" that the boot line carries. The count is checked
    // before the contents, because a short read would leave zeros at the end of the buffer.
    EXPECT_EQ(disc.ReadFile("SLUS_900.00", on_disc.data(), on_disc.size()), exe.size());
    // Drops the spare byte. Vectors of different lengths compare unequal, so the check below would
    // fail even for a perfect copy if it stayed.
    on_disc.resize(exe.size());
    // Comparing inside EXPECT_TRUE keeps a failure to this one message; EXPECT_EQ would also print
    // elements of both vectors. Together with the comparison of the text above, a match here means
    // that the disc carries the same image the area table was checked against.
    EXPECT_TRUE(on_disc == exe) << "the disc's SLUS_900.00 is the built executable";
}

}  // namespace

}  // namespace game_game_image_test
