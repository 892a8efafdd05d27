/*
 * Checks GPU linked-list DMA at two levels: first the bare walker fed through a callback table,
 * then the same walk started by register writes to channel 2. Both rest on one cost rule, one
 * cycle for a node's header and one for each payload word. In the channel tests a start normally
 * runs the walk to its end and charges the cycles to the CPU; freezing guest time leaves the walk
 * pending, so that dma_advance can stop it partway. The last tests cover host draw ranges, where
 * nodes holding only simple, complete commands are sent without costing guest time.
 */
#include <map>

#include "runtime/devices/test/dma_test_util.h"

using namespace dmatest;

namespace {

// ---- The walker on its own, over a sparse word memory ----

struct ListMem {
    std::map<u32, u32> words;
    std::vector<std::pair<u32, u32>> emitted;
    int completes = 0;
    // Stays -1 until the completion callback runs, so a walk that never completed differs from a
    // normal end (0) and a stop at the node limit (1).
    int aborted = -1;
};

// Entries are positional and must follow the member order of GpuLinkedListOps. The walks below
// also show that the walker runs with the null ones absent.
const GpuLinkedListOps k_mem_ops = {
    nullptr,
    [](void* c, u32 a) {
        auto& m = static_cast<ListMem*>(c)->words;
        auto it = m.find(a);
        // An unset address reads as 0, an empty node that links to address 0, so a walk that
        // strays off its list does not look finished.
        return it == m.end() ? 0u : it->second;
    },
    nullptr,
    nullptr,
    [](void* c, u32 a, u32 w) { static_cast<ListMem*>(c)->emitted.emplace_back(a, w); },
    [](void* c, int aborted) {
        ++static_cast<ListMem*>(c)->completes;
        static_cast<ListMem*>(c)->aborted = aborted;
    },
};

// Grants one cycle per call, so the number of calls is the cost of the walk. The cap turns a walk
// that never ends into a wrong count instead of a hang.
u32 cycles_to_finish(GpuLinkedListWalker* w, ListMem* mem) {
    u32 cycles = 0;
    while (w->active && cycles < 1000) {
        dma_gpu_ll_advance(w, 1, &k_mem_ops, mem);
        ++cycles;
    }
    return cycles;
}

TEST(GpuListWalker, OneEmptyNodeTakesOneCycle) {
    ListMem mem;
    mem.words[0x100] = 0x00FFFFFF;
    GpuLinkedListWalker w;
    dma_gpu_ll_start(&w, 0x100, DMA_GPU_LL_NODE_LIMIT);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    EXPECT_EQ(cycles_to_finish(&w, &mem), 1u);
    EXPECT_EQ(mem.completes, 1);
    EXPECT_EQ(mem.aborted, 0);
    EXPECT_EQ(w.ot_rank, 0);
    // With no walk active there is no next event, reported as the largest u32.
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
}

TEST(GpuListWalker, HeaderPlusPayloadCycles) {
    ListMem mem;
    mem.words[0x100] = 0x00000200;  // empty
    // The top byte is the payload length and the low 24 bits the next node: 2 words at 0x204 and
    // 0x208, then 0x300.
    mem.words[0x200] = 0x02000300;  // two payload words
    mem.words[0x204] = 0x11111111;
    mem.words[0x208] = 0x22222222;
    mem.words[0x300] = 0x00FFFFFF;
    GpuLinkedListWalker w;
    dma_gpu_ll_start(&w, 0x100, DMA_GPU_LL_NODE_LIMIT);
    EXPECT_EQ(cycles_to_finish(&w, &mem), 5u);
    EXPECT_EQ(w.words_walked, 5u);
    const std::vector<std::pair<u32, u32>> want = {{0x204, 0x11111111}, {0x208, 0x22222222}};
    EXPECT_EQ(mem.emitted, want);

    // The same walk in one call, and in uneven slices, gives the same result.
    for (u32 slice : {0xFFFFFFFFu, 2u, 3u}) {
        // The copy keeps the memory words but also the finished walk's records, so those are
        // cleared before walking again.
        ListMem again = mem;
        again.emitted.clear();
        again.completes = 0;
        dma_gpu_ll_start(&w, 0x100, DMA_GPU_LL_NODE_LIMIT);
        u32 spent = 0;
        while (w.active) {
            dma_gpu_ll_advance(&w, slice, &k_mem_ops, &again);
            // Counts the budget granted, not the cycles used.
            spent += slice;
        }
        EXPECT_EQ(again.emitted, want) << slice;
        EXPECT_EQ(again.completes, 1) << slice;
        // Five cycles round up to whole slices: 3 calls of 2 or 2 calls of 3, both 6. The largest
        // slice is left out because 5 + slice - 1 would wrap around in u32.
        if (slice != 0xFFFFFFFFu) {
            EXPECT_EQ((5 + slice - 1) / slice * slice, spent) << slice;
        }
    }
}

TEST(GpuListWalker, RankAfterEmptyNodes) {
    ListMem mem;
    for (u32 i = 0; i < 5; ++i) mem.words[0x1000 + 4 * i] = i == 4 ? 0x00FFFFFFu : 0x1004u + 4 * i;
    GpuLinkedListWalker w;
    dma_gpu_ll_start(&w, 0x1000, DMA_GPU_LL_NODE_LIMIT);
    EXPECT_EQ(cycles_to_finish(&w, &mem), 5u);
    // Rank counts from 0, so the fifth node has rank 4.
    EXPECT_EQ(w.ot_rank, 4);
}

TEST(GpuListWalker, CycleStopsAtTheNodeLimit) {
    ListMem mem;
    mem.words[0x400] = 0x00000400;  // links to itself
    GpuLinkedListWalker w;
    dma_gpu_ll_start(&w, 0x400, DMA_GPU_LL_NODE_LIMIT);
    // One unlimited call is needed here, as cycles_to_finish would give up after 1000 cycles.
    dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &k_mem_ops, &mem);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(mem.aborted, 1);
    EXPECT_EQ(w.nodes_walked, 262144u);
    EXPECT_EQ(w.node_address, 0x400u);
}

TEST(GpuListWalker, NoReadOperationNoProgress) {
    GpuLinkedListOps ops = k_mem_ops;
    ops.read_word = nullptr;
    GpuLinkedListWalker w;
    dma_gpu_ll_start(&w, 0x100, 4);
    // The null context is never dereferenced only because the walker returns before it calls any
    // of the operations.
    dma_gpu_ll_advance(&w, 100, &ops, nullptr);
    EXPECT_TRUE(w.active);
    EXPECT_EQ(w.nodes_walked, 0u);
}

// ---- The walk as channel 2 runs it ----

constexpr u32 CHCR_LIST = DMA_CHCR_BUSY | (2u << 9) | 1u;

class GpuDma : public DmaFixture {
protected:
    // The same three nodes as in HeaderPlusPayloadCycles, so the channel must show the same five
    // cycles and the same two words.
    void chain_020() {
        poke(0x100, 0x00000200);
        poke(0x200, 0x02000300);
        poke(0x204, 0x11111111);
        poke(0x208, 0x22222222);
        poke(0x300, 0x00FFFFFF);
    }
};

TEST_F(GpuDma, StartHoldsTheCpuUntilTheListIsConsumed) {
    chain_020();
    // Bit 23 is the master enable and bit 18 enables channel 2. Both are needed for the completion
    // to set flag bit 26 and raise I_STAT bit 3.
    dma_write(DMA_REG_DICR, (1u << 23) | (1u << 18));
    start(2, 0x80000100, 0, CHCR_LIST);
    EXPECT_EQ(psx_cycle_count, 5u);  // 3 headers + 2 words
    const std::vector<std::pair<u32, u32>> want = {{0x204, 0x11111111}, {0x208, 0x22222222}};
    EXPECT_EQ(g_rec.gp0, want);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_FALSE(chcr(2) & DMA_CHCR_BUSY);
    EXPECT_EQ(madr(2), 0x00FFFFFFu);
    EXPECT_TRUE(dma_get_dicr() & (1u << 26));
    EXPECT_TRUE(i_stat & 8u);
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
    // The start address arrives without its segment bits: 0x80000100 becomes 0x100.
    EXPECT_EQ(g_rec.prepass, std::vector<u32>{0x100});

    DmaGpuHoldStats hold{};
    DmaGpuHoldEntry* ring = nullptr;
    dma_debug_get_gpu_hold(&hold, &ring);
    ASSERT_NE(ring, nullptr);
    // The count runs on past the ring's size, so the newest entry is at count - 1 modulo the size.
    const DmaGpuHoldEntry& e = ring[(hold.count - 1) % DMA_GPU_HOLD_ENTRIES];
    EXPECT_EQ(e.held_cycles, 5u);
    EXPECT_EQ(e.words, 5u);
    EXPECT_EQ(e.still_active, 0);
}

// The console's channel walks a cyclic list for ever: the walk stops at the node limit, and
// the channel stays busy with no flag and no interrupt until the program clears bit 24.
TEST_F(GpuDma, CyclicListStaysBusyWithoutAFlag) {
    poke(0x500, 0x00000500);
    dma_write(DMA_REG_DICR, (1u << 23) | (1u << 18));
    start(2, 0x500, 0, CHCR_LIST);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(gpu_linked_list.nodes_walked, 262144u);
    EXPECT_EQ(madr(2), 0x500u);
    EXPECT_TRUE(chcr(2) & DMA_CHCR_BUSY);
    EXPECT_FALSE(dma_get_dicr() & (1u << 26));
    EXPECT_EQ(i_stat & 8u, 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);  // nothing more to step
    run_cycles(1000);
    EXPECT_TRUE(chcr(2) & DMA_CHCR_BUSY);
    // Stopping the channel by hand must not pass for a completion, so the flag is checked again
    // afterwards.
    dma_write(chreg(2, 8), 0);
    EXPECT_FALSE(chcr(2) & DMA_CHCR_BUSY);
    EXPECT_FALSE(dma_get_dicr() & (1u << 26));
}

TEST_F(GpuDma, SecondStartDoesNotRestart) {
    for (u32 i = 0; i < 8; ++i) poke(0x1000 + 4 * i, i == 7 ? 0x00FFFFFFu : 0x1004u + 4 * i);
    g_psx_guest_time_frozen = 1;  // no hold: the walk only moves with dma_advance
    start(2, 0x1000, 0, CHCR_LIST);
    dma_advance(3);
    DmaGpuOtStats before{};
    dma_debug_get_gpu_ot_stats(&before);
    // Writing the start bit during a walk counts as a dropped start and leaves the position alone:
    // 3 of 8 nodes are done, and the 5 cycles granted below finish the rest.
    dma_write(chreg(2, 8), CHCR_LIST);
    DmaGpuOtStats after{};
    dma_debug_get_gpu_ot_stats(&after);
    EXPECT_EQ(after.starts_dropped, before.starts_dropped + 1);
    EXPECT_EQ(after.starts, before.starts);
    EXPECT_EQ(gpu_linked_list.nodes_walked, 3u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(5);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(g_rec.prepass.size(), 1u);
}

TEST_F(GpuDma, RenderPassEmitsTheWholeListAtOnce) {
    chain_020();
    // The render pass takes precedence over frozen time: the list is consumed inside the start,
    // yet no cycles are charged.
    g_psx_render_pass_active = 1;
    g_psx_guest_time_frozen = 1;
    start(2, 0x100, 0, CHCR_LIST);
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(g_rec.gp0.size(), 2u);
    EXPECT_FALSE(chcr(2) & DMA_CHCR_BUSY);
}

TEST_F(GpuDma, CancelledWalkIsCounted) {
    for (u32 i = 0; i < 20; ++i) poke(0x2000 + 4 * i, i == 19 ? 0x00FFFFFFu : 0x2004u + 4 * i);
    g_psx_guest_time_frozen = 1;
    dma_write(DMA_REG_DICR, (1u << 23) | (1u << 18));
    start(2, 0x2000, 0, CHCR_LIST);
    dma_advance(10);
    DmaGpuOtStats before{};
    dma_debug_get_gpu_ot_stats(&before);
    EXPECT_TRUE(before.active);
    // CHCR_LIST without its busy bit, which cancels the walk after 10 of its 20 nodes.
    dma_write(chreg(2, 8), 0x00000401u);
    DmaGpuOtStats s{};
    dma_debug_get_gpu_ot_stats(&s);
    EXPECT_EQ(s.cancels, before.cancels + 1);
    EXPECT_EQ(s.nodes_last, 10u);
    EXPECT_EQ(s.cancel_ring_count, before.cancel_ring_count + 1);
    // The count before the cancel selects the slot the new entry takes in the ring of 8, which
    // records the CHCR value that stopped the walk.
    EXPECT_EQ(s.cancel_ring[before.cancel_ring_count % 8].chcr, 0x401u);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(g_rec.end_calls, 1);
    EXPECT_EQ(madr(2), 0x2000u);                       // left as it was
    EXPECT_FALSE(dma_get_dicr() & (1u << 26));         // no completion
}

TEST_F(GpuDma, SnapshotCarriesTheWalk) {
    for (u32 i = 0; i < 6; ++i) poke(0x3000 + 4 * i, i == 5 ? 0x00FFFFFFu : 0x3004u + 4 * i);
    g_psx_guest_time_frozen = 1;
    start(2, 0x3000, 0, CHCR_LIST);
    dma_advance(3);
    std::vector<u8> blob(253);
    dma_snapshot_write(blob.data());

    // Wipes the live walk, so that everything checked after the read must come from the blob.
    dma_init();
    g_rec.prepass.clear();
    ASSERT_EQ(dma_snapshot_read(blob.data(), 253), 1);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    // Loading runs the prepass again from the head of the list, not from the node reached, and
    // then restores the rank: three nodes walked gives rank 2.
    EXPECT_EQ(g_rec.prepass, std::vector<u32>{0x3000});
    EXPECT_EQ(g_rec.ranks, std::vector<i32>{2});
    dma_advance(3);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(madr(2), 0x00FFFFFFu);
    EXPECT_EQ(gpu_linked_list.ot_rank, 5);
}

// ---- Host draw ranges ----

TEST_F(GpuDma, HostDrawRangeAcceptance) {
    // The arena in use spans 0x800000 to 0x800100, so 0xF0 + 0x10 ends exactly on the limit and is
    // accepted, while a size of 0x104 is refused.
    mod_gpu_dma_memory_used = 0x100;
    struct Case {
        u32 index, address, bytes;
        int want;
    } const cases[] = {
        {2, 0x80800000, 0x10, 0},   // only two ranges
        {0, 0xC0800000, 0x10, 0},   // KSEG2
        {0, 0x80800002, 0x10, 0},   // misaligned address
        {0, 0x80800000, 0x0E, 0},   // misaligned size
        {0, 0x80800000, 0x104, 0},  // past the used arena
        {1, 0x80100000, 0x10, 0},   // main RAM is not the arena
        {0, 0x80800000, 0x100, 1},
        {1, 0x808000F0, 0x10, 1},
        {0, 0x80800000, 0, 1},  // clears
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_mod_set_host_gpu_draw_range(c.index, c.address, c.bytes), c.want)
            << c.index << " " << std::hex << c.address << " " << c.bytes;
    // Depends on the order of the cases: the last one clears range 0 after an earlier one had set
    // it. Bases are kept without segment bits.
    EXPECT_EQ(s_host_draw[0].size, 0u);
    EXPECT_EQ(s_host_draw[0].base, 0x800000u);
    EXPECT_EQ(s_host_draw[1].base, 0x8000F0u);
}

TEST_F(GpuDma, HostDrawNodesOfSimpleCommandsTakeNoGuestTime) {
    mod_gpu_dma_memory_used = 0x1000;
    // Takes offsets into the arena, while links hold guest addresses: offset 0x40 is linked as
    // 0x800040.
    auto arena = [](u32 off, u32 v) { std::memcpy(mod_gpu_dma_memory + off, &v, 4); };
    arena(0x00, (5u << 24) | 0x800040);  // a setting and a flat triangle
    arena(0x04, 0xE1000400);
    arena(0x08, 0x20FF0000);
    arena(0x0C, 0x00000000);
    arena(0x10, 0x00100010);
    arena(0x14, 0x00000010);
    arena(0x40, (2u << 24) | 0x800080);  // another command: stepped
    arena(0x44, 0x02000000);
    arena(0x48, 0x00000000);
    arena(0x80, 0x00FFFFFF);
    ASSERT_EQ(psx_mod_set_host_gpu_draw_range(0, 0x80800000, 0x100), 1);
    u64 nodes0 = 0, words0 = 0;
    dma_debug_host_draw(&nodes0, &words0);

    start(2, 0x80800000, 0, CHCR_LIST);
    // The node at 0x40 costs a header and two words. The first node and the empty last one are
    // free.
    EXPECT_EQ(psx_cycle_count, 3u);  // only the stepped node costs cycles
    ASSERT_EQ(g_rec.gp0.size(), 7u);
    EXPECT_EQ(g_rec.gp0[0], std::make_pair(0x800004u, 0xE1000400u));
    EXPECT_EQ(g_rec.gp0[5], std::make_pair(0x800044u, 0x02000000u));
    EXPECT_FALSE(dma_gpu_linked_list_active());
    u64 nodes = 0, words = 0;
    dma_debug_host_draw(&nodes, &words);
    // The free nodes are the first and the last. Their 7 words are 2 headers and 5 payload words,
    // whereas the 7 GP0 words above are payload alone, 5 + 2.
    EXPECT_EQ(nodes - nodes0, 2u);
    EXPECT_EQ(words - words0, 7u);
}

TEST_F(GpuDma, PolygonLongerThanItsNodeIsStepped) {
    mod_gpu_dma_memory_used = 0x100;
    auto arena = [](u32 off, u32 v) { std::memcpy(mod_gpu_dma_memory + off, &v, 4); };
    arena(0x00, (3u << 24) | 0xFFFFFF);  // a gouraud quad needs 8 words, not 3
    arena(0x04, 0x38000000);
    ASSERT_EQ(psx_mod_set_host_gpu_draw_range(0, 0x80800000, 0x100), 1);
    start(2, 0x80800000, 0, CHCR_LIST);
    // One header and three words. A polygon cut short by its node loses the free path, but its
    // words still reach GP0.
    EXPECT_EQ(psx_cycle_count, 4u);
    EXPECT_EQ(g_rec.gp0.size(), 3u);
}

}  // namespace
