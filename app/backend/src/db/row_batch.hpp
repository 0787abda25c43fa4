// Many rows of one shape written by multi-row INSERT statements, a few
// dozen rows to a statement. A statement that fires triggers has the
// database keep a statement journal, a copy of every page it changes; one
// statement per row (a document's thousands of lines and stock moves) pays
// that, and the statement's start and end, once per row. Not more rows to a
// statement: the database compiles each row of VALUES as a query of its own,
// so a statement of hundreds of rows costs as much to make as it saves.
//
// Invariant: the rows are written in the order they are added, each as the
// one-row statement would write it (its triggers fire row by row, each seeing
// the rows before it); the last of the `count` rows announced writes what is
// still pending. Runs inside the caller's transaction.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "db/database.hpp"

namespace brivel::db {

class RowBatch {
 public:
  // `head` is the statement up to its values ("INSERT INTO t (a, b)"), `row`
  // one row's values with parameters ?1 to ?`params` ("(?1, ?2)"; a number
  // may be used twice), `count` how many rows will be added.
  RowBatch(Connection& conn, std::string head, std::string row, int params, size_t count)
      : conn_(conn), head_(std::move(head)), row_(std::move(row)), params_(params), left_(count) {}
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  // Binds the row's values in parameter order; the statement runs when its
  // rows are all bound.
  template <class... A>
  void add(const A&... args) {
    static_assert(sizeof...(A) > 0);
    if (left_ == 0) throw Error("RowBatch: more rows than announced");
    if (bound_ == 0) start();
    int index = bound_ * params_ + 1;
    (current_->bind(index++, args), ...);
    --left_;
    if (++bound_ == rows_) {
      current_->run();
      bound_ = 0;
    }
  }

 private:
  static constexpr size_t kRowsPerStatement = 25;  // see above

  // Makes ready the statement for the next rows: one of full size while that
  // many are still to come, then one of the rows left.
  void start() {
    rows_ = static_cast<int>(std::min(left_, kRowsPerStatement));
    std::optional<Statement>& st = left_ >= kRowsPerStatement ? full_ : rest_;
    if (st) {
      st->reset();
    } else {
      std::string sql = head_ + " VALUES ";
      for (int r = 0; r < rows_; ++r) sql += (r > 0 ? ", " : "") + renumbered(r * params_);
      st.emplace(conn_.prepare(sql));
    }
    current_ = &*st;
  }

  // The row's values with each ?N moved to ?(N + offset).
  std::string renumbered(int offset) const {
    std::string out;
    for (size_t i = 0; i < row_.size(); ++i) {
      out += row_[i];
      if (row_[i] != '?') continue;
      size_t end = i + 1;
      while (end < row_.size() && row_[end] >= '0' && row_[end] <= '9') ++end;
      out += std::to_string(std::stoi(row_.substr(i + 1, end - i - 1)) + offset);
      i = end - 1;
    }
    return out;
  }

  Connection& conn_;
  std::string head_, row_;
  int params_;
  size_t left_;    // rows still to be added
  int rows_ = 0;   // rows the current statement takes
  int bound_ = 0;  // rows bound to it so far
  std::optional<Statement> full_, rest_;
  Statement* current_ = nullptr;
};

}  // namespace brivel::db
