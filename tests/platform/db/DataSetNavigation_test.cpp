// Opening, navigation at both ends, AfterScroll counts and the ring of record buffers.
#include "DataSetFixture.h"
#include "platform/db/StringFields.h"

using Log = std::vector<std::string>;

// Opening with three rows logs BeforeOpen and AfterOpen, then one AfterScroll for landing on row
// 1. Bof is already true while Eof stays false. Both fields come from the schema, because no
// persistent fields were made.
TEST_F(NumberedDataSetTest, OpenWithRowsScrollsOnceToTheFirst) {
    AddNumberedRows(ds, 3);
    ds.Open();
    EXPECT_EQ(log.Take(), (Log{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(N(), 1);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_TRUE(ds.DefaultFields());
}

// With no rows, opening fires no AfterScroll, and Bof and Eof are both true from the start.
TEST_F(NumberedDataSetTest, OpenOfAnEmptyResultFiresNoScrollAndCannotMove) {
    ds.Open();
    EXPECT_EQ(log.Take(), (Log{"BeforeOpen", "AfterOpen"}));
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.FieldByName("n")->IsNull());
    // MoveBy returns how many records it actually moved, so it returns 0 in either direction on an
    // empty dataset.
    EXPECT_EQ(ds.MoveBy(1), 0);
    EXPECT_EQ(ds.MoveBy(-1), 0);
    EXPECT_TRUE(log.Take().empty()); // no move, no scroll events
    // First and Last on an empty dataset leave both flags set rather than failing.
    ds.First();
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    ds.Last();
    EXPECT_TRUE(ds.Bof() && ds.Eof());
}

TEST_F(NumberedDataSetTest, EofAndBofAtBothEnds) {
    AddNumberedRows(ds, 3);
    ds.Open();
    // Discards the open events so that the counts below start from zero.
    log.Take();
    ds.Next();
    ds.Next();
    EXPECT_EQ(N(), 3);
    EXPECT_FALSE(ds.Eof());
    // Moving from row 1 to row 3 takes two steps, so two AfterScroll entries.
    EXPECT_EQ(log.Count("AfterScroll"), 2);
    ds.Next(); // tries to move past the last record: Eof, same record, still a scroll
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(N(), 3);
    EXPECT_EQ(log.Count("AfterScroll"), 3);
    ds.Next(); // already at Eof: nothing happens at all
    EXPECT_EQ(log.Count("AfterScroll"), 3);
    // BeforeScroll matches AfterScroll at 3: the move that hit the end fired both, and the move
    // made while already at Eof fired neither.
    EXPECT_EQ(log.Count("BeforeScroll"), 3);

    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(N(), 2);
    // From row 2 only one record lies behind, so asking for -5 moves one, returns -1 and sets Bof.
    EXPECT_EQ(ds.MoveBy(-5), -1);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(N(), 1);

    // Clears the log so the final check sees only the Last and First calls.
    log.Take();
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(N(), 3);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(N(), 1);
    // Last and First each log one BeforeScroll and AfterScroll pair.
    EXPECT_EQ(log.Take(), (Log{"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll"}));
}

// Next at the last record sets Eof without moving, so record 5 is read once and the loop ends.
// Prior mirrors this at record 1 with Bof.
TEST_F(NumberedDataSetTest, WhileNotEofVisitsEveryRecordOnce) {
    AddNumberedRows(ds, 5);
    ds.Open();
    std::vector<int> seen;
    while (!ds.Eof()) {
        seen.push_back(N());
        ds.Next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    seen.clear();
    ds.Last();
    while (!ds.Bof()) {
        seen.push_back(N());
        ds.Prior();
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST_F(NumberedDataSetTest, MoveByCountsTheRecordsItMoved) {
    AddNumberedRows(ds, 5);
    ds.Open();
    log.Take();
    EXPECT_EQ(ds.MoveBy(3), 3);
    EXPECT_EQ(N(), 4);
    // From row 4 of 5, MoveBy(10) stops at row 5, returns 1 and sets Eof.
    EXPECT_EQ(ds.MoveBy(10), 1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(N(), 5);
    // Two records back from 5 lands on 3, and RecNo reports the same position.
    EXPECT_EQ(ds.MoveBy(-2), -2);
    EXPECT_EQ(N(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(log.Count("AfterScroll"), 3); // one per request, however far it went
}

TEST_F(NumberedDataSetTest, RecNoPositionsAndScrollsOnce) {
    AddNumberedRows(ds, 6);
    ds.Open();
    log.Take();
    // SetRecNo jumps from row 1 to row 5 as one scroll, not four separate steps.
    ds.SetRecNo(5);
    EXPECT_EQ(N(), 5);
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(log.Take(), (Log{"BeforeScroll", "AfterScroll"}));
    ds.Next();
    EXPECT_EQ(N(), 6);
    ds.Prior();
    ds.Prior();
    EXPECT_EQ(N(), 4);
}

TEST_F(NumberedDataSetTest, ClosedDatasetRefusesNavigationAndCanReopen) {
    AddNumberedRows(ds, 2);
    // A closed dataset refuses navigation with an EDatabaseError prefixed by the dataset name,
    // which SetUp set to "Query".
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Next(); }),
              "Query: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.First(); }),
              "Query: Cannot perform this operation on a closed dataset");
    ds.Open();
    ds.Next();
    ds.Close();
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ds.FieldCount(), 0); // default fields go with the close
    ds.Open();
    // Reopening starts again at the first record, not at the record Next left it on.
    EXPECT_EQ(N(), 1);
    ds.Close();
    // The allocated and freed counters agree after Close, so every record buffer from both opens
    // was released.
    EXPECT_EQ(ds.allocated, ds.freed);
}

TEST_F(NumberedDataSetTest, FailedOpenLeavesTheDatasetClosedAndFreed) {
    AddNumberedRows(ds, 2);
    TStringField stray(nullptr);
    stray.SetFieldName("missing");
    stray.SetDataSet(&ds); // a persistent field with no definition of that name
    // Binding fails because the schema defines only n and name, and the error names the unmatched
    // field.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Open(); }), "Query: Field 'missing' not found");
    EXPECT_EQ(ds.State(), dsInactive);
    // Buffers allocated before the failure are released too.
    EXPECT_EQ(ds.allocated, ds.freed);
    // Detaching the stray field lets the same dataset open normally.
    stray.SetDataSet(nullptr);
    ds.Open();
    EXPECT_EQ(N(), 1);
}

// --- the ring of record buffers -----------------------------------------------------------------

namespace {

// A grid: a link with a window of rows that records how it was told to scroll.
class TGridLink : public TDataLink {
public:
    // One entry per DataSetScrolled call, in order. The value 0 means the current record moved
    // inside the window without shifting it.
    std::vector<int> scrolls;
    int changes = 0;

    // The n of each row in the window, read the way a grid paints.
    std::vector<int> Rows() {
        std::vector<int> rows;
        // Rows sets the link's active record to each window row in turn, so that field reads come
        // from that buffer. It then restores the saved row, which is why painting leaves the
        // current record alone.
        int saved = ActiveRecord();
        for (int r = 0; r < RecordCount(); ++r) {
            SetActiveRecord(r);
            rows.push_back(DataSet()->FieldByName("n")->AsInteger());
        }
        SetActiveRecord(saved);
        return rows;
    }

protected:
    void DataSetScrolled(int distance) override { scrolls.push_back(distance); }
    void DataSetChanged() override { ++changes; }
};

} // namespace

TEST_F(NumberedDataSetTest, GridWindowScrollsThroughTheRingFetchingOneRecordPerStep) {
    AddNumberedRows(ds, 10);
    TDataSource source;
    source.SetDataSet(&ds);
    TGridLink grid;
    // The buffer count is set before linking and opening, so the open sizes and fills the ring for
    // three rows.
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    ds.Open();

    EXPECT_EQ(ds.allocated, 4); // three buffers and the scratch one
    // Opening reads records 1 to 3 into the window: three fetches.
    EXPECT_EQ(ds.fetches, 3);
    EXPECT_EQ(grid.Rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(grid.ActiveRecord(), 0);

    ds.Next();
    ds.Next(); // within the ring: nothing is read
    EXPECT_EQ(ds.fetches, 3);
    EXPECT_EQ(grid.ActiveRecord(), 2);
    // Both moves stay inside the window. Each reports distance 0, and only ActiveRecord changes,
    // from 0 to 1 to 2.
    EXPECT_EQ(grid.scrolls, (std::vector<int>{0, 0}));

    ds.Next(); // past the ring's end: one record read, the first one dropped
    EXPECT_EQ(ds.fetches, 4);
    EXPECT_EQ(grid.Rows(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(grid.ActiveRecord(), 2);
    // The window shifted down by one row.
    EXPECT_EQ(grid.scrolls.back(), 1);
    EXPECT_EQ(N(), 4); // painting the rows left the current record alone

    // From record 4 at row 2, steps to 3 and 2 stay inside the window (rows 1 and 0). The step to
    // record 1 needs one fetch and a shift of -1.
    ds.MoveBy(-3);
    EXPECT_EQ(ds.fetches, 5);
    EXPECT_EQ(grid.Rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(grid.ActiveRecord(), 0);
    EXPECT_EQ(grid.scrolls.back(), -1);
    EXPECT_EQ(N(), 1);

    ds.Last();
    // Last fills the window with the final three records, with the current record at the bottom
    // row.
    EXPECT_EQ(grid.Rows(), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(grid.ActiveRecord(), 2);
    EXPECT_EQ(ds.allocated, 4); // the ring is reused, never reallocated while moving

    // With three buffers only rows 0 to 2 exist, and the message carries the bad index.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { grid.SetActiveRecord(3); }),
              "Query: List index out of bounds (3)");
}

TEST_F(NumberedDataSetTest, RingFollowsTheLargestLinkAndShrinksAroundTheCurrentRecord) {
    AddNumberedRows(ds, 10);
    TDataSource source;
    source.SetDataSet(&ds);
    TGridLink small, large;
    small.SetDataSource(&source);
    ds.Open();
    // A link left at its default buffer count makes the ring one buffer long.
    EXPECT_EQ(ds.BufferCount(), 1);
    ds.MoveBy(4);
    EXPECT_EQ(N(), 5);

    large.SetBufferCount(4);
    large.SetDataSource(&source); // the ring grows and fills after the current record
    // The ring takes the buffer count of the largest link.
    EXPECT_EQ(ds.BufferCount(), 4);
    // The new buffers are filled with the records after the current one. The small link still sees
    // only its single row, the current record.
    EXPECT_EQ(large.Rows(), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(small.Rows(), (std::vector<int>{5}));
    EXPECT_EQ(N(), 5);

    ds.MoveBy(3);
    EXPECT_EQ(N(), 8);
    large.SetDataSource(nullptr); // back to one buffer: the current record stays
    EXPECT_EQ(ds.BufferCount(), 1);
    // Two remain allocated: the one buffer and the scratch buffer, matching the four counted
    // earlier for three buffers.
    EXPECT_EQ(ds.allocated - ds.freed, 2);
    EXPECT_EQ(N(), 8);
    EXPECT_EQ(small.Rows(), (std::vector<int>{8}));
    ds.Next();
    EXPECT_EQ(N(), 9);
    ds.Close();
    EXPECT_EQ(ds.allocated, ds.freed);
}

TEST_F(NumberedDataSetTest, ResyncKeepsTheRecordAtItsRowInTheWindow) {
    AddNumberedRows(ds, 10);
    TDataSource source;
    source.SetDataSet(&ds);
    TGridLink grid;
    grid.SetBufferCount(4);
    grid.SetDataSource(&source);
    ds.Open();
    ds.MoveBy(5); // rows 3..6, current 6 at row 3
    EXPECT_EQ(grid.Rows(), (std::vector<int>{3, 4, 5, 6}));
    // Refresh reads the records again. The current record 6 keeps window row 3, with the same
    // three records above it, instead of moving to the top.
    ds.Refresh();
    EXPECT_EQ(N(), 6);
    EXPECT_EQ(grid.Rows(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(grid.ActiveRecord(), 3);
}

TEST_F(NumberedDataSetTest, BookmarksReturnToTheirRecord) {
    AddNumberedRows(ds, 8);
    ds.Open();
    ds.MoveBy(5);
    TBookmark mark = ds.GetBookmark();
    // This dataset's bookmarks are four bytes long.
    ASSERT_EQ(mark.size(), 4u);
    ds.First();
    log.Take();
    // Going to a bookmark is a single scroll pair, however far away the record is.
    ds.GotoBookmark(mark);
    EXPECT_EQ(N(), 6);
    EXPECT_EQ(log.Take(), (Log{"BeforeScroll", "AfterScroll"}));
    ds.Next();
    EXPECT_EQ(N(), 7);
    log.Take();

    ds.GotoBookmark({}); // no bookmark: nothing happens
    EXPECT_EQ(N(), 7);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                  // A bookmark that matches no record throws instead of leaving the position
                  // unchanged.
                  ds.GotoBookmark({1, 2});
              }),
              "Query: Record not found");

    ds.GotoBookmark(mark);
    // Deleting record 6 makes the saved bookmark resolve to nothing.
    ds.Delete(); // its record is gone now
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.GotoBookmark(mark); }), "Query: Record not found");
}

TEST_F(NumberedDataSetTest, FilterStateSeesEachCandidateRecord) {
    AddNumberedRows(ds, 6);
    std::vector<TDataSetState> states;
    // The handler records the state at each call and accepts only even values of n.
    ds.SetOnFilterRecord([&](TDataSet& d, bool& accept) {
        states.push_back(d.State());
        accept = d.FieldByName("n")->AsInteger() % 2 == 0;
    });
    ds.SetFiltered(true);
    ds.Open();
    std::vector<int> seen;
    // Navigation skips rejected records, so the Eof loop visits only 2, 4 and 6.
    for (; !ds.Eof(); ds.Next())
        seen.push_back(N());
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 6}));
    // Each handler call ran in dsFilter, yet the dataset is back in dsBrowse between calls.
    EXPECT_TRUE(
        std::all_of(states.begin(), states.end(), [](TDataSetState s) { return s == dsFilter; }));
    EXPECT_EQ(ds.State(), dsBrowse);
}
