// Vectors that are sized and then written whole.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

//! An allocator whose containers leave sized elements default-initialised (plain
//! numbers uninitialised), for arrays written whole before they are read: no thread
//! first fills (and faults in) every page of them.
template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TDefaultInitAllocator<U>;
    };
    TDefaultInitAllocator() = default;
    template <class U>
    TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... A>
    void construct(U* place, A&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<A>(arguments)...);
    }
};
