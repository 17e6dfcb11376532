// The text dialogue's speed, each against a baseline of the same run:
//   BM_FirstChunk_Transport   a bare WebSocket: message sent to first chunk received (local backend)
//   BM_FirstChunk_ViewModel   ControlsViewModel.sendMessage to the first chunk shown in it, same backend;
//                             counters: transport_us (the baseline), overhead_us, ratio
//   BM_Chunk_MarkdownOnly     the Markdown model re-rendering the cumulative text of each chunk
//   BM_Chunk_ViewModel        one chunk applied by the view model, the list row updated and its
//                             Markdown model re-rendered; counters: markdown_only_us, ratio
// Console lines of the application go to stdout too: run with | grep '^BM_'.
#include "conversation/chat/ChatReplyChunk.h"
#include "conversation/controls/ControlsViewModel.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "server/ReplyEngine.h"
#include "server/TestBackend.h"
#include "shell/ActiveUser.h"
#include "shell/Environment.h"
#include "shell/UserSessionTaskManager.h"
#include "ui/MarkdownContentModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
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

double transportMicros = 0.0;
double markdownOnlyMicros = 0.0;

void BM_FirstChunk_Transport(benchmark::State &state)
{
    SignedInBackend local;
    QWebSocket socket;
    qint64 chunks = 0;
    qint64 replies = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        ++chunks;
        if (QJsonDocument::fromJson(text.toUtf8()).object().value("data").toObject().value("complete").toBool())
            ++replies;
    });
    socket.open(local.backend.chatSocketUrl(local.user));
    runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    const QString frame = QStringLiteral(R"({"type":"message","content":"%1","data":{"mode":"chat"}})").arg(prompt);
    double total = 0.0;
    for (auto _ : state) {
        const qint64 before = chunks;
        const qint64 repliesBefore = replies;
        QElapsedTimer timer;
        timer.start();
        socket.sendTextMessage(frame);
        runUntil([&] { return chunks > before; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        runUntil([&] { return replies > repliesBefore; });
    }
    transportMicros = total / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_FirstChunk_Transport)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_FirstChunk_ViewModel(benchmark::State &state)
{
    SignedInBackend local;
    ControlsViewModel model;
    // The first send connects; the figures are for an open conversation.
    model.setInputText(prompt);
    model.sendMessage();
    runUntil([&] { return !model.hasReplyTask(); });
    double total = 0.0;
    for (auto _ : state) {
        model.setInputText(prompt);
        QElapsedTimer timer;
        timer.start();
        model.sendMessage();
        runUntil([&] { return !model.currentStreamingMessage().isEmpty(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        runUntil([&] { return !model.hasReplyTask(); });
    }
    const double micros = total / double(state.iterations()) * 1e6;
    state.counters["transport_us"] = transportMicros;
    state.counters["overhead_us"] = micros - transportMicros;
    state.counters["ratio"] = transportMicros > 0 ? micros / transportMicros : 0.0;
}
BENCHMARK(BM_FirstChunk_ViewModel)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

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

void BM_Chunk_MarkdownOnly(benchmark::State &state)
{
    const QStringList chunks = cumulativeChunks(markdownReply());
    qint64 applied = 0;
    double total = 0.0;
    for (auto _ : state) {
        MarkdownContentModel markdown;
        QElapsedTimer timer;
        timer.start();
        for (const QString &content : chunks)
            markdown.setContent(content);
        total += double(timer.nsecsElapsed()) / 1e3;
        applied += chunks.size();
    }
    markdownOnlyMicros = total / double(applied);
    state.SetItemsProcessed(applied);
    state.counters["chunks"] = double(chunks.size());
    state.counters["us_per_chunk"] = markdownOnlyMicros;
}
BENCHMARK(BM_Chunk_MarkdownOnly)->Unit(benchmark::kMillisecond);

void BM_Chunk_ViewModel(benchmark::State &state)
{
    SignedInBackend local; // the view model's chat service reads the configuration
    const QStringList chunks = cumulativeChunks(markdownReply());
    ControlsViewModel model;
    qint64 applied = 0;
    double total = 0.0;
    for (auto _ : state) {
        model.addUserMessage(QStringLiteral("Plan my weekend"));
        // What the message bubble's binding does: the row's content into its Markdown model.
        MarkdownContentModel markdown;
        ChatMessageListModel *list = model.messageList();
        const auto binding = QObject::connect(list, &QAbstractItemModel::dataChanged, &markdown,
                                              [&](const QModelIndex &index) {
                                                  markdown.setContent(index.data(ChatMessageListModel::ContentRole).toString());
                                              });
        const auto rowBinding = QObject::connect(list, &QAbstractItemModel::rowsInserted, &markdown,
                                                 [&](const QModelIndex &, int first) {
                                                     markdown.setContent(list->index(first).data(ChatMessageListModel::ContentRole).toString());
                                                 });
        QElapsedTimer timer;
        timer.start();
        for (const QString &content : chunks) {
            ChatReplyChunk chunk;
            chunk.message.role = ChatMessage::ChatRole::model;
            chunk.message.content = content;
            chunk.message.timestamp = QDateTime::currentDateTimeUtc();
            chunk.message.emotionHint = QStringLiteral("happy");
            chunk.topicId = QStringLiteral("t1");
            model.applyTextChunk(chunk);
        }
        total += double(timer.nsecsElapsed()) / 1e3;
        applied += chunks.size();
        QObject::disconnect(binding);
        QObject::disconnect(rowBinding);
        benchmark::DoNotOptimize(markdown.count());
    }
    const double micros = total / double(applied);
    state.SetItemsProcessed(applied);
    state.counters["us_per_chunk"] = micros;
    state.counters["markdown_only_us"] = markdownOnlyMicros;
    state.counters["ratio"] = markdownOnlyMicros > 0 ? micros / markdownOnlyMicros : 0.0;
}
BENCHMARK(BM_Chunk_ViewModel)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // The benchmark stores tokens and settings: never in the user's own folders.
    QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
