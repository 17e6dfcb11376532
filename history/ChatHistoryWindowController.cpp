/*
 * Builds the chat-history view once. It uses the given engine or one of its own, hands the view
 * model to the QML view as its initial property, loads the view, then sizes and centres the
 * window. A load error is logged, not thrown.
 */
#include "ChatHistoryWindowController.h"

#include "platform/Log.h"

#include <QQmlEngine>

namespace {
const QUrl chatHistoryView(QStringLiteral("qrc:/Murrowvane/History/ChatHistoryView.qml"));
} // namespace

ChatHistoryWindowController::ChatHistoryWindowController(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_viewModel(std::make_unique<ChatHistoryViewModel>())
{
    if (!engine) {
        // The own engine is declared first, so it is destroyed last, after the window that uses
        // it.
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_ownEngine->addImportPath(QStringLiteral("qrc:/"));
        engine = m_ownEngine.get();
    }
    m_window = std::make_unique<ChatHistoryWindow>(engine);
    // Set before setSource, which creates the root item with these properties.
    m_window->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(m_viewModel.get())}});
    m_window->setSource(chatHistoryView);
    if (m_window->status() == QQuickView::Error)
        Log::write(QStringLiteral("❌ ChatHistoryWindowController: the chat history view failed to load: ")
                   + m_window->errors().value(0).toString());
    // Again after the view, which may have resized the window.
    m_window->resize(ChatHistoryWindow::initialSize);
    m_window->centerOnScreen();
    connect(m_window.get(), &ChatHistoryWindow::willClose, this, &ChatHistoryWindowController::windowWillClose);
}

ChatHistoryWindowController::~ChatHistoryWindowController()
{
    if (m_window) {
        // Disconnected first, so the willClose that close() sends does not log a closing.
        m_window->disconnect(this);
        m_window->close();
    }
    // The view goes before the view model it shows.
    m_window.reset();
}

void ChatHistoryWindowController::showWindow()
{
    m_window->bringForward();
}

void ChatHistoryWindowController::windowWillClose()
{
    Log::write(QStringLiteral("🔄 ChatHistoryWindow closing"));
}
