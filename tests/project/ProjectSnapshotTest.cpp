// The snapshot a save works from: what it shares with the undo history, what it copies, and
// that nothing the main thread owns is released on the save thread.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "effects/CrossfadeElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
#include "model/HistorySnapshot.h"
#include "project/ElementRecords.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;
using platform::JsonTree;

namespace {

// Adds nothing to the shared base; it only gives these tests a group name of their own.
class ProjectSnapshotTest : public ProjectTreeTestBase {};

// A solid element that records the thread each of its copies is destroyed on.
class TracedSolid : public ZoSolidElement {
public:
    using ZoSolidElement::ZoSolidElement;
    TracedSolid(const TracedSolid&) = default;
    // A destructor runs on whichever thread drops the last reference, so the id noted here tells
    // who released the object. The lock is needed because two threads may be destroying copies at
    // the same time.
    ~TracedSolid() override {
        std::lock_guard<std::mutex> lock(mutex());
        threads().push_back(std::this_thread::get_id());
    }
    // Without this override a clone would be a plain solid element, and the copies held by the
    // history and by the save would leave no trace in the list.
    AbstractElementRef clone() const override {
        auto copy = std::make_shared<TracedSolid>(*this);
        copy->recreateFbo = true;
        copy->templateFlag = false;
        return copy;
    }
    // The mutex is not recursive and the destructor takes it, so no traced element may be
    // destroyed by a thread that is holding it.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::thread::id>& threads() {
        static std::vector<std::thread::id> t;
        return t;
    }
};

std::string documentText(Session& s, const ProjectData& data) {
    return s.tree->getDocument().projectToJson(data).serialize();
}

} // namespace

// Compares element pointers to tell sharing from copying: elements 0 and 2 must be the history's
// own copies, while element 1, recoloured after the last step, must be a new one.
TEST_F(ProjectSnapshotTest, SharesTheHistorysCopiesOfUnchangedElementsAndClonesTheRest) {
    Session s(appData);
    s.edit([&] { s.addGroup("A", 3); });
    const TrackRef lane = s.list->getGroups(true)[0]->getTrack(0);
    // Changed after the history's last step: the stored copy is out of date for this one.
    std::static_pointer_cast<ZoSolidElement>(lane->getElements()[1])->setColor(Color(1, 0, 0));

    const ProjectData data = s.tree->getProjectData();
    const HistoryTrack& stored = s.history->getCurrentSnapshot().groups[0].tracks[0];
    const auto& saved = data.groups[0].tracks[0].elements;
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], stored.elements[0]);
    EXPECT_EQ(saved[2], stored.elements[2]);
    EXPECT_NE(saved[1], stored.elements[1]);
    for (size_t i = 0; i < saved.size(); ++i) {
        // Shared or cloned, no entry may be the live element, which the main thread can go on
        // changing during the save. The contents must still equal the live ones, which for element
        // 1 proves that the new colour was taken.
        EXPECT_NE(saved[i].get(), lane->getElements()[i].get());
        EXPECT_EQ(ElementRecords::toJson(*saved[i]).serialize(), ElementRecords::toJson(lane->getElements()[i]).serialize());
    }
    // The document is the same as one written from fresh clones of the whole show.
    const ProjectData unshared = s.tree->getDocument().getProjectData(nullptr);
    EXPECT_EQ(documentText(s, data), documentText(s, unshared));
}

// The view lists its groups as C then B, so the stored positions must be 2 then 1: the order is
// kept and not sorted.
TEST_F(ProjectSnapshotTest, ViewsAreKeptByPositionAndHoldNoLiveGroup) {
    Session s(appData);
    s.addGroup("A", 1);
    const TrackGroupRef b = s.addGroup("B", 1);
    const TrackGroupRef c = s.addGroup("C", 1);
    TrackFilter view;
    view.name = "Juggler";
    view.groups = {c, b};
    view.indices = {2, 1};
    s.list->editFilters().push_back(view);
    // The count is taken after the view has been added, so it already includes the view's own
    // reference. Any rise after the snapshot would mean that the snapshot holds the group too.
    const long before = b.use_count();

    const ProjectData data = s.tree->getProjectData();
    EXPECT_EQ(b.use_count(), before);
    ASSERT_EQ(data.filters.size(), 1u);
    EXPECT_EQ(data.filters[0].name, "Juggler");
    EXPECT_EQ(data.filters[0].positions, (std::vector<int>{2, 1}));
    EXPECT_NE(documentText(s, data).find("\"id\" : 2"), std::string::npos);
}

// Writes the same snapshot twice, with the settings changed in between. Equal texts mean the
// writer reads the values stored in the snapshot and not the current ones.
TEST_F(ProjectSnapshotTest, SolutionSettingsAreTakenWhenTheSnapshotIsTaken) {
    Session s(appData);
    // Both colour lists are shared by the whole process, so their contents are kept in one tree
    // and read back from it at the end.
    JsonTree colours;
    colours.addChild(ColorHistory::getInstance()->toJson());
    colours.addChild(FavoriteColors::getInstance()->toJson());
    trackViewMode = 1;
    currentLibraryTab = 0;
    s.preview->previewPoiRpm = 100.0f;
    const ProjectData data = s.tree->getProjectData();
    const std::string before = documentText(s, data);

    // Everything the "solution" member stores changes while the save thread would write.
    trackViewMode = 3;
    currentLibraryTab = 1;
    s.preview->previewPoiRpm = 33.0f;
    s.preview->previewPlay = false;
    ColorHistory::getInstance()->addColor(Color(0.25f, 0.5f, 0.75f));
    FavoriteColors::getInstance()->fromJson(platform::JsonTree::parse(
        R"({"favoriteColors": [{"r": 0.125, "g": 0.5, "b": 1}]})"));

    EXPECT_EQ(documentText(s, data), before);
    const JsonTree solution = JsonTree::parse(before).getChild("solution");
    EXPECT_EQ(solution.getValueForKey<int>("trackView"), 1);
    EXPECT_EQ(solution.getValueForKey<int>("libraryId"), 0);
    EXPECT_EQ(solution.getValueForKey<float>("previewPoiRpm"), 100.0f);
    // The counter-check: a snapshot taken now must give another text. If it did not, the changes
    // would not reach the document at all and the equality above would prove nothing.
    EXPECT_NE(documentText(s, s.tree->getProjectData()), before);
    trackViewMode = 0;
    ColorHistory::getInstance()->fromJson(colours);
    FavoriteColors::getInstance()->fromJson(colours);
}

// Holds a save back while the show and its history are dropped, so the snapshot is the last owner
// of its elements, and then looks at the thread on which each of them was destroyed.
TEST_F(ProjectSnapshotTest, ASaveOutlivingTheShowReleasesNothingOnTheSaveThread) {
    Session s(appData);
    const std::thread::id mainThread = std::this_thread::get_id();
    {
        // Forgets ids left by earlier elements. The block lets the lock go before any traced
        // element is made or destroyed.
        std::lock_guard<std::mutex> lock(TracedSolid::mutex());
        TracedSolid::threads().clear();
    }
    // A weak pointer lets the test see the group die without keeping it alive itself.
    std::weak_ptr<TrackGroup> viewed;
    s.edit([&] {
        TrackGroupRef group = s.list->addGroup(DeviceConfig(136), "Traced");
        for (int i = 0; i < 4; ++i) {
            auto element = std::make_shared<TracedSolid>(Color(0.2f, 0.4f, 0.6f + 0.1f * float(i)));
            element->setTimes(i * 1000, i * 1000 + 500);
            group->getTrack(0)->editElements().push_back(element);
        }
        TrackFilter view;
        view.name = "Only";
        view.groups = {group};
        view.indices = {0};
        s.list->editFilters().push_back(view);
        viewed = group;
    });
    // One element the history has not seen yet: the save clones it.
    s.list->getGroups(true)[0]->getTrack(0)->getElements()[3]->setTimes(3000, 3700);

    // The save thread waits at the target's lock while the show goes away (a new project).
    const fs::path target = outside.path() / "traced.gmp";
    // Taking the target's lock before the save starts keeps the save thread from finishing early.
    // It has to be released before finishSaves, which would otherwise wait for a thread that
    // cannot go on.
    s.tree->lockSavePath(target);
    s.tree->saveProject(target);
    s.list->clearGroups();
    s.history->reset();
    EXPECT_TRUE(viewed.expired()) << "the snapshot holds a live group";
    s.tree->unlockSavePath(target);
    ASSERT_TRUE(s.finishSaves());
    EXPECT_TRUE(fs::exists(target));

    // At least nine destructions are expected: four live elements, the history's four copies and
    // the save's clone of the one changed afterwards. This lock is declared after the session, so
    // it is released before the session ends.
    std::lock_guard<std::mutex> lock(TracedSolid::mutex());
    // The live elements, the history's copies and the save's own clone are all gone by now.
    EXPECT_GE(TracedSolid::threads().size(), 9u);
    for (const std::thread::id& id : TracedSolid::threads())
        EXPECT_EQ(id, mainThread);
}

// The document can be written directly as text or built as a tree and serialized. Both ways must
// give the same bytes, first for an empty show and then for one with every simple kind, pictures
// and a crossfade.
TEST_F(ProjectSnapshotTest, DocumentTextIsTheTreesTextForEveryKindOfRecord) {
    Session s(appData);
    // Nothing at all: empty lists and objects.
    EXPECT_EQ(s.tree->getDocument().projectText(s.tree->getProjectData()),
              s.tree->getDocument().projectToJson(s.tree->getProjectData()).serialize());

    writePicture(outside.path() / "p.png", 4, 90);
    const int picture = s.list->getImages().loadImg(outside.path() / "p.png");
    // The quotes need escaping and the last two bytes form one non-ASCII UTF-8 character, so both
    // ways must treat such names alike.
    TrackGroupRef group = s.list->addGroup(DeviceConfig(136), "Kinds \"all\" \xc3\xa9");
    std::vector<AbstractElementRef>& lane = group->getTrack(0)->editElements();
    lane.push_back(std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.333333343f)));
    lane.push_back(ZoGradientElement::getDefault()->clone());
    lane.push_back(std::make_shared<ZoFlashElement>(Color(1, 0, 0), Color(0, 0, 1), 25, 120));
    lane.push_back(ZoRainbowElement::getDefault()->clone());
    lane.push_back(ZoDotsElement::getDefault()->clone());
    lane.back()->setSpacing(2.5);
    lane.push_back(ZoPulseElement::getDefault()->clone());
    lane.push_back(std::make_shared<ImgElement>(picture, true, &s.list->getImages(), 1.23456789f, 0.5f));
    auto adjusted = std::make_shared<ImgElement>(picture, false, &s.list->getImages(), 2.0f, 0.0f);
    // The not-a-number value has no form in JSON and must come out as null, which is looked for by
    // name at the end of the test.
    adjusted->setParameters(true, true, true, true, true, 3.0f, 0.1f, 0.2f, 1.5f, 0.5f, std::nanf(""), 90.0f,
                            45.0f, true, 1234.5);
    adjusted->setKeepOrigSize(true);
    lane.push_back(adjusted);
    lane.push_back(std::make_shared<CrossfadeElement>(4000.0f));
    // The first element runs from -500 to 250, so a negative time is written as well.
    for (size_t i = 0; i < lane.size(); ++i)
        lane[i]->setTimes(int(i) * 1000 - 500, int(i) * 1000 + 250);
    s.addGroup("Empty lanes", 0);
    markers.push_back({1500, 1500, false, true});
    TrackFilter view;
    view.name = "v";
    view.groups = {group};
    s.list->editFilters().push_back(view);
    s.music->music = outside.path() / "p.png";

    const ProjectData data = s.tree->getProjectData();
    const std::string text = s.tree->getDocument().projectText(data);
    EXPECT_EQ(text, s.tree->getDocument().projectToJson(data).serialize());
    EXPECT_NE(text.find("\"adjSaturation\" : null"), std::string::npos);
    EXPECT_NE(text.find("\"type\" : 8"), std::string::npos); // left to the tree
    markers.clear();
}
