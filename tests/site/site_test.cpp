// The HTML site: game text can never become markup, and each page's text is its listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "site/html_text.hpp"
#include "site/site.hpp"
#include "support/game_dir.hpp"
#include "testkit/builder.hpp"
#include "testkit/html_page.hpp"
#include "testkit/split_builder.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

using testkit::ListingBytesOf;

// Every tag is one of the site's own, with attributes the site writes.
void ExpectOnlyOwnMarkup(const std::string& name, const std::string& page) {
  static const std::regex tag(R"(<(/?[a-z0-9!]+|!DOCTYPE html)((?: [a-z-]+(?:=(?:"[^"<>&]*"|[A-Za-z0-9_.#/=-]+))?)*)>)");
  static const std::regex attribute(R"( ([a-z-]+))");
  static const std::set<std::string> allowed = {"id", "href", "lang", "charset", "name", "content", "rel", "src",
                                                "defer", "class", "type", "placeholder", "autocomplete", "aria-label",
                                                // the map's drawing
                                                "viewbox", "width", "height", "role", "d", "points", "x", "y",
                                                "rx", "text-anchor", "data-root"};
  size_t scripts = 0;
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const size_t end = page.find('>', at);
    ASSERT_NE(end, std::string::npos) << name;
    const std::string text = page.substr(at, end - at + 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, tag)) << name << ": " << text;
    const std::string attributes = m[2];
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute), e; a != e; ++a)
      EXPECT_TRUE(allowed.count((*a)[1])) << name << ": " << text;
    if (m[1] == "script") ++scripts;
  }
  EXPECT_EQ(scripts, 2u) << name;  // the site's own two
}

TEST(SiteText, EveryByteIsEscapedAndComesBack) {
  const struct {
    std::string bytes, html, script;
  } cases[] = {
      {"</pre><script>x</script>", "&lt;/pre&gt;&lt;script&gt;x&lt;/script&gt;",
       "\\u003c/pre\\u003e\\u003cscript\\u003ex\\u003c/script\\u003e"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d", "a\\u0022b\\u0027c\\u0026d"},
      {std::string("\0\r\t", 3), "&#x2400;&#13;\t", "\\u2400\\u000d\\u0009"},
      {"\x80\xe9\xff", "\xc2\x80\xc3\xa9\xc3\xbf", "\\u0080\\u00e9\\u00ff"},
      {"\\", "\\", "\\u005c"},
  };
  for (const auto& c : cases) {
    std::string html, script;
    site::AppendHtml(html, c.bytes);
    site::AppendScriptString(script, c.bytes);
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(script, c.script);
    EXPECT_EQ(ListingBytesOf("<pre id=listing>\n" + html + "</pre>"), c.bytes);
  }
}

// Each of the 256 bytes, among plain ones at the start, the middle and the end of a run of
// sixteen (the escaping looks at sixteen at a time), is written as its own reference or as it is.
TEST(SiteText, EachByteAnywhereInARun) {
  const auto expected = [](unsigned char b) -> std::string {
    switch (b) {
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '&': return "&amp;";
      case '"': return "&quot;";
      case '\'': return "&#39;";
      case '\r': return "&#13;";
      case 0: return "&#x2400;";
      default:
        if (b < 0x80) return std::string(1, static_cast<char>(b));
        return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    }
  };
  for (unsigned b = 0; b < 256; ++b)
    for (const size_t at : {0u, 7u, 15u, 16u, 31u, 39u}) {
      std::string bytes(40, 'a');
      bytes[at] = static_cast<char>(b);
      std::string html;
      site::AppendHtml(html, bytes);
      EXPECT_EQ(html, std::string(at, 'a') + expected(static_cast<unsigned char>(b)) + std::string(39 - at, 'a'))
          << "byte " << b << " at " << at;
    }
}

// A game whose every name and text is hostile: selector, kernel, class, instance and said
// word names, and strings.
class HostileSite : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileSite, GameTextStaysText) {
  const std::string evil = GetParam();
  GameDir game, out;
  VocabSet vocab;
  vocab.words = {{"a" + evil, 0x025}};
  vocab.selectors = {"species", "superClass", "-info-", "name", "x" + evil, "y", "init" + evil, "newRoom"};
  vocab.kernels = {"Load" + evil, "UnLoad", "DrawPic"};
  vocab.classScripts = {1};
  vocab.WriteTo(game);

  ScriptBuilder hero;
  Asm init;
  init.Mark("init").Op("pushi", {4}).Op("callk", {0, 2}).Op("class", {0}).Op("lofsa", {testkit::Label{"init"}}).Op("ret");
  const auto initAt = static_cast<uint16_t>(hero.Offset() + 4);
  hero.Code(init);
  hero.Class({"Hero" + evil, 0, 0xFFFF, {1, 2}, {4, 5}, {{6, init.LabelOffset("init", initAt)}}});
  hero.End();
  game.Put("script.001", hero.File());

  ScriptBuilder room;
  const uint16_t strings = room.Strings({"say " + evil, evil});
  const uint16_t said = room.Said({testkit::SaidGroup(0x025)});
  Asm doit;
  doit.Mark("doit").Op("lofsa", {testkit::Absolute{strings}}).Op("lofss", {testkit::Absolute{said}})
      .Op("lag", {1}).Op("callb", {0, 0}).Op("pushi", {7}).Op("push1").Op("push1").Op("lag", {1}).Op("send", {6})
      .Op("ret");
  const auto doitAt = static_cast<uint16_t>(room.Offset() + 4);
  room.Code(doit);
  const uint16_t ego = room.Object({"ego" + evil, 0, 0, {1, 7}, {}, {{7, doit.LabelOffset("doit", doitAt)}}});
  room.Public({static_cast<uint16_t>(ego + 12)});  // the object's record, past its block and fixed words
  room.Locals({0, 5, 0});
  room.End();
  game.Put("script.000", room.File());

  TRunState run;
  run.Jobs = 1;
  run.WritesSource = true;  // the source pages too, linked
  site::TSiteBuilder builder;
  builder.Attach(run);
  builder.SetSourcePages(true);
  builder.SetGenerationLine("detected " + evil);
  ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
  ASSERT_TRUE(builder.Write(run));
  builder.Detach(run);

  const auto listings = out.Files();
  auto pages = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()));
  const auto sources = FolderFiles(out.PathOf("src"));
  ASSERT_FALSE(sources.empty());
  for (const auto& [name, text] : FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()) + "/src"))
    pages["src/" + name] = text;
  ASSERT_TRUE(pages.count("index.html"));
  for (const auto& [name, page] : pages) {
    if (name.ends_with(".css")) continue;
    if (name.ends_with(".js")) {
      // Game text reaches the script only as escaped string contents.
      for (const char c : page) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << name;
      EXPECT_EQ(page.find("</"), std::string::npos) << name;
      continue;
    }
    ExpectOnlyOwnMarkup(name, page);
  }
  for (const auto& [name, listing] : listings) {
    const std::string page = name.ends_with(".sca") ? name.substr(0, 3) + ".html" : name.substr(0, 8) + ".html";
    ASSERT_TRUE(pages.count(page)) << page;
    EXPECT_EQ(ListingBytesOf(pages.at(page)), listing) << page;
  }
  for (const auto& [name, source] : sources) {
    const std::string page = "src/" + name.substr(0, 3) + ".html";
    ASSERT_TRUE(pages.count(page)) << page;
    EXPECT_EQ(ListingBytesOf(pages.at(page)), source) << page;
  }
  // The hostile names are there, as text; the map's room too.
  EXPECT_NE(pages.at("001.html").find("Hero"), std::string::npos);
  EXPECT_NE(pages.at("map.html").find("<a href=001.html>001</a>"), std::string::npos);
  EXPECT_NE(pages.at("map.html").find("000 ego"), std::string::npos);
  EXPECT_NE(pages.at("src/001.html").find("Hero"), std::string::npos);
  // The source is linked from the printer's marks, hostile names and all: a kernel call, and the
  // method to its place in the listing and back.
  EXPECT_NE(pages.at("src/001.html").find("<a href=../kern.html#k0>"), std::string::npos);
  EXPECT_NE(pages.at("src/001.html").find(" href=../001.html#method_"), std::string::npos);
  EXPECT_NE(pages.at("001.html").find(" href=src/001.html#method_"), std::string::npos);
  EXPECT_NE(pages.at("sel.html").find("init"), std::string::npos);
}

// A later parser game's word list (vocab900.txt) is a page of the site like the other
// vocabulary listings, linked from the front page, and the said specs name its words.
TEST(Site, LaterParserGameListsItsWordListPage) {
  GameDir game, out;
  PutFiles(game, GenerationGame({.WordListInVocab900 = true}));
  TRunState run;
  run.Jobs = 1;
  run.DetectsGeneration = true;
  site::TSiteBuilder builder;
  builder.Attach(run);
  ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
  ASSERT_TRUE(builder.Write(run));
  builder.Detach(run);

  const auto pages = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()));
  ASSERT_TRUE(pages.count("vocab900.html"));
  EXPECT_EQ(ListingBytesOf(pages.at("vocab900.html")), out.Read("vocab900.txt"));
  EXPECT_NE(pages.at("index.html").find("<a href=vocab900.html>vocab900.txt</a>"), std::string::npos);
  EXPECT_NE(pages.at("002.html").find("&quot;look&quot;/&quot;tree&quot;"), std::string::npos);
}

// A listing that did not reach the disk whole (a full disk) gets no page and no link, and
// says why: the site shows only listings as they are.
TEST(Site, ALostListingGetsNoPage) {
  GameDir game, out;
  PutFiles(game, GenerationGame(SettingsOf(svSci0)));
  TRunState run;
  run.Jobs = 1;
  run.SetVersion(svSci0);
  FailWritesTo(run, out.PathOf("002.sca"));
  site::TSiteBuilder builder;
  builder.Attach(run);
  std::vector<std::string> messages;
  run.OnMessage = [&](const std::string& line) { messages.push_back(line); };
  run.RunDisassembly(game.Path(), out.Path());
  EXPECT_TRUE(builder.Write(run));
  builder.Detach(run);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "** Error: Unable to write file " + out.PathOf("002.sca") + "!",
                          "** Error: " + out.PathOf("002.sca") + " was not written whole; it gets no page!"}));
  EXPECT_EQ(run.ListingFailures(), 1u);
  const auto pages = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()));
  EXPECT_TRUE(pages.count("001.html"));
  EXPECT_FALSE(pages.count("002.html"));
  EXPECT_EQ(pages.at("index.html").find("002.html"), std::string::npos);
}

#if !defined(_WIN32)
// A page shows the bytes the run wrote, never the file read back: a listing swapped for a link
// to a private file once it is written (a script's or a vocabulary's) still has the page of
// what was written, and the private file shows nowhere.
TEST(Site, APageIsWhatWasWrittenNotWhatTheFileHoldsLater) {
  for (const std::string name : {"001.sca", "vocab997.txt"}) {
    GameDir game, out, elsewhere;
    PutFiles(game, GenerationGame(SettingsOf(svSci0)));
    elsewhere.Put("private", testkit::Bytes{'s', 'e', 'c', 'r', 'e', 't'});
    TRunState run;
    run.Jobs = 1;
    run.SetVersion(svSci0);
    site::TSiteBuilder builder;
    builder.Attach(run);
    std::vector<std::string> messages;
    run.OnMessage = [&](const std::string& line) { messages.push_back(line); };
    ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
    const std::string path = out.PathOf(name);
    const std::string written = out.Read(name);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(elsewhere.PathOf("private"), path);
    EXPECT_TRUE(builder.Write(run));
    builder.Detach(run);
    EXPECT_TRUE(messages.empty()) << name;
    const auto pages = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()));
    EXPECT_EQ(ListingBytesOf(pages.at(name.substr(0, name.find('.')) + ".html")), written) << name;
    for (const auto& [page, text] : pages) EXPECT_EQ(text.find("secret"), std::string::npos) << page;
  }
}

// The site's folder standing as a link (to a folder elsewhere) is refused, and nothing is
// written through it.
TEST(Site, ASiteFolderThatIsALinkIsRefused) {
  GameDir game, out, elsewhere;
  PutFiles(game, GenerationGame(SettingsOf(svSci0)));
  const std::string folder = site::TSiteBuilder::SiteFolder(out.Path());
  std::filesystem::create_directory_symlink(elsewhere.Path(), folder);
  TRunState run;
  run.Jobs = 1;
  run.SetVersion(svSci0);
  site::TSiteBuilder builder;
  builder.Attach(run);
  std::vector<std::string> messages;
  run.OnMessage = [&](const std::string& line) { messages.push_back(line); };
  ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
  EXPECT_FALSE(builder.Write(run));
  builder.Detach(run);
  EXPECT_EQ(messages, std::vector<std::string>{"** Error: Unable to make folder " + folder + "!"});
  EXPECT_TRUE(elsewhere.Files().empty());
  EXPECT_TRUE(std::filesystem::is_symlink(folder));
  EXPECT_EQ(run.ListingFailures(), 1u);
}
#endif

// The ways of the map are the newRoom: sends with a constant room number, pushed at once or
// loaded and pushed; a number computed at run time (a parameter) draws no way, in a room or in
// a procedure of script 0.
TEST(SiteMap, WaysAreNewRoomSendsOfConstants) {
  GameDir game, out;
  VocabSet vocab;
  vocab.selectors = {"species", "superClass", "-info-", "name", "x", "y", "newRoom"};
  vocab.WriteTo(game);
  constexpr uint16_t kNewRoom = 6;

  ScriptBuilder main;
  Asm proc;
  proc.Op("pushi", {kNewRoom}).Op("push1").Op("lsp", {1}).Op("self", {6})      // computed: none
      .Op("pushi", {kNewRoom}).Op("push1").Op("push2").Op("lag", {0}).Op("send", {6})  // 0 -> 2
      .Op("ret");
  main.Code(proc);
  main.End();
  game.Put("script.000", main.File());

  ScriptBuilder room;
  Asm init;
  init.Op("pushi", {kNewRoom}).Op("push1").W("pushi", {300}).Op("lag", {0}).Op("send", {6})  // 3 -> 300
      .Op("pushi", {kNewRoom}).Op("push1").Op("ldi", {2}).Op("push").Op("lag", {0}).Op("send", {6})  // 3 -> 2
      .Op("pushi", {kNewRoom}).Op("push1").Op("lsp", {1}).Op("lag", {0}).Op("send", {6})  // computed: none
      .Op("pushi", {kNewRoom}).Op("push1").W("pushi", {300}).Op("lag", {0}).Op("send", {6})  // again: once
      .Op("pushi", {5}).Op("push1").Op("pushi", {9}).Op("lag", {0}).Op("send", {6})  // another selector
      .Op("ret");
  room.Code(init);
  const uint16_t rm = room.Object({"rm<3>", 0, 0, {1, 7}, {}, {}});
  room.Public({static_cast<uint16_t>(rm + 12)});
  room.End();
  game.Put("script.003", room.File());

  ScriptBuilder other;
  other.Object({"notTheRoom", 0, 0, {1, 7}, {}, {}});
  other.End();
  game.Put("script.002", other.File());

  for (const unsigned jobs : {1u, 2u}) {
    TRunState run;
    run.Jobs = jobs;
    run.SetVersion(svSci0);
    site::TSiteBuilder builder;
    builder.Attach(run);
    ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
    ASSERT_TRUE(builder.Write(run));
    builder.Detach(run);
    EXPECT_FALSE(run.OnScriptWalked);

    const std::string map = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path())).at("map.html");
    const size_t table = map.find("<table id=ways>");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(map.substr(table, map.find("</table>", table) - table),
              "<table id=ways><thead><tr><th>From<th>To</thead><tbody>\n"
              "<tr><td><a href=000.html>000</a><td><a href=002.html>002</a>\n"
              "<tr><td><a href=003.html>003 rm&lt;3&gt;</a><td>300\n"
              "<tr><td><a href=003.html>003 rm&lt;3&gt;</a><td><a href=002.html>002</a>\n"
              "</tbody>")
        << jobs;
    EXPECT_NE(map.find("4 rooms, 3 ways"), std::string::npos);
  }
}

// Game text that holds line breaks, printed as it is by a lofsa's annotation and in a
// declaration, forges lines of the listing's own forms. They mark nothing: the site of the
// game is the site of the same game with each of those line breaks a space (the same ids,
// search entries and counts), and no page grows past its listing's size.
TEST(Site, LinesThatGameTextForgesMarkNothing) {
  std::string locals = "x\n)\n(local\n";
  for (int i = 0; i < 200; ++i) locals += "  local_" + std::string(i % 2 ? "0002" : "0000") + "[65535]\n";
  const std::string procedure = "y\n(procedure proc_0044\n(procedure proc_0046";
  const std::string name = "z\n(procedure proc_0048";
  const auto site = [&](bool forged) {
    const auto text = [&](std::string t) {
      if (!forged) std::replace(t.begin(), t.end(), '\n', ' ');
      return t;
    };
    GameDir game, out;
    VocabSet vocab;
    vocab.WriteTo(game);
    ScriptBuilder script;
    const std::string first = text(locals);
    const uint16_t strings = script.Strings({first, text(procedure)});
    Asm code;
    code.W("lofsa", {testkit::Absolute{strings}})
        .W("lofss", {testkit::Absolute{static_cast<uint16_t>(strings + first.size() + 1)}});
    for (int i = 0; i < 20; ++i) code.Op("push0");  // a procedure is looked for up to 16 bytes before the end
    code.Op("ret");
    script.Code(code);
    script.Object({text(name), 0, 0, {1, 7}, {}, {}});
    script.End();
    game.Put("script.000", script.File());
    TRunState run;
    run.Jobs = 1;
    run.SetVersion(svSci0);
    site::TSiteBuilder builder;
    builder.Attach(run);
    EXPECT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
    EXPECT_TRUE(builder.Write(run));
    builder.Detach(run);
    auto pages = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path()));
    pages["000.sca"] = out.Read("000.sca");
    return pages;
  };
  const auto forged = site(true);
  const auto plain = site(false);
  const std::regex id(R"( id=([A-Za-z0-9_]+))");
  const auto ids = [&](const std::string& page) {
    std::vector<std::string> all;
    for (std::sregex_iterator i(page.begin(), page.end(), id), e; i != e; ++i) all.push_back((*i)[1]);
    return all;
  };
  const std::string& listing = forged.at("000.sca");
  ASSERT_NE(listing.find("\n  local_0000[65535]\n"), std::string::npos);  // the forged lines are there
  ASSERT_NE(listing.find("\n(procedure proc_0044\n"), std::string::npos);
  EXPECT_LT(forged.at("000.html").size(), 2 * listing.size() + 8192);
  EXPECT_EQ(ids(forged.at("000.html")), ids(plain.at("000.html")));
  // The search has the same entries (the texts in them differ by their line breaks), none a
  // forged procedure's; the front page counts the same.
  const auto entries = [](const std::string& index) {
    std::vector<std::string> kinds;
    static const std::regex entry(R"re(","([a-z]+)","([0-9]+\.html[^"]*)"\],)re");
    for (std::sregex_iterator i(index.begin(), index.end(), entry), e; i != e; ++i)
      kinds.push_back((*i)[1].str() + " " + (*i)[2].str());
    return kinds;
  };
  EXPECT_EQ(entries(forged.at("search-index.js")), entries(plain.at("search-index.js")));
  EXPECT_EQ(forged.at("search-index.js").find("proc_0044 ("), std::string::npos);
  EXPECT_EQ(forged.at("index.html").substr(0, forged.at("index.html").find("<table>")),
            plain.at("index.html").substr(0, plain.at("index.html").find("<table>")));
}

// A split script's ways are read from its script resource's code, its room named by the
// object it exports first, from its heap.
TEST(SiteMap, ASplitScriptsWaysComeFromItsCode) {
  GameDir game, out;
  VocabSet vocab;
  vocab.selectors = {"species", "superClass", "-info-", "name", "x", "y", "newRoom"};
  vocab.WriteTo(game);
  testkit::SplitScriptBuilder room;
  room.Object({"rm<5>", false, 0, 0xFFFF, 0, 0, {}, {}, {}, {}});
  room.Export(testkit::ExportObject{"rm<5>"});
  room.Export(testkit::ExportCode{"go"});
  room.Code(Asm().Mark("go").Op("pushi", {6}).Op("push1").Op("pushi", {9}).Op("lag", {0}).Op("send", {6})
                .Op("pushi", {6}).Op("push1").Op("lsp", {1}).Op("lag", {0}).Op("send", {6})
                .Op("ret"));
  const testkit::SplitFiles files = room.Build();
  game.Put("script.005", files.script);
  game.Put("heap.005", files.heap);
  TRunState run;
  run.Jobs = 1;
  run.SetVersion(svSci11);
  site::TSiteBuilder builder;
  builder.Attach(run);
  ASSERT_EQ(run.RunDisassembly(game.Path(), out.Path()), roCompleted);
  ASSERT_TRUE(builder.Write(run));
  builder.Detach(run);
  const std::string map = FolderFiles(site::TSiteBuilder::SiteFolder(out.Path())).at("map.html");
  EXPECT_NE(map.find("<tr><td><a href=005.html>005 rm&lt;5&gt;</a><td>009\n"), std::string::npos) << map;
  EXPECT_NE(map.find("2 rooms, 1 ways"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileSite,
                         ::testing::Values("</pre><script>alert(1)</script>", "\"><a href=x onclick=y>",
                                           "' id='z", std::string("\x80\x9f\xe9\xff"), "&amp;&#13;\r",
                                           "\\\"</script>"));

}  // namespace
}  // namespace vl::test
