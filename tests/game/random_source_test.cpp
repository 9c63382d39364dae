/*
 * Checks the random draws behind the jumps and the places they lead to. A tick reseeds the
 * generator from the clock before each of its two draws, first for the horse and then for the
 * button, and the drawn cell number becomes a position on that control's grid. Expected states and
 * positions are fixed numbers, so a change to the arithmetic or to the order of reads and draws
 * shows up here.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "jump_placement.h"
#include "memory_board.h"
#include "random_source.h"
#include "scripted_clock.h"

namespace {

TEST(RandomSource, DrawsFromZeroFollowTheRecurrence)
{
    RandomSource r;
    // Each step makes the state state * 134775813 + 1 modulo 2^32, and the cell is the new state *
    // 20 / 2^32 rounded down: 3698175007 gives 17.2, hence 17.
    const std::pair<int, std::uint32_t> expected[] = {{0, 1u}, {0, 134775814u}, {17, 3698175007u}};
    for (auto [cell, state] : expected) {
        EXPECT_EQ(r.RandomBelow(20), cell);
        EXPECT_EQ(r.RandomState, state);
    }
}

TEST(RandomSource, ReseedTakesMillisecondsSinceMidnight)
{
    RandomSource r;
    r.ReseedFromClock(ScriptedClock({23, 59, 59, 999}));
    EXPECT_EQ(r.RandomState, 86399999u);
    // 3600000 + 120000 + 3000 + 4. The state is replaced outright, so nothing of the earlier seed
    // remains.
    r.ReseedFromClock(ScriptedClock({1, 2, 3, 4}));
    EXPECT_EQ(r.RandomState, 3723004u);
}

struct TickVector {
    TimeOfDay clock;
    CellPosition horse;
    CellPosition button;
    std::uint32_t stateAfter;
};

TEST(JumpPlacement, TickLandsOnTheCellsOfTheClockReading)
{
    const TickVector vectors[] = {
        {{0, 0, 0, 0}, {25, 25}, {15, 15}, 1u},
        {{12, 0, 0, 0}, {225, 225}, {15, 115}, 1620567553u},
        {{23, 59, 59, 999}, {425, 425}, {215, 215}, 3106359292u},
    };
    for (const TickVector& v : vectors) {
        SCOPED_TRACE(v.clock.hour);
        MemoryBoard board;
        ScriptedClock clock(v.clock);
        JumpPlacement jumps(board, clock);
        jumps.Timer1Timer();
        const BoardSnapshot s = board.Snapshot();
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((CellPosition{s.imageLeft, s.imageTop}), v.horse);
        EXPECT_EQ((CellPosition{s.getLeft, s.getTop}), v.button);
        // Just one draw past the seed, because the second reseed discards the state the horse's
        // draw left: reading 0 ends at 1.
        EXPECT_EQ(jumps.Random().RandomState, v.stateAfter);
        EXPECT_EQ(clock.reads, 2u);
    }
}

// The column is cell % 3, 200 apart, and the row is cell / 3, 100 apart, plus 25 for the horse or
// 15 for the button. Horse cell 14 is column 2, row 4, so (425, 425).
TEST(JumpPlacement, GridsCoverTheirCellsRowByRow)
{
    EXPECT_EQ(JumpPlacement::HorseCell(0), (CellPosition{25, 25}));
    EXPECT_EQ(JumpPlacement::HorseCell(5), (CellPosition{425, 125}));
    EXPECT_EQ(JumpPlacement::HorseCell(14), (CellPosition{425, 425}));
    EXPECT_EQ(JumpPlacement::HorseCell(19), (CellPosition{225, 625}));
    EXPECT_EQ(JumpPlacement::ButtonCell(0), (CellPosition{15, 15}));
    EXPECT_EQ(JumpPlacement::ButtonCell(7), (CellPosition{215, 215}));
    EXPECT_EQ(JumpPlacement::ButtonCell(9), (CellPosition{15, 315}));
}

// With one clock reading for both draws, the button's cell is always the
// horse's cell halved.  Checked for every millisecond of the day.
TEST(JumpPlacement, ButtonCellIsHorseCellHalvedForEveryReading)
{
    const auto started = std::chrono::steady_clock::now();
    std::uint32_t mismatches = 0;
    int horseCount[20] = {};
    for (std::uint32_t ms = 0; ms < 86400000u; ++ms) {
        RandomSource r;
        r.RandomState = ms;
        const int h = r.RandomBelow(20);
        // The first draw advanced the state, so the reading is put back, as the second reseed of a
        // tick does.
        r.RandomState = ms;
        const int b = r.RandomBelow(10);
        mismatches += (b != h / 2);
        ++horseCount[h];
    }
    EXPECT_EQ(mismatches, 0u);
    // An even spread would give each cell 86400000 / 20 = 4320000 readings.
    for (int h = 0; h < 20; ++h)
        EXPECT_GT(horseCount[h], 4000000) << "horse cell " << h;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    RecordProperty("exhaustive_ms", static_cast<int>(took.count()));
    std::printf("exhaustive tie check over 86,400,000 readings: %lld ms\n",
                static_cast<long long>(took.count()));
}

TEST(JumpPlacement, ReadingThatChangesBetweenReseedsDrawsButtonFromTheLaterOne)
{
    MemoryBoard board;
    ScriptedClock clock;
    clock.sequence = {{0, 0, 0, 0}, {23, 59, 59, 999}};  // horse cell 0, then button cell 7
    JumpPlacement jumps(board, clock);
    jumps.Timer1Timer();
    const BoardSnapshot s = board.Snapshot();
    // If both draws used the first reading, the button would land on cell 0; if both used the
    // later one, the horse would land on cell 14.
    EXPECT_EQ((CellPosition{s.imageLeft, s.imageTop}), JumpPlacement::HorseCell(0));
    EXPECT_EQ((CellPosition{s.getLeft, s.getTop}), JumpPlacement::ButtonCell(7));
}

TEST(JumpPlacement, TickEnablesBothDisabledControlsAndKeepsTheCaption)
{
    MemoryBoard board;
    // Both are disabled first, so that the tick itself has to enable them.
    board.SetImage1Enabled(false);
    board.SetBtnGetEnabled(false);
    board.SetBtnGetCaption("Браво!");
    ScriptedClock clock({12, 0, 0, 0});
    JumpPlacement jumps(board, clock);
    jumps.Timer1Timer();
    const BoardSnapshot s = board.Snapshot();
    EXPECT_TRUE(s.imageEnabled);
    EXPECT_TRUE(s.getEnabled);
    EXPECT_EQ(s.getCaption, "Браво!");
    EXPECT_EQ((CellPosition{s.imageLeft, s.imageTop}), (CellPosition{225, 225}));
    EXPECT_EQ((CellPosition{s.getLeft, s.getTop}), (CellPosition{15, 115}));
}

}  // namespace
