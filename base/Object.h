#pragma once
// Intrusive reference counting for the long-lived polymorphic objects of the
// system. Counts are plain integers: the server has one thread of control.

#include <cstdint>
#include <utility>

namespace base {

class Object {
public:
    Object() = default;
    // A copy is a new object: it starts without holders.
    Object(const Object&) : count(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    // Called when the last counted reference goes; the default deletes the object.
    virtual void destroy() { delete this; }

    void addRef() { ++count; }
    void release() {
        if (count-- == 1)
            destroy();
    }
    int32_t refCount() const { return count; }

private:
    int32_t count = 0;
};

// Counted pointer to an Object subclass. Assignment takes the new target before it
// releases the old one, so assigning a reference to itself never destroys the object.
template <typename T = Object>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(T* p) : ptr(p) { take(ptr); }
    ObjectRef(const ObjectRef& other) : ptr(other.ptr) { take(ptr); }
    ObjectRef(ObjectRef&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    template <typename U>
    ObjectRef(const ObjectRef<U>& other) : ptr(other.get()) { take(ptr); }
    ~ObjectRef() { drop(ptr); }

    ObjectRef& assign(T* p) {
        take(p);
        T* old = std::exchange(ptr, p);
        drop(old);
        return *this;
    }
    ObjectRef& assign(const ObjectRef& other) { return assign(other.ptr); }
    ObjectRef& operator=(const ObjectRef& other) { return assign(other.ptr); }
    ObjectRef& operator=(T* p) { return assign(p); }
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
            drop(old);
        }
        return *this;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const ObjectRef& other) const { return ptr == other.ptr; }
    bool operator==(const T* p) const { return ptr == p; }

private:
    static void take(T* p) {
        if (p)
            p->addRef();
    }
    static void drop(T* p) {
        if (p)
            p->release();
    }
    T* ptr = nullptr;
};

} // namespace base
