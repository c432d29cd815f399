#include "tools/fluxgrain/commands/helpLayout.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace fluxgrain::tool {

namespace {

constexpr std::size_t kWidth = 80;       // no --help line is longer
constexpr std::size_t kTextColumn = 25;  // where a row's text starts
constexpr std::size_t kTermIndent = 2;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// `text` filled into lines of at most kWidth columns; the first line goes on from `line` (which
// already holds that many columns), the others start with `indent` blanks.
std::string filled(std::string line, const std::string& text, std::size_t indent) {
  std::string out;
  const std::size_t start = line.size();
  bool lineHasWord = false;
  for (const std::string& word : wordsOf(text)) {
    if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
      lineHasWord = false;
    }
    if (lineHasWord) line += ' ';
    line += word;
    lineHasWord = true;
  }
  if (lineHasWord || line.size() > start) out += line;
  return out + "\n";
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Text for troff: backslashes kept, a dash that starts a word (an option, "-" for standard
// output) or follows another made a minus sign, so that it can be searched for and copied, and
// a line that would start with a control character kept as text.
std::string roff(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char before = i == 0 ? ' ' : text[i - 1];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (before == ' ' || before == '-' || before == '(' || before == '[' || before == '"' ||
                            before == '|')) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A help row's term in troff: options and fixed words in bold, values in italics.
std::string roffTerm(const HelpRow& row) {
  if (row.fOption.empty()) return "\\fB" + roff(row.fTerm) + "\\fR";
  const OptionDef* option = findOption(row.fOption);
  std::string term;
  if (option != nullptr && !option->fShort.empty()) term += "\\fB" + roff(option->fShort) + "\\fR, ";
  term += "\\fB" + roff(row.fOption) + "\\fR";
  if (!row.fTerm.empty()) term += " \\fI" + roff(row.fTerm) + "\\fR";
  return term;
}

void manParagraphs(std::string& page, const std::vector<std::string>& paragraphs) {
  for (const std::string& paragraph : paragraphs) page += ".PP\n" + roff(paragraph) + "\n";
}

void manRows(std::string& page, const std::vector<HelpRow>& rows) {
  for (const HelpRow& row : rows) page += ".TP\n" + roffTerm(row) + "\n" + roff(row.fText) + "\n";
}

// One command's part: its usage, its help's paragraphs and sections.
void manCommand(std::string& page, const CommandDef& command) {
  const CommandHelp help = command.fHelp();
  page += ".SH " + upper(command.fName) + "\n";
  page += ".B fluxgrain\n" + roff(help.fUsage) + "\n";
  manParagraphs(page, help.fIntro);
  for (const HelpSection& section : help.fSections) {
    page += ".SS \"" + section.fTitle + "\"\n";
    manRows(page, section.fRows);
  }
  manParagraphs(page, help.fNotes);
}

}  // namespace

std::string plainTerm(const HelpRow& row) {
  if (row.fOption.empty()) return std::string(row.fTerm);
  const OptionDef* option = findOption(row.fOption);
  std::string term = option != nullptr && !option->fShort.empty() ? std::string(option->fShort) + ", " : "    ";
  term += row.fOption;
  if (!row.fTerm.empty()) term.append(" ").append(row.fTerm);
  return term;
}

std::string plainHelp(const CommandHelp& help) {
  std::string text = "usage: fluxgrain " + help.fUsage + "\n";
  for (const std::string& paragraph : help.fIntro) text.append("\n").append(filled("", paragraph, 0));
  for (const HelpSection& section : help.fSections) {
    text.append("\n").append(section.fTitle).append(":\n");
    for (const HelpRow& row : section.fRows) {
      std::string line = std::string(kTermIndent, ' ') + plainTerm(row);
      line.resize(std::max(line.size() + 2, kTextColumn), ' ');
      text += filled(line, row.fText, kTextColumn);
    }
  }
  for (const std::string& paragraph : help.fNotes) text.append("\n").append(filled("", paragraph, 0));
  return text;
}

std::string manPage(std::string_view version) {
  const CommandHelp tool = commandHelp(Command::kNone);
  std::string page =
      ".\\\" Made by fluxgrain-man-page from the command table, as fluxgrain --help is: do not edit.\n"
      ".TH FLUXGRAIN 1 \"\" \"Fluxgrain " + std::string(version) + "\" \"User Commands\"\n"
      ".SH NAME\n"
      "fluxgrain \\- run video through FreeFrame 1.0 plug-ins from the command line\n"
      ".SH SYNOPSIS\n";
  for (const CommandDef& command : commandTable())
    page += ".B fluxgrain\n" + roff(command.fHelp().fUsage) + "\n.br\n";
  page += ".B fluxgrain\n" + roff("COMMAND --help") + "\n.br\n";
  page += ".B fluxgrain\n" + roff("--help | --version") + "\n";
  page += ".SH DESCRIPTION\n";
  manParagraphs(page, tool.fIntro);
  manParagraphs(page, tool.fNotes);
  for (const HelpSection& section : tool.fSections) {
    page += ".SH \"" + upper(section.fTitle) + "\"\n";
    manRows(page, section.fRows);
    if (section.fTitle == "Commands")
      for (const CommandDef& command : commandTable()) manCommand(page, command);
  }
  page +=
      ".SH FILES\n"
      ".TP\n"
      ".I /usr/lib/pd/extra/fluxgrain/\n"
      "the Fluxgrain plug-ins of the Debian package, where the tool finds them by name and Pd's Gem as\n"
      ".BR \"[pix_freeframe fluxgrain/OxaFGPellum1]\" ,\n"
      "and the demo patch\n"
      ".I fluxgrain\\-demo.pd\n"
      ".TP\n"
      ".I /usr/lib/ffgl/fluxgrain/\n"
      "the same effects as FFGL plug-ins, for FFGL hosts; the tool names them as such and runs their GPU\n"
      "walk with\n"
      ".B \\-\\-gpu\n"
      "on the FreeFrame plug-ins\n"
      ".SH EXAMPLES\n"
      ".nf\n"
      "fluxgrain info pellum\n"
      "fluxgrain render caldor \\-i photo.png \\-\\-sweep \"Dist Mul=0:1\" \\-\\-frames 300 \\-o zoom.mp4\n"
      "fluxgrain render gralden \\-i clip.mp4 \\-\\-set \"ang mul=0.8\" \\-o out.mkv\n"
      "fluxgrain render solvane \\-i frames/in\\-%04d.png \\-o frames/out\\-%04d.png\n"
      "fluxgrain play caldor \\-i camera\n"
      "SDL_VIDEODRIVER=offscreen fluxgrain play lumbra \\-\\-frames 60 \\-\\-save last.png\n"
      ".fi\n";
  return page;
}

}  // namespace fluxgrain::tool
