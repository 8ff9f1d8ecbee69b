#pragma once

// One replaceable implementation of an interface: the real one (made when first asked
// for) unless a test put another in force. The dialogs seam and the desktop shell seam are
// both one of these.
namespace slip {

template <class Interface, class Real>
class Seam {
public:
    static Interface& current()
    {
        static Real real;
        return s_override ? *s_override : real;
    }
    // Puts an implementation in force (nullptr: the real one again). The caller keeps
    // ownership.
    static void setCurrent(Interface* other) { s_override = other; }

    // Puts an implementation in force for one scope.
    class Scoped {
    public:
        explicit Scoped(Interface& other) { setCurrent(&other); }
        ~Scoped() { setCurrent(nullptr); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
    };

private:
    static inline Interface* s_override = nullptr;
};

} // namespace slip
