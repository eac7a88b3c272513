/*
 * Counts the receivers alive on a shared queue so that the last one to go closes the receiving
 * side. Copying a receiver adds one to the count, while moving it hands the queue over uncounted.
 */
#include "fendra/src/indexer/operation_channel.hpp"

namespace fendra::indexer {

OperationReceiver::OperationReceiver(std::shared_ptr<detail::OperationQueue> queue) : m_queue(std::move(queue)) {
    m_queue->receivers.fetch_add(1);
}

OperationReceiver::OperationReceiver(const OperationReceiver& other) : m_queue(other.m_queue) {
    m_queue->receivers.fetch_add(1);
}

OperationReceiver::~OperationReceiver() {
    // fetch_sub returns the count before the subtraction, so 1 marks the last receiver; a
    // moved-from receiver holds no queue and is skipped.
    if (m_queue && m_queue->receivers.fetch_sub(1) == 1) m_queue->channel.close_receivers();
}

OperationSender& OperationSender::operator=(OperationSender&& other) noexcept {
    if (this != &other) {
        close();
        m_queue = std::move(other.m_queue);
    }
    return *this;
}

std::pair<OperationSender, OperationReceiver> operation_channel(std::size_t capacity) {
    auto queue = std::make_shared<detail::OperationQueue>(capacity);
    return {OperationSender(queue), OperationReceiver(queue)};
}

}  // namespace fendra::indexer
