#pragma once
// IndexWriter: the only way to change an index. At most one lives per index folder at a time, across processes
// and threads, enforced by the lock file ".fendra-writer.lock". It stamps every add and delete from one counter,
// sends added documents through a bounded channel to a fixed number of indexing workers, keeps deletes in the
// delete queue, and commits: it waits until every document sent so far is in a finished segment held by the
// segment updater, then asks the updater to make those segments and the pending deletes durable under a new
// commit opstamp.
//
//   IndexWriter writer = TRY(index.writer(15'000'000));
//   writer.delete_term(Term::from_field_text(url, page_url));   // replace a page:
//   TRY(writer.add_document(std::move(page)));                  //   the delete is older than the new page
//   TRY(writer.commit());
//
// add_document and delete_term may run on several threads at once; commit, delete_all_documents, rollback and
// dropping need the writer to themselves (they are non-const). Dropping the writer stops its workers, discards
// what was not committed, and only then releases the lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/future_result.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra::indexer {

inline constexpr std::size_t kMaxNumThreads = 8;
inline constexpr std::size_t kMemoryBudgetNumBytesMin = 15'000'000;
// The arena of one worker must be strictly smaller: 2^32 - 1 - 1,000,000.
inline constexpr std::size_t kMemoryBudgetNumBytesMax = 4'293'967'295;

inline constexpr const char* kLockFailureText =
    "Failed to acquire index lock. If you are using a regular directory, this means there is already an "
    "`IndexWriter` working on this `Directory`, in this process or in a different process.";

// The worker count for a budget: the processors (1 to 8), lowered so that no worker gets less than 15,000,000.
[[nodiscard]] std::size_t num_threads_for_budget(std::size_t memory_budget, std::size_t num_processors) noexcept;

class IndexWriter;

// A commit whose opstamp is taken and whose documents are all in finished segments; `commit` publishes it.
class PreparedCommit {
public:
    [[nodiscard]] std::uint64_t opstamp() const noexcept { return m_opstamp; }
    void set_payload(std::string payload) { m_payload = std::move(payload); }
    [[nodiscard]] FendraResult<std::uint64_t> commit() &&;

private:
    friend class IndexWriter;
    PreparedCommit(IndexWriter& writer, std::uint64_t opstamp) : m_writer(&writer), m_opstamp(opstamp) {}
    IndexWriter* m_writer;
    std::optional<std::string> m_payload;
    std::uint64_t m_opstamp;
};

class IndexWriter {
public:
    // `num_threads` workers (at least 1) share `memory_budget` bytes.
    [[nodiscard]] static FendraResult<IndexWriter> create(const Index& index, std::size_t num_threads,
                                                          std::size_t memory_budget);
    IndexWriter(IndexWriter&&) noexcept;
    IndexWriter& operator=(IndexWriter&&) = delete;
    ~IndexWriter();

    // The document's opstamp. The stamp is used up even when the writer refuses the document (ErrorInThread when a
    // worker failed since the last commit: that commit then returns the worker's error).
    [[nodiscard]] FendraResult<std::uint64_t> add_document(Document document) const;
    // The delete's opstamp: it removes the documents holding the term that were added before it, once committed.
    // A term of a field that is not indexed deletes nothing (and still uses up a stamp).
    std::uint64_t delete_term(Term term) const;

    [[nodiscard]] FendraResult<PreparedCommit> prepare_commit();
    // prepare_commit, then commit. A failure leaves the writer usable: every worker is replaced on a fresh
    // channel, and the documents the failed worker held are lost (they were never committed).
    [[nodiscard]] FendraResult<std::uint64_t> commit();
    // Forgets every segment, committed or not; the next commit publishes the empty index. Documents still in the
    // channel or in a worker's open segment are committed by that commit.
    void delete_all_documents();
    // Discards everything since the last commit: workers, their open segments, uncommitted segments and pending
    // deletes. The writer starts again from meta.json as it is on disk. Gives the opstamp of that commit.
    [[nodiscard]] FendraResult<std::uint64_t> rollback();

    // Merges the named segments, all committed or all uncommitted, on a merge thread, their deletes brought up to
    // the last commit first. Wait on the result for the merged segment's meta (none when no document survived);
    // an empty list, ids the writer does not hold, or segments already in a merge give an error.
    [[nodiscard]] FutureResult<std::optional<segment::SegmentMeta>> merge(
        const std::vector<segment::SegmentId>& segment_ids) const;
    // The policy that chooses background merges (LogMergePolicy with its defaults unless set); kept by rollback.
    [[nodiscard]] std::shared_ptr<MergePolicy> get_merge_policy() const;
    void set_merge_policy(std::shared_ptr<MergePolicy> policy) const;
    // Returns once no merge is running or queued, including the merges that finishing ones start.
    [[nodiscard]] FendraResult<void> wait_merging_threads() const;

    [[nodiscard]] const Index& index() const noexcept;
    // The opstamp of the last commit this writer made (or found in meta.json when it was created).
    [[nodiscard]] std::uint64_t commit_opstamp() const noexcept;
    [[nodiscard]] std::size_t num_threads() const noexcept;
    [[nodiscard]] std::size_t memory_budget_per_thread() const noexcept;

    struct Impl;

private:
    friend class PreparedCommit;
    explicit IndexWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace fendra::indexer
