// The text dialogue's speed, each against a baseline measured turn about in
// the same loop:
//   BM_FirstChunk  ControlsViewModel.sendMessage to the first chunk shown in it (view_model_us),
//                  against a bare WebSocket's send to first chunk (transport_us), on the local backend
//   BM_Chunk       one chunk of a 4 KB Markdown reply applied by the view model, its list row and the
//                  row's Markdown model updated (view_model_us_per_chunk), against the Markdown model
//                  alone re-rendering the same texts (markdown_only_us_per_chunk)
//   BM_PanelChunk  the same chunks streaming into the controls panel: applied, laid out and scrolled
//                  (panel_us_per_chunk), and also drawn whole by the software renderer
//                  (drawn_us_per_chunk), against the same baseline
// Console lines of the application go to stdout too: run with | grep '^BM_'.
#include "conversation/chat/ChatReplyChunk.h"
#include "conversation/controls/AvatarControlsWindowController.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/ControlsWindow.h"
#include "conversation/controls/MessageListScroller.h"
#include "tests/conversation/ControlsFakes.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "server/ReplyEngine.h"
#include "server/TestBackend.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "ui/MarkdownContentModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {
const QString prompt = QStringLiteral("Give me a few ideas for a rainy weekend at home");

// Runs the event loop until the condition holds.
void runUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

void runTask(QCoro::Task<> task)
{
    bool finished = false;
    auto wrapper = [](QCoro::Task<> inner, bool &flag) -> QCoro::Task<> {
        co_await std::move(inner);
        flag = true;
    }(std::move(task), finished);
    runUntil([&] { return finished; });
}

// The local backend in this process with a signed-in user whose session the
// application knows: what the view model needs to talk.
struct SignedInBackend
{
    SignedInBackend()
    {
        SecretStore::setSharedForTesting(&secrets);
        Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), backend.baseUrlText()}});
        runTask(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), 3600}));
        setActiveUserId(user.id);
        UserSessionTaskManager::shared().startSession(user.id);
    }
    ~SignedInBackend()
    {
        UserSessionTaskManager::shared().endSession();
        SecretStore::setSharedForTesting(nullptr);
    }

    MemorySecretStore secrets;
    TestBackend backend;
    TestBackend::User user = backend.signIn(QStringLiteral("bench@murrowvane.local"));
};

// A bare chat socket of the same user, for the transport's own latency.
class RawChatSocket
{
public:
    explicit RawChatSocket(SignedInBackend &local)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            ++m_chunks;
            if (QJsonDocument::fromJson(text.toUtf8()).object().value("data").toObject().value("complete").toBool())
                ++m_replies;
        });
        m_socket.open(local.backend.chatSocketUrl(local.user));
        runUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    // Seconds from sending to the first chunk; returns once the reply is complete.
    double exchange(const QString &text)
    {
        const qint64 chunks = m_chunks;
        const qint64 replies = m_replies;
        QElapsedTimer timer;
        timer.start();
        m_socket.sendTextMessage(
            QStringLiteral(R"({"type":"message","content":"%1","data":{"mode":"chat"}})").arg(text));
        runUntil([&] { return m_chunks > chunks; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        runUntil([&] { return m_replies > replies; });
        return seconds;
    }

private:
    QWebSocket m_socket;
    qint64 m_chunks = 0;
    qint64 m_replies = 0;
};

// Turn about on one backend: the bare socket's exchange, then the view
// model's, so both see the same server and the same machine load.
void BM_FirstChunk(benchmark::State &state)
{
    SignedInBackend local;
    RawChatSocket raw(local);
    ControlsViewModel model;
    // The first send connects; the figures are for an open conversation.
    model.setInputText(prompt);
    model.sendMessage();
    runUntil([&] { return !model.hasReplyTask(); });
    double transport = 0.0;
    double viewModel = 0.0;
    for (auto _ : state) {
        transport += raw.exchange(prompt);
        model.setInputText(prompt);
        QElapsedTimer timer;
        timer.start();
        model.sendMessage();
        runUntil([&] { return !model.currentStreamingMessage().isEmpty(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        viewModel += seconds;
        runUntil([&] { return !model.hasReplyTask(); });
    }
    const double n = double(state.iterations());
    state.counters["transport_us"] = transport / n * 1e6;
    state.counters["view_model_us"] = viewModel / n * 1e6;
    state.counters["overhead_us"] = (viewModel - transport) / n * 1e6;
    state.counters["ratio"] = viewModel / transport;
}
BENCHMARK(BM_FirstChunk)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// A 4 KB Markdown reply: headings, lists, a table, a code block, prose.
QString markdownReply()
{
    QString text = QStringLiteral(
        "# A rainy weekend at home\n\n"
        "Rain on the windows is a fine excuse to slow down. Here is a plan that mixes **rest**, a little "
        "*craft* and one proper meal, with room to drop anything that does not appeal.\n\n"
        "## Saturday\n\n"
        "- Start late, with pancakes and the radio on.\n"
        "- Pick a film series you never finished and watch two of them back to back.\n"
        "- In the afternoon, sort one drawer or shelf: small, visible progress feels good.\n"
        "  - Keep a box for things to give away.\n"
        "  - Photograph anything you want to remember before it goes.\n\n"
        "## Sunday\n\n"
        "1. Bake bread or a simple cake; the oven warms the kitchen too.\n"
        "2. Call someone you have not spoken to in a while.\n"
        "3. Write three lines about the week in a notebook.\n\n"
        "| Activity | Time | Cost | Mood |\n"
        "|----------|-----:|-----:|------|\n"
        "| Film marathon | 4 h | free | cosy |\n"
        "| Baking | 2 h | low | warm |\n"
        "| Board game | 1 h | free | lively |\n"
        "| Tidying a shelf | 45 min | free | calm |\n\n"
        "If you like to keep lists on the computer, a tiny script can pick tonight's film for you:\n\n"
        "```python\n"
        "import random\n\n"
        "films = [\"Paddington\", \"Amelie\", \"Spirited Away\", \"The Grand Budapest Hotel\"]\n"
        "watched = {\"Amelie\"}\n\n"
        "choice = random.choice([film for film in films if film not in watched])\n"
        "print(f\"Tonight: {choice}\")\n"
        "```\n\n"
        "> The best rainy days are the ones with nothing that *has* to happen.\n\n");
    while (text.size() < 4096) {
        text += QStringLiteral("A blanket, a pot of tea and a good book are still hard to beat when the weather "
                               "keeps you in; leave the phone in another room for an hour and see how it feels. ");
    }
    return text;
}

// The cumulative texts of the reply as the backend streams it.
QStringList cumulativeChunks(const QString &reply)
{
    QStringList chunks;
    QString sofar;
    for (const QString &piece : ReplyEngine::chunks(reply)) {
        sofar += piece;
        chunks.append(sofar);
    }
    return chunks;
}

// The reply's chunks as the chat service hands them to the view model.
QList<ChatReplyChunk> replyChunks(const QStringList &contents)
{
    QList<ChatReplyChunk> chunks;
    for (const QString &content : contents) {
        ChatReplyChunk chunk;
        chunk.message.role = ChatMessage::ChatRole::model;
        chunk.message.content = content;
        chunk.message.timestamp = QDateTime::currentDateTimeUtc();
        chunk.message.emotionHint = QStringLiteral("happy");
        chunk.topicId = QStringLiteral("t1");
        chunks.append(chunk);
    }
    return chunks;
}

// The baseline of the chunk benchmarks: a Markdown model alone re-rendering
// every chunk's text. Seconds for the whole reply.
double renderMarkdownOnly(const QStringList &contents)
{
    MarkdownContentModel markdown;
    QElapsedTimer timer;
    timer.start();
    for (const QString &content : contents)
        markdown.setContent(content);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Turn about, reply after reply: the Markdown model alone re-rendering each
// chunk's text, then the view model applying each chunk with the list row's
// Markdown model bound to it, as a message bubble binds it.
void BM_Chunk(benchmark::State &state)
{
    SignedInBackend local; // the view model's chat service reads the configuration
    const QStringList contents = cumulativeChunks(markdownReply());
    const QList<ChatReplyChunk> chunks = replyChunks(contents);
    ControlsViewModel model;
    ChatMessageListModel *list = model.messageList();
    double markdownOnly = 0.0;
    double viewModel = 0.0;
    for (auto _ : state) {
        markdownOnly += renderMarkdownOnly(contents);
        model.addUserMessage(QStringLiteral("Plan my weekend"));
        MarkdownContentModel markdown;
        const auto bind = [&](int row) { markdown.setContent(list->index(row).data(ChatMessageListModel::ContentRole).toString()); };
        const auto changed = QObject::connect(list, &QAbstractItemModel::dataChanged, &markdown,
                                              [&](const QModelIndex &index) { bind(index.row()); });
        const auto inserted = QObject::connect(list, &QAbstractItemModel::rowsInserted, &markdown,
                                               [&](const QModelIndex &, int first) { bind(first); });
        QElapsedTimer timer;
        timer.start();
        for (const ChatReplyChunk &chunk : chunks)
            model.applyTextChunk(chunk);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        viewModel += seconds;
        QObject::disconnect(changed);
        QObject::disconnect(inserted);
        benchmark::DoNotOptimize(markdown.count());
    }
    const double applied = double(state.iterations()) * double(chunks.size());
    state.SetItemsProcessed(qint64(applied));
    state.counters["chunks_per_reply"] = double(chunks.size());
    state.counters["markdown_only_us_per_chunk"] = markdownOnly / applied * 1e6;
    state.counters["view_model_us_per_chunk"] = viewModel / applied * 1e6;
    state.counters["ratio"] = viewModel / markdownOnly;
}
BENCHMARK(BM_Chunk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The same reply streaming into the controls panel, turn about with the
// Markdown model alone (markdown_only_us_per_chunk): each chunk applied by
// the view model, the bubble's Markdown rendered again, its text laid out,
// the message list laid out and scrolled to its end (panel_us_per_chunk);
// then the same again with the panel drawn by the software renderer after
// every chunk (drawn_us_per_chunk), which draws again what changed: the
// growing bubble and, once the reply fills the list, the whole scrolled list.
void BM_PanelChunk(benchmark::State &state)
{
    SignedInBackend local;
    const QStringList contents = cumulativeChunks(markdownReply());
    const QList<ChatReplyChunk> chunks = replyChunks(contents);
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    StageRecorder recorder;
    AvatarOverlayCoordinator coordinator(nullptr);
    AvatarControlsWindowController panel(&coordinator, nullptr, {}, fakeDependencies(recorder));
    ControlsViewModel &model = *panel.viewModel();
    ControlsWindow &window = *panel.window();
    QQuickItem *list = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("messageList"));
    panel.setAvatarHovered(true);
    window.show();
    // One reply streamed into the panel; seconds for all its chunks.
    const auto stream = [&](bool draw) {
        model.closeTextDialog();
        model.addUserMessage(QStringLiteral("Plan my weekend"));
        timers.advance(0.3); // placed, sized for two messages, scrolled
        benchmark::DoNotOptimize(window.grabWindow());
        QElapsedTimer timer;
        double seconds = 0.0;
        for (const ChatReplyChunk &chunk : chunks) {
            timer.start();
            model.applyTextChunk(chunk);
            timers.advance(MessageListScroller::streamingDelay); // the scroll to the end
            QMetaObject::invokeMethod(list, "forceLayout");
            if (draw)
                benchmark::DoNotOptimize(window.grabWindow());
            seconds += double(timer.nsecsElapsed()) / 1e9;
        }
        return seconds;
    };
    double markdownOnly = 0.0;
    double laidOut = 0.0;
    double drawn = 0.0;
    for (auto _ : state) {
        markdownOnly += renderMarkdownOnly(contents);
        const double seconds = stream(false);
        state.SetIterationTime(seconds);
        laidOut += seconds;
        drawn += stream(true);
    }
    const double applied = double(state.iterations()) * double(chunks.size());
    state.counters["chunks_per_reply"] = double(chunks.size());
    state.counters["markdown_only_us_per_chunk"] = markdownOnly / applied * 1e6;
    state.counters["panel_us_per_chunk"] = laidOut / applied * 1e6;
    state.counters["drawn_us_per_chunk"] = drawn / applied * 1e6;
    state.counters["ratio"] = laidOut / markdownOnly;
}
BENCHMARK(BM_PanelChunk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv)
{
    // The benchmark stores tokens and settings: never in the user's own folders.
    QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
