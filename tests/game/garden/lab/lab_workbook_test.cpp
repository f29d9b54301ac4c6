// The laboratory's workbook: seeded workbooks written by Python the way a
// spreadsheet program saves them (columns shuffled, extra and doubled,
// skipped cells, odd texts, short and missing rows, missing sheets) read by
// the loaders and by a Python model of the reading rules (ElementTree for the
// file, the integer rule, first-header-wins, the rose cap); the documented
// cases; the five gardens' shipped workbooks.
#include "game/garden/lab/lab_workbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/workbook.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// Writes the workbooks and, after each, what the model reads from it:
//   XML <bytes>\n<document>\n
//   P<n> <cost> <bud>=<amount> ...   (n = 1..9)
//   B <price> x 9
//   END
const char* const kWorkbookOracle = R"PY(
import math, random, re, sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

BUDS = ["camomile_bud_1", "camomile_bud_2", "camomile_bud_3", "cornflower_bud_1",
        "cornflower_bud_2", "cornflower_bud_3", "rose_bud_1", "rose_bud_2", "rose_bud_3"]
COLS = ["101", "102", "103", "201", "202", "203", "301", "302", "303"]
SS = "urn:schemas-microsoft-com:office:spreadsheet"
INT_MIN, INT_MAX = -2**31, 2**31 - 1

def to_int(text):
    i = 0
    while i < len(text) and text[i] in " \t\n\v\f\r":
        i += 1
    neg = False
    if i < len(text) and text[i] in "+-":
        neg = text[i] == "-"
        i += 1
    v = 0
    while i < len(text) and text[i].isdigit() and text[i] in "0123456789":
        v = min(v * 10 + int(text[i]), INT_MAX + 1)
        i += 1
    v = -v if neg else v
    return max(INT_MIN, min(INT_MAX, v))

def value_text(r):
    pick = r.random()
    if pick < 0.30: return str(r.choice([0, 0, 1, 2, 3, 5, 8]))
    if pick < 0.45: return str(r.randint(1, 400))
    if pick < 0.52: return str(-r.randint(1, 9))
    if pick < 0.58: return " " + str(r.randint(1, 30)) + "ab"
    if pick < 0.62: return "+" + str(r.randint(1, 9))
    if pick < 0.66: return "x7"
    if pick < 0.69: return "99999999999"
    return ""

def sheet_xml(name, header, rows, declared_rows):
    ncols = max([len(header)] + [len(x) for x in rows])
    out = ['<Worksheet ss:Name="%s"><Table ss:ExpandedColumnCount="%d" ss:ExpandedRowCount="%d">'
           % (escape(name), ncols, declared_rows)]
    for row in [header] + rows:
        out.append("<Row>")
        skipped = False
        for i, cell in enumerate(row):
            if cell == "":
                skipped = True
                continue
            index = ' ss:Index="%d"' % (i + 1) if skipped else ""
            out.append('<Cell%s><Data ss:Type="String">%s</Data></Cell>' % (index, escape(cell)))
            skipped = False
        out.append("</Row>")
    out.append("</Table></Worksheet>")
    return "".join(out)

def make_case(r):
    sheets = []
    # Potions
    header = ["cost"] + COLS
    if r.random() < 0.2: header.remove(r.choice(header))
    for _ in range(r.randint(0, 2)): header.append(r.choice(["note", "total", "", "101", "cost", "302"]))
    r.shuffle(header)
    nrows = r.choice([9, 9, 9, 7, 10, 11, 0])
    rows = []
    for _ in range(nrows):
        row = [value_text(r) for _ in header]
        if r.random() < 0.2: row = row[:r.randint(0, len(row))]
        rows.append(row)
    declared = 1 + nrows + r.choice([0, 0, 1])
    potion_name = "Potions" if r.random() < 0.9 else "Potion list"
    sheets.append((potion_name, sheet_xml(potion_name, header, rows, declared)))
    # Buds
    bheader = list(COLS)
    if r.random() < 0.2: bheader.remove(r.choice(bheader))
    if r.random() < 0.3: bheader.append(r.choice(["202", "note"]))
    r.shuffle(bheader)
    brows = [[value_text(r) for _ in bheader]] if r.random() < 0.9 else []
    bud_name = "Buds" if r.random() < 0.9 else "Bud prices"
    sheets.append((bud_name, sheet_xml(bud_name, bheader, brows, 1 + len(brows))))
    if r.random() < 0.3:
        sheets.append(("Notes", sheet_xml("Notes", ["a"], [["b"]], 2)))
    r.shuffle(sheets)
    doc = ('<?xml version="1.0"?>\n<Workbook xmlns="%s" xmlns:ss="%s">' % (SS, SS)
           + "".join(x for _, x in sheets) + "</Workbook>")
    return doc

def read_sheets(doc):
    root = ET.fromstring(doc)
    q = "{%s}" % SS
    sheets = {}
    for ws in root.findall(q + "Worksheet"):
        name = ws.get(q + "Name")
        if name in sheets: continue
        table = ws.find(q + "Table")
        nrows = int(table.get(q + "ExpandedRowCount"))
        ncols = int(table.get(q + "ExpandedColumnCount"))
        grid = [[] for _ in range(nrows)]
        r_at = 0
        for row in table.findall(q + "Row"):
            if row.get(q + "Index"): r_at = int(row.get(q + "Index")) - 1
            cells = [""] * ncols
            c_at = 0
            for cell in row.findall(q + "Cell"):
                if cell.get(q + "Index"): c_at = int(cell.get(q + "Index")) - 1
                data = cell.find(q + "Data")
                cells[c_at] = data.text or "" if data is not None else ""
                c_at += 1
            grid[r_at] = cells
            r_at += 1
        sheets[name] = grid
    return sheets

def get_sheet(sheets, name):
    if name in sheets: return sheets[name]
    return sheets[sorted(sheets)[0]] if sheets else []

def cell(grid, row, col):
    if row >= len(grid) or col >= len(grid[row]): return ""
    return grid[row][col]

def columns(grid):
    out = {}
    if grid:
        for i, text in enumerate(grid[0]):
            out.setdefault(text, i)
    return out

def value(grid, cols, row, name):
    return to_int(cell(grid, row, cols[name])) if name in cols else 0

# A price: a plain decimal number, whole, from 0 to a million; else 0.
PRICE = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
def price(grid, cols, row, name):
    text = cell(grid, row, cols[name]) if name in cols else "0"
    if not PRICE.match(text): return 0
    v = float(text)
    return int(v) if math.isfinite(v) and v == int(v) and 0 <= v <= 1000000 else 0

def model(doc):
    sheets = read_sheets(doc)
    lines = []
    grid = get_sheet(sheets, "Potions")
    cols = columns(grid)
    for n in range(1, 10):
        cost, recipe = 0, []
        if n < len(grid):
            cost = price(grid, cols, n, "cost")
            for b in range(9):
                amount = value(grid, cols, n, COLS[b])
                if amount <= 0: continue
                if b >= 6 and len(recipe) >= 7: continue
                recipe.append("%s=%d" % (BUDS[b], amount))
        lines.append(" ".join(["P%d" % n, str(cost)] + sorted(recipe)))
    grid = get_sheet(sheets, "Buds")
    cols = columns(grid)
    prices = [price(grid, cols, 1, c) if len(grid) >= 2 else 0 for c in COLS]
    lines.append("B " + " ".join(str(p) for p in prices))
    return lines

seed = int(open(sys.argv[1]).read())
r = random.Random(seed)
for _ in range(60):
    doc = make_case(r)
    data = doc.encode("utf-8")
    sys.stdout.write("XML %d\n" % len(data))
    sys.stdout.write(doc + "\n")
    sys.stdout.write("\n".join(model(doc)) + "\nEND\n")
)PY";

std::string Describe(const std::array<lab::cPotionRow, lab::kPotionCount>& potions,
                     const std::array<int, lab::kBudKinds>& prices) {
  std::ostringstream out;
  for (int n = 0; n < lab::kPotionCount; ++n) {
    out << "P" << n + 1 << " " << potions[n].cost;
    for (const auto& [bud, amount] : potions[n].recipe) out << " " << bud.CStr() << "=" << amount;
    out << "\n";
  }
  out << "B";
  for (int price : prices) out << " " << price;
  out << "\n";
  return out.str();
}

cWorkbook WorkbookOf(const std::string& text) {
  TXmlNode document;
  document.ParseString(text.c_str());
  cWorkbook workbook;
  workbook.LoadDocument(document);
  return workbook;
}

TEST(LabWorkbook, SeededWorkbooksReadAsThePythonModelReadsThem) {
  thornmere_test::LogCapture log;
  for (int seed : {3, 41, 2027}) {
    SCOPED_TRACE(seed);
    const auto out = thornmere_test::RunPython(kWorkbookOracle, std::to_string(seed));
    if (!out) GTEST_SKIP() << "no /usr/bin/python3";
    std::istringstream in(*out);
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
      ASSERT_EQ(line.rfind("XML ", 0), 0u) << line;
      std::string document(std::stoul(line.substr(4)), '\0');
      in.read(document.data(), static_cast<std::streamsize>(document.size()));
      std::getline(in, line);
      std::string expected;
      while (std::getline(in, line) && line != "END") expected += line + "\n";
      const cWorkbook workbook = WorkbookOf(document);
      SCOPED_TRACE(document);
      EXPECT_TRUE(thornmere_test::SameLines(
          expected, Describe(lab::ReadPotions(workbook), lab::ReadBudPrices(workbook))));
      ++cases;
    }
    EXPECT_EQ(cases, 60);
  }
}

// One potion row over the standard header; the Buds sheet is fixed.
std::string OneRow(const std::string& header, const std::string& row) {
  const std::string rows = header + row;
  int count = 0;
  for (std::size_t at = rows.find("<Row>"); at != std::string::npos; at = rows.find("<Row>", at + 1)) ++count;
  return "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Potions\"><Table "
         "ss:ExpandedColumnCount=\"12\" "
         "ss:ExpandedRowCount=\"" +
         std::to_string(count) + "\">" + rows +
         "</Table></Worksheet><Worksheet ss:Name=\"Buds\"><Table ss:ExpandedColumnCount=\"1\" "
         "ss:ExpandedRowCount=\"2\"><Row><Cell><Data>101</Data></Cell></Row>"
         "<Row><Cell><Data>4</Data></Cell></Row></Table></Worksheet></Workbook>";
}

std::string RowOf(std::initializer_list<const char*> cells) {
  std::string out = "<Row>";
  for (const char* cell : cells) out += std::string("<Cell><Data>") + cell + "</Data></Cell>";
  return out + "</Row>";
}

TEST(LabWorkbook, DocumentedRowsAndMendedFaults) {
  const std::string header = RowOf({"cost", "101", "102", "103", "201", "202", "203", "301", "302", "303"});
  struct Case {
    const char* what;
    std::string header;
    std::string row;
    const char* potion;     // as Describe writes slot 1
    const char* logged;     // a line the loader must log, or null
    std::size_t times = 1;  // how often that line is logged
  };
  const Case cases[] = {
      {"cost and two buds", header, RowOf({"120", "2", "", "", "", "", "", "1", "", ""}),
       "P1 120 camomile_bud_1=2 rose_bud_1=1", nullptr},
      {"rose cap at seven", header, RowOf({"9", "1", "1", "1", "1", "1", "1", "1", "1", "1"}),
       "P1 9 camomile_bud_1=1 camomile_bud_2=1 camomile_bud_3=1 cornflower_bud_1=1 cornflower_bud_2=1 "
       "cornflower_bud_3=1 rose_bud_1=1",
       "already takes 7 buds", 2},
      {"rose taken after two", header, RowOf({"5", "", "", "1", "1", "", "", "", "4", ""}),
       "P1 5 camomile_bud_3=1 cornflower_bud_1=1 rose_bud_2=4", nullptr},
      {"columns in another order, extra ones",
       RowOf({"note", "303", "cost", "101", "x", "102", "103", "201", "202", "203", "301", "302"}),
       RowOf({"hi", "2", "70", "1", "zz", "", "", "", "", "", "", ""}), "P1 70 camomile_bud_1=1 rose_bud_3=2",
       nullptr},
      {"first of two equal headers", RowOf({"cost", "101", "101", "cost"}), RowOf({"8", "3", "6", "99"}),
       "P1 8 camomile_bud_1=3", nullptr},
      {"amounts: blank, digits, letters", header, RowOf({"12", " 3z", "", "", "", "", "", "", "", ""}),
       "P1 12 camomile_bud_1=3", nullptr},
      {"negative amount left out", header, RowOf({"40", "-2", "1", "", "", "", "", "", "", ""}),
       "P1 40 camomile_bud_2=1", "takes -2 of \"camomile_bud_1\""},
      {"negative cost reads 0", header, RowOf({"-40", "1"}), "P1 0 camomile_bud_1=1",
       "row 1 column \"cost\" = \"-40\" is not a whole number from 0 to 1000000; 0 is used"},
      {"no bud named", header, RowOf({"40"}), "P1 40", "potion 1 names no bud"},
      {"an empty place: no bud, no price", header, RowOf({"0"}), "P1 0", nullptr},
      // A price is a whole number of coins up to a million, or it reads 0.
      {"cost in words", header, RowOf({"cheap", "1"}), "P1 0 camomile_bud_1=1",
       "column \"cost\" = \"cheap\" is not a whole number from 0 to 1000000; 0 is used"},
      {"cost with letters after", header, RowOf({" 12ab", "1"}), "P1 0 camomile_bud_1=1",
       "= \"12ab\" is not"},
      {"cost of a fraction", header, RowOf({"2.5", "1"}), "P1 0 camomile_bud_1=1", "= \"2.5\" is not"},
      {"cost of 1e40", header, RowOf({"1e40", "1"}), "P1 0 camomile_bud_1=1", "= \"1e40\" is not"},
      {"cost past an int", header, RowOf({"99999999999", "1"}), "P1 0 camomile_bud_1=1",
       "= \"99999999999\" is not"},
      {"cost not a number", header, RowOf({"nan", "1"}), "P1 0 camomile_bud_1=1", "= \"nan\" is not"},
      {"cost not given", header, RowOf({"", "1"}), "P1 0 camomile_bud_1=1",
       "row 1 column \"cost\" is not given; 0 is used"},
      {"cost in an exponent", header, RowOf({"1e3", "1"}), "P1 1000 camomile_bud_1=1", nullptr},
      {"no cost column", RowOf({"101"}), RowOf({"2"}), "P1 0 camomile_bud_1=2", "no column \"cost\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    thornmere_test::LogCapture log;
    ForgetToldFigures();
    const cWorkbook workbook = WorkbookOf(OneRow(c.header, c.row));
    const std::string text = Describe(lab::ReadPotions(workbook), lab::ReadBudPrices(workbook));
    EXPECT_EQ(text.substr(0, text.find('\n')), c.potion);
    // Rows 2 to 9 are missing: free and empty, said once each.
    EXPECT_NE(text.find("P9 0\n"), std::string::npos) << text;
    EXPECT_TRUE(log.Contains("has no row for potion 9")) << log.LogText();
    if (c.logged) {
      const std::string said = log.LogText();
      std::size_t lines = 0;
      for (std::size_t at = said.find(c.logged); at != std::string::npos; at = said.find(c.logged, at + 1))
        ++lines;
      EXPECT_EQ(lines, c.times) << said;
    } else {
      EXPECT_FALSE(log.Contains("names no bud")) << log.LogText();
    }
  }
}

TEST(LabWorkbook, TenthRowIsNotReadAndMissingWorkbookGivesNothing) {
  thornmere_test::LogCapture log;
  std::string rows;
  for (int n = 1; n <= 10; ++n) rows += RowOf({std::to_string(n * 10).c_str(), "1"});
  const cWorkbook workbook = WorkbookOf(OneRow(RowOf({"cost", "101"}), rows));
  const auto potions = lab::ReadPotions(workbook);
  EXPECT_EQ(potions[8].cost, 90);
  EXPECT_TRUE(log.Contains("has 10 potion rows; only the first 9 are read")) << log.LogText();

  // No workbook at all: prices 0, nothing brewable.
  const cWorkbook empty;
  const std::string text = Describe(lab::ReadPotions(empty), lab::ReadBudPrices(empty));
  EXPECT_EQ(text, "P1 0\nP2 0\nP3 0\nP4 0\nP5 0\nP6 0\nP7 0\nP8 0\nP9 0\nB 0 0 0 0 0 0 0 0 0\n");
}

// Every shipped workbook's potions: a recipe of one to seven buds and a
// price above 0, or (a potion the garden cannot brew) no bud at all and no
// price, which leaves its place in the laboratory empty. The first potion of
// every garden is brewed.
TEST(LabWorkbook, ShippedWorkbooksHoldRecipesOfOneToSevenBudsWithTheirPrices) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    thornmere_test::LogCapture log;
    const std::string path =
        thornmere_test::SourceDir() + "/assets/config/world" + std::to_string(garden) + "/slots.xml";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const cWorkbook workbook = WorkbookOf(text);
    EXPECT_TRUE(workbook.HasSheet(TString("Potions")));
    EXPECT_TRUE(workbook.HasSheet(TString("Buds")));
    const auto potions = lab::ReadPotions(workbook);
    EXPECT_FALSE(potions[0].recipe.empty());
    for (int n = 0; n < lab::kPotionCount; ++n) {
      if (potions[n].recipe.empty()) {
        EXPECT_EQ(potions[n].cost, 0) << "potion " << n + 1 << " has a price and no recipe";
        continue;
      }
      EXPECT_LE(potions[n].recipe.size(), 7u) << "potion " << n + 1;
      EXPECT_GT(potions[n].cost, 0) << "potion " << n + 1;
    }
    for (int price : lab::ReadBudPrices(workbook)) EXPECT_GT(price, 0);
    // Every recipe fits the slot's seven places as written: the reader
    // leaves nothing out (and says nothing).
    const std::string said = log.LogText();
    EXPECT_EQ(said.find("laboratory:"), std::string::npos) << said;
  }
}

// What a garden's shop sells: the flower kinds of the "plants" table of its
// screen file (dialogs/garden/world<g>.lua), as Debian's lua5.1 reads the
// file with the screen's maker standing in: one kind a line.
std::set<int> ShopKinds(int garden) {
  const std::string file =
      thornmere_test::SourceDir() + "/assets/dialogs/garden/world" + std::to_string(garden) + ".lua";
  const std::string command =
      "/usr/bin/lua5.1 -e 'function ReadFile() end function MakeGardenScreen(t) "
      "for k in pairs(t.plants) do print(k) end end' '" +
      file + "'";
  std::set<int> kinds;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return kinds;
  char line[64];
  while (std::fgets(line, sizeof line, out)) kinds.insert(std::atoi(line));
  pclose(out);
  return kinds;
}

std::string ShopFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A garden's shop sells every flower its recipes and its quests ask for,
// and each flower it sells has its planting configuration: a recipe whose
// flower cannot be bought is never brewed (the fourth garden sold no
// cornflower while seven of its nine recipes asked for it).
TEST(LabWorkbook, EveryGardensShopSellsTheFlowersOfItsRecipesAndQuests) {
  if (!std::filesystem::exists("/usr/bin/lua5.1")) GTEST_SKIP() << "lua5.1 is not installed";
  const std::map<std::string, int> kindOf = {{"camomile", 1}, {"cornflower", 2}, {"rose", 3}};
  const std::regex bud("(camomile|cornflower|rose)_bud_[1-3]");
  const std::string assets = thornmere_test::SourceDir() + "/assets";
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    const std::set<int> sold = ShopKinds(garden);
    ASSERT_FALSE(sold.empty()) << "the shop's table was not read";
    for (int kind : sold) {
      const std::string config =
          assets + "/config/world" + std::to_string(garden) + "/plant_" + std::to_string(kind);
      EXPECT_TRUE(std::filesystem::exists(config + ".lua")) << config;
      EXPECT_TRUE(std::filesystem::exists(config + ".ini")) << config;
    }
    // What the recipes and the quests ask for, and who asks.
    std::map<int, std::string> asked;
    const std::string world = assets + "/config/world" + std::to_string(garden);
    const auto potions = lab::ReadPotions(WorkbookOf(ShopFileText(world + "/slots.xml")));
    for (int n = 0; n < lab::kPotionCount; ++n)
      for (const auto& [name, count] : potions[n].recipe) {
        std::smatch m;
        const std::string budName = name.CStr();
        ASSERT_TRUE(std::regex_match(budName, m, bud)) << budName;
        asked.emplace(kindOf.at(m[1]), "recipe " + std::to_string(n + 1));
      }
    const std::string quests = ShopFileText(world + "/quest.xml");
    const std::regex requested("requested_item name=\"((camomile|cornflower|rose)_bud_[1-3])\"");
    for (std::sregex_iterator m(quests.begin(), quests.end(), requested), end; m != end; ++m)
      asked.emplace(kindOf.at((*m)[2]), "a quest asking for " + (*m)[1].str());
    ASSERT_FALSE(asked.empty());
    for (const auto& [kind, who] : asked)
      EXPECT_TRUE(sold.count(kind)) << "the shop sells no flower of kind " << kind << ", which " << who
                                    << " asks for";
  }
}

}  // namespace
