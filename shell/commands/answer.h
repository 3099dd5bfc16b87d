#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morlesk::commands {

using Json = nlohmann::json;

// What a command gives back: a JSON value or an error text, never an exception.
class Answer {
 public:
  static Answer ok(Json value = nullptr) { return Answer(std::move(value), {}); }
  static Answer fail(std::string message) { return Answer(nullptr, std::move(message)); }

  bool is_ok() const { return !error_.has_value(); }
  const Json& value() const { return value_; }
  const std::string& error() const { return *error_; }

 private:
  Answer(Json value, std::optional<std::string> error) : value_(std::move(value)), error_(std::move(error)) {}
  Json value_;
  std::optional<std::string> error_;
};

// JSON text that never throws: invalid UTF-8 in strings becomes U+FFFD.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads typed members of a command's arguments; a missing or mistyped member
// becomes an error text naming it, so no handler touches a JSON value unchecked.
class Args {
 public:
  explicit Args(const Json& args) : args_(args) {}

  const Json* find(std::string_view name) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(name);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }

  std::optional<std::string> string(std::string_view name) {
    const Json* v = find(name);
    if (v && v->is_string()) return v->get<std::string>();
    note(name, "a string");
    return std::nullopt;
  }
  std::optional<double> number(std::string_view name) {
    const Json* v = find(name);
    if (v && v->is_number()) return v->get<double>();
    note(name, "a number");
    return std::nullopt;
  }
  // A whole number within [lo, hi].
  std::optional<long long> integer(std::string_view name, long long lo, long long hi) {
    const Json* v = find(name);
    if (v && (v->is_number_integer() || v->is_number_unsigned())) {
      if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(hi)) {
        note(name, "a whole number in range");
        return std::nullopt;
      }
      long long n =
          v->is_number_unsigned() ? static_cast<long long>(v->get<unsigned long long>()) : v->get<long long>();
      if (n >= lo && n <= hi) return n;
    }
    note(name, "a whole number in range");
    return std::nullopt;
  }
  std::optional<bool> boolean(std::string_view name) {
    const Json* v = find(name);
    if (v && v->is_boolean()) return v->get<bool>();
    note(name, "true or false");
    return std::nullopt;
  }
  std::optional<std::string> optional_string(std::string_view name) {
    if (!find(name)) return std::string();
    return string(name);
  }

  bool failed() const { return !error_.empty(); }
  Answer error() const { return Answer::fail(error_); }

 private:
  void note(std::string_view name, std::string_view what) {
    if (error_.empty()) error_ = "argument '" + std::string(name) + "' must be " + std::string(what);
  }
  const Json& args_;
  std::string error_;
};

}  // namespace morlesk::commands
