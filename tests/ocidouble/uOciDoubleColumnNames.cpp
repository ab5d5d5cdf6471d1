#include "uOciDoubleColumnNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "db/uDbSqlScan.h"
#include "uOciDoubleWorld.h"

namespace ocidouble {

namespace {

// Words that end a FROM item instead of naming it.
constexpr std::array<std::string_view, 32> kNotAnAlias{
    "where",   "on",        "join",   "left",      "right", "inner", "full",  "cross",
    "natural", "outer",     "union",  "intersect", "minus", "group", "order", "having",
    "connect", "start",     "fetch",  "offset",    "for",   "model", "pivot", "unpivot",
    "using",   "partition", "sample", "with",      "and",   "or",    "then",  "else"};
// Words after which the FROM clause of a query block ends.
constexpr std::array<std::string_view, 11> kAfterFrom{"where",   "group", "order", "having",
                                                      "connect", "start", "union", "intersect",
                                                      "minus",   "fetch", "offset"};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return SqlEqualsNoCase(word, w); });
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A quoted identifier's name as it stands; any other name in upper case.
std::string IdentifierName(const TSqlToken& token) {
  if (token.Kind == TSqlTokenKind::Literal && token.Text.size() >= 2 && token.Text[0] == '"') {
    return std::string(token.Text.substr(1, token.Text.size() - 2));
  }
  return Upper(token.Text);
}

// The columns a query block delivers; Complete is false when a "*" over a
// base table stands among them (its names are not known).
struct TNames {
  std::vector<std::string> Names;
  bool Complete = true;
};

// A query in the FROM clause and the alias it goes by ("" without one).
struct TView {
  std::string Alias;
  TNames Columns;
  std::vector<std::string> Repeated;  // names that stand more than once
};

std::vector<std::string> RepeatedNames(const std::vector<std::string>& names) {
  std::vector<std::string> repeated;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (names[j] == names[i] &&
          std::find(repeated.begin(), repeated.end(), names[i]) == repeated.end()) {
        repeated.push_back(names[i]);
      }
    }
  }
  return repeated;
}

[[noreturn]] void Ambiguous() { Fail(918, "column ambiguously defined"); }

class TColumnRule {
 public:
  explicit TColumnRule(std::string_view sql) {
    for (const TSqlToken& token : TokenizeSql(sql)) {
      if (token.Kind != TSqlTokenKind::Space) FTokens.push_back(token);
    }
    // The closing parenthesis of every opening one (none: the end).
    FClose.assign(FTokens.size(), FTokens.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < FTokens.size(); ++i) {
      if (IsPunct(i, "(")) open.push_back(i);
      if (IsPunct(i, ")") && !open.empty()) {
        FClose[open.back()] = i;
        open.pop_back();
      }
    }
  }

  void Check() {
    if (!FTokens.empty() && IsWord(0, "select")) Block(0, FTokens.size());
  }

 private:
  bool IsWord(std::size_t i, std::string_view word) const {
    return i < FTokens.size() && FTokens[i].Kind == TSqlTokenKind::Word &&
           SqlEqualsNoCase(FTokens[i].Text, word);
  }
  bool IsPunct(std::size_t i, std::string_view text) const {
    return i < FTokens.size() && FTokens[i].Kind == TSqlTokenKind::Punct && FTokens[i].Text == text;
  }
  bool IsQuery(std::size_t open) const { return IsPunct(open, "(") && IsWord(open + 1, "select"); }

  // Checks the query block [begin, end) (which starts with "select") and
  // the blocks inside it; returns the names of its columns.
  TNames Block(std::size_t begin, std::size_t end) {
    // The clauses at the block's own level.
    std::size_t from = end, fromEnd = end, next = end;
    for (std::size_t i = begin + 1; i < end; ++i) {
      if (IsPunct(i, "(")) {
        i = FClose[i];
        continue;
      }
      if (from == end && IsWord(i, "from")) {
        from = i;
      } else if (from != end && fromEnd == end && FTokens[i].Kind == TSqlTokenKind::Word &&
                 IsOneOf(FTokens[i].Text, kAfterFrom)) {
        fromEnd = i;
      }
      if (IsWord(i, "union") || IsWord(i, "intersect") || IsWord(i, "minus")) {
        next = i;
        break;
      }
    }
    if (fromEnd > next) fromEnd = next;

    // The queries of the FROM clause are its views; every other query in the
    // block is checked for itself.
    std::vector<TView> views;
    bool onlyViews = from < fromEnd;  // the FROM clause holds views alone
    for (std::size_t i = begin + 1; i < next; ++i) {
      if (!IsPunct(i, "(")) continue;
      const std::size_t close = FClose[i];
      if (IsQuery(i)) {
        TNames names = Block(i + 1, close);
        if (i > from && i < fromEnd) {
          TView view;
          if (close + 1 < fromEnd && FTokens[close + 1].Kind != TSqlTokenKind::Punct &&
              !IsOneOf(FTokens[close + 1].Text, kNotAnAlias)) {
            view.Alias = IdentifierName(FTokens[close + 1]);
          }
          view.Repeated = RepeatedNames(names.Names);
          view.Columns = std::move(names);
          views.push_back(std::move(view));
        }
      }
      i = close;
    }
    for (std::size_t i = from + 1; i < fromEnd; ++i) {
      if (IsQuery(i)) {
        i = FClose[i];
        if (i + 1 < fromEnd && FTokens[i + 1].Kind != TSqlTokenKind::Punct) ++i;  // its alias
      } else if (!IsPunct(i, ",")) {
        onlyViews = false;
      }
    }
    if (next < end) {
      // The further blocks of a compound query; its names are the first's.
      std::size_t start = next + 1;
      while (start < end && !IsWord(start, "select")) ++start;
      if (start < end) Block(start, end);
    }

    auto viewOf = [&](const std::string& alias) -> const TView* {
      for (const TView& view : views) {
        if (!view.Alias.empty() && view.Alias == alias) return &view;
      }
      return nullptr;
    };
    // "<alias>.<column>" anywhere in the block, for a repeated column.
    for (std::size_t i = begin; i + 2 < next; ++i) {
      if (FTokens[i].Kind == TSqlTokenKind::Punct || !IsPunct(i + 1, ".") ||
          FTokens[i + 2].Kind == TSqlTokenKind::Punct) {
        continue;
      }
      const TView* view = viewOf(IdentifierName(FTokens[i]));
      if (view != nullptr && std::find(view->Repeated.begin(), view->Repeated.end(),
                                       IdentifierName(FTokens[i + 2])) != view->Repeated.end()) {
        Ambiguous();
      }
    }

    // The select list, item by item.
    TNames result;
    std::size_t item = begin + 1;
    while (item < from &&
           (IsWord(item, "distinct") || IsWord(item, "unique") || IsWord(item, "all")))
      ++item;
    for (std::size_t i = item; i <= from && i <= end; ++i) {
      if (i < from && IsPunct(i, "(")) {
        i = FClose[i];
        continue;
      }
      if (i < from && !IsPunct(i, ",")) continue;
      Item(item, i, views, onlyViews, viewOf, result);
      item = i + 1;
    }
    return result;
  }

  template <class ViewOf>
  void Item(std::size_t begin, std::size_t end, const std::vector<TView>& views, bool onlyViews,
            const ViewOf& viewOf, TNames& result) const {
    if (begin >= end) return;
    const std::size_t n = end - begin;
    const TSqlToken& last = FTokens[end - 1];
    if (n == 1 && IsPunct(begin, "*")) {
      // Every FROM item's columns.
      for (const TView& view : views) {
        if (!view.Repeated.empty()) Ambiguous();
        result.Names.insert(result.Names.end(), view.Columns.Names.begin(),
                            view.Columns.Names.end());
        result.Complete = result.Complete && view.Columns.Complete;
      }
      // Base tables beside the views bring columns of their own.
      result.Complete = result.Complete && onlyViews;
      return;
    }
    if (n == 3 && IsPunct(begin + 1, ".") && IsPunct(begin + 2, "*")) {
      const TView* view = viewOf(IdentifierName(FTokens[begin]));
      if (view == nullptr) {
        result.Complete = false;  // a base table's columns
        return;
      }
      if (!view->Repeated.empty()) Ambiguous();
      result.Names.insert(result.Names.end(), view->Columns.Names.begin(),
                          view->Columns.Names.end());
      result.Complete = result.Complete && view->Columns.Complete;
      return;
    }
    const bool name = last.Kind == TSqlTokenKind::Word ||
                      (last.Kind == TSqlTokenKind::Literal && last.Text[0] == '"');
    if (name) {
      if (n == 1) {
        result.Names.push_back(IdentifierName(last));
        return;
      }
      const TSqlToken& before = FTokens[end - 2];
      // "expr as alias", "expr alias", "t.column"; not "case ... end".
      const bool alias = SqlEqualsNoCase(before.Text, "as") || before.Text == ")" ||
                         before.Kind == TSqlTokenKind::Word ||
                         before.Kind == TSqlTokenKind::Literal;
      if (before.Text == "." || (alias && !SqlEqualsNoCase(last.Text, "end"))) {
        result.Names.push_back(IdentifierName(last));
        return;
      }
    }
    // An expression is named by its text without blanks, in upper case.
    std::string text;
    for (std::size_t i = begin; i < end; ++i) text += FTokens[i].Text;
    result.Names.push_back(Upper(text));
  }

  std::vector<TSqlToken> FTokens;
  std::vector<std::size_t> FClose;
};

}  // namespace

void CheckInlineViewColumns(std::string_view sql) { TColumnRule(sql).Check(); }

}  // namespace ocidouble
