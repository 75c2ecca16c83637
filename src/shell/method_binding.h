/*
 * Turns a typed C++ callable into a Method that takes a JSON array. bind_method wraps the callable
 * in a std::function to learn its signature, and the bind overloads build a closure around it. On
 * a call, that closure checks the argument count, converts the arguments, stops at the first
 * failure, and only then runs the function and turns its result into JSON. JsonName supplies the
 * words for a failed conversion, picked at compile time from the parameter's type.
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
struct JsonName {
  // The fallback for types with no specialization below. The plural is there for the containers,
  // which name their elements with it.
  static std::string one() { return "an object"; }
  static std::string many() { return "objects"; }
};
template <>
struct JsonName<std::string> {
  static std::string one() { return "a string"; }
  static std::string many() { return "strings"; }
};
// bool is an integral type too, but a full specialization wins over the constrained one below, so
// it isn't called an integer.
template <>
struct JsonName<bool> {
  static std::string one() { return "a boolean"; }
  static std::string many() { return "booleans"; }
};
template <class T>
  requires std::is_integral_v<T>
struct JsonName<T> {
  static std::string one() { return "an integer"; }
  static std::string many() { return "integers"; }
};
template <class T>
  requires std::is_floating_point_v<T>
struct JsonName<T> {
  static std::string one() { return "a number"; }
  static std::string many() { return "numbers"; }
};
// Names nest through the element's plural: vector<vector<int>> gives "an array of arrays of
// integers".
template <class T>
struct JsonName<std::vector<T>> {
  static std::string one() { return "an array of " + JsonName<T>::many(); }
  static std::string many() { return "arrays of " + JsonName<T>::many(); }
};
template <class T>
struct JsonName<std::map<std::string, T>> {
  static std::string one() { return "an object of " + JsonName<T>::many(); }
  static std::string many() { return "objects of " + JsonName<T>::many(); }
};
template <class T>
struct JsonName<std::optional<T>> {
  static std::string one() { return JsonName<T>::one() + " or null"; }
  static std::string many() { return JsonName<T>::many() + " or nulls"; }
};
template <>
struct JsonName<boost::json::array> {
  static std::string one() { return "an array"; }
  static std::string many() { return "arrays"; }
};

std::string arity_error(std::string_view method, std::size_t wanted, std::size_t got);
std::string argument_error(std::string_view method, std::size_t index, std::string_view expected);

// The library's own error is dropped for a message that names the argument; method and index serve
// only that message.
template <class T>
Result<T> convert_argument(const boost::json::value& arg, std::string_view method, std::size_t index) {
  auto converted = boost::json::try_value_to<T>(arg);
  if (!converted) return fail(argument_error(method, index, JsonName<T>::one()));
  return std::move(*converted);
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class R>
Result<boost::json::value> result_to_json(R result) {
  // Status has to be told apart first, as it has no value for the next branch to convert.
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
Status first_failure(const Result<T>&... results) {
  // The && fold stops at the first failed result, so with arguments 1 and 3 both wrong only 1 is
  // reported. With no arguments the fold is simply true and status stays a success.
  Status status;
  (void)((results ? true : (status = fail(results.error()), false)) && ...);
  return status;
}

template <class R, class... Args, std::size_t... I>
Method bind(std::string name, std::function<R(const Context&, Args...)> fn, std::index_sequence<I...>) {
  return [name = std::move(name), fn = std::move(fn)](const Context& ctx,
                                                      const boost::json::array& args) -> Result<boost::json::value> {
    // Must come before the conversions: args[I] does no bounds check.
    if (args.size() != sizeof...(Args)) return fail(arity_error(name, sizeof...(Args), args.size()));
    // The braces make the conversions run left to right. decay_t lets a const std::string&
    // parameter be held here as a string that lives through the call.
    std::tuple<Result<std::decay_t<Args>>...> converted{convert_argument<std::decay_t<Args>>(args[I], name, I)...};
    TRY(first_failure(std::get<I>(converted)...));
    if constexpr (std::is_void_v<R>) {
      // Dereferencing is allowed only because first_failure has passed. The values are moved, so
      // fn may take them by value or const reference, but not by non-const lvalue reference.
      fn(ctx, std::move(*std::get<I>(converted))...);
      return nullptr;
    } else {
      return result_to_json(fn(ctx, std::move(*std::get<I>(converted))...));
    }
  };
}

template <class R, class... Args>
Method bind(std::string name, std::function<R(const Context&, Args...)> fn) {
  return bind(std::move(name), std::move(fn), std::index_sequence_for<Args...>{});
}

}  // namespace detail

// Adapts fn(const Context&, A1, A2, ...) to a Method named name: each
// argument is converted from JSON with value_to, the result with value_from.
// A Status or void result answers null; a failed one fails the call. Wrong
// argument counts and types fail with a message naming the argument.
template <class F>
Method bind_method(std::string name, F fn) {
  // The signature is deduced from fn's call operator, so a generic lambda or an overloaded functor
  // does not compile here.
  return detail::bind(std::move(name), std::function{std::move(fn)});
}

}  // namespace ovrin::shell
