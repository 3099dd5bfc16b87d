#pragma once

#include <glib-object.h>

#include <utility>

// Owning holders for GLib memory and GObject references: every g_object_unref, g_free,
// g_bytes_unref and g_error_free of the backend happens here.
namespace morlesk::gtk {

template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static ObjectRef adopt(T* object) { return ObjectRef(object); }
  // Adds a reference of our own to an object someone else owns.
  static ObjectRef retain(T* object) {
    if (object) g_object_ref(object);
    return ObjectRef(object);
  }

  ObjectRef(const ObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjectRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference over, e.g. to a "transfer full" parameter.
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit ObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A string or block from g_malloc.
template <class T = char>
class GlibMemory {
 public:
  GlibMemory() = default;
  explicit GlibMemory(T* memory) : memory_(memory) {}
  GlibMemory(const GlibMemory&) = delete;
  GlibMemory& operator=(const GlibMemory&) = delete;
  GlibMemory(GlibMemory&& other) noexcept : memory_(std::exchange(other.memory_, nullptr)) {}
  ~GlibMemory() { g_free(memory_); }

  T* get() const { return memory_; }
  T** out() { return &memory_; }

 private:
  T* memory_ = nullptr;
};

class Bytes {
 public:
  explicit Bytes(GBytes* bytes) : bytes_(bytes) {}
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() {
    if (bytes_) g_bytes_unref(bytes_);
  }
  GBytes* get() const { return bytes_; }

 private:
  GBytes* bytes_;
};

// Collects a GError from a call that reports through GError**.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

}  // namespace morlesk::gtk
