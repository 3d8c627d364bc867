/*
 * Exception types and the functions that throw them, so that callers can raise an error through a
 * plain call. The text is made printable once, in the base constructor, and what() returns that
 * stored copy.
 */
#include <Kiv/Exception.h>
#include <Kiv/Format.h>

namespace Kiv {

// Control characters are escaped here, so a message quoting raw input stays on one line: a newline
// in it becomes a backslash and an n.
Exception::Exception(String8 message, ExceptionIds ids, bool flag)
    : message_(printableText(message.view())), ids_(ids), flag_(flag) {}
Exception::~Exception() = default;
char const* Exception::what() const noexcept { return message_.charPtr(); }

// The base is initialised before the members, so format reads condition, source and function
// before they are moved from. Moving them any earlier would leave the message with emptied texts.
InternalException::InternalException(String8 condition, String8 source, unsigned int line, String8 function)
    : Exception(format("internal error: %s failed in %s (%s:%u)", condition.charPtr(), function.charPtr(),
                       source.charPtr(), line),
                ExceptionIds(ExceptionKind::internal)),
      condition_(std::move(condition)), source_(std::move(source)), line_(line), function_(std::move(function)) {}

void throwRangeException(String8 const& text) { throw RangeException(text); }
void throwNameInUseException(String8 const& text) { throw NameInUseException(text); }
void throwEntityIdUnavailableException(String8 const& text) { throw EntityIdUnavailableException(text); }
void throwAttrLogRecordException(String8 const& text) { throw AttrLogRecordException(text); }
void throwAttrLogEntityException(String8 const& text) { throw AttrLogEntityException(text); }
void throwAttrLogEntityException(String8 const& text, ExceptionId id) { throw AttrLogEntityException(text, id); }
void throwAttrLogRefusedException(String8 const& text) { throw AttrLogRefusedException(text); }
void throwInternalException(String8 const& condition, String8 const& source, unsigned int line,
                            String8 const& function) {
    throw InternalException(condition, source, line, function);
}

} // namespace Kiv
