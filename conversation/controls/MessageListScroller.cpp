#include "MessageListScroller.h"

#include "ChatMessageListModel.h"
#include "ControlsViewModel.h"

#include "platform/Log.h"
#include "platform/MediaTimer.h"

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

MessageListScroller::MessageListScroller(ControlsViewModel *viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_messages(viewModel->messageList())
    , m_count(m_messages->count())
{
    connect(m_messages, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    // Shrinking (the dialogue closed) changes nothing but the count.
    connect(m_messages, &QAbstractItemModel::rowsRemoved, this, [this] { m_count = m_messages->count(); });
    connect(m_messages, &QAbstractItemModel::modelReset, this, [this] { m_count = m_messages->count(); });
    connect(viewModel, &ControlsViewModel::currentStreamingMessageChanged, this, [this] {
        if (m_viewModel && !m_viewModel->currentStreamingMessage().isEmpty())
            scrollToEndLater(streamingDelay);
    });
    // A load that brought nothing (no further page, a failure, no token)
    // leaves no page to wait for: the next message is the conversation's.
    connect(viewModel, &ControlsViewModel::previousMessagesLoaded, this, [this](int count) {
        if (count == 0)
            clearMarks();
    });
}

void MessageListScroller::appeared()
{
    if (!m_viewModel)
        return;
    Log::write(QStringLiteral("🔷 ScrollView appeared, messages count: %1, isInputFocused: %2, canLoadMore: %3")
                   .arg(m_messages->count())
                   .arg(boolText(m_viewModel->isInputFocused()), boolText(m_viewModel->canLoadMoreMessages())));
    if (m_messages->count() > 0)
        scrollToEndLater(growthDelay);
}

void MessageListScroller::loadButtonPressed()
{
    if (!m_viewModel)
        return;
    const QList<ChatMessage> &messages = m_messages->messages();
    m_firstVisibleMessageId = messages.isEmpty()
                                  ? std::nullopt
                                  : std::optional<QString>(messages.first().id.toString(QUuid::WithoutBraces));
    m_wasLoadingMessages = true;
    Log::write(QStringLiteral("Нажатие кнопки, сохраняем первый ID: ")
               + m_firstVisibleMessageId.value_or(QStringLiteral("none")));
    m_viewModel->startLoadingPreviousMessages();
}

void MessageListScroller::rowsInserted(int first, int last)
{
    const int oldCount = m_count;
    m_count = m_messages->count();
    if (oldCount == 0) {
        clearMarks();
        scrollToEndLater(growthDelay);
        return;
    }
    // Only rows put in front are the older page; a message added at the end
    // while a page is on its way is the conversation going on.
    const bool olderPage = first == 0 && last < m_count - 1;
    if (!olderPage || !m_wasLoadingMessages) {
        scrollToEndLater(growthDelay);
        return;
    }
    const std::optional<QString> anchor = m_firstVisibleMessageId;
    clearMarks();
    if (!anchor)
        return;
    Log::write(QStringLiteral("Восстанавливаем позицию к сообщению: %1 было сообщений: %2 стало: %3")
                   .arg(*anchor)
                   .arg(oldCount)
                   .arg(m_count));
    QMetaObject::invokeMethod(
        this, [this, anchor] { Q_EMIT scrollToMessageRequested(*anchor); }, Qt::QueuedConnection);
}

void MessageListScroller::clearMarks()
{
    m_wasLoadingMessages = false;
    m_firstVisibleMessageId.reset();
}

void MessageListScroller::scrollToEndLater(double delay)
{
    // Each growth and each chunk schedules its own scroll; none replaces another.
    MediaTimer::singleShot(delay, this, [this] { Q_EMIT scrollToEndRequested(); });
}
