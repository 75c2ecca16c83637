#pragma once

#include <string>

#include "base/error.h"

namespace ovrin::test {

// A failed result's message, or "<ok>" when it succeeded: reading the error
// of a successful result is undefined.
template <class T>
std::string errorText(const Result<T>& result) {
  return result ? std::string("<ok>") : result.error().Message();
}

}  // namespace ovrin::test
