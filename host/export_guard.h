// No exception may leave an exported function: the host is not C++ and a
// throw across its frames would end the game. Each export runs its body
// through one of these.
#pragma once

namespace host {

template <class Body>
void RunCommand(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // The command has no effect beyond what it finished before the failure.
  }
}

template <class Result, class Body>
Result RunFunction(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return Result{};
  }
}

}  // namespace host
