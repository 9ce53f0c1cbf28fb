// Jet SQL to SQLite, token by token.
#include "platform/dao_sql.h"

#include <strings.h>

#include <cctype>
#include <vector>

namespace dao::detail {
namespace {

// Translates a Jet SQL text into SQLite SQL by splitting it into tokens, rewriting some of them
// and joining them again. Tokenize normalizes the quoting and spacing. TranslateJet passes a text
// that does not start with SELECT through Join with only that normalization. For a SELECT it moves
// TOP n to a trailing LIMIT and renames a sum call to jet_sum. When the query reads one table
// without aggregates or DISTINCT, it also puts that table's rowid first and orders by it.
enum class Tok { Word, String, Number, Quoted, Punct, Space };

struct Token {
  Tok kind;
  std::string text;
};

bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool WordPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Each input byte goes into exactly one token, and an unclosed quote or bracket runs to the end of
// the text. For example, [Order Date] becomes "Order Date", and "a""b" becomes 'a"b'.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      size_t j = i;
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::Space, " "});
      i = j;
    } else if (c == '\'' || c == '"') {
      // Jet takes both quotes for text constants; a doubled quote stands for itself.
      std::string value;
      size_t j = i + 1;
      for (; j < s.size(); ++j) {
        if (s[j] == static_cast<char>(c)) {
          // A doubled quote of the opening kind adds one quote to the value and steps past the
          // second one.
          if (j + 1 < s.size() && s[j + 1] == static_cast<char>(c)) { value += s[j]; ++j; continue; }
          break;
        }
        value += s[j];
      }
      std::string quoted = "'";
      for (char ch : value) { quoted += ch; if (ch == '\'') quoted += '\''; }
      quoted += '\'';
      out.push_back({Tok::String, quoted});
      // The closing quote is skipped only when one was found.
      i = j < s.size() ? j + 1 : j;
    } else if (c == '[') {
      const size_t end = s.find(']', i + 1);
      const std::string_view name = s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1);
      std::string quoted = "\"";
      for (char ch : name) { quoted += ch; if (ch == '"') quoted += '"'; }
      quoted += '"';
      out.push_back({Tok::Quoted, quoted});
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (WordStart(c)) {
      size_t j = i;
      while (j < s.size() && WordPart(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::Word, std::string(s.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(c)) {
      size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      // Any other byte, such as '?', ',' or '=', is a one-byte Punct token, so "<=" becomes two
      // tokens that Join puts back side by side.
      out.push_back({Tok::Punct, std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  return out;
}

bool Is(const Token& t, const char* word) {
  return t.kind == Tok::Word && strcasecmp(t.text.c_str(), word) == 0;
}

// Trailing spaces and semicolons and leading spaces are dropped, so " SELECT 1;" becomes "SELECT
// 1".
std::string Join(const std::vector<Token>& tokens) {
  std::string out;
  for (const auto& t : tokens) out += t.text;
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// Index of the next non-space token from i, or tokens.size().
size_t NextSolid(const std::vector<Token>& t, size_t i) {
  while (i < t.size() && t[i].kind == Tok::Space) ++i;
  return i;
}

}  // namespace

TranslatedSql TranslateJet(std::string_view jetSql) {
  TranslatedSql result;
  std::vector<Token> t = Tokenize(jetSql);
  const size_t first = NextSolid(t, 0);
  if (first >= t.size() || !Is(t[first], "select")) {
    result.sql = Join(t);
    return result;
  }
  result.isSelect = true;

  // TOP n right after SELECT becomes LIMIT n at the end.
  std::string limit;
  size_t afterSelect = first + 1;
  size_t k = NextSolid(t, afterSelect);
  // TOP is taken only when a Number follows it, and the tokens from TOP through the number are
  // erased. For example, SELECT TOP 5 a FROM t ends with LIMIT 5.
  if (k < t.size() && Is(t[k], "top")) {
    const size_t n = NextSolid(t, k + 1);
    if (n < t.size() && t[n].kind == Tok::Number) {
      limit = t[n].text;
      t.erase(t.begin() + static_cast<long>(k), t.begin() + static_cast<long>(n + 1));
    }
  }

  // Aggregates and the clauses at depth 0.
  bool aggregate = false, distinct = false;
  size_t fromAt = t.size(), orderAt = t.size(), clauseEnd = t.size();
  int depth = 0;
  // Aggregate calls are noticed at any depth, so a subquery's count also makes the rows read-only.
  // The clause keywords count only at depth 0.
  for (size_t i = afterSelect; i < t.size(); ++i) {
    const Token& tok = t[i];
    if (tok.kind == Tok::Punct && tok.text == "(") ++depth;
    else if (tok.kind == Tok::Punct && tok.text == ")") --depth;
    if (tok.kind != Tok::Word) continue;
    const size_t next = NextSolid(t, i + 1);
    // A word is a call when the next solid token's text is "(".
    const bool call = next < t.size() && t[next].text == "(";
    if (call && Is(tok, "sum")) { t[i].text = "jet_sum"; aggregate = true; }
    else if (call && (Is(tok, "count") || Is(tok, "min") || Is(tok, "max") || Is(tok, "avg"))) aggregate = true;
    if (depth != 0) continue;
    if (Is(tok, "distinct")) distinct = true;
    if (Is(tok, "from") && fromAt == t.size()) fromAt = i;
    // The table part ends at the first WHERE, ORDER, GROUP or HAVING after FROM.
    if (fromAt != t.size() && i > fromAt && clauseEnd == t.size() &&
        (Is(tok, "where") || Is(tok, "order") || Is(tok, "group") || Is(tok, "having")))
      clauseEnd = i;
    if (Is(tok, "order") && orderAt == t.size()) orderAt = i;
    if (Is(tok, "group") || Is(tok, "union")) aggregate = true;
  }

  std::string qualifier;
  // One table after FROM (a name, perhaps an alias): the rows can be edited and have a
  // natural order.
  if (fromAt < t.size()) {
    std::vector<const Token*> names;
    bool other = false;
    // A comma, a parenthesis or '=' sets other, so "FROM a, b" and joins with ON conditions are
    // never single.
    for (size_t i = fromAt + 1; i < clauseEnd; ++i) {
      if (t[i].kind == Tok::Space) continue;
      if (t[i].kind == Tok::Word || t[i].kind == Tok::Quoted) names.push_back(&t[i]);
      else other = true;
    }
    // "t", "t alias" or "t AS alias": the alias names the row id.
    if (names.size() == 3 && Is(*names[1], "as")) names.erase(names.begin() + 1);
    // "Items i" and "Items AS i" give the table Items and the qualifier i, while "Items" alone
    // gives Items for both.
    if (!other && !names.empty() && names.size() <= 2 && !Is(*names[0], "select")) {
      result.table = names[0]->text;
      qualifier = names.back()->text;
      for (const auto* n : names)
        if (Is(*n, "join") || Is(*n, "inner") || Is(*n, "left") || Is(*n, "on") || Is(*n, "where"))
          result.table.clear();
    }
  }
  const bool single = !result.table.empty();
  result.updatable = single && !aggregate && !distinct;

  std::string body;
  std::string orderTail;
  {
    // The split at ORDER keeps "ORDER BY ..." apart, so the rowid ordering can be added to it.
    std::vector<Token> head(t.begin(), t.begin() + static_cast<long>(std::min(orderAt, t.size())));
    std::vector<Token> order(t.begin() + static_cast<long>(std::min(orderAt, t.size())), t.end());
    body = Join(head);
    orderTail = Join(order);
  }
  if (result.updatable) {
    // The row id rides first so that edits find their row; a table's natural order is
    // the order of its row ids, and it breaks ties of an explicit order.
    const std::string selectWord = t[first].text;
    // Join trimmed any leading space, so body starts with the SELECT word. For example, "SELECT
    // name FROM Items" becomes "SELECT Items.rowid AS " + kRowIdColumn + ", name FROM Items".
    body = body.substr(0, selectWord.size()) + " " + qualifier + ".rowid AS " + kRowIdColumn + "," +
           body.substr(selectWord.size());
    if (orderTail.empty()) {
      result.sql = body + " ORDER BY " + qualifier + ".rowid";
      // With no explicit order and no TOP, the last row is the one with the highest rowid.
      if (limit.empty()) result.lastRowSql = body + " ORDER BY " + qualifier + ".rowid DESC LIMIT 1";
    } else {
      // The rowid is appended to an explicit order to break its ties.
      result.sql = body + " " + orderTail + ", " + qualifier + ".rowid";
    }
  } else {
    result.sql = orderTail.empty() ? body : body + " " + orderTail;
  }
  // LIMIT goes after ORDER BY, where SQLite requires it.
  if (!limit.empty()) result.sql += " LIMIT " + limit;
  return result;
}

}  // namespace dao::detail
