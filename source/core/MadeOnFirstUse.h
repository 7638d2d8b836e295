#pragma once

// An object its owner keeps but makes only when something first uses it. The processor keeps
// the labels and buttons its window shows this way: the first component made starts the
// framework's display machinery (its desktop, the connection to the display), which a host
// that never opens the window should not pay for, and which a process without a display
// must not touch. Making and using: the message thread.

#include <functional>
#include <memory>

template <typename Type>
class MadeOnFirstUse
{
public:
    // How the object is made, and what is done with it right after (when it is already
    // reachable through ifMade()).
    void setMaker (std::function<std::unique_ptr<Type>()> makeObject, std::function<void()> afterMaking = {})
    {
        make = std::move (makeObject);
        made = std::move (afterMaking);
    }

    // The object, made now if it was not yet. Logically const: it was always there to be read.
    Type& get() const
    {
        if (object == nullptr)
        {
            object = make();

            if (made != nullptr)
                made();
        }

        return *object;
    }

    Type* operator->() const { return &get(); }
    Type& operator*() const { return get(); }

    // The object if it was made, else null; never makes it.
    Type* ifMade() const noexcept { return object.get(); }

private:
    std::function<std::unique_ptr<Type>()> make;
    std::function<void()> made;
    mutable std::unique_ptr<Type> object;
};
