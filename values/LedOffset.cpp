/*
 * Reads and prints a value type that holds no data: the constructor only checks the syntax of the
 * text, and both output functions yield nothing.
 */
#include "values/LedOffset.h"

#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <ostream>

namespace Hardware::Sb820 {

LedOffset::LedOffset(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end) {
    Kiv::needString(pos, end, " Value");
    Kiv::needString(pos, end, " (");
    Kiv::needString(pos, end, " 'Hardware::Sb820::LedOffset'");
    Kiv::needString(pos, end, " ,");
    Kiv::needString(pos, end, " **");
    Kiv::needString(pos, end, " {");
    // Takes the blanks after the brace, so that the test below sees either the closing brace or
    // the start of a name.
    Kiv::needString(pos, end, " ");
    // Must come before *pos is read, because end cannot be dereferenced.
    if (pos == end) Kiv::throwRangeException("premature end of value type LedOffset");
    if (*pos == '}') {
        Kiv::needString(pos, end, "} ");
        Kiv::needString(pos, end, ") ");
        return;
    }
    // Any attribute is unknown; its value is left unread.
    Kiv::String8 const name = Kiv::sequenceToValue(pos, end, static_cast<Kiv::String8*>(nullptr));
    // A name without a colon fails here; one with a colon gets the error below.
    Kiv::needString(pos, end, " : ");
    Kiv::throwRangeException("LedOffset has no such attribute: " + name);
}

Kiv::String8 valueToStrep(LedOffset const&) { return Kiv::String8(); }

std::ostream& operator<<(std::ostream& os, LedOffset const& value) {
    Kiv::String8 const text = valueToStrep(value);
    return os.write(text.charPtr(), static_cast<std::streamsize>(text.size()));
}

} // namespace Hardware::Sb820
