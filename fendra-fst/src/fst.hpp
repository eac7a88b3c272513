#pragma once
// The transducer library's public face: ordered maps from byte-string keys to u64 outputs, stored as compact
// immutable images that are read in place.
//
//   Building:  FstBuilder (raw/build.hpp) over a ByteSink (raw/sink.hpp), keys in strictly increasing order.
//   Reading:   Fst::open, Fst::get / Fst::lookup (raw/fst.hpp); nodes through FstNode (raw/node.hpp).
//   Streams:   FstStreamBuilder<Automaton> with ge/gt/le/lt and descending, then open() and next() (raw/stream.hpp).
//   Automata:  MatchAllAutomaton, FstSetAutomaton (automaton.hpp), LevenshteinAutomaton (levenshtein.hpp).
//   Reverse:   fst_key_for_output, the key of an output where outputs grow with key order (raw/key_for_output.hpp).
//   Merging:   FstUnion over KeyOutputStream (raw/ops.hpp). Term sets: term_set_build_fst (term_set.hpp).
#include "fendra-fst/src/automaton.hpp"
#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/levenshtein.hpp"
#include "fendra-fst/src/raw/build.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra-fst/src/raw/key_bound.hpp"
#include "fendra-fst/src/raw/key_for_output.hpp"
#include "fendra-fst/src/raw/node.hpp"
#include "fendra-fst/src/raw/ops.hpp"
#include "fendra-fst/src/raw/sink.hpp"
#include "fendra-fst/src/raw/stream.hpp"
#include "fendra-fst/src/term_set.hpp"
