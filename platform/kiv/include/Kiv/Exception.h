// Kiv exceptions: one error convention for the framework and the libraries
// built on it. Every refusal is a Kiv::Exception (a std::exception whose
// what() is the message) of one of these kinds, raised through the throw
// operations below with the exact text the caller documents:
//
//   RangeException                bad number or text of a value, trailing
//                                 text after a value, "null ValidPtr" when a
//                                 factory yields nothing
//   NameInUseException            re-creating a collection member or child
//                                 under an existing key with other arguments
//   InternalException             an internal-consistency failure (a driver
//                                 used against its direction, an out-of-range
//                                 enumeration value); carries the condition
//                                 text, source, line and operation name. It
//                                 is catchable: a tool's generic request can
//                                 trigger one, so it never ends the process.
//   EntityIdUnavailableException  an entity id cannot be had
//   AttrLogRecordException        a malformed attribute-log record
//   AttrLogEntityException        an attribute-log record for a bad entity
//   AttrLogRefusedException       an attribute-log record the input refuses
//                                 outright: over a receiving limit, or
//                                 binding an entity id the peer may not
//                                 bind; the input closes its connection
//
// Texts are printable: control characters in a message (a name received
// from a peer, say) are written as \n, \r, \t or \xNN, so that no message
// can break a log line in two (see Kiv::printableText).
//
// Each exception carries a set of exception ids (its kind's id unless the
// thrower gives another set) and a flag the thrower may set.
#pragma once

#include <Kiv/Export.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <exception>

namespace Kiv {

using ExceptionId = unsigned int;

// A set of exception ids 0..63.
class ExceptionIds {
public:
    constexpr ExceptionIds() = default;
    constexpr explicit ExceptionIds(ExceptionId id) : bits_(std::uint64_t{1} << id) {}
    constexpr bool has(ExceptionId id) const { return (bits_ >> id) & 1u; }
    constexpr ExceptionIds with(ExceptionId id) const { ExceptionIds s = *this; s.bits_ |= std::uint64_t{1} << id; return s; }
    constexpr std::uint64_t bits() const { return bits_; }
    friend constexpr bool operator==(ExceptionIds, ExceptionIds) = default;
private:
    std::uint64_t bits_ = 0;
};

namespace ExceptionKind {
inline constexpr ExceptionId generic = 1;
inline constexpr ExceptionId internal = 2;
inline constexpr ExceptionId range = 12;
inline constexpr ExceptionId nameInUse = 13;
inline constexpr ExceptionId entityIdUnavailable = 20;
inline constexpr ExceptionId attrLogRecord = 21;
inline constexpr ExceptionId attrLogRefused = 22;
inline constexpr ExceptionId attrLogEntity = 42;   // "Entity is the wrong type" and its kin
} // namespace ExceptionKind

class KIV_EXPORT Exception : public std::exception {
public:
    explicit Exception(String8 message, ExceptionIds ids = ExceptionIds(ExceptionKind::generic), bool flag = false);
    ~Exception() override;
    char const* what() const noexcept override;
    String8 const& message() const { return message_; }
    ExceptionIds exceptionIds() const { return ids_; }
    bool flag() const { return flag_; }
private:
    String8 message_;
    ExceptionIds ids_;
    bool flag_;
};

class KIV_EXPORT RangeException : public Exception {
public:
    explicit RangeException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::range)) {}
    explicit RangeException(Exception const& e) : Exception(e) {}
};

class KIV_EXPORT NameInUseException : public Exception {
public:
    explicit NameInUseException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::nameInUse)) {}
};

class KIV_EXPORT EntityIdUnavailableException : public Exception {
public:
    explicit EntityIdUnavailableException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::entityIdUnavailable)) {}
};

class KIV_EXPORT AttrLogRecordException : public Exception {
public:
    explicit AttrLogRecordException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::attrLogRecord)) {}
};

class KIV_EXPORT AttrLogEntityException : public Exception {
public:
    explicit AttrLogEntityException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::attrLogEntity)) {}
    // Also carrying `id`, so that a caller's Expect for that id can name it.
    AttrLogEntityException(String8 message, ExceptionId id)
        : Exception(std::move(message), ExceptionIds(ExceptionKind::attrLogEntity).with(id)) {}
};

class KIV_EXPORT AttrLogRefusedException : public Exception {
public:
    explicit AttrLogRefusedException(String8 message) : Exception(std::move(message), ExceptionIds(ExceptionKind::attrLogRefused)) {}
};

// An internal-consistency failure. what() reads
// "internal error: <condition> failed in <function> (<source>:<line>)".
class KIV_EXPORT InternalException : public Exception {
public:
    InternalException(String8 condition, String8 source, unsigned int line, String8 function);
    String8 const& condition() const { return condition_; }
    String8 const& source() const { return source_; }
    unsigned int line() const { return line_; }
    String8 const& function() const { return function_; }
private:
    String8 condition_;
    String8 source_;
    unsigned int line_;
    String8 function_;
};

[[noreturn]] KIV_EXPORT void throwRangeException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwNameInUseException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwInternalException(String8 const& condition, String8 const& source,
                                                     unsigned int line, String8 const& function);
[[noreturn]] KIV_EXPORT void throwEntityIdUnavailableException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwAttrLogRecordException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwAttrLogEntityException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwAttrLogRefusedException(String8 const& text);
[[noreturn]] KIV_EXPORT void throwAttrLogEntityException(String8 const& text, ExceptionId id);

// A scope that expects exceptions of one id; the notification delivery opens
// one (id 0) around every observer callback. Costs nothing.
class Expect {
public:
    explicit Expect(ExceptionId id) noexcept : id_(id) {}
    Expect(Expect const&) = delete;
    Expect& operator=(Expect const&) = delete;
    ExceptionId exceptionId() const { return id_; }
private:
    ExceptionId id_;
};

} // namespace Kiv
