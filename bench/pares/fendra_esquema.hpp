#pragma once
// The schema the index engine runs the peer harness on: title and body in one text field ("text", positions and
// field norms, the "default" analyzer), the url stored and not indexed.
#include "fendra/src/schema/schema.hpp"

namespace bench {

inline fendra::Schema pares_schema() {
    fendra::SchemaBuilder b;
    b.add_text_field("text", fendra::TextOptions{}.set_indexing(fendra::TextFieldIndexing{
                                 fendra::IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    fendra::TextOptions url;
    url.stored = true;
    b.add_text_field("url", url);
    return std::move(b).build();
}

}  // namespace bench
