/*
 * Inserts each value with output 0, in the order given, then opens the finished bytes from memory.
 */
#include "fendra-fst/src/term_set.hpp"

#include <memory>

#include "fendra-fst/src/raw/build.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::fst {

std::expected<Fst, FstError> term_set_build_fst(std::span<const std::span<const std::uint8_t>> values) {
    auto builder = TRY(FstBuilder::create(std::make_unique<VectorSink>(kTermSetInitialCapacity), 0));
    for (const auto value : values) TRY(builder.insert(value, 0));
    auto sink = TRY(std::move(builder).into_inner());
    // The cast holds because the builder was created over a VectorSink above.
    return Fst::open(static_cast<VectorSink&>(*sink).take());
}

}  // namespace fendra::fst
