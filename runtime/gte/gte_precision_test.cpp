// The geometry-correction cache, the precision timeline and checkpoints, the frame-generation
// sources and the post-effect projection's sequence lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "runtime/bus/video_timing.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// Exercises the process-wide precision state through its public functions, using screen words that
// xy packs with y in the high half and x in the low half. The cache tests note a 16.16 position
// under a word, move the generation by switching, invalidating or rolling back, and then look the
// word up again. Because that state outlives a single test, the fixtures switch their feature on
// in SetUp and off in TearDown. The source tests age entries by moving s_frame_count, and the
// projection tests run a publisher against a reader, at first in one thread and then in two.
u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }

// Run in a fresh process: neither the cache nor the source table exists before it is switched on,
// and the cache stays once created.
TEST(GeometryCacheFresh, NoMemoryUntilSwitchedOn) {
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // what earlier tests switched on in this process cannot upset the first check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the stage that failed: 1 for state present at the start, 2 for an
    // allocation caused by switching off or by an empty checkpoint, 3 and 4 for the array or PGXP
    // not following the switch, 5 for sources still on. At stage 4 the array has to remain while
    // PGXP goes off.
    EXPECT_EXIT(
        {
            if (gte_test_geometry_cache_allocated() || gte_fg_source_enabled()) std::_Exit(1);
            gte_geometry_correction_set(0);
            gte_precision_checkpoint_begin();
            gte_precision_checkpoint_rollback();
            if (gte_test_geometry_cache_allocated()) std::_Exit(2);
            gte_geometry_correction_set(1);
            if (!gte_test_geometry_cache_allocated() || !pgxp_enabled()) std::_Exit(3);
            gte_geometry_correction_set(0);
            if (!gte_test_geometry_cache_allocated() || pgxp_enabled()) std::_Exit(4);
            gte_fg_source_set(1);
            gte_fg_source_set(0);
            std::_Exit(gte_fg_source_enabled() ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Position fallback is set to 1 at both ends because one test turns it off, and notes are dropped
// without it. Switching the cache on also zeroes the counters, which is what lets tests compare
// exact totals.
class GeometryCache : public ::testing::Test {
protected:
    void SetUp() override {
        pgxp_set_position_fallback(1);
        gte_geometry_correction_set(1);
        ASSERT_TRUE(gte_geometry_correction_enabled());
    }
    void TearDown() override {
        gte_geometry_correction_set(0);
        pgxp_set_position_fallback(1);
    }
    // Reads one counter only; the stats call accepts null for the totals that are not wanted.
    static u32 lookups() {
        u32 n = 0;
        gte_geometry_correction_stats(&n, nullptr, nullptr, nullptr);
        return n;
    }
};

TEST_F(GeometryCache, TwoPositionsUnderOneWordMakeItAmbiguous) {
    // This is 0xFFCE0064: the cast to u16 keeps the sign bits of a negative coordinate out of the
    // other half.
    const u32 w = xy(100, -50);
    // 100 << 16 | 0x8000 is 100.5 in 16.16, a fraction the integer screen word cannot hold. The
    // negative y is multiplied because shifting a negative value left was undefined before C++20.
    gte_geometry_correction_note(w, 100 << 16 | 0x8000, -50 * 65536);
    i32 x = 0, y = 0;
    ASSERT_EQ(gte_geometry_correction_lookup(w, &x, &y), 1);
    EXPECT_EQ(x, 100 * 65536 + 0x8000);
    EXPECT_EQ(y, -50 * 65536);
    gte_geometry_correction_note(w, 100 << 16 | 0x8000, -50 * 65536);  // the same position again
    EXPECT_EQ(gte_geometry_correction_lookup(w, &x, &y), 1);
    // 100.25 and 100.5 now share one word, so the cache cannot tell which vertex is meant and
    // answers 0 instead of picking one.
    gte_geometry_correction_note(w, 100 << 16 | 0x4000, -50 * 65536);
    EXPECT_EQ(gte_geometry_correction_lookup(w, &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(xy(3, 3), &x, &y), 0);
    u32 l, h, unrec, ambig;
    gte_geometry_correction_stats(&l, &h, &unrec, &ambig);
    // The four counted lookups are two hits, one refusal for the ambiguous word and one for (3,
    // 3), which was never noted.
    EXPECT_EQ(l, 4u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(ambig, 1u);
    EXPECT_EQ(unrec, 1u);
    // The probe answers the same without counting.
    EXPECT_EQ(gte_geometry_correction_lookup_probe(w, nullptr, nullptr), 0);
    EXPECT_EQ(lookups(), 4u);
}

TEST_F(GeometryCache, WritesOnlyInsideTheWindowAndWithPositionFallback) {
    i32 x;
    // 1023 and -1024 are the limits the GTE clamps to, so a word there can stand for many
    // positions beyond the edge.
    gte_geometry_correction_note(xy(0x3FF, 0), 1, 1);  // the saturated edge is never written
    gte_geometry_correction_note(xy(-0x400, 0), 1, 1);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(0x3FF, 0), &x, nullptr), 0);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(-0x400, 0), &x, nullptr), 0);
    // Without position fallback a note is dropped, not postponed: the word stays unknown until it
    // is noted again.
    pgxp_set_position_fallback(0);
    gte_geometry_correction_note(xy(7, 7), 7 << 16, 7 << 16);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(7, 7), &x, nullptr), 0);
    pgxp_set_position_fallback(1);
    gte_geometry_correction_note(xy(7, 7), 7 << 16, 7 << 16);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(7, 7), &x, nullptr), 1);
    // Outside -1024..1023 the lookup answers 0 at once.
    EXPECT_EQ(gte_geometry_correction_lookup(xy(1024, 0), &x, nullptr), 0);
    // Probes are not counted, and the lookup outside the window returns before it reaches the
    // counter.
    EXPECT_EQ(lookups(), 0u);
    // Inside a speculative section nothing is written or found.
    gte_precision_speculative_begin();
    EXPECT_EQ(gte_geometry_correction_lookup(xy(7, 7), &x, nullptr), 0);
    gte_geometry_correction_note(xy(8, 8), 8 << 16, 8 << 16);
    gte_precision_speculative_end();
    // The note for (8, 8) was discarded, not queued for the end of the section, while (7, 7) was
    // only hidden and is found again.
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(8, 8), &x, nullptr), 0);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(xy(7, 7), &x, nullptr), 1);
}

TEST_F(GeometryCache, OffAndOnKeepsTheArrayDropsEntriesAndZeroesCounters) {
    const u32 w = xy(10, 20);
    gte_geometry_correction_note(w, 10 << 16, 20 << 16);
    i32 x;
    ASSERT_EQ(gte_geometry_correction_lookup(w, &x, nullptr), 1);
    const u32 g = gte_geometry_generation();
    gte_geometry_correction_set(0);
    EXPECT_EQ(gte_geometry_correction_lookup(w, &x, nullptr), 0);
    EXPECT_TRUE(gte_test_geometry_cache_allocated());
    gte_geometry_correction_set(1);
    // The off and on switches together advance the generation by two. The entry still carries the
    // old generation and no longer matches, so it is dropped although the array is kept.
    EXPECT_EQ(gte_geometry_generation(), g + 2);
    EXPECT_EQ(lookups(), 0u);
    EXPECT_EQ(gte_geometry_correction_hits(), 0u);
    EXPECT_EQ(gte_geometry_correction_lookup(w, &x, nullptr), 0);
}

TEST_F(GeometryCache, GenerationWrapClearsTheCacheAndRestartsAtOne) {
    const u32 w = xy(1, 2);
    gte_test_set_geometry_generation(0xFFFFFFFFu);
    gte_geometry_correction_note(w, 1 << 16, 2 << 16);
    i32 x;
    ASSERT_EQ(gte_geometry_correction_lookup_probe(w, &x, nullptr), 1);
    gte_precision_timeline_invalidate();
    // 0xFFFFFFFF + 1 would give 0, which is also the stamp of a wiped entry. Restarting at 1 keeps
    // blank entries from passing as current ones.
    EXPECT_EQ(gte_geometry_generation(), 1u);
    // The entry carried 0xFFFFFFFF; after the wipe it is 0 and stays unknown at every later
    // generation.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gte_geometry_correction_lookup_probe(w, &x, nullptr), 0);
        gte_precision_timeline_invalidate();
    }
}

TEST_F(GeometryCache, SpeculativeSectionDefersTheInvalidationToItsEnd) {
    const u32 g = gte_geometry_generation();
    gte_precision_speculative_begin();
    // Sections count their depth. The first end goes from 2 to 1 and leaves the invalidation
    // pending; the second reaches 0 and applies it, taking g to g + 1.
    gte_precision_speculative_begin();
    EXPECT_TRUE(gte_precision_speculative_active());
    EXPECT_FALSE(pgxp_active());
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_geometry_generation(), g);
    gte_precision_speculative_end();
    EXPECT_EQ(gte_geometry_generation(), g);
    gte_precision_speculative_end();
    EXPECT_EQ(gte_geometry_generation(), g + 1);
    EXPECT_FALSE(gte_precision_speculative_active());
    EXPECT_TRUE(pgxp_active());
    gte_precision_speculative_end();  // at depth 0 nothing happens
    EXPECT_EQ(gte_geometry_generation(), g + 1);
    EXPECT_TRUE(pgxp_active());
    // Inside a section the precise-word load answers 0.
    gte_precision_speculative_begin();
    u32 flags = 7;
    // The flags output is cleared even though the load answers 0, so a caller does not keep the
    // stale 7.
    EXPECT_EQ(gte_precision_load_word(0x1000, 0, nullptr, nullptr, nullptr, &flags), 0);
    EXPECT_EQ(flags, 0u);
    gte_precision_speculative_end();
}

TEST_F(GeometryCache, RollbackAfterTwoBumpsRestoresGenerationAndEntries) {
    const u32 a = xy(5, 5), b = xy(6, 6);
    gte_geometry_correction_note(a, 5 << 16 | 0x1000, 5 << 16);
    const u32 g = gte_geometry_generation();
    gte_precision_checkpoint_begin();
    gte_precision_checkpoint_begin();  // nested: only the outermost saves and restores
    gte_geometry_correction_note(a, 5 << 16 | 0x2000, 5 << 16);  // a now ambiguous
    gte_precision_timeline_invalidate();
    gte_precision_timeline_invalidate();
    gte_geometry_correction_note(b, 6 << 16, 6 << 16);
    i32 x = 0;
    EXPECT_EQ(gte_geometry_correction_lookup_probe(b, &x, nullptr), 1);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), g + 2) << "an inner rollback restores nothing";
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), g);
    // Going back to g makes entries stamped g valid again, so the rollback also has to put back
    // those changed since. Here a went from 5.0625 to ambiguous and returns to 5.0625, while b,
    // first noted under g + 2, is unknown again.
    ASSERT_EQ(gte_geometry_correction_lookup_probe(a, &x, nullptr), 1);
    EXPECT_EQ(x, 5 << 16 | 0x1000);
    EXPECT_EQ(gte_geometry_correction_lookup_probe(b, &x, nullptr), 0);

    // A second checkpoint logs the same entries again (their bits were cleared).
    gte_precision_checkpoint_begin();
    gte_geometry_correction_note(a, 5 << 16 | 0x3000, 5 << 16);
    gte_precision_checkpoint_rollback();
    ASSERT_EQ(gte_geometry_correction_lookup_probe(a, &x, nullptr), 1);
    EXPECT_EQ(x, 5 << 16 | 0x1000);
    gte_precision_checkpoint_rollback();  // at depth 0: only the shadow store's rollback
    EXPECT_EQ(gte_geometry_generation(), g);
}

TEST_F(GeometryCache, RollbackWhenTheCounterWrappedInsideBumps) {
    gte_test_set_geometry_generation(0xFFFFFFFEu);
    gte_precision_checkpoint_begin();
    gte_precision_timeline_invalidate();
    gte_precision_timeline_invalidate();  // wraps: the array is wiped, generation 1
    EXPECT_EQ(gte_geometry_generation(), 1u);
    gte_precision_checkpoint_rollback();
    // The wipe destroyed the entries of 0xFFFFFFFE, so the rollback does not return to that
    // generation. It moves on from 1 to 2, which also leaves anything noted under 1 without a
    // match.
    EXPECT_EQ(gte_geometry_generation(), 2u);
}

TEST(PostfxProjection, ReadWhileOffReturnsZeroAndPublishesOnlyChanges) {
    // The 7s show whether a read that returns 0 leaves the output alone.
    GtePostfxProjection p{7, 7, 7};
    gte_postfx_projection_enable(0);
    gte_postfx_projection_publish(100, 1, 2);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0);
    EXPECT_EQ(p.h, 7u);
    EXPECT_EQ(gte_postfx_projection_read(nullptr), 0);
    gte_postfx_projection_enable(1);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "nothing published under this control word yet";
    gte_postfx_projection_publish(100, 1 << 16, 2 << 16);
    ASSERT_EQ(gte_postfx_projection_read(&p), 1);
    EXPECT_EQ(p.h, 100u);
    EXPECT_EQ(p.ofx, 1 << 16);
    EXPECT_EQ(p.ofy, 2 << 16);
    // The state word: the flag in bit 0, each real change adding 2; a repeat leaves it alone.
    const u32 on_word = gte_postfx_projection_enable(1);
    EXPECT_EQ(on_word & 1u, 1u);
    const u32 off_word = gte_postfx_projection_enable(0);
    // For example, an on word of 3 gives (3 + 2) & ~1 = 4 for off, and switching on again gives 4
    // + 3 = 7: the count goes up by 2 and bit 0 is set.
    EXPECT_EQ(off_word, (on_word + 2) & ~1u);
    EXPECT_EQ(gte_postfx_projection_enable(0), off_word);
    EXPECT_EQ(gte_postfx_projection_enable(1), off_word + 3);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "a new on state needs a new publication";
    gte_postfx_projection_publish(100, 1 << 16, 2 << 16);
    EXPECT_EQ(gte_postfx_projection_read(&p), 1);
    gte_postfx_projection_enable(0);
}

TEST(PostfxProjection, ReaderNeverSeesATornRecord) {
    gte_postfx_projection_enable(1);
    // Published before the reader starts, so that a record exists from its first read.
    gte_postfx_projection_publish(1, 1, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, read{0};
    std::thread reader([&] {
        while (!stop.load()) {
            GtePostfxProjection p{};
            if (gte_postfx_projection_read(&p)) {
                // Every publication writes one value n into all three fields.
                if (static_cast<i32>(p.h) != p.ofx || p.ofx != p.ofy) torn.fetch_add(1);
                read.fetch_add(1);
            }
        }
    });
    // Runs until n reaches 200000 and the reader has also accepted 100 records; otherwise a reader
    // thread that starts late could let the test pass without comparing anything.
    for (u32 n = 2; n < 200000 || read.load() < 100; ++n)
        gte_postfx_projection_publish(n, static_cast<i32>(n), static_cast<i32>(n));
    // Has to come before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    gte_postfx_projection_enable(0);
}

// The diagonal of 0x1000 is 1.0 in 4.12 fixed point, so view space is simply the vertex plus TR
// and tests can expect exact coordinates. The frame counter is shared state, hence its reset in
// TearDown.
class FgSources : public ::testing::Test {
protected:
    void SetUp() override {
        s_frame_count = 100;
        gte_fg_source_set(1);
        ASSERT_TRUE(gte_fg_source_enabled());
        s.RT[0][0] = s.RT[1][1] = s.RT[2][2] = 0x1000;
        s.H = 200;
    }
    void TearDown() override {
        gte_fg_source_set(0);
        s_frame_count = 0;
    }
    void note(u32 w, u32 site, i16 x, i16 y, i16 z) { gte_fg_source_note(w, site, Halcyne::GTE::GTEVector{x, y, z}, s); }
    Halcyne::GTE::GTEState s{};
};

TEST_F(FgSources, FoundFourFramesLaterButNotFive) {
    const u32 w = xy(40, 30);
    s.TR[2] = 1000;
    note(w, 0x80010000u & 0x1FFFFFFFu, 10, 20, 30);
    GteFgSource out[2];
    ASSERT_EQ(gte_fg_source_lookup(w, out), 1);
    EXPECT_EQ(out[0].site, 0x00010000u);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 20);
    // 30 from the vertex plus 1000 from TR[2].
    EXPECT_EQ(out[0].z, 1030);
    EXPECT_EQ(out[0].h, 200);
    EXPECT_NE(out[0].hash, 0u);
    // Noted in frame 100, the source is still found in frame 104, at an age of 4, and is gone in
    // frame 105.
    s_frame_count += 4;
    EXPECT_EQ(gte_fg_source_lookup(w, out), 1);
    s_frame_count += 1;
    EXPECT_EQ(gte_fg_source_lookup(w, out), 0);
    EXPECT_EQ(gte_fg_source_lookup(xy(1024, 0), out), 0);
}

TEST_F(FgSources, ThirdDistinctSourceConflictsTheCellUntilTheNextFrame) {
    const u32 w = xy(-5, 7);
    note(w, 0x100, 0, 0, 100);
    note(w, 0x100, 1, 1, 101);  // within 2 units of the first: one of them stays
    GteFgSource out[2];
    EXPECT_EQ(gte_fg_source_lookup(w, out), 1);
    note(w, 0x200, 50, 0, 100);
    EXPECT_EQ(gte_fg_source_lookup(w, out), 2);
    EXPECT_EQ(out[1].site, 0x200u);
    // A cell holds two distinct sources. The third makes the lookup answer 0 for all of them, the
    // first two included.
    note(w, 0x300, 0, 90, 100);
    EXPECT_EQ(gte_fg_source_lookup(w, out), 0);
    note(w, 0x400, 0, 0, 100);
    EXPECT_EQ(gte_fg_source_lookup(w, out), 0) << "conflicted for the rest of the frame";
    ++s_frame_count;
    // The first note of a new frame starts the cell afresh: one source comes back, with nothing
    // left of the earlier conflict.
    note(w, 0x500, 3, 3, 3);
    ASSERT_EQ(gte_fg_source_lookup(w, out), 1);
    EXPECT_EQ(out[0].site, 0x500u);
}

TEST_F(FgSources, OffFreesAndStopsRecording) {
    gte_fg_source_set(0);
    EXPECT_FALSE(gte_fg_source_enabled());
    note(xy(1, 1), 1, 1, 1, 1);
    GteFgSource out[2];
    EXPECT_EQ(gte_fg_source_lookup(xy(1, 1), out), 0);
}

TEST(GteDiagnostics, EmptyRingsAnswerNothing) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(gte_rtp_ring_total(), 0u);
    EXPECT_EQ(gte_latch_total(), 0u);
    EXPECT_EQ(gte_intpl_ring_total(), 0u);
    // With room in the buffer the dump writes an empty string and returns 0; with size 0, below,
    // it leaves the buffer untouched.
    EXPECT_EQ(gte_rtp_ring_dump_json(buf, 4), 0);
    EXPECT_EQ(buf[0], '\0');
    buf[0] = 'x';
    EXPECT_EQ(gte_fstat_dump_json(buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');
}

}  // namespace
