/*
 * Turns a document value into the bytes that follow a term's header. Both functions test the same
 * seven value types, so a caller asks single_term_type first and appends when it gave a type; any
 * other value ends in fatal.
 */
#include "fendra/src/indexer/term_values.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/schema/date_time.hpp"

namespace fendra::indexer {

std::optional<TermType> single_term_type(const OwnedValue& value) noexcept {
    if (value.get_if<std::uint64_t>()) return TermType::U64;
    if (value.get_if<std::int64_t>()) return TermType::I64;
    if (value.get_if<double>()) return TermType::F64;
    if (value.get_if<bool>()) return TermType::Bool;
    if (value.get_if<DateTime>()) return TermType::Date;
    if (value.get_if<BytesValue>()) return TermType::Bytes;
    if (value.get_if<IpAddrValue>()) return TermType::IpAddr;
    return std::nullopt;
}

void append_term_value(Term& term, const OwnedValue& value) {
    if (const auto* u = value.get_if<std::uint64_t>()) return term.append_u64_be(*u);
    if (const auto* i = value.get_if<std::int64_t>()) return term.append_u64_be(i64_to_u64(*i));
    if (const auto* f = value.get_if<double>()) return term.append_u64_be(f64_to_u64(*f));
    if (const auto* b = value.get_if<bool>()) return term.append_u64_be(*b ? 1 : 0);
    if (const auto* d = value.get_if<DateTime>()) {
        // Dates within one second share a term: timestamps of 1.2 s and 1.9 s both become
        // 1,000,000,000 ns before the sign bit is flipped, so the term cannot tell them apart.
        return term.append_u64_be(i64_to_u64(d->truncate_to_seconds().into_timestamp_nanos()));
    }
    if (const auto* bytes = value.get_if<BytesValue>()) return term.append_bytes(bytes->bytes);
    if (const auto* ip = value.get_if<IpAddrValue>()) return term.append_bytes(ip->octets);
    fatal("assertion failed: a single-term value");
}

}  // namespace fendra::indexer
