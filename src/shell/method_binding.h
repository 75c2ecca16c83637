/*
 * Turns typed C++ callables into Method objects that take a JSON array and answer with JSON.
 * bindMethod deduces the signature through std::function, and detail::bind wraps the callable in a
 * lambda that checks the argument count, converts each element, stops at the first failed
 * conversion, then makes the call and passes a non-void result through resultToJSON. JSONName
 * supplies the type names for the error messages. The callable runs only once its arguments have
 * all converted.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::shell {

// A service method as the server calls it: the arguments as sent, the result
// as JSON.
using Method = std::function<Result<boost::json::value>(const Context& ctx, const boost::json::array& args)>;

namespace detail {

// How an argument's expected JSON is named in messages: "a string", "an
// array of integers".
template <class T>
struct JSONName {
  // The fallback for types that no specialization matches, which are taken to be read from a JSON
  // object.
  static std::string One() { return "an object"; }
  static std::string Many() { return "objects"; }
};
template <>
struct JSONName<std::string> {
  static std::string One() { return "a string"; }
  static std::string Many() { return "strings"; }
};
template <>
struct JSONName<bool> {
  static std::string One() { return "a boolean"; }
  static std::string Many() { return "booleans"; }
};
// bool is integral too, but its full specialization wins over this partial one, so it is still
// named a boolean.
template <class T>
  requires std::is_integral_v<T>
struct JSONName<T> {
  static std::string One() { return "an integer"; }
  static std::string Many() { return "integers"; }
};
template <class T>
  requires std::is_floating_point_v<T>
struct JSONName<T> {
  static std::string One() { return "a number"; }
  static std::string Many() { return "numbers"; }
};
template <class T>
struct JSONName<std::vector<T>> {
  static std::string One() { return "an array of " + JSONName<T>::Many(); }
  static std::string Many() { return "arrays of " + JSONName<T>::many(); }
};
template <class T>
struct JSONName<std::map<std::string, T>> {
  static std::string One() { return "an object of " + JSONName<T>::many(); }
  static std::string Many() { return "objects of " + JSONName<T>::many(); }
};
template <class T>
struct JSONName<std::optional<T>> {
  static std::string One() { return JSONName<T>::one() + " or null"; }
  static std::string Many() { return JSONName<T>::many() + " or nulls"; }
};
template <>
struct JSONName<boost::json::array> {
  static std::string One() { return "an array"; }
  static std::string Many() { return "arrays"; }
};

std::string arityError(std::string_view method, std::size_t wanted, std::size_t got);
std::string argumentError(std::string_view method, std::size_t index, std::string_view expected);

template <class T>
Result<T> convertArgument(const boost::json::value& arg, std::string_view method, std::size_t index) {
  // try_value_to reports a mismatch in its result; that error is replaced by a message giving the
  // method, the position and the expected type.
  auto converted = boost::json::try_value_to<T>(arg);
  if (!converted) return fail(argumentError(method, index, JSONName<T>::One()));
  return std::move(*converted);
}

// Tells a Result<T> from a plain value, so resultToJSON knows whether there is an error to pass
// on.
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class R>
Result<boost::json::value> resultToJSON(R result) {
  // Status has its own branch because it carries no value to convert; success becomes null.
  if constexpr (std::is_same_v<R, Status>) {
    if (!result) return fail(std::move(result).error());
    return nullptr;
  } else if constexpr (IsResult<R>::value) {
    if (!result) return fail(std::move(result).error());
    return boost::json::value_from(std::move(*result));
  } else {
    return boost::json::value_from(std::move(result));
  }
}

// The first failed conversion, if any.
template <class... T>
Status firstFailure(const Result<T>&... results) {
  // The fold over && short-circuits, so the first failure in argument order is kept and later ones
  // are ignored. With no arguments the fold is empty and status stays as constructed.
  Status status;
  (void)((results ? true : (status = fail(results.error()), false)) && ...);
  return status;
}

template <class R, class... Args, std::size_t... I>
Method bind(std::string name, std::function<R(const Context&, Args...)> fn, std::index_sequence<I...>) {
  return [name = std::move(name), fn = std::move(fn)](const Context& ctx,
                                                      const boost::json::array& args) -> Result<boost::json::value> {
    // Has to come before the conversions, which index args by position and rely on each element
    // being there.
    if (args.size() != sizeof...(Args)) return fail(arityError(name, sizeof...(Args), args.size()));
    // The braces fix the order of conversion from left to right. decay_t strips references, so a
    // const std::string& parameter is converted to a std::string that the tuple owns during the
    // call.
    std::tuple<Result<std::decay_t<Args>>...> converted{convertArgument<std::decay_t<Args>>(args[I], name, I)...};
    // Past this point each Result holds a value, which the dereferences below depend on.
    TRY(firstFailure(std::get<I>(converted)...));
    if constexpr (std::is_void_v<R>) {
      fn(ctx, std::move(*std::get<I>(converted))...);
      return nullptr;
    } else {
      return resultToJSON(fn(ctx, std::move(*std::get<I>(converted))...));
    }
  };
}

template <class R, class... Args>
Method bind(std::string name, std::function<R(const Context&, Args...)> fn) {
  // For two arguments the sequence is 0, 1.
  return bind(std::move(name), std::move(fn), std::index_sequence_for<Args...>{});
}

}  // namespace detail

// Adapts fn(const Context&, A1, A2, ...) to a Method named name: each
// argument is converted from JSON with value_to, the result with value_from.
// A Status or void result answers null; a failed one fails the call. Wrong
// argument counts and types fail with a message naming the argument.
template <class F>
Method bindMethod(std::string name, F fn) {
  // The signature is read off fn by std::function's deduction guides, so fn needs a single,
  // non-template call operator; a generic lambda does not compile here.
  return detail::bind(std::move(name), std::function{std::move(fn)});
}

}  // namespace ovrin::shell
