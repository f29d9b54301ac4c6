/*
 * Tests for an XML tree class: lenient parsing, lookup and editing, writing, loading plain and
 * compressed files, and a nesting limit. Most tests build a tree by parsing or by hand, flatten it
 * with Dump and compare the result with a literal string. The written form is also checked against
 * outside tools, where xmllint and a Python script judge the same file. The fixture tests put
 * files in the user directory and load them through "user:" paths. Iteration state lives inside
 * each node, so a walk has to reset a node's iterators before reading it.
 */
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/files/xml.h"
#include "files_fixture.h"
#include "tests/support/source_dir.h"

using namespace files_test;

namespace {

// A compact picture of a tree: name[attributes]{value}(children).
// Unquoted attribute values are marked with a leading '~'.
std::string Dump(TXmlNode& node) {
  std::string out = node.GetName().CStr();
  std::string attributes;
  node.ResetAttributeIterator();
  TString name, value;
  while (node.NextAttribute(name, value)) {
    bool quoted = false;
    // NextAttribute doesn't report quoting, so it is looked up by name. With repeated names the
    // lookup finds the first one, and its flag is then shown for the later ones too.
    node.GetAttribute(name.CStr(), &quoted);
    attributes +=
        std::string(attributes.empty() ? "" : " ") + name.CStr() + "=" + (quoted ? "" : "~") + value.CStr();
  }
  if (!attributes.empty()) out += "[" + attributes + "]";
  // The value is printed once, ahead of the children, so the output doesn't show where text stood
  // relative to a child element.
  if (!node.GetValue().IsEmpty()) out += std::string("{") + node.GetValue().CStr() + "}";
  std::string children;
  node.ResetChildIterator();
  TXmlNode* child;
  while (node.NextChild(name, child)) children += (children.empty() ? "" : " ") + Dump(*child);
  if (!children.empty()) out += "(" + children + ")";
  return out;
}

// The document node has no name, so a parsed root appears inside outer parentheses: <a>x</a> gives
// (a{x}).
std::string ParseDump(const std::string& text) {
  TXmlNode document;
  document.ParseString(text.c_str());
  return Dump(document);
}

// Pins behaviour that differs from standard XML. In <a><b>text</zzz>more</a>, the tag </zzz>
// closes b, so "more" belongs to a. In <a>x "" y</a> the empty quotes close a, so y lands on the
// document itself. A declaration is an ordinary child and so sits beside the root rather than
// above it.
TEST(Xml, ParsesTheLenientDialect) {
  struct Case {
    const char* what;
    std::string text;
    std::string tree;
  } cases[] = {
      {"quoted and unquoted attributes", R"(<a x=1 y="two  words"/>)", "(a[x=~1 y=two  words])"},
      {"empty elements", "<r><a/><b /><c x=\"1\"/></r>", "(r(a b c[x=1]))"},
      {"white space collapses; text around a child joins", "<a>one   two\n three<b>x</b>four</a>",
       "(a{one two three four}(b{x}))"},
      {"any end tag closes the current element", "<a><b>text</zzz>more</a>", "(a{more}(b{text}))"},
      {"references are text, never tags", "<a>&lt;word&gt; &amp;</a>", "(a{<word> &})"},
      {"declaration and root", R"(<?xml version="1.0"?><root>x</root>)", "(?xml[version=1.0] root{x})"},
      {"a comment ends at its first '>'", "<a><!-- c > d --></a>", "(a{d -- >}(!--))"},
      {"an empty quoted string ends the content", R"(<a>x "" y</a>)", "{y}(a{x})"},
      {"double quotes are the only quote character", "<a t='1 2'/>", "(a[t=~'1])"},
      {"decimal references per byte", "<a>&#195;&#169;</a>", "(a{\xC3\xA9})"},
      {"a reference to byte 0 is dropped", "<a>x&#0;y</a>", "(a{xy})"},
      {"a reference that never closes stays text", "<a>a &#12 b; c</a>", "(a{a &#12 b; c})"},
      {"hexadecimal references decode", "<a>&#x41;&#X62;</a>", "(a{Ab})"},
      {"input ending inside a tag keeps the child", "<a><b x=", "(a(b))"},
      {"text outside any element goes to the document", "loose <a/>", "{loose}(a)"},
      {"utf-8 byte order mark is white space", "\xEF\xBB\xBF<a>x</a>", "(a{x})"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDump(c.text), c.tree) << c.what;
}

TEST(Xml, AccessRules) {
  TXmlNode document;
  document.ParseString("<Root><item>lower</item><Item a=\"1\" a=\"2\">upper</Item></Root>");
  TXmlNode* root = document.FindChild("Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(document.FindChild("root"), nullptr) << "names compare case-sensitively";
  EXPECT_STREQ(root->GetChildValue("Item").CStr(), "upper");
  EXPECT_STREQ(root->GetChildValue("item").CStr(), "lower");
  EXPECT_STREQ(root->GetChildValue("missing").CStr(), "");
  TXmlNode* item = root->FindChild("Item");
  EXPECT_STREQ(item->GetAttribute("a").CStr(), "1") << "the first of repeated names";
  // Setting an existing name changes the first match in place, while a new name goes to the end.
  // The second a therefore keeps its 2 and n comes last.
  item->SetAttribute("a", "3");
  item->SetAttributeInt("n", -7);
  EXPECT_EQ(Dump(*item), "Item[a=3 a=2 n=-7]{upper}");
}

TEST(Xml, WriterFollowsTheLayout) {
  TXmlNode root("root");
  // The false flag marks the value as unquoted, which the writer preserves as x=1, while
  // SetAttribute values are written in quotes.
  root.AddParsedAttribute("x", "1", false);
  root.SetAttribute("q", "a\"b");
  TXmlNode* child = root.AddChild("child");
  // The two UTF-8 bytes of the accented letter must come out as two separate decimal references,
  // 195 and 169, matching the parser's byte-by-byte decoding.
  child->SetValue("caf\xC3\xA9 & <tea>");
  root.AddChild("empty");
  EXPECT_STREQ(root.WriteToString().CStr(),
               "<root\n"
               "    x=1\n"
               "    q=\"a&quot;b\">\n"
               "    <child>\n"
               "    caf&#195;&#169; &amp; &lt;tea&gt;\n"
               "    </child>\n"
               "    <empty>\n"
               "    </empty>\n"
               "</root>\n");
}

TEST(Xml, WrittenTreesReadBackTheSame) {
  TXmlNode root("settings");
  root.SetAttribute("version", "2");
  root.SetAttribute("path", "C:\\games\\x & y");
  TXmlNode* player = root.AddChild("player");
  player->SetAttribute("name", "Zo\xC3\xAB \"the\" <gardener>");
  // Raw line breaks and tabs would collapse to single spaces on reading, so this value survives
  // only if the writer emits them as references.
  player->SetValue("line one\nline\ttwo");
  player->AddChild("empty");
  root.AddChild("delete")->SetValue("\x7F");

  TString text = root.WriteToString();
  TXmlNode again;
  again.ParseString(text.CStr());
  ASSERT_NE(again.FindChild("settings"), nullptr);
  // References inside a word decode without splitting it.
  EXPECT_EQ(Dump(*again.FindChild("settings")),
            "settings[version=2 path=C:\\games\\x & y](player[name=Zo\xC3\xAB \"the\" <gardener>]{line "
            "one\nline\ttwo}"
            "(empty) delete{\x7F})");

  // The in-process round trip has already been checked here, so a machine without the tools skips
  // only the outside comparison.
  if (std::system("command -v xmllint >/dev/null && test -x /usr/bin/python3") != 0)
    GTEST_SKIP() << "xmllint or /usr/bin/python3 is missing";
  // The process id keeps test runs going on at the same time from sharing a file.
  fs::path file = fs::temp_directory_path() / ("thornmere-xml-" + std::to_string(getpid()) + ".xml");
  WriteText(file, text.CStr());
  EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << text.CStr();

  std::string command = "/usr/bin/python3 " + thornmere_test::SourceDir() +
                        "/tests/data/files/xml_oracle.py dump '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string oracle;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) oracle += line;
  // The exit status is available only once the pipe is closed, and a failing script must not pass
  // for one with short output.
  EXPECT_EQ(pclose(pipe), 0);
  fs::remove(file);

  // Hex keeps spaces, line breaks and non-ASCII bytes from disturbing the line format. The
  // unsigned char matters: a negative char would be widened and print more than two digits.
  auto hex = [](const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
      std::snprintf(b, sizeof b, "%02x", c);
      out += b;
    }
    return out;
  };
  // The writer surrounds values with line breaks and indentation, so values are compared with
  // white space runs reduced to one space. The space added to the input flushes the last word.
  auto collapse = [](const std::string& s) {
    std::string out, word;
    for (char c : s + " ") {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
        word.clear();
      } else {
        word += c;
      }
    }
    return out;
  };
  std::string mine;
  // Builds one line per node: depth, name, attributes, value. The child named empty gives "2
  // 656d707479 [] ", ending in a space because its value is empty. A std::function is used because
  // the lambda calls itself.
  std::function<void(TXmlNode&, int)> walk = [&](TXmlNode& node, int depth) {
    std::string attributes;
    node.ResetAttributeIterator();
    TString name, value;
    while (node.NextAttribute(name, value))
      attributes += (attributes.empty() ? "" : ",") + hex(name.CStr()) + "=" + hex(value.CStr());
    mine += std::to_string(depth) + " " + hex(node.GetName().CStr()) + " [" + attributes + "] " +
            hex(collapse(node.GetValue().CStr())) + "\n";
    node.ResetChildIterator();
    TXmlNode* child;
    while (node.NextChild(name, child)) walk(*child, depth + 1);
  };
  walk(root, 0);
  EXPECT_EQ(oracle, mine);
}

class XmlFiles : public FilesFixture {
 protected:
  // Writes the text to a scratch file and feeds it to the script, which creates the compressed
  // file in the user directory. A storedLength of zero or more is passed on as the length to put
  // in the header; -1 leaves that argument out. It returns void because ASSERT_EQ requires it.
  void MakeZxml(const char* name, const std::string& text, int storedLength = -1) {
    fs::path plain = mRoot / "plain.txt";
    WriteText(plain, text);
    std::string command = "/usr/bin/python3 " + thornmere_test::SourceDir() +
                          "/tests/data/files/xml_oracle.py zxml '" + (User() / name).string() + "'" +
                          (storedLength >= 0 ? " " + std::to_string(storedLength) : std::string()) + " < '" +
                          plain.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(XmlFiles, CompressedDocumentsLoad) {
  MakeZxml("doc.zxml", "<doc><a>1</a><b>two words</b></doc>");
  TXmlNode document;
  document.ParseFile("user:doc.zxml");
  EXPECT_EQ(Dump(document), "(doc(a{1} b{two words}))");

  // Ten bytes cover "<doc>" and "01234", so the closing tag is never seen and the element is kept
  // as it stands.
  MakeZxml("short.zxml", "<doc>0123456789ABCDEF</doc>", 10);
  TXmlNode shortened;
  shortened.ParseFile("user:short.zxml");
  EXPECT_EQ(Dump(shortened), "(doc{01234})") << "only the 10 bytes the header claims are parsed";
}

TEST_F(XmlFiles, DamagedCompressedDocumentsFailCleanly) {
  MakeZxml("good.zxml", "<doc>text</doc>");
  std::string good = ReadText(User() / "good.zxml");
  auto withLength = [&](std::int32_t length) {
    std::string copy = good;
    // The text length is a 32-bit field at offset 8, the last four bytes of the 12-byte header.
    std::memcpy(copy.data() + 8, &length, 4);
    return copy;
  };
  std::string flipped = good;
  // Offset 14 lies past the header, so this damages the compressed stream and leaves the length
  // intact.
  flipped[14] = static_cast<char>(flipped[14] ^ 0x55);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge text length", withLength(0x7FFFFFFF)},
      {"negative text length", withLength(-5)},
      {"damaged stream", flipped},
      {"stream cut short", good.substr(0, good.size() - 6)},
      {"header only", good.substr(0, 12)},
      {"shorter than the header", good.substr(0, 7)},
  };
  for (const Case& c : cases) {
    WriteText(User() / "bad.zxml", c.bytes);
    // The same path holds different bytes in each case, so the index is cleared between writing
    // and parsing.
    ClearFileIndex();
    TXmlNode document;
    document.ParseFile("user:bad.zxml");
    // An empty dump means that no name, value or child was left behind, not even a partial tree.
    EXPECT_EQ(Dump(document), "") << c.what;
  }
  // Checked once after the loop, so it proves that at least one case was logged, not each of them.
  EXPECT_NE(LogText().find("compressed XML"), std::string::npos);
}

TEST_F(XmlFiles, PlainFilesParseAndMissingFilesAreEmpty) {
  WriteText(User() / "plain.xml", "<settings><gamename>x</gamename></settings>");
  TXmlNode document;
  document.ParseFile("user:plain.xml");
  EXPECT_EQ(Dump(document), "(settings(gamename{x}))");
  TXmlNode missing;
  missing.ParseFile("user:nothing.xml");
  EXPECT_EQ(Dump(missing), "");
}

// None of the 100000 tags is closed, so each would nest one level deeper without a limit. Depth is
// counted with a loop rather than Dump, which recurses per level. The bounds accept either
// kMaxXmlDepth or one more.
TEST(Xml, DeepNestingStopsAtTheLimit) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<a>";
  TXmlNode document;
  document.ParseString(text.c_str());
  int depth = 0;
  for (TXmlNode* node = document.FindChild("a"); node; node = node->FindChild("a")) ++depth;
  EXPECT_LE(depth, kMaxXmlDepth + 1);
  EXPECT_GE(depth, kMaxXmlDepth);
}

}  // namespace
