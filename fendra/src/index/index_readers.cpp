// The reader factory of the index handle, apart from index.cpp so the handle's users that only write do not pull
// in the search side.
#include "fendra/src/core/executor.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/reader/index_reader.hpp"

namespace fendra {

std::shared_ptr<const Executor> Index::single_thread_executor() {
    return std::make_shared<const Executor>(Executor::single_thread());
}

IndexReaderBuilder Index::reader_builder() const {
    return IndexReaderBuilder(m_directory, m_schema, m_executor, m_inventory);
}

FendraResult<IndexReader> Index::reader() const { return reader_builder().try_into(); }

}  // namespace fendra
