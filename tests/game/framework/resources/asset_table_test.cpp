// The compiled-in asset table: its counts against the figures stated beside
// the list, the registrations the game relies on, a swap between two
// gardens over the whole table, and the expansion tool's refusals.
#include "game/framework/resources/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/platform/platform.h"
#include "game/framework/resources/resource_kinds.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/game/framework/resources/recording_kind.h"
#include "tests/support/engine_scope.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// Kind columns in the order the figures give them.
const std::array<cResourceClassId, 6> kKinds = {cTextureData::ClassId(), cAnimatedTextureData::ClassId(),
                                                cSoundData::ClassId(),   cBezierData::ClassId(),
                                                cXmlData::ClassId(),     cInifileData::ClassId()};

// An id that is not in kKinds gives 6, one past the last column, because std::find then returns
// end(). Callers use that value to detect an unknown kind.
int KindColumn(cResourceClassId id) {
  return static_cast<int>(std::find(kKinds.begin(), kKinds.end(), id) - kKinds.begin());
}

// What the rows say about one asset name. The kind stays null until the first row of that name has
// been folded in.
struct Name {
  cResourceClassId kind = nullptr;
  std::set<int> sectors;
};

// Folds the table's rows, one per name and sector, into one entry per name. The checks sit in
// here, so each test that calls it also verifies that a name keeps a single kind and lists no
// sector twice. They are EXPECTs because ASSERT cannot be used in a function that returns a value.
std::map<std::string, Name> Names() {
  std::map<std::string, Name> names;
  for (const cAssetRow& row : GetAssetTable()) {
    Name& n = names[row.name];
    EXPECT_TRUE(n.kind == nullptr || n.kind == row.kind) << row.name;
    n.kind = row.kind;
    // insert() reports false in second when the sector was already there, which is how a repeated
    // row shows up.
    EXPECT_TRUE(n.sectors.insert(row.sector).second) << row.name << " repeats sector " << row.sector;
  }
  return names;
}

TEST(AssetTable, CountsMatchTheStatedFigures) {
  const std::map<std::string, Name> names = Names();
  EXPECT_EQ(names.size(), 1448u);
  EXPECT_EQ(GetAssetTable().size(), 2578u);  // 2,599 registrations less 21 repeats

  // The three tallies count the same names in different ways, so their sums must agree with the
  // two totals above.
  std::array<int, 6> byKind{};
  std::array<int, 7> bySectorCount{};
  std::array<std::array<int, 7>, 7> bySector{};  // [sector][kind column 0-5, names 6]
  int png = 0, empty = 0;
  for (const auto& [name, n] : names) {
    const int column = KindColumn(n.kind);
    // Must come before the counting: an unknown kind gives column 6, which is past the end of
    // byKind and is the names total in bySector.
    ASSERT_LT(column, 6) << name;
    ++byKind[column];
    ++bySectorCount[n.sectors.size()];
    for (int s : n.sectors) {
      ASSERT_TRUE(s >= 0 && s <= 6) << name;
      ++bySector[s][column];
      ++bySector[s][6];
    }
    // The length test comes first because size() - 4 would wrap round for a shorter name, and
    // compare() throws when its start lies beyond the end.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) ++png;
    if (name.empty()) ++empty;
  }
  EXPECT_EQ(byKind, (std::array<int, 6>{1041, 186, 73, 44, 25, 79}));
  // Indexed by how many sectors a name is in. Entry 0 stays 0, since a name exists here only
  // through a row. Weighted by the index, the entries give the row count: 1138 + 2*32 + 3*15 +
  // 4*21 + 5*205 + 6*37 = 2578.
  EXPECT_EQ(bySectorCount, (std::array<int, 7>{0, 1138, 32, 15, 21, 205, 37}));
  // One line per sector, 0 to 6. The last figure is the sum of the six kinds before it, as in
  // sector 1: 95 + 2 + 4 + 2 + 0 + 1 = 104. The seven last figures add up to 2578 again.
  const std::array<std::array<int, 7>, 7> expected = {{
      {5, 1, 0, 0, 0, 0, 6},
      {95, 2, 4, 2, 0, 1, 104},
      {321, 43, 69, 24, 5, 21, 483},
      {332, 50, 70, 24, 5, 23, 504},
      {328, 56, 61, 22, 5, 23, 495},
      {334, 49, 67, 24, 5, 24, 503},
      {332, 31, 70, 21, 5, 24, 483},
  }};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(bySector[s], expected[s]) << "sector " << s;
  EXPECT_EQ(png, 3);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(names.at("").kind, cTextureData::ClassId());
}

TEST(AssetTable, NamesFollowTheirKindsConventions) {
  for (const auto& [name, n] : Names()) {
    // Names under four characters get an empty extension. The empty name therefore passes as a
    // texture, through having no dot.
    const std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    switch (KindColumn(n.kind)) {
      case 0: EXPECT_TRUE(ext == ".png" || name.find('.') == std::string::npos) << name; break;
      case 1: EXPECT_EQ(name.find('.'), std::string::npos) << name; break;
      case 2: EXPECT_EQ(ext, ".ogg") << name; break;
      case 3:
      case 4: EXPECT_EQ(ext, ".xml") << name; break;
      case 5: EXPECT_EQ(ext, ".ini") << name; break;
      default: ADD_FAILURE() << name;
    }
    // Brackets and blanks belong to the notation of the source list, where x[1-2] stands for x1
    // and x2. One left in a name would mean an entry that was not expanded.
    EXPECT_EQ(name.find('['), std::string::npos) << name;
    EXPECT_EQ(name.find(' '), std::string::npos) << name;
  }
}

TEST(AssetTable, RegistrationsTheGameReliesOn) {
  const std::map<std::string, Name> names = Names();
  // The sets are compared whole, so an additional sector fails a case just as a missing one does.
  struct Case {
    const char* name;
    std::set<int> sectors;
  };
  const std::vector<Case> cases = {
      {"map/w1_u", {1, 2, 3, 4, 5, 6}},
      {"map/w2_u", {1, 3, 4, 5, 6}},
      {"map/w3_u", {1, 4, 5, 6}},
      {"map/w4_u", {1, 6}},
      {"map/w5_u", {1, 6}},
      {"cursor/cursor", {0}},
      {"interface/game/pnl_tutorial/arrow", {0}},
      {"curves/alpha_fade.xml", {2, 3}},
      {"game/garden_1/laboratory/potions/pot_09_holder_a", {2}},
      {"trophy/trophy_1000buds_d", {1}},
      {"audio/sfx/game/player_harvest_fruit5.ogg", {2, 3, 6}},
      {"config/world4/plant_3.ini", {5}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(names.count(c.name)) << c.name;
    EXPECT_EQ(names.at(c.name).sectors, c.sectors) << c.name;
  }
  // Gaps in a bracket stay gaps.
  EXPECT_FALSE(names.count("config/world4/plant_2.ini"));
  EXPECT_EQ(names.at("game/garden_1/laboratory/potions_store/pot_01").sectors, std::set<int>{2});
  EXPECT_EQ(names.at("game/garden_1/laboratory/potions_store/pot_02").sectors,
            (std::set<int>{2, 3, 4, 5, 6}));
}

// The whole table on the journalling kind: creation loads the six names of
// sector 0, and a swap from garden 1 to garden 2 keeps what both share.
class AssetTableSwap : public ::testing::Test {
 protected:
  // The journal has to be in place before a test creates the manager, because creation already
  // loads sector 0 and those events are counted.
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
    restest::CurrentJournal() = &journal_;
    // Names and sectors are kept and only the kind is replaced, so the swap works on the real
    // table's layout while the loads and unloads land in the journal.
    for (const cAssetRow& row : GetAssetTable())
      rows_.push_back({row.name, restest::cRecordingData::ClassId(), row.sector});
  }
  // The manager goes first, so that anything recorded while it is destroyed still finds the
  // journal set.
  void TearDown() override {
    cResourceManager::Destroy();
    restest::CurrentJournal() = nullptr;
  }
  TManualTimeSource time_{0};
  thornmere_test::TEngineScope scope_;
  restest::Journal journal_;
  std::vector<cAssetRow> rows_;
};

TEST_F(AssetTableSwap, SectorZeroLoadsAtCreationAndGardensShareWhatTheyShare) {
  cResourceManager* m = cResourceManager::CreateWithTable(rows_);
  EXPECT_EQ(m->GetTable().size(), 1448u);
  EXPECT_EQ(journal_.events.size(), 6u);

  // Sector 2 is only the starting point. Its events are cleared so that the journal holds just the
  // swap from 2 to 3.
  m->SilentSwapToSector(2);
  journal_.events.clear();
  m->SilentSwapToSector(3);
  const std::map<std::string, Name> names = Names();
  int loads = 0, unloads = 0;
  for (const std::string& e : journal_.events) {
    // An event is one sign followed by the asset name: '+' for a load, anything else is counted as
    // an unload.
    const Name& n = names.at(e.substr(1));
    if (e[0] == '+') {
      ++loads;
      EXPECT_TRUE(n.sectors.count(3) && !n.sectors.count(2)) << e;
    } else {
      ++unloads;
      EXPECT_TRUE(n.sectors.count(2) && !n.sectors.count(3)) << e;
    }
  }
  // The loop above shows that no wrong name was touched; these totals, worked out from the table
  // alone, show that none was left out.
  int only2 = 0, only3 = 0;
  for (const auto& [name, n] : names) {
    only2 += n.sectors.count(2) && !n.sectors.count(3);
    only3 += n.sectors.count(3) && !n.sectors.count(2);
  }
  EXPECT_EQ(unloads, only2);
  EXPECT_EQ(loads, only3);
  // This curve is in sectors 2 and 3, so it must still be loaded although the swap produced no
  // event for it.
  EXPECT_TRUE(m->Find("curves/alpha_fade.xml")->IsLoaded());
  EXPECT_TRUE(m->Find("game/garden_2/beetle/pest02/walk_ur")->IsLoaded());
  EXPECT_FALSE(m->Find("game/garden_1/back")->IsLoaded());
}

// The expansion tool refuses a faulty list, so the build stops.
TEST(AssetTableTool, RefusesListsWithFaults) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path dir = thornmere_test::ScratchFolder("thornmere-asset-table");
  fs::create_directories(dir);
  const std::string tool = thornmere_test::SourceDir() + "/tools/asset-table/asset-table";
  // The list is written in the tool's own notation. The number in a heading counts names, not
  // rows: the good list has x1, x2 and the empty name, which makes 3, although each belongs to
  // three sectors.
  struct Case {
    const char* what;
    const char* list;
    const char* message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"good", "Sectors 1, 3-4 (3 names):\n- textures: a/: x[1-2]; (the empty name).\n", ""},
      {"count", "Sector 2 (3 names):\n- textures: a/: x[01-02].\n", "states 3 names but holds 2"},
      {"two kinds", "Sector 1 (1 names):\n- textures: a/: x.\nSector 2 (1 names):\n- sounds: a/: x.\n",
       "'a/x' is a cTextureData and a cSoundData"},
      {"case", "Sector 1 (2 names):\n- sounds: a/: Tone.ogg, tone.ogg.\n", "differ only in case"},
      {"kind", "Sector 1 (1 names):\n- pictures: a/: x.\n", "unknown kind"},
  };
  for (const Case& c : cases) {
    const fs::path list = dir / "list.txt", out = dir / "out.txt", err = dir / "err.txt";
    // The temporary stream closes at the end of the statement, so the list is completely written
    // before the tool reads it.
    std::ofstream(list) << c.list;
    const std::string command = "/usr/bin/python3 '" + tool + "' '" + list.string() + "' --list '" +
                                out.string() + "' 2>'" + err.string() + "'";
    // Only zero or non-zero is used below, as the exact encoding of the status depends on the
    // platform.
    const int status = std::system(command.c_str());
    std::string message((std::istreambuf_iterator<char>(std::ifstream(err).rdbuf())), {});
    if (*c.message == '\0') {
      EXPECT_EQ(status, 0) << c.what << ": " << message;
      std::string rows((std::istreambuf_iterator<char>(std::ifstream(out).rdbuf())), {});
      // Sectors 1, 3-4 come out as 1,3,4, and the empty name still gets its row, ending right
      // after the tab.
      EXPECT_EQ(rows, "cTextureData\t1,3,4\ta/x1\ncTextureData\t1,3,4\ta/x2\ncTextureData\t1,3,4\t\n")
          << c.what;
    } else {
      // Both checks are needed: a non-zero status alone would also come from a tool that failed
      // for some unrelated reason.
      EXPECT_NE(status, 0) << c.what;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
