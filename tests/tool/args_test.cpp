// The command line: what sound lines set, and the one-line complaint for each kind of mistake.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "tools/fluxgrain/commands/commandLine.h"
#include "tools/fluxgrain/commands/commandTable.h"
#include "tools/fluxgrain/commands/helpLayout.h"
#include "tools/fluxgrain/commands/render.h"
#include "tools/fluxgrain/host/parameterLookup.h"
#include "tools/fluxgrain/media/numberedName.h"
#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"
#include "tests/tool/toolRunner.h"

namespace fluxgrain::tool {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

struct GoodLine {
  const char* fLine;
  std::function<bool(const Options&)> fHolds;
};

// Each case parses one line and checks only the fields its predicate names, so a case says nothing
// about the options it leaves out.
TEST(ParseArgs, SoundLinesSetTheOptions) {
  const GoodLine cases[] = {
      {"list", [](const Options& o) { return o.fCommand == Command::kList && o.fTarget.empty(); }},
      {"list some/dir", [](const Options& o) { return o.fTarget == "some/dir"; }},
      {"info pellum --plugins p", [](const Options& o) { return o.fTarget == "pellum" && o.fPluginDir == "p"; }},
      {"render pellum -o out.png",
       [](const Options& o) {
         // With only -o given, the defaults show: depth 32, and a frame count and width of 0,
         // meaning none was asked for. Input is the built-in source: no file and no raw frames.
         return o.fCommand == Command::kRender && o.fOutput == "out.png" && o.fDepth == 32 && o.fFrames == 0 &&
                o.fWidth == 0 && !o.fCopy && !o.fRawInput && o.fInput.empty();
       }},
      {"render x.so --output=- --raw 64x48 --depth 24 --frames 7 --copy -q",
       [](const Options& o) {
         // --raw 64x48 fills fRawWidth and fRawHeight, not fWidth, which stays 0. --output=- shows
         // that the NAME=VALUE form is read as well as the spaced one.
         return o.fOutput == "-" && o.fRawInput && o.fRawWidth == 64 && o.fRawHeight == 48 && o.fWidth == 0 &&
                o.fDepth == 24 && o.fFrames == 7 && o.fCopy && o.fQuiet;
       }},
      {"render x -i in.mp4 -o out.mkv --size 8192x1 --fps 29.97",
       [](const Options& o) { return o.fInput == "in.mp4" && o.fWidth == 8192 && o.fHeight == 1 && o.fFps == 29.97; }},
      {"render x -o o.png --set Blend=0.5 --set 3=1e-1 --sweep Dist=0:1",
       [](const Options& o) {
         // A --set keeps its key as typed ("3" stays a string, matched against parameters later)
         // and gives fFrom == fTo. A --sweep gives the two ends of FROM:TO. Changes keep
         // command-line order.
         return o.fChanges.size() == 3 && o.fChanges[0].fKey == "Blend" && o.fChanges[0].fFrom == 0.5f &&
                o.fChanges[0].fTo == 0.5f && o.fChanges[1].fKey == "3" && o.fChanges[1].fFrom == 0.1f &&
                o.fChanges[2].fFrom == 0.0f && o.fChanges[2].fTo == 1.0f;
       }},
      {"gallery out --size 160x120 --frames 30",
       [](const Options& o) {
         return o.fCommand == Command::kGallery && o.fTarget == "out" && o.fWidth == 160 && o.fFrames == 30;
       }},
      // --midi's port is optional: the next argument unless it is another option.
      {"play", [](const Options& o) { return !o.fMidi; }},
      {"play caldor --midi", [](const Options& o) { return o.fMidi == "" && o.fTarget == "caldor"; }},
      {"play --midi --frames 3", [](const Options& o) { return o.fMidi == "" && o.fFrames == 3; }},
      {"play --midi list", [](const Options& o) { return o.fMidi == "list" && o.fTarget.empty(); }},
      {"play --midi 2 caldor", [](const Options& o) { return o.fMidi == "2" && o.fTarget == "caldor"; }},
      {"play --midi=nano", [](const Options& o) { return o.fMidi == "nano"; }},
      {"--help", [](const Options& o) { return o.fHelp && o.fCommand == Command::kNone; }},
      {"render --help", [](const Options& o) { return o.fHelp && o.fCommand == Command::kRender; }},
      {"help gallery", [](const Options& o) { return o.fHelp && o.fCommand == Command::kGallery; }},
      {"--version", [](const Options& o) { return o.fVersion && o.fCommand == Command::kNone; }},
  };
  for (const GoodLine& c : cases) {
    // words() splits on blanks, so a case line cannot hold a name with blanks. The "Step Val" case
    // below passes its arguments as a vector for that reason.
    const ParsedArgs parsed = parseArgs(words(c.fLine));
    EXPECT_EQ(parsed.fError, "") << c.fLine;
    EXPECT_TRUE(c.fHolds(parsed.fOptions)) << c.fLine;
  }
  // A name with blanks, as a shell passes --set "Step Val=0.5".
  const ParsedArgs spaced = parseArgs({"render", "x", "-o", "o.png", "--set", "Step Val=0.5"});
  // ASSERT and not EXPECT: if parsing failed, fChanges may be empty and at(0) would throw.
  ASSERT_EQ(spaced.fError, "");
  EXPECT_EQ(spaced.fOptions.fChanges.at(0).fKey, "Step Val");
}

TEST(ParseArgs, MistakesAreNamedWithWhatWasExpected) {
  // Each pair is a command line and a fragment that must appear somewhere in the error, so a
  // fragment can be any part of the message. The empty line parses as no words at all.
  const std::pair<const char*, const char*> cases[] = {
      {"", "no command given"},
      {"paint x", "unknown command 'paint'"},
      {"--frames 3", "expected a command first"},
      {"render x -o o.png --bogus", "unknown option '--bogus' for render"},
      {"list --size 4x4", "unknown option '--size' for list"},
      {"render x -o o.png --frames", "--frames needs a value"},
      {"render x -o o.png --copy=yes", "--copy takes no value"},
      {"render x", "render needs an output"},
      {"render", "render needs a plug-in"},
      {"gallery", "gallery needs an output folder"},
      {"info a b", "unexpected argument 'b'"},
      {"render x -o o.png --raw 4x4 -i in.png", "choose one"},
      {"render x -o o.png --size 640", "bad size '640': expected WIDTHxHEIGHT"},
      {"render x -o o.png --size 0x10", "bad size"},
      {"render x -o o.png --size 8193x10", "each 1 to 8192"},
      {"render x -o o.png --size 10x-3", "bad size"},
      {"render x -o o.png --depth 16", "bad depth '16': expected 24 or 32"},
      {"render x -o o.png --frames 0", "bad frame count '0'"},
      {"render x -o o.png --frames 2.5", "bad frame count"},
      {"render x -o o.png --fps 0", "bad frame rate"},
      {"render x -o o.png --set Blend", "expected NAME=VALUE"},
      {"render x -o o.png --set =0.5", "expected NAME=VALUE"},
      {"render x -o o.png --set Blend=lots", "bad value in 'Blend=lots': expected a number"},
      {"render x -o o.png --set Blend=nan", "expected a number"},
      {"render x -o o.png --set Blend=0:1", "expected NAME=VALUE"},
      {"render x -o o.png --sweep Blend=0.5", "expected NAME=FROM:TO"},
      {"render x -o o.png --sweep Blend=0:x", "expected a number"},
  };
  for (const auto& [line, fragment] : cases) {
    const ParsedArgs parsed = parseArgs(words(line));
    // find looks for a substring, so a longer message still passes. An empty fError fails, because
    // no fragment here is empty.
    EXPECT_NE(parsed.fError.find(fragment), std::string::npos) << line << " -> " << parsed.fError;
  }
}

// The options a command takes are the option rows of its help; the help's prose names no other
// option, and each row spells its option as the parser reads it: a value where it takes one.
TEST(CommandTable, EachHelpNamesExactlyTheOptionsItsCommandTakes) {
  // Only long options are matched: two hyphens, then lowercase letters and hyphens. Short forms
  // such as -o are not collected, so the sets compare long names only.
  const std::regex optionWord("--[a-z][a-z-]*");
  for (const CommandDef& command : commandTable()) {
    const std::string help = usageText(command.fCommand);
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), optionWord); it != std::sregex_iterator(); ++it)
      named.insert(it->str());
    std::set<std::string> taken;
    for (const OptionDef* option : commandOptions(command)) taken.insert(std::string(option->fName));
    // Set comparison: an option named twice in the help counts once. An option that is taken but
    // never mentioned, or mentioned but not taken, fails here.
    EXPECT_EQ(named, taken) << command.fName;
    for (const HelpSection& section : command.fHelp().fSections)
      for (const HelpRow& row : section.fRows) {
        // Prose rows carry no option and are skipped. Only option rows are checked against the
        // option table.
        if (row.fOption.empty()) continue;
        const OptionDef* option = findOption(row.fOption);
        ASSERT_NE(option, nullptr) << command.fName << ": " << row.fOption << " is no option of the tool";
        // A row must show a term exactly when its option takes a value. A flag row with a term, or
        // a value-taking option without one, fails.
        EXPECT_EQ(option->fValue != OptionValue::kNone, !row.fTerm.empty()) << command.fName << ": " << row.fOption;
      }
  }
  // Every option of the tool belongs to a command.
  for (const OptionDef& option : optionTable()) {
    bool used = false;
    // used stays false only if no command in the table takes the option. Such an option would be
    // unreachable from any command line.
    for (const CommandDef& command : commandTable()) used = used || takesOption(command, option);
    EXPECT_TRUE(used) << option.fName;
  }
}

// The text a reader sees, its blanks and line breaks made one blank: in --help, and in the man
// page without troff's escapes and requests.
std::string collapsed(const std::string& text) {
  std::string out;
  // Joins the blank-separated words with single blanks. Leading, trailing and repeated blanks and
  // line breaks vanish, and text of blanks only gives "".
  for (const std::string& word : words(text)) out += (out.empty() ? "" : " ") + word;
  return out;
}
std::string manText(const std::string& page) {
  std::string text;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // Paragraph and break requests carry no reader text, so the whole line is dropped.
    if (line.starts_with(".TP") || line.starts_with(".PP") || line.starts_with(".br")) continue;
    for (const char* request : {".B ", ".I ", ".SS ", ".SH "})
      if (line.starts_with(request)) line = line.substr(std::string_view(request).size());
    // Any other request line left starting with '.' is treated as markup and dropped.
    if (line.starts_with(".")) continue;
    text += line + "\n";
  }
  for (const auto& [escape, plain] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}, {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}})
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) text.replace(at, escape.size(), plain);
  return collapsed(text);
}

// The man page the build installs is the command table's, as --help is: each command's part names
// exactly the options the command takes, and every sentence of every help is in both.
TEST(ManPage, SaysWhatHelpSays) {
  const std::string page = fluxgrain::test::readFile(FLUXGRAIN_MAN_PAGE);
  ASSERT_FALSE(page.empty()) << FLUXGRAIN_MAN_PAGE << " is missing";
  // The installed file must equal what manPage builds from the command table for this version,
  // byte for byte.
  EXPECT_EQ(page, manPage(FLUXGRAIN_VERSION)) << "the built man page is not the command table's";

  const std::string text = manText(page);
  // helps[0] is the general help (Command::kNone), then one entry per command in table order. The
  // loop below relies on that: index i is commandTable()[i - 1].
  std::vector<CommandHelp> helps = {commandHelp(Command::kNone)};
  for (const CommandDef& command : commandTable()) {
    helps.push_back(command.fHelp());
    EXPECT_NE(text.find("fluxgrain " + helps.back().fUsage), std::string::npos) << command.fName << "'s usage";

    // The options in the command's part of the page, from its heading to the next.
    std::string upper(command.fName);
    // Casting through unsigned char keeps std::toupper's argument in its defined range.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t from = page.find(".SH " + upper + "\n");
    ASSERT_NE(from, std::string::npos) << command.fName << " has no part in the man page";
    // For the last command there is no later ".SH ". find then returns npos, and npos - from makes
    // substr take the rest of the page.
    const std::string part = page.substr(from, page.find(".SH ", from + 1) - from);
    std::set<std::string> named;
    // The regex matches the page source, where escapes are literal backslashes, so each one is
    // doubled once for the regex and once for C++. It reads a .TP line, an optional short form
    // "\fB\-x\fR, ", and then captures the long option's name.
    const std::regex term("\\n\\.TP\\n(?:\\\\fB\\\\-[a-z]\\\\fR, )?\\\\fB\\\\-\\\\-([a-z-]+)");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), term); it != std::sregex_iterator(); ++it)
      named.insert("--" + (*it)[1].str());
    std::set<std::string> taken;
    for (const OptionDef* option : commandOptions(command)) taken.insert(std::string(option->fName));
    EXPECT_EQ(named, taken) << command.fName;
  }
  for (std::size_t i = 0; i < helps.size(); ++i) {
    const std::string help = collapsed(usageText(i == 0 ? Command::kNone : commandTable()[i - 1].fCommand));
    std::vector<std::string> sentences = helps[i].fIntro;
    sentences.insert(sentences.end(), helps[i].fNotes.begin(), helps[i].fNotes.end());
    for (const HelpSection& section : helps[i].fSections)
      for (const HelpRow& row : section.fRows) sentences.push_back(row.fText);
    for (const std::string& sentence : sentences) {
      // Both sides are collapsed, so a sentence wrapped differently in the man page or in --help
      // still matches.
      EXPECT_NE(text.find(collapsed(sentence)), std::string::npos) << "not in the man page: " << sentence;
      EXPECT_NE(help.find(collapsed(sentence)), std::string::npos) << "not in --help: " << sentence;
    }
  }
  // What the page once got wrong: play is there, and .mov is H.264.
  EXPECT_NE(text.find("fluxgrain play [EFFECT]"), std::string::npos);
  // The text is already collapsed and unescaped here, so plain spellings are searched for.
  EXPECT_NE(text.find(".mp4 or .mov (H.264"), std::string::npos);
}

TEST(NumberedName, FillsInTheFrameNumber) {
  // %0Nd pads to N digits. A number wider than N is not cut, as the 123 case below shows.
  EXPECT_EQ(numberedName("f-%04d.png", 7), "f-0007.png");
  EXPECT_EQ(numberedName("f%d.png", 12345), "f12345.png");
  EXPECT_EQ(numberedName("dir/%02d", 123), "dir/123");
  // A name without a number pattern gives nullopt, meaning a single picture rather than an error.
  EXPECT_EQ(numberedName("still.png", 3), std::nullopt);
  // Each string has either no %d, two of them, a width without the zero, or a bare trailing %.
  // Each must throw a Problem with the usage exit status.
  for (const char* bad : {"f-%s.png", "f-%d-%d.png", "f-%4d.png", "f-%"}) {
    try {
      numberedName(bad, 1);
      // Reached only when numberedName returned normally for a bad pattern.
      ADD_FAILURE() << bad << " accepted";
    } catch (const Problem& p) {
      EXPECT_EQ(p.fStatus, kExitUsage) << bad;
      EXPECT_NE(p.fMessage.find("expected one %d or %0Nd"), std::string::npos) << p.fMessage;
    }
  }
}

TEST(ResolveParameter, ByNameInAnyCaseOrByIndex) {
  const std::vector<ParamInfo> params = {{"Blend", 10, 0.12f}, {"Step Val", 10, 0.65f}, {"Ang Mul", 10, 0.2f}};
  EXPECT_EQ(resolveParameter("Blend", params, "P"), 0u);
  // Names match in any case and with surrounding blanks trimmed, as " ANG MUL " shows. A number is
  // taken as an index.
  EXPECT_EQ(resolveParameter("step val", params, "P"), 1u);
  EXPECT_EQ(resolveParameter(" ANG MUL ", params, "P"), 2u);
  EXPECT_EQ(resolveParameter("2", params, "P"), 2u);
  // Rejected: an unknown name, an index one past the last, one too large for any integer, a
  // negative one, and the empty string. The message names the plug-in passed in and lists every
  // name with the index range 0 to size - 1.
  for (const char* unknown : {"Blur", "3", "99999999999", "-1", ""}) {
    try {
      resolveParameter(unknown, params, "OxaFGPellum1");
      ADD_FAILURE() << unknown << " accepted";
    } catch (const Problem& p) {
      EXPECT_EQ(p.fStatus, kExitUsage);
      EXPECT_NE(p.fMessage.find("for OxaFGPellum1: expected one of \"Blend\", \"Step Val\", \"Ang Mul\" or an "
                                "index from 0 to 2"),
                std::string::npos)
          << p.fMessage;
    }
  }
}

TEST(ChangeValue, SweepsFromFirstToLastFrame) {
  const ParamChange sweep{"x", 0.25f, 0.75f};
  EXPECT_EQ(changeValue(sweep, 0, 5), 0.25f);
  // Frame 2 of 5 is halfway from frame 0 to the last frame, 4: 0.25 + (0.75 - 0.25) * 2 / 4 = 0.5.
  EXPECT_EQ(changeValue(sweep, 2, 5), 0.5f);
  EXPECT_EQ(changeValue(sweep, 4, 5), 0.75f);
  EXPECT_EQ(changeValue(sweep, 0, 1), 0.25f);  // one frame: no division by zero
  // When both ends are equal, every frame gets that value.
  EXPECT_EQ(changeValue(ParamChange{"x", 0.3f, 0.3f}, 3, 9), 0.3f);
}

}  // namespace
}  // namespace fluxgrain::tool
