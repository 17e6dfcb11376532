/*
 * Tests the chat records layer: strict reading and writing of stored dates, conversion of stored
 * server messages into chat messages, decoding of paginated message and topic responses, and
 * encoding and decoding of chat frames. The helpers in the anonymous namespace build UTC instants,
 * stored messages that differ only in sender, text and creation time, and JSON objects, so that
 * tests compare values rather than text. Most tests drive static functions over a table of cases
 * and name the failing case in the assertion output.
 */
#include "conversation/chat/ChatDate.h"
#include "conversation/chat/ChatFrames.h"
#include "conversation/chat/ChatService.h"
#include "conversation/chat/MessagesPaginatedResponse.h"
#include "conversation/chat/Topic.h"
#include "conversation/chat/TopicsPaginatedResponse.h"

#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Builds the instant in UTC so expectations compare equal whatever the machine's zone;
// milliseconds default to zero.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// Fixes the id at 1 and the topic at "t1", so each case varies only in sender, text and creation
// time.
ChatServerMessage stored(const QString &sender, const QString &text, const QString &createdAt)
{
    ChatServerMessage message;
    message.id = 1;
    message.topic_id = QStringLiteral("t1");
    message.sender = sender;
    message.message = text;
    message.created_at = createdAt;
    return message;
}

// Parsing to an object makes frame checks independent of key order and spacing; bytes that are not
// a JSON object give an empty object.
QJsonObject json(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The instant handed to frame decoding, expected back whenever a frame carries no readable
// timestamp.
const QDateTime now = utc(2030, 1, 2, 3, 4, 5);
} // namespace

TEST(ChatDateTest, StoredDatesReadStrictly)
{
    // Offsets are folded into UTC: 09:15 at +02:00 reads as 07:15, and 09:15:00.5 at -01:30 reads
    // as 10:45:00.500. Digits past milliseconds are cut, so .123456 gives 123. A missing zone, a
    // space separator, an impossible day or hour, a bare dot and the empty string each give
    // nothing.
    const QList<std::pair<QString, std::optional<QDateTime>>> cases = {
        {"2025-03-01T09:15:00.123Z", utc(2025, 3, 1, 9, 15, 0, 123)},
        {"2025-03-01T09:15:00Z", utc(2025, 3, 1, 9, 15, 0)},
        {"2025-03-01T09:15:00+02:00", utc(2025, 3, 1, 7, 15, 0)},
        {"2025-03-01T09:15:00.5-01:30", utc(2025, 3, 1, 10, 45, 0, 500)},
        {"2025-03-01T09:15:00.123456Z", utc(2025, 3, 1, 9, 15, 0, 123)},
        {"2025-03-01 09:15:00", std::nullopt},
        {"2025-03-01T09:15:00", std::nullopt}, // no zone
        {"2025-02-30T09:15:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T09:15:00.Z", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the text onto the assertion names the case that failed.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ChatDate::readStored(text), expected) << text.toStdString();

    // Chunk timestamps take no fraction.
    EXPECT_EQ(ChatDate::read("2025-03-01T09:15:00Z", ChatDate::Fraction::forbidden), utc(2025, 3, 1, 9, 15, 0));
    // With fractions forbidden, even a single fractional digit makes the whole text unreadable.
    EXPECT_EQ(ChatDate::read("2025-03-01T09:15:00.1Z", ChatDate::Fraction::forbidden), std::nullopt);
    // Writing converts to UTC and drops milliseconds: 11:15:00.400 at +7200 seconds (two hours)
    // becomes 09:15:00Z.
    EXPECT_EQ(ChatDate::write(QDateTime(QDate(2025, 3, 1), QTime(11, 15, 0, 400), QTimeZone(7200))),
              "2025-03-01T09:15:00Z");
}

TEST(ConvertToChatMessageTest, RolesDatesAndBlankText)
{
    struct Case
    {
        QString sender;
        QString text;
        QString createdAt;
        std::optional<ChatMessage::ChatRole> role; // nothing: dropped
        std::optional<QDateTime> timestamp;        // nothing: the current time
    };
    // "user" matches in any letter case; "assistant", "model" and an empty sender all become the
    // model. Blank text is dropped only when the date parses; an unreadable date keeps it.
    const QList<Case> cases = {
        {"user", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::user, utc(2025, 3, 1, 9, 15, 0)},
        {"USER", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::user, utc(2025, 3, 1, 9, 15, 0)},
        {"User", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::user, utc(2025, 3, 1, 9, 15, 0)},
        {"assistant", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::model, utc(2025, 3, 1, 9, 15, 0)},
        {"model", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::model, utc(2025, 3, 1, 9, 15, 0)},
        {"", "Hi", "2025-03-01T09:15:00Z", ChatMessage::ChatRole::model, utc(2025, 3, 1, 9, 15, 0)},
        {"user", "  \n ", "2025-03-01T09:15:00Z", std::nullopt, std::nullopt},
        // An unreadable date keeps even a blank message, timed now.
        {"user", "  \n ", "2025-03-01 09:15:00", ChatMessage::ChatRole::user, std::nullopt},
        {"model", " keep  ", "2025-03-01T09:15:00.123456Z", ChatMessage::ChatRole::model,
         utc(2025, 3, 1, 9, 15, 0, 123)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.sender + "|" + c.text + "|" + c.createdAt).toStdString());
        // Taken before the conversion so a fallback timestamp of the current time can be checked
        // as not earlier.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const std::optional<ChatMessage> message = ChatService::convertToChatMessage(stored(c.sender, c.text, c.createdAt));
        // Presence must match first, because the checks below dereference both the message and the
        // expected role.
        ASSERT_EQ(message.has_value(), c.role.has_value());
        if (!message)
            continue;
        EXPECT_EQ(message->role, *c.role);
        // Text is kept as sent, so " keep  " keeps its spaces.
        EXPECT_EQ(message->content, c.text); // untrimmed
        EXPECT_FALSE(message->isError);
        EXPECT_FALSE(message->emotionHint);
        if (c.timestamp)
            EXPECT_EQ(message->timestamp, *c.timestamp);
        else
            EXPECT_GE(message->timestamp, before);
    }
}

// The backend pages newest first; a page reads oldest first, blank ones left out.
TEST(ConvertToChatMessageTest, APageReadsOldestFirst)
{
    MessagesPaginatedResponse page;
    // Given newest first, with a blank user message between the second and third that the result
    // must leave out.
    page.messages = {stored("model", "third", "2025-03-01T09:17:00Z"), stored("user", " ", "2025-03-01T09:16:30Z"),
                     stored("model", "second", "2025-03-01T09:16:00Z"), stored("user", "first", "2025-03-01T09:15:00Z")};
    QStringList contents;
    for (const ChatMessage &message : ChatService::chronologicalMessages(page))
        contents.append(message.content);
    EXPECT_EQ(contents, (QStringList{"first", "second", "third"}));
    // An empty page gives an empty list.
    EXPECT_TRUE(ChatService::chronologicalMessages(MessagesPaginatedResponse()).isEmpty());
}

TEST(ConvertToChatMessageTest, LogLines)
{
    LogCapture log;
    // Sixty characters, so the log line shows the content cut to fifty followed by "...".
    const QString longText(60, QLatin1Char('x'));
    const std::optional<ChatMessage> message =
        ChatService::convertToChatMessage(stored("assistant", longText, "2025-03-01T09:15:00Z"));
    ChatService::convertToChatMessage(stored("user", " ", "2025-03-01T09:15:00Z"));
    ChatService::convertToChatMessage(stored("user", "a", "yesterday"));
    ASSERT_TRUE(message);
    // One line per call, in call order: the success line carries the generated id without braces,
    // then the blank skip, then the date failure.
    EXPECT_EQ(log.lines(),
              (QStringList{"✅ Converted message: id=" + message->id.toString(QUuid::WithoutBraces)
                               + ", sender=assistant, role=model, content=" + QString(50, QLatin1Char('x')) + "...",
                           "⚠️ Skipping empty message from sender: user", "❌ Failed to parse date: yesterday"}));
}

TEST(ChatRecordsTest, PagesDecodeOrFailWhole)
{
    // The third message decodes although its date is unreadable, so dates are not checked here. A
    // missing and a null parent_id both give nothing, and the unknown "extra" key is ignored.
    const QByteArray page = R"({"messages":[
        {"id":7,"sender":"user","message":"Hi","topic_id":"t1","created_at":"2025-03-01T09:15:00Z"},
        {"id":8,"sender":"model","message":"Hello","topic_id":"t1","parent_id":null,"created_at":"2025-03-01T09:15:01Z","extra":1},
        {"id":9,"sender":"model","message":"Again","topic_id":"t1","parent_id":8,"created_at":"x"}],
        "page":1,"page_size":10,"total":3,"total_pages":1})";
    const MessagesPaginatedResponse decoded = MessagesPaginatedResponse::decode(page);
    ASSERT_EQ(decoded.messages.size(), 3);
    EXPECT_EQ(decoded.messages[0].parent_id, std::nullopt);
    EXPECT_EQ(decoded.messages[1].parent_id, std::nullopt);
    EXPECT_EQ(decoded.messages[2].parent_id, 8);
    EXPECT_EQ(decoded.messages[2].id, 9);
    EXPECT_EQ(decoded.total_pages, 1);

    // A missing created_at, a string id, a missing total_pages, a null page and a top-level array
    // each make the whole page fail with DecodingError.
    const QList<QByteArray> broken = {
        R"({"messages":[{"id":7,"sender":"user","message":"Hi","topic_id":"t1"}],"page":1,"page_size":10,"total":1,"total_pages":1})",
        R"({"messages":[{"id":"7","sender":"user","message":"Hi","topic_id":"t1","created_at":"x"}],"page":1,"page_size":10,"total":1,"total_pages":1})",
        R"({"messages":[],"page":1,"page_size":10,"total":1})",
        R"({"messages":[],"page":null,"page_size":10,"total":1,"total_pages":1})",
        R"([])",
    };
    for (const QByteArray &json : broken)
        EXPECT_THROW(MessagesPaginatedResponse::decode(json), DecodingError) << json.toStdString();

    // Absent and null optional topic fields both give nothing; created_at stays the raw string,
    // fraction included.
    const TopicsPaginatedResponse topics = TopicsPaginatedResponse::decode(
        R"({"items":[{"id":"a","name":"First"},{"id":"b","name":"Second","user_id":"u","folder_id":null,"created_at":"2025-03-01T09:15:00.000Z"}],"total":5,"limit":2,"offset":0})");
    ASSERT_EQ(topics.items.size(), 2);
    EXPECT_EQ(topics.items[0], (Topic{"a", "First", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(topics.items[1].user_id, "u");
    EXPECT_EQ(topics.items[1].created_at, "2025-03-01T09:15:00.000Z");
    EXPECT_EQ(topics.total, 5);
    // A topic without a name fails the whole response.
    EXPECT_THROW(TopicsPaginatedResponse::decode(R"({"items":[{"id":"a"}],"total":1,"limit":2,"offset":0})"),
                 DecodingError);
    // The list decoder wants an array, so a single object throws.
    EXPECT_THROW(Topic::decodeList(R"({"id":"a","name":"b"})"), DecodingError);
}

TEST(ChatFramesTest, OutgoingFrames)
{
    // Content is sent untrimmed, and the topic id appears at the top level, outside "data".
    EXPECT_EQ(json(ChatFrames::encodeMessage(" Hi ", QStringLiteral("t9"), ChatMode::voice, std::nullopt)),
              (QJsonObject{{"type", "message"}, {"content", " Hi "}, {"data", QJsonObject{{"mode", "voice"}}}, {"topic_id", "t9"}}));
    const QByteArray chat = ChatFrames::encodeMessage("Hi", std::nullopt, ChatMode::chat, QStringLiteral("m1"));
    EXPECT_EQ(json(chat), (QJsonObject{{"type", "message"}, {"content", "Hi"},
                                       {"data", QJsonObject{{"mode", "chat"}, {"model_name", "m1"}}}}));
    // No space anywhere shows the encoding is compact and that an absent topic is left out rather
    // than written as null.
    EXPECT_FALSE(chat.contains(' ')); // compact, and no "topic_id": null
    EXPECT_EQ(json(ChatFrames::encodeMessage("x", std::nullopt, ChatMode::summary, std::nullopt))["data"].toObject()["mode"],
              "summary");
    // Ping keys come sorted, timestamp before type, and the 250 milliseconds are dropped.
    EXPECT_EQ(ChatFrames::encodePing(utc(2025, 3, 1, 9, 15, 0, 250)),
              R"({"timestamp":"2025-03-01T09:15:00Z","type":"ping"})");
}

TEST(ChatFramesTest, IncomingFrames)
{
    // Defaults describe a frame that yields nothing: empty content, model role, incomplete, no
    // topic, no error.
    struct Case
    {
        QByteArray frame;
        bool yields = false;
        QString content = {};
        ChatMessage::ChatRole role = ChatMessage::ChatRole::model;
        bool complete = false;
        std::optional<QString> topicId = std::nullopt;
        bool error = false;
    };
    // Unlike stored messages, the frame role is matched by exact case, so "User" stays the model.
    // A null "complete" reads as false. A frame with both error and code yields an apology taking
    // its topic from room_id, while an error without a code yields nothing. So do a pong, a
    // missing or non-string content, "Message" spelled with a capital, a non-boolean "complete", a
    // non-object "data", and text that is not a JSON object.
    const QList<Case> cases = {
        {R"({"type":"message","content":"Hel","topic_id":"t1","data":{"role":"model","complete":false,"emotion_hint":"happy"}})",
         true, "Hel", ChatMessage::ChatRole::model, false, "t1"},
        {R"({"type":"message","content":"Hello","data":{"complete":true}})", true, "Hello",
         ChatMessage::ChatRole::model, true},
        {R"({"type":"message","content":"","data":{"complete":null}})", true, ""},
        {R"({"type":"message","content":"Hi","data":{"role":"user"}})", true, "Hi", ChatMessage::ChatRole::user},
        {R"({"type":"message","content":"Hi","data":{"role":"User"}})", true, "Hi", ChatMessage::ChatRole::model},
        {R"({"type":"message","content":"Hi"})", true, "Hi"},
        // An error frame wins over a message that it also is; the model
        // apologises in place of the backend's text.
        {R"({"type":"message","content":"Hi","error":"Topic not found","code":404,"room_id":"t7"})", true,
         "Oops! Something went wrong ...", ChatMessage::ChatRole::model, true, "t7", true},
        {R"({"error":"Internal server error","code":500})", true, "Oops! Something went wrong ...",
         ChatMessage::ChatRole::model, true, std::nullopt, true},
        {R"({"error":"no code"})", false, ""},
        {R"({"type":"pong","timestamp":"2025-03-01T09:15:00Z"})", false, ""},
        {R"({"type":"message"})", false, ""},
        {R"({"type":"Message","content":"x"})", false, ""},
        {R"({"type":"message","content":7})", false, ""},
        {R"({"type":"message","content":"x","data":{"complete":"yes"}})", false, ""},
        {R"({"type":"message","content":"x","data":[]})", false, ""},
        {"not json", false, ""},
        {"[1,2]", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame.toStdString());
        const std::optional<QueuedMessage> queued = ChatFrames::decode(c.frame, now);
        ASSERT_EQ(queued.has_value(), c.yields);
        if (!queued)
            continue;
        EXPECT_EQ(queued->message.content, c.content);
        EXPECT_EQ(queued->message.role, c.role);
        EXPECT_EQ(queued->isComplete, c.complete);
        EXPECT_EQ(queued->topicId, c.topicId);
        EXPECT_EQ(queued->backendError.has_value(), c.error);
        EXPECT_EQ(queued->message.isError, c.error);
    }

    // Dereferences without a check, so it is only given frames that decode.
    const auto timestampOf = [](const QByteArray &frame) { return ChatFrames::decode(frame, now)->message.timestamp; };
    EXPECT_EQ(timestampOf(R"({"type":"message","content":"a","data":{"timestamp":"2025-03-01T09:15:00Z"}})"),
              utc(2025, 3, 1, 9, 15, 0));
    // A frame timestamp with a fraction is unreadable and falls back to the given instant, unlike
    // stored dates, which accept fractions.
    EXPECT_EQ(timestampOf(R"({"type":"message","content":"a","data":{"timestamp":"2025-03-01T09:15:00.120Z"}})"), now);
    EXPECT_EQ(ChatFrames::decode(R"({"type":"message","content":"a","data":{"emotion_hint":"sad"}})", now)->message.emotionHint,
              "sad");
    // The backend's own text survives in backendError while the message shows the apology, timed
    // at the given instant.
    const std::optional<QueuedMessage> failure = ChatFrames::decode(R"({"error":"Nope","code":413,"room_id":"t2"})", now);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->backendError, "Nope");
    EXPECT_EQ(failure->message.timestamp, now);
}
