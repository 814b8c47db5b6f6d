// Data sources and data links: what a link is told of each move and change, controls switched
// off and on, the master-detail link and circular links.
#include "DataSetFixture.h"
#include "platform/db/MasterDataLink.h"

using Log = std::vector<std::string>;

namespace {

// Logs each notification the link receives as a short phrase, so tests can compare the exact
// sequence. Take hands the log over and clears it between steps.
class TRecordingLink : public TDataLink {
public:
    Log calls;
    Log Take() { return std::exchange(calls, {}); }

protected:
    void ActiveChanged() override { calls.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { calls.push_back(Editing() ? "editing" : "not editing"); }
    void DataSetChanged() override { calls.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        calls.push_back("scrolled " + std::to_string(distance));
    }
    void LayoutChanged() override { calls.push_back("layout"); }
    void RecordChanged(TField* field) override {
        calls.push_back(field ? "record " + field->FieldName() : "record");
    }
    // Runs during Post before the record is stored, so whatever is written here becomes part of
    // the posted record.
    void UpdateData() override {
        calls.push_back("update data");
        if (pending) DataSet()->FieldByName("name")->SetAsString(*pending);
    }
    void CheckBrowseMode() override { calls.push_back("check browse"); }

public:
    // Text written into "name" when the link is asked for its data. A null pointer means nothing
    // is written.
    const std::string* pending = nullptr;
};

class DataLinkTest : public NumberedDataSetTest {
protected:
    TDataSource source;
    TRecordingLink link;
    // Four numbered rows are added and the link is attached while the dataset is still closed, so
    // the first notice after Open is "active".
    void SetUp() override {
        NumberedDataSetTest::SetUp();
        AddNumberedRows(ds, 4);
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
    }
};

} // namespace

TEST_F(DataLinkTest, LinkHearsOfEveryMoveAndChange) {
    EXPECT_FALSE(link.Active());
    ds.Open();
    EXPECT_EQ(link.Take(), (Log{"active"}));
    EXPECT_TRUE(link.Active());

    ds.Next();
    EXPECT_EQ(link.Take(), (Log{"check browse", "scrolled 1"})); // a one-row window
    ds.Last();
    // A jump to the last record is reported as a whole change, not as a scroll distance.
    EXPECT_EQ(link.Take(), (Log{"check browse", "changed"}));

    ds.Edit();
    // Each move and state change here begins with a "check browse" notice.
    EXPECT_EQ(link.Take(), (Log{"check browse", "editing", "record"}));
    EXPECT_TRUE(link.Editing());
    ds.FieldByName("n")->SetAsInteger(44);
    // A field write names its field, whereas the Edit reported no field.
    EXPECT_EQ(link.Take(), (Log{"record n"}));
    ds.Post();
    // Post first asks the link for its data, then leaves edit mode and refreshes.
    EXPECT_EQ(link.Take(), (Log{"update data", "check browse", "not editing", "changed"}));

    ds.Delete();
    EXPECT_EQ(link.Take(), (Log{"check browse", "changed"}));
    ds.Close();
    EXPECT_EQ(link.Take(), (Log{"inactive"}));
    EXPECT_EQ(link.RecordCount(), 0);
}

TEST_F(DataLinkTest, UpdateRecordLetsTheControlWriteWithoutHearingItsOwnChange) {
    ds.Open();
    ds.Edit();
    link.Take();
    std::string typed = "typed";
    link.pending = &typed;
    ds.Post();
    // The link's own write to "name" during UpdateData brings no "record name" notice back to it.
    EXPECT_EQ(link.Take(), (Log{"update data", "check browse", "not editing", "changed"}));
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "typed");
}

TEST_F(DataLinkTest, ReadOnlyLinkNeverEdits) {
    ds.Open();
    link.SetReadOnly(true);
    // A read-only link refuses Edit without touching the dataset. Otherwise Edit succeeds only
    // while the source's AutoEdit is on, as the final call in browse mode shows.
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    link.SetReadOnly(false);
    EXPECT_TRUE(link.Edit()); // the source's AutoEdit puts the dataset in edit mode
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
}

TEST_F(DataLinkTest, DisabledControlsHearOneCatchUpAtTheEnd) {
    ds.Open();
    link.Take();
    // Disabling nests: two calls need two EnableControls before any notice goes out.
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Edit();
    ds.FieldByName("n")->SetAsInteger(20);
    ds.Post();
    ds.Last();
    ds.EnableControls();
    EXPECT_TRUE(link.Take().empty()); // still disabled once
    ds.EnableControls();
    // Everything done while disabled collapses into a single "changed" notice.
    EXPECT_EQ(link.Take(), (Log{"changed"}));

    // Reopened meanwhile: the fields may be others, so the link relays out.
    ds.DisableControls();
    ds.Close();
    ds.Open();
    ds.EnableControls();
    EXPECT_EQ(link.Take(), (Log{"layout"}));

    ds.DisableControls();
    ds.Close();
    ds.EnableControls();
    // A dataset left closed when controls come back yields "inactive" instead.
    EXPECT_EQ(link.Take(), (Log{"inactive"}));
}

TEST_F(DataLinkTest, DataSourceReportsStateAndChanges) {
    Log seen;
    source.OnStateChange = [&](TDataSource& s) {
        // Each state is logged as the integer value of its enum.
        seen.push_back("state " + std::to_string(static_cast<int>(s.State())));
    };
    source.OnDataChange = [&](TDataSource&, TField* field) {
        seen.push_back(field ? "data " + field->FieldName() : "data");
    };
    ds.Open();
    ds.Next();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("x");
    // Open sends a state change and a data change, and Next sends one data change. Edit sends a
    // state change followed by a data change, and the field write names its field.
    EXPECT_EQ(seen, (Log{"state 1", "data", "data", "state 2", "data", "data name"}));

    ds.Cancel();
    // Disabling the source makes its links inactive and its state dsInactive while the dataset
    // stays open. Enabling it brings them back.
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source.State(), dsInactive);
    source.SetEnabled(true);
    EXPECT_TRUE(link.Active());
}

TEST_F(DataLinkTest, FreeingEitherSideDetachesTheOther) {
    ds.Open();
    {
        auto* temp = new TDataSource;
        TRecordingLink other;
        temp->SetDataSet(&ds);
        other.SetBufferCount(5);
        other.SetDataSource(temp);
        // A link's buffer count raises the dataset's own. Detaching the link returns it to 1.
        EXPECT_EQ(ds.BufferCount(), 5);
        delete temp;
        EXPECT_EQ(other.DataSource(), nullptr);
        EXPECT_FALSE(other.Active());
        EXPECT_EQ(ds.BufferCount(), 1);
    }
    {
        auto* owned = new TMemoryDataSet(NumberedSchema());
        AddNumberedRows(*owned, 1);
        TDataSource s;
        s.SetDataSet(owned);
        owned->Open();
        // Deleting an open dataset clears the source's pointer and leaves the source inactive.
        delete owned;
        EXPECT_EQ(s.DataSet(), nullptr);
        EXPECT_EQ(s.State(), dsInactive);
    }
}

TEST(DataSourceLinks, CircularMasterLinksAreRefused) {
    TMemoryDataSet a(NumberedSchema()), b(NumberedSchema());
    TDataSource sourceA, sourceB;
    sourceB.SetName("SourceB");
    sourceA.SetDataSet(&a);
    b.master = &sourceA; // b is a detail of a
    a.master = &sourceB; // and a is to be a detail of whatever sourceB shows
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { sourceB.SetDataSet(&b); }),
              "SourceB: Circular datalinks are not allowed");
    // The refused dataset is not kept, and the message carries the source's name as its prefix.
    EXPECT_EQ(sourceB.DataSet(), nullptr);

    // The dataset's own check, for a master source it is about to be given.
    TDataSource showsB;
    showsB.SetDataSet(&b); // b -> a -> sourceB, which shows nothing: no circle
    // showsB shows b, whose master source shows a, so giving showsB to a as its master would close
    // a circle. For b, showsB would make b its own master.
    EXPECT_TRUE(a.IsLinkedTo(&showsB));
    EXPECT_TRUE(b.IsLinkedTo(&showsB));
    // sourceB shows nothing, so the chain from b ends there.
    EXPECT_FALSE(b.IsLinkedTo(&sourceB));
}

TEST(MasterDataLink, DetailFollowsTheMastersRecordAndItsClose) {
    TMemoryDataSet master(NumberedSchema()), detail(NumberedSchema());
    AddNumberedRows(master, 3);
    AddNumberedRows(detail, 1);
    TDataSource masterSource;
    masterSource.SetDataSet(&master);
    // OnMasterChange reads the link's first field, which is taken from the master's fields named
    // by SetFieldNames.
    TMasterDataLink link(detail);
    Log calls;
    link.OnMasterChange = [&] {
        calls.push_back("change " + std::to_string(link.Fields()[0]->AsInteger()));
    };
    link.OnMasterDisable = [&] { calls.push_back("disable"); };
    link.SetFieldNames("n");
    link.SetDataSource(&masterSource);

    master.Open(); // the detail is closed: it is not bothered
    EXPECT_TRUE(calls.empty());
    detail.Open();
    master.Close();
    master.Open();
    master.Next();
    master.Edit();
    master.FieldByName("name")->SetAsString("other field");
    master.FieldByName("n")->SetAsInteger(20);
    master.Cancel();
    master.Close();
    // Each master close logs "disable". Opening and moving log the current n, writing n logs the
    // new value 20, and Cancel brings back 2.
    EXPECT_EQ(calls, (Log{"disable", "change 1", "change 2", "change 2", "change 20", "change 2",
                          "disable"}));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                  master.Open();
                  // Names are separated by ';' and looked up while the master is open, so an
                  // unknown name raises.
                  link.SetFieldNames("n;kind");
              }),
              "Field 'kind' not found");
}
