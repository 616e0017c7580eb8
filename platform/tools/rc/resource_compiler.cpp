// The resource compiler: turns a program's resource script (.rc) into a C++
// source that registers its resources with the platform when called, as the
// Windows resource compiler turns it into resources linked into the image.
//   platform_rc <script.rc> <output.cpp> <function>
// The output defines `void <function>()`, which registers the script once.
// The script's statements:
//   #include "..." or <...>               copied to the output
//   <id> ICON "<file>"                     an icon file beside the program
//   <id> DIALOGEX <x>, <y>, <cx>, <cy>     a dialog template, then
//     STYLE <expr>  EXSTYLE <expr>  CAPTION "<text>"  FONT <points>, "<face>"
//     BEGIN
//       CONTROL "<text>", <id>, "<class>", <style>, <x>, <y>, <cx>, <cy>[, <exstyle>]
//     END
//   STRINGTABLE BEGIN <id> "<text>" ... END
// Ids and styles are expressions of names and numbers joined by "|" (names
// from the included headers); texts are UTF-8 with the script's escapes ("" is
// a quote, \n \t \\). Anything else is an error naming the line.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  enum Kind { kWord, kNumber, kText, kPunct, kEnd } kind = kEnd;
  std::string text;  // a text token holds its decoded UTF-8 bytes
  int line = 0;
};

struct Failure {
  int line;
  std::string what;
};

class Lexer {
 public:
  explicit Lexer(std::string source) : source_(std::move(source)) {}

  // Lines that start with '#' are handed out whole as directives.
  std::vector<std::string> directives;

  std::vector<Token> Tokens() {
    std::vector<Token> tokens;
    while (true) {
      SkipBlanks();
      if (at_ >= source_.size()) break;
      const char c = source_[at_];
      if (c == '#' && AtLineStart()) {
        const size_t end = source_.find('\n', at_);
        directives.push_back(source_.substr(at_, end - at_));
        at_ = end == std::string::npos ? source_.size() : end;
        continue;
      }
      Token token;
      token.line = line_;
      if (c == '"') {
        token.kind = Token::kText;
        token.text = Text();
      } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        token.kind = Token::kNumber;
        while (at_ < source_.size() && std::isalnum(static_cast<unsigned char>(source_[at_])) != 0)
          token.text += source_[at_++];
      } else if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
        token.kind = Token::kWord;
        while (at_ < source_.size() &&
               (std::isalnum(static_cast<unsigned char>(source_[at_])) != 0 || source_[at_] == '_'))
          token.text += source_[at_++];
      } else if (c == ',' || c == '|' || c == '-') {
        token.kind = Token::kPunct;
        token.text = std::string(1, c);
        ++at_;
      } else {
        throw Failure{line_, std::string("unexpected character '") + c + "'"};
      }
      tokens.push_back(token);
    }
    tokens.push_back(Token{Token::kEnd, "", line_});
    return tokens;
  }

 private:
  bool AtLineStart() const {
    for (size_t i = at_; i > 0; --i) {
      if (source_[i - 1] == '\n') return true;
      if (source_[i - 1] != ' ' && source_[i - 1] != '\t') return false;
    }
    return true;
  }

  void SkipBlanks() {
    while (at_ < source_.size()) {
      if (source_[at_] == '\n') {
        ++line_;
        ++at_;
      } else if (std::isspace(static_cast<unsigned char>(source_[at_])) != 0) {
        ++at_;
      } else if (source_.compare(at_, 2, "//") == 0) {
        at_ = source_.find('\n', at_);
        if (at_ == std::string::npos) at_ = source_.size();
      } else {
        return;
      }
    }
  }

  std::string Text() {
    std::string text;
    ++at_;  // the opening quote
    while (true) {
      if (at_ >= source_.size() || source_[at_] == '\n') throw Failure{line_, "unterminated text"};
      const char c = source_[at_++];
      if (c == '"') {
        if (at_ < source_.size() && source_[at_] == '"') {
          text += '"';
          ++at_;
          continue;
        }
        return text;
      }
      if (c != '\\') {
        text += c;
        continue;
      }
      if (at_ >= source_.size()) throw Failure{line_, "unterminated text"};
      const char escaped = source_[at_++];
      switch (escaped) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        default: throw Failure{line_, std::string("unknown escape \\") + escaped};
      }
    }
  }

  std::string source_;
  size_t at_ = 0;
  int line_ = 1;
};

// Decodes UTF-8 into code points; a malformed sequence is an error.
std::u32string Decode(const std::string& text, int line) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x06 ? 1
                      : (lead >> 4) == 0x0E ? 2
                      : (lead >> 3) == 0x1E ? 3
                                            : -1;
    if (extra < 0) throw Failure{line, "text is not UTF-8"};
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        throw Failure{line, "text is not UTF-8"};
      ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(ch);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// A C++ literal of the text: L"..." (wide) or "..." (narrow, ASCII only).
std::string Literal(const std::string& text, int line, bool wide) {
  std::string out = wide ? "L\"" : "\"";
  for (const char32_t ch : Decode(text, line)) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else if (wide) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\U%08X", static_cast<unsigned>(ch));
      out += escaped;
    } else {
      throw Failure{line, "a file name must be ASCII"};
    }
  }
  return out + "\"";
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // The body of the script's registration: statements that fill `script`.
  std::string Statements() {
    std::string out;
    while (Peek().kind != Token::kEnd) {
      if (IsWord("STRINGTABLE")) {
        ++at_;
        Expect("BEGIN");
        while (!IsWord("END")) {
          const std::string id = Expression();
          out += "  script.strings.push_back({" + id + ", " + TextLiteral(true) + "});\n";
        }
        ++at_;
        continue;
      }
      const std::string id = Expression();
      if (IsWord("ICON")) {
        ++at_;
        out += "  script.icons.push_back({" + id + ", " + TextLiteral(false) + "});\n";
      } else if (IsWord("DIALOGEX") || IsWord("DIALOG")) {
        ++at_;
        out += Dialog(id);
      } else {
        Fail("a resource kind (ICON, DIALOGEX) after the id");
      }
    }
    return out;
  }

 private:
  std::string Dialog(const std::string& id) {
    std::string box = Expression();  // x, y, cx, cy, read in order
    for (int k = 0; k < 3; ++k) {
      Comma();
      box += ", " + Expression();
    }
    std::string style = "0";
    std::string exStyle = "0";
    std::string caption = "L\"\"";
    std::string font = "L\"\", 8";
    while (!IsWord("BEGIN")) {
      if (IsWord("STYLE")) {
        ++at_;
        style = Expression();
      } else if (IsWord("EXSTYLE")) {
        ++at_;
        exStyle = Expression();
      } else if (IsWord("CAPTION")) {
        ++at_;
        caption = TextLiteral(true);
      } else if (IsWord("FONT")) {
        ++at_;
        const std::string points = Expression();
        Comma();
        font = TextLiteral(true) + ", " + points;
      } else {
        Fail("STYLE, EXSTYLE, CAPTION, FONT or BEGIN");
      }
    }
    ++at_;
    std::string controls;
    while (!IsWord("END")) {
      Expect("CONTROL");
      const std::string text = TextLiteral(true);
      Comma();
      const std::string controlId = Expression();
      Comma();
      const std::string className = TextLiteral(true);
      Comma();
      const std::string controlStyle = Expression();
      std::string place;
      for (int k = 0; k < 4; ++k) {
        Comma();
        place += (k > 0 ? ", " : "") + Expression();
      }
      std::string controlExStyle = "0";
      if (Peek().text == ",") {
        ++at_;
        controlExStyle = Expression();
      }
      std::ostringstream control;
      control << "       {" << className << ", " << text << ", " << controlId << ", " << place
              << ", " << controlStyle << ", " << controlExStyle << "},\n";
      controls += control.str();
    }
    ++at_;
    return "  script.dialogs.push_back({" + id + ", " + box + ", " + caption + ", " + style + ", " +
           exStyle + ", " + font + ",\n      {\n" + controls + "      }});\n";
  }

  // term ('|' term)*, where a term is a name or a number, maybe negated.
  std::string Expression() {
    std::string out = Term();
    while (Peek().text == "|") {
      ++at_;
      out += " | " + Term();
    }
    return out;
  }

  std::string Term() {
    std::string sign;
    if (Peek().text == "-") {
      ++at_;
      sign = "-";
    }
    const Token& token = Peek();
    if (token.kind != Token::kWord && token.kind != Token::kNumber) Fail("a name or a number");
    ++at_;
    return sign + token.text;
  }

  std::string TextLiteral(bool wide) {
    const Token& token = Peek();
    if (token.kind != Token::kText) Fail("a quoted text");
    ++at_;
    return Literal(token.text, token.line, wide);
  }

  void Comma() {
    if (Peek().text != ",") Fail("','");
    ++at_;
  }

  void Expect(const char* word) {
    if (!IsWord(word)) Fail(word);
    ++at_;
  }

  [[nodiscard]] bool IsWord(const char* word) const {
    return Peek().kind == Token::kWord && Peek().text == word;
  }
  [[nodiscard]] const Token& Peek() const { return tokens_[at_]; }

  [[noreturn]] void Fail(const std::string& expected) const {
    const Token& token = Peek();
    throw Failure{token.line, "expected " + expected + ", found " +
                                  (token.kind == Token::kEnd ? "the end" : "'" + token.text + "'")};
  }

  std::vector<Token> tokens_;
  size_t at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: platform_rc <script.rc> <output.cpp> <function>\n";
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream source;
  source << input.rdbuf();
  std::string output;
  try {
    Lexer lexer(source.str());
    Parser parser(lexer.Tokens());
    const std::string statements = parser.Statements();
    output = "// Compiled from " + std::string(argv[1]) + " by the platform's resource compiler.\n";
    for (const std::string& directive : lexer.directives) {
      if (directive.rfind("#include", 0) != 0) {
        throw Failure{0, "only #include lines are taken: " + directive};
      }
      output += directive + "\n";
    }
    output += "#include \"platform/resources.h\"\n\n";
    output += "namespace {\n\nplatform::resources::Script CompiledScript() {\n";
    output += "  platform::resources::Script script;\n" + statements + "  return script;\n}\n\n";
    const std::string function(argv[3]);
    output += "}  // namespace\n\nvoid " + function + "();\nvoid " + function +
              "() {\n  static const platform::resources::Registration "
              "registration(CompiledScript());\n}\n";
  } catch (const Failure& failure) {
    std::cerr << argv[1] << ":" << failure.line << ": " << failure.what << "\n";
    return 1;
  }
  // An unchanged output keeps its time stamp, so nothing rebuilds for nothing.
  std::ifstream previous(argv[2], std::ios::binary);
  std::ostringstream old;
  if (previous) old << previous.rdbuf();
  if (old.str() == output) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << output;
  return out ? 0 : 1;
}
