// Cleanup by scope: OnExit runs an action when the scope that holds it ends, whatever the way
// out; OnUnwind runs it only when the scope is left by an exception (the normal way out
// keeps what the scope made, with whoever owns it then). Both are for state that has no
// owning object of its own: a pushed entry of a parser's stack, a tree of plain records.
#pragma once

#include <exception>
#include <utility>

template <class Action>
class TScopeExit {
public:
  explicit TScopeExit(Action action) : FAction(std::move(action)) {}
  ~TScopeExit() { FAction(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  Action FAction;
};

template <class Action>
class TScopeUnwind {
public:
  explicit TScopeUnwind(Action action) : FAction(std::move(action)) {}
  ~TScopeUnwind() {
    if (std::uncaught_exceptions() > FExceptions) FAction();
  }
  TScopeUnwind(const TScopeUnwind&) = delete;
  TScopeUnwind& operator=(const TScopeUnwind&) = delete;

private:
  Action FAction;
  int FExceptions = std::uncaught_exceptions();
};

// Runs Action when the scope ends.
template <class Action>
[[nodiscard]] TScopeExit<Action> OnExit(Action action) {
  return TScopeExit<Action>(std::move(action));
}

// Runs Action when the scope is left by an exception.
template <class Action>
[[nodiscard]] TScopeUnwind<Action> OnUnwind(Action action) {
  return TScopeUnwind<Action>(std::move(action));
}
